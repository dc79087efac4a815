/*
 * Converts between doubles and text, plus hex and model-code display. The three number printers
 * work from one 15-significant-digit decimal decomposition rather than the binary value, so
 * rounding sees 0.30000000000000004 as 0.3. Parsing takes the numeric prefix of a label, and the
 * counter increment joins parsing and general formatting.
 */
#include "core/Format.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <string>
#include <system_error>

namespace qd::fmt {

namespace {

// |x| rounded to 15 significant digits: value = d.ddd * 10^exponent, with
// trailing zeros stripped from digits. Everything here is built from these
// digits so that display and rounding never see binary noise (0.1 + 0.2).
struct Decimal {
    bool zero = true;
    std::string digits;
    int exponent = 0;
};

// Fifteen significant digits come from to_chars with 14 decimals. For example, 0.1 + 0.2 gives
// "3.00000000000000e-01", so digits "3" and exponent -1. Zero, NaN and infinities leave zero set.
Decimal decompose(double x) {
    Decimal d;
    if (!std::isfinite(x) || x == 0.0) return d;

    char buf[40];
    const auto res = std::to_chars(buf, buf + sizeof buf, std::fabs(x), std::chars_format::scientific, 14);
    const std::string s(buf, res.ptr); // "d.dddddddddddddde+XX"
    const auto ePos = s.find('e');
    d.zero = false;
    d.digits = s.substr(0, 1) + s.substr(2, ePos - 2);
    d.exponent = std::stoi(s.substr(ePos + 1));
    const auto last = d.digits.find_last_not_of('0');
    // The leading digit is nonzero, so last is never npos.
    d.digits.erase(last + 1); // first digit is never 0
    return d;
}

} // namespace

QString generalNumber(double x) {
    const Decimal d = decompose(x);
    if (d.zero) return QStringLiteral("0");

    std::string out = x < 0 ? "-" : "";
    const int len = int(d.digits.size());
    const int e = d.exponent;
    // Fixed notation for exponents -4..14: 0.00012 (digits "12", e -4) gives "0.00012", and 1234.5
    // (e 3, five digits) gives "1234.5". Otherwise it is scientific: 1e20 gives "1E+20".
    if (e >= -4 && e <= 14) {
        if (e < 0) {
            out += "0." + std::string(size_t(-e - 1), '0') + d.digits;
        } else if (len <= e + 1) {
            out += d.digits + std::string(size_t(e + 1 - len), '0');
        } else {
            out += d.digits.substr(0, size_t(e + 1)) + '.' + d.digits.substr(size_t(e + 1));
        }
    } else {
        out += d.digits[0];
        if (len > 1) out += '.' + d.digits.substr(1);
        const std::string expDigits = std::to_string(std::abs(e));
        out += e < 0 ? "E-" : "E+";
        // The exponent gets at least two digits, so 1.5e-7 gives "1.5E-07".
        if (expDigits.size() < 2) out += '0';
        out += expDigits;
    }
    return QString::fromLatin1(out.data(), qsizetype(out.size()));
}

// Drops a leading zero and pads positives with a space: 0.5 gives " .5", and -0.5 gives "-.5".
QString strNumber(double x) {
    QString s = generalNumber(x);
    const bool negative = s.startsWith(QLatin1Char('-'));
    if (negative) s.remove(0, 1);
    if (s.startsWith(QLatin1String("0."))) s.remove(0, 1);
    return (negative ? QLatin1Char('-') : QLatin1Char(' ')) + s;
}

// Works on decimal digits, so fixed(2.675, 2) sees "2675" instead of 2.67499…, keeps "267", and
// rounds up to "2.68".
QString fixed(double x, int decimals) {
    decimals = std::max(decimals, 0);
    const Decimal d = decompose(x);

    // Digits of |x| * 10^decimals, truncated, then rounded half up on the
    // magnitude (= half away from zero).
    std::string n;
    if (!d.zero) {
        const qint64 len = qint64(d.digits.size());
        // keep is how many digits reach the last decimal place; 0.004 at 2 decimals (e -3) gives
        // keep 0, so no digits are kept and the result is "0.00".
        const qint64 keep = qint64(d.exponent) + decimals + 1;
        if (keep > 0) {
            n = d.digits.substr(0, size_t(std::min(keep, len)));
            if (keep > len) n.append(size_t(keep - len), '0');
        }
        // The carry runs through nines: 9.995 keeps "999", turns it into "000", then prepends '1',
        // giving "10.00". With keep 0 and n empty, 0.005 becomes "1", which prints as "0.01".
        if (keep >= 0 && keep < len && d.digits[size_t(keep)] >= '5') {
            auto it = n.rbegin();
            for (; it != n.rend() && *it == '9'; ++it)
                *it = '0';
            if (it == n.rend())
                n.insert(n.begin(), '1');
            else
                ++*it;
        }
    }
    // Pads so that at least one digit stands before the point.
    if (n.size() < size_t(decimals) + 1) n.insert(0, size_t(decimals) + 1 - n.size(), '0');
    if (decimals > 0) n.insert(n.size() - size_t(decimals), 1, '.');
    if (std::isfinite(x) && x < 0) n.insert(0, 1, '-');
    return QString::fromLatin1(n.data(), qsizetype(n.size()));
}

double roundHalfEven(double x) {
    const double r = std::round(x); // ties away from zero
    // Only exact ties go to even: 2.5 gives 2*round(1.25) = 2, and 3.5 gives 4.
    if (std::fabs(x - r) == 0.5) return 2.0 * std::round(x / 2.0);
    return r;
}

double intPart(double x) {
    // Floors rather than truncates, so -1.5 gives -2.
    return std::floor(x);
}

// Parses only the numeric prefix after spaces and tabs: "  -12.5kg" gives -12.5, ".5" gives 0.5,
// and text with no digits gives 0.
double leadingNumber(const QString& text) {
    const qsizetype size = text.size();
    qsizetype i = 0;
    auto at = [&](qsizetype k) { return k < size ? text.at(k).unicode() : u'\0'; };
    auto isDigit = [](char16_t c) { return c >= u'0' && c <= u'9'; };

    while (at(i) == u' ' || at(i) == u'\t')
        ++i;

    // Rebuilt in from_chars syntax: no '+', always digits before the point.
    std::string num;
    if (at(i) == u'+' || at(i) == u'-') {
        if (at(i) == u'-') num += '-';
        ++i;
    }

    std::string intDigits, fracDigits;
    while (isDigit(at(i)))
        intDigits += char(at(i++));
    if (at(i) == u'.') {
        ++i;
        while (isDigit(at(i)))
            fracDigits += char(at(i++));
    }
    if (intDigits.empty() && fracDigits.empty()) return 0.0;

    // Exponent only counts when a digit follows: "1E" and "1E+" are just 1.
    long long exponent = 0;
    const char16_t e = at(i);
    if (e == u'e' || e == u'E') {
        qsizetype j = i + 1;
        bool expNegative = false;
        if (at(j) == u'+' || at(j) == u'-') expNegative = at(j++) == u'-';
        if (isDigit(at(j))) {
            while (isDigit(at(j))) {
                // Clamped: anything this large is out of range anyway.
                exponent = std::min(exponent * 10 + (at(j) - u'0'), 100000LL);
                ++j;
            }
            if (expNegative) exponent = -exponent;
        }
    }

    num += (intDigits.empty() ? "0" : intDigits) + '.' + fracDigits + 'e' + std::to_string(exponent);

    double value = 0.0;
    const auto res = std::from_chars(num.data(), num.data() + num.size(), value);
    // When from_chars reports out of range, the sign of the first significant digit's power
    // decides the result: "1e400" becomes infinity, and "0.001e-400" (-403) becomes 0.
    if (res.ec == std::errc::result_out_of_range) {
        // Too large -> infinity, too small -> zero, decided by the position
        // of the first significant digit.
        const auto firstInt = intDigits.find_first_not_of('0');
        long long magnitude = exponent;
        if (firstInt != std::string::npos)
            magnitude += qint64(intDigits.size() - firstInt) - 1;
        else
            magnitude -= qint64(fracDigits.find_first_not_of('0')) + 1;
        value = magnitude > 0 ? HUGE_VAL : 0.0;
        if (num[0] == '-') value = -value;
    }
    return value;
}

QString hex2(int byte) {
    // Only the low byte is used: 0x1AB gives "AB", and -1 gives "FF".
    return QStringLiteral("%1").arg(byte & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
}

QString hexNZ(qint64 v) {
    // There is no padding, and negatives print as 64-bit two's complement, so -1 gives sixteen
    // F's.
    return QString::number(quint64(v), 16).toUpper();
}

QString dumpBytes(const QByteArray& bytes, int count) {
    // A negative count means all bytes. Each byte is followed by a space, the last one included.
    const qsizetype n = count < 0 ? bytes.size() : std::min<qsizetype>(count, bytes.size());
    QString out;
    out.reserve(n * 3);
    for (qsizetype i = 0; i < n; ++i) {
        out += hex2(static_cast<unsigned char>(bytes.at(i)));
        out += QLatin1Char(' ');
    }
    return out;
}

QString incrementCounterText(const QString& label) {
    // "7 pcs" gives "8", and a label with no leading number gives "1".
    return generalNumber(leadingNumber(label) + 1.0);
}

// Accepts only ASCII letters and digits; an empty code is rejected.
bool readableModel(const QString& code) {
    if (code.isEmpty()) return false;
    for (QChar c : code)
        if (!(c >= QLatin1Char('0') && c <= QLatin1Char('9')) &&
            !(c >= QLatin1Char('A') && c <= QLatin1Char('Z')) &&
            !(c >= QLatin1Char('a') && c <= QLatin1Char('z')))
            return false;
    return true;
}

QString shownModel(const QString& code) {
    if (readableModel(code)) return code;
    // Other codes are shown as their Latin-1 bytes in hex: "A-1" gives the label plus "41 2D 31",
    // and an empty code gives the bare label.
    const QString hex = QString::fromLatin1(code.toLatin1().toHex(' ').toUpper());
    return hex.isEmpty() ? QStringLiteral("未知型号") : QStringLiteral("未知型号 ") + hex;
}

} // namespace qd::fmt
