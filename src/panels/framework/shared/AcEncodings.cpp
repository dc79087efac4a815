/*
 * Turns the bytes of AC module registers into display text. Each function takes the high and low
 * byte of one word (energy takes four bytes, plainEnergy two words), and they differ in how they
 * apply the sign, the masked bit and the scale.
 */
#include "panels/framework/shared/AcEncodings.h"

#include "core/Format.h"

#include <cstdint>

namespace qd::ac {

int magnitudeCounts(int hi, int lo) {
    // Bit 15 is dropped: 0x81,0x10 gives 1 × 256 + 16 = 272.
    return (hi & 0x7F) * 256 + lo;
}

QString magnitude(int hi, int lo, double range) {
    return fmt::generalNumber(magnitudeCounts(hi, lo) * range / 10000.0);
}

QString magnitudeMulLast(int hi, int lo, double range) {
    // Divides before multiplying, so the double result can round differently from magnitude.
    return fmt::generalNumber(magnitudeCounts(hi, lo) / 10000.0 * range);
}

QString hundredths(int hi, int lo) {
    // All sixteen bits count as magnitude: 0xFF,0xFF gives 655.35.
    return fmt::generalNumber((hi * 256 + lo) / 100.0);
}

QString maskedHundredths(int hi, int lo) {
    return fmt::generalNumber(magnitudeCounts(hi, lo) / 100.0);
}

QString count(int hi, int lo) {
    return QString::number(hi * 256 + lo);
}

QString signedScaled(int hi, int lo, double scale) {
    const int w = hi * 256 + lo;
    const bool negative = hi >= 0x80;
    // Two's complement: 0xFF,0x38 is w = 65336, so a = 200, and with scale 1 the text is
    // "-0.0200".
    const int a = negative ? 65536 - w : w;
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + fmt::fixed(a * scale / 10000.0, 4);
}

QString energy(int b0, int b1, int b2, int b3) {
    const auto u = (static_cast<std::uint32_t>(b0) << 24) | (static_cast<std::uint32_t>(b1) << 16) |
                   (static_cast<std::uint32_t>(b2) << 8) | static_cast<std::uint32_t>(b3);
    // Reinterpreting the unsigned word as int32 gives the two's-complement value: four 0xFF bytes
    // are -1, shown as -0.001 to four decimals.
    return fmt::fixed(static_cast<std::int32_t>(u) / 1000.0, 4);
}

QString tenths(int hi, int lo) {
    return fmt::generalNumber((hi * 256 + lo) / 10.0);
}

QString thousandths(int hi, int lo) {
    return fmt::generalNumber((hi * 256 + lo) / 1000.0);
}

QString signMagnitude(int hi, int lo, double scale) {
    // Unlike signedScaled, the fifteen low bits are the size itself: 0x80,0x01 is -1 count, where
    // signedScaled reads it as 32767.
    return (hi >= 0x80 ? QStringLiteral("-") : QStringLiteral("+")) +
           fmt::fixed(magnitudeCounts(hi, lo) * scale / 10000.0, 4);
}

QString temperature(int hi, int lo) {
    const int w = hi * 256 + lo;
    // 0xFF,0x38 gives "-20"; positive values carry no "+".
    if (hi >= 0x80) return QStringLiteral("-") + fmt::generalNumber((65536 - w) / 10.0);
    return fmt::generalNumber(w / 10.0);
}

QString wiring(int lo) {
    return lo == 0x33 ? QStringLiteral("三相三线") : QStringLiteral("三相四线");
}

QString phaseSequence(int lo) {
    return lo == 0x01 ? QStringLiteral("错序") : QStringLiteral("正序");
}

QString plainEnergy(int w1, int w2) {
    // Bit 31 of the pair is dropped, and the second word is added unmasked.
    const double n = static_cast<double>(w1 & 0x7FFF) * 65536.0 + w2;
    return fmt::fixed(n / 1000.0, 4);
}

QString signedHundredths(int hi, int lo) {
    const int w = hi * 256 + lo;
    const bool negative = hi >= 0x80;
    const int a = negative ? 65536 - w : w;
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + fmt::fixed(a / 100.0, 2);
}

QString phaseSequence(int hi, int lo) {
    // Only the fifteen low bits decide, so 0x80,0x01 still reads 正序.
    switch (magnitudeCounts(hi, lo)) {
    case 1:
        return QStringLiteral("正序");
    case 2:
        return QStringLiteral("错序");
    default:
        return QStringLiteral("无信号");
    }
}

} // namespace qd::ac
