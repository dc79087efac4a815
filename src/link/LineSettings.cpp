/*
 * Parses the port's settings text "baud,parity,data,stop" into a LineSettings, trimming and
 * checking each field and naming the bad field in the error text. text() writes the same form
 * back, and bitsPerChar counts a character's bits for timing.
 */
#include "link/LineSettings.h"

#include <QStringList>

namespace qd {

std::optional<LineSettings> LineSettings::parse(const QString& text, QString* error) {
    auto fail = [&](const QString& why) -> std::optional<LineSettings> {
        if (error) *error = why;
        return std::nullopt;
    };
    const QStringList parts = text.split(QLatin1Char(','));
    // Exactly four comma-separated fields are needed, so "9600,n,8" fails.
    if (parts.size() != 4) return fail(QStringLiteral("无效的通讯参数: \"%1\"").arg(text));
    LineSettings s;
    bool ok = false;
    s.baud = parts[0].trimmed().toInt(&ok);
    if (!ok || s.baud <= 0) return fail(QStringLiteral("无效的波特率: \"%1\"").arg(parts[0]));
    const QString parity = parts[1].trimmed().toLower();
    // Lowercasing first means "N" is accepted and stored as 'n'.
    if (parity.size() != 1 || !QStringLiteral("eonms").contains(parity))
        return fail(QStringLiteral("无效的校验位: \"%1\"").arg(parts[1]));
    s.parity = parity[0].toLatin1();
    s.dataBits = parts[2].trimmed().toInt(&ok);
    // 4 to 8 is accepted here; SerialLink::setSettings refuses fewer than 5.
    if (!ok || s.dataBits < 4 || s.dataBits > 8)
        return fail(QStringLiteral("无效的数据位: \"%1\"").arg(parts[2]));
    // Stop bits stay as text and must match exactly, so "1.0" is rejected.
    s.stopBits = parts[3].trimmed();
    if (s.stopBits != QLatin1String("1") && s.stopBits != QLatin1String("1.5") &&
        s.stopBits != QLatin1String("2"))
        return fail(QStringLiteral("无效的停止位: \"%1\"").arg(parts[3]));
    return s;
}

QString LineSettings::text() const {
    return QStringLiteral("%1,%2,%3,%4").arg(baud).arg(QLatin1Char(parity)).arg(dataBits).arg(stopBits);
}

int LineSettings::bitsPerChar() const {
    // "9600,e,8,1" gives 1 + 8 + 1 + 1 = 11 bits, so charMicros is 1e6 × 11 / 9600 ≈ 1145.8 µs.
    const int stop = stopBits == QLatin1String("2") ? 2 : 1; // 1.5 rounds down; only used for timing
    return 1 + dataBits + (parity == 'n' ? 0 : 1) + stop;
}

} // namespace qd
