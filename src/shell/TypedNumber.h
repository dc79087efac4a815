#pragma once
#include <QString>
#include <optional>

namespace qd {

// A typed number that becomes a byte or a word on the wire: only plain decimal digits (blanks around
// are fine) within [min, max]. "12abc", "-1", "1.5" and an empty box are refused rather than sent
// as whatever part of them happens to parse.
inline std::optional<int> wholeNumber(const QString& text, int min, int max) {
    const QString t = text.trimmed();
    if (t.isEmpty() || t.size() > 9) return std::nullopt;
    for (QChar c : t)
        if (c < QLatin1Char('0') || c > QLatin1Char('9')) return std::nullopt;
    const int n = t.toInt();
    if (n < min || n > max) return std::nullopt;
    return n;
}

} // namespace qd
