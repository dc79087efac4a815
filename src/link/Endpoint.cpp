/*
 * Formats and parses the network endpoints of the link. hostPort brackets any host containing a
 * colon, and url puts the scheme chosen by kind in front of it. parse strips a known scheme,
 * splits the rest at its last colon and hands host and port to fromHostPort, which trims them,
 * unbrackets the host and checks both.
 */
#include "link/Endpoint.h"

namespace qd {

QString Endpoint::hostPort() const {
    // A host "::1" with port 502 gives "[::1]:502", so the port's colon stays separable.
    const QString h = host.contains(QLatin1Char(':')) ? QLatin1Char('[') + host + QLatin1Char(']') : host;
    return h + QLatin1Char(':') + QString::number(port);
}

QString Endpoint::url() const {
    switch (kind) {
    case Kind::Serial:
        return {};
    case Kind::RtuOverTcp:
        return QStringLiteral("tcp://") + hostPort();
    case Kind::ModbusTcp:
        return QStringLiteral("mbtcp://") + hostPort();
    }
    return {};
}

std::optional<Endpoint> Endpoint::fromHostPort(Kind kind, const QString& host, const QString& port) {
    bool ok = false;
    const uint number = port.trimmed().toUInt(&ok);
    QString h = host.trimmed();
    // Brackets are removed so that text written by hostPort parses back to the same host.
    if (h.startsWith(QLatin1Char('[')) && h.endsWith(QLatin1Char(']'))) h = h.mid(1, h.size() - 2);
    if (!ok || number < 1 || number > 65535 || h.isEmpty()) return std::nullopt;
    return Endpoint{kind, h, static_cast<quint16>(number)};
}

std::optional<Endpoint> Endpoint::parse(const QString& text, QString* error) {
    Kind kind;
    QString rest;
    if (text.startsWith(QLatin1String("tcp://"))) {
        kind = Kind::RtuOverTcp;
        rest = text.mid(6);
    } else if (text.startsWith(QLatin1String("mbtcp://"))) {
        kind = Kind::ModbusTcp;
        rest = text.mid(8);
    } else {
        return std::nullopt;
    }
    const qsizetype colon = rest.lastIndexOf(QLatin1Char(':'));
    auto e = colon > 0 ? fromHostPort(kind, rest.left(colon), rest.mid(colon + 1)) : std::nullopt;
    if (!e && error) *error = QStringLiteral("%1: expected HOST:PORT with a port from 1 to 65535").arg(text);
    return e;
}

} // namespace qd
