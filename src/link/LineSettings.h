#pragma once
#include <QString>
#include <optional>

namespace qd {

// The settings text of the port ("9600,n,8,1", "9600,n,8,1.5"), parsed.
struct LineSettings {
    int baud = 9600;
    char parity = 'n'; // e, o, n, m, s
    int dataBits = 8;
    QString stopBits = QStringLiteral("1"); // "1", "1.5" or "2"

    // nullopt with a description when the text is not a settings text at all.
    static std::optional<LineSettings> parse(const QString& text, QString* error = nullptr);
    QString text() const;
    int bitsPerChar() const;
    // Time one character takes on the line, in microseconds.
    double charMicros() const { return 1e6 * bitsPerChar() / baud; }
    bool operator==(const LineSettings&) const = default;
};

} // namespace qd
