/*
 * Turns the raw bytes of the DC acquisition modules into display text and numbers. It handles
 * 16-bit words as signed, sign-stripped or sign-and-magnitude text, and two-register energy
 * counts. It also assembles 32-bit values with the first byte highest. dc16Scale picks the
 * divisors that a 16-channel module's range calls for.
 */
#include "panels/framework/shared/DcEncodings.h"

#include "core/Format.h"

#include <cstdint>

namespace qd::dc {

QString signedDisplay(int hi, int lo, double scale, double divisor, int decimals) {
    // Example: hi 0xFF and lo 0x9C give w 65436, which is negative, so a is 100; with scale 1,
    // divisor 10 and one decimal the text is "-10.0".
    const int w = hi * 256 + lo;
    const bool negative = hi >= 0x80;
    const int a = negative ? 65536 - w : w;
    return (negative ? QStringLiteral("-") : QStringLiteral("+")) + fmt::fixed(a * scale / divisor, decimals);
}

QString stripped(int hi, int lo, double scale, double divisor) {
    return fmt::generalNumber(((hi & 0x7F) * 256 + lo) * scale / divisor);
}

QString signMagnitude(int hi, int lo, double scale, double divisor, int decimals) {
    const QString sign = hi >= 0x80 ? QStringLiteral("-") : QStringLiteral("+");
    return sign + fmt::fixed(((hi & 0x7F) * 256 + lo) * scale / divisor, decimals);
}

QString energy(int w1, int w2, double scale, int decimals) {
    const double n = static_cast<double>(w1 & 0x7FFF) * 65536.0 + (w2 & 0xFFFF);
    return fmt::fixed(n * scale / 1000.0 / 3600.0, decimals);
}

namespace {
std::uint32_t unsignedLong(int b0, int b1, int b2, int b3) {
    return (static_cast<std::uint32_t>(b0 & 0xFF) << 24) | (static_cast<std::uint32_t>(b1 & 0xFF) << 16) |
           (static_cast<std::uint32_t>(b2 & 0xFF) << 8) | static_cast<std::uint32_t>(b3 & 0xFF);
}
} // namespace

qint64 signedLong(int b0, int b1, int b2, int b3) {
    return static_cast<std::int32_t>(unsignedLong(b0, b1, b2, b3));
}

qint64 strippedLong(int b0, int b1, int b2, int b3) {
    return unsignedLong(b0, b1, b2, b3) & 0x7FFFFFFFu;
}

int dc16HighByte(int hi) {
    return hi >= 0xA0 ? hi - 0x80 : hi;
}

int dc16Word(int hi, int lo) {
    return dc16HighByte(hi) * 256 + lo;
}

double dc16Signed(int b0, int b1, int b2, int b3) {
    const std::uint32_t u = unsignedLong(b0, b1, b2, b3);
    // Only an upper word of 65531 to 65535 counts as negative: bytes FF FF FF FE give u 4294967294
    // and a result of −2.
    if ((u >> 16) > 65530) {
        // Carried in single precision, as the modules' own software does.
        return static_cast<float>(-(4294967296.0 - u));
    }
    return u;
}

Dc16Scale dc16Scale(double r) {
    // The bands are checked upward, so each r takes the first one it fits. r 100 gives word
    // divisor 100 and long divisor 1000; r 1 keeps the default divisors and sets coefficient; r 0
    // or below shows nothing.
    if (r <= 0) return {};
    if (r >= 6554) return {.show = Dc16Scale::Show::OutOfRange};
    if (r < 2) return {.show = Dc16Scale::Show::Scaled, .coefficient = true};
    if (r <= 6) return {.show = Dc16Scale::Show::Scaled};
    if (r <= 65) return {.show = Dc16Scale::Show::Scaled, .wordDivisor = 1000, .longDivisor = 10000};
    if (r <= 655) return {.show = Dc16Scale::Show::Scaled, .wordDivisor = 100, .longDivisor = 1000};
    return {.show = Dc16Scale::Show::Scaled, .wordDivisor = 10, .longDivisor = 100};
}

} // namespace qd::dc
