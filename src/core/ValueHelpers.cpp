#include "core/ValueHelpers.h"

#include "core/Prompts.h"
#include "core/Format.h"

#include <algorithm>
#include <cmath>

namespace qd {

namespace {
// 2^53: every whole number below it is exact in a double and fits a 64-bit integer.
constexpr double kLargestExactFactor = 9007199254740992.0;
} // namespace

const QString kFactorOutOfRange = QStringLiteral("校正系数超出范围，请确认输入信号是否正确！");

QString fuhao(const QString& hi) {
    if (hi.isEmpty() || hi.compare(QLatin1String("80")) >= 0) return QStringLiteral("-");
    return QStringLiteral("+");
}

QString hextobyte(const QString& hi) {
    if (hi.size() < 2 || hi.compare(QLatin1String("80")) < 0) return hi;
    bool ok = false;
    const int d = QString(hi[0]).toInt(&ok, 16);
    if (!ok || d < 8) return hi;
    return QString::number(d - 8, 16).toUpper() + hi.mid(1);
}

QString VItoverifyhex(QWidget* parent, const QString& measured, const QString& rated) {
    const QString title = QStringLiteral("提示");
    for (;;) {
        const double m = fmt::leadingNumber(measured);
        const double r = fmt::leadingNumber(rated);
        // Nothing sensible can come of a zero or negative value: the factor would need a division by it.
        if (m <= 0 || r <= 0) {
            inform(parent, QStringLiteral("测量值或额定值无效（应大于0），不能计算校正系数！"), title);
            return QStringLiteral("0");
        }
        Prompts::Answer answer = Prompts::Answer::Ignore;
        if (0.9 * r > m) {
            answer = Prompts::current().message(
                parent, QStringLiteral("请确认输入信号是否正确？信号值偏低！"), title,
                Prompts::Icon::Information, Prompts::Buttons::AbortRetryIgnore);
        } else if (m > 1.1 * r) {
            answer = Prompts::current().message(
                parent, QStringLiteral("请确认输入信号是否正确？信号值偏高！"), title,
                Prompts::Icon::Information, Prompts::Buttons::AbortRetryIgnore);
        } else if (0.9993 * r < m && m < 1.0007 * r) {
            Prompts::current().message(parent, QStringLiteral("满量程无需校正,在0.2级精度范围内"), title,
                                       Prompts::Icon::None, Prompts::Buttons::Ok);
            answer = Prompts::Answer::Abort;
        }
        if (answer == Prompts::Answer::Abort) return QStringLiteral("0");
        if (answer == Prompts::Answer::Retry) continue;
        const double factor = std::floor(r / m * 0.5 * 32768.0 * 256.0);
        // A rating of "1e300" (or a measured value near zero) gives a number no integer holds.
        if (!(factor < kLargestExactFactor)) {
            inform(parent, kFactorOutOfRange, title, Prompts::Icon::Critical);
            return QStringLiteral("0");
        }
        return fmt::hexNZ(static_cast<qint64>(factor));
    }
}

std::optional<QByteArray> factorBytes(const QString& factorHex, int digits) {
    bool ok = false;
    const qulonglong factor = factorHex.toULongLong(&ok, 16);
    if (!ok || factor > 0xFFFFFF) return std::nullopt;
    // Six digits stand for the factor (400000 is 1.0); a four-digit panel takes the two high bytes.
    QByteArray bytes;
    for (int k = 0; k < digits / 2; ++k)
        bytes.append(static_cast<char>((factor >> (16 - 8 * k)) & 0xFF));
    if (bytes.count('\0') == bytes.size()) return std::nullopt;
    return bytes;
}

int evenPhaseByte(double p) {
    // Far from 45 degrees there is no byte; stay outside 0..255 (also after A's + 1) without casting
    // a number no int holds (a power factor typed as "1e10").
    if (std::isnan(p)) return -2;
    int byte = static_cast<int>(std::clamp(p, -2.0, 258.0));
    if (byte % 2 != 0) byte -= 1;
    return byte;
}

int phaseByte(double pf) {
    const double r = fmt::roundHalfEven((pf - 0.7071) / 0.00045 * 2.0);
    double p = 24.0 - r;
    if (pf > 0.7071 && r > 24) p += 255.0;
    return evenPhaseByte(p);
}

std::optional<int> phaseByte60(double pf) {
    // Checked before any cast: a typed "1e10" has no byte.
    if (!std::isfinite(pf) || std::abs(pf - 0.5) > 1.0) return std::nullopt;
    const double steps = (pf - 0.5) / 0.00045 * 2.0;
    double p = 0;
    if (pf > 0.5) {
        const double r = fmt::roundHalfEven(steps);
        p = 24.0 - r;
        if (r > 24) p += 255.0;
    } else {
        p = 24.0 + fmt::roundHalfEven(-steps);
    }
    if (p < 0 || p > 255) return std::nullopt;
    int byte = static_cast<int>(p);
    if (byte % 2 != 0) byte -= 1;
    return byte;
}

std::array<int, 3> threePhaseBytes(double pfA, double pfB, double pfC) {
    return {phaseByte(pfA) + 1, phaseByte(pfB), phaseByte(pfC)};
}

std::optional<int> wholeInRange(const QString& text, int low, int high) {
    bool ok = false;
    const QString t = text.trimmed();
    const qlonglong v = t.toLongLong(&ok);
    if (!ok) {
        // Accept "12.0" but not "12.5".
        const double d = t.toDouble(&ok);
        if (!ok || !std::isfinite(d) || d != std::floor(d)) return std::nullopt;
        if (d < low || d > high) return std::nullopt;
        return static_cast<int>(d);
    }
    if (v < low || v > high) return std::nullopt;
    return static_cast<int>(v);
}

} // namespace qd
