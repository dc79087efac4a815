#pragma once
#include <QString>
#include <optional>

namespace qd {

// Where the bus is reached: the serial port itself, or a network server in front of the RS-485 line.
struct Endpoint {
    enum class Kind {
        Serial,     // the port number of the link
        RtuOverTcp, // a transparent serial server: RTU frames with their CRC over TCP
        ModbusTcp,  // a Modbus TCP gateway: MBAP header, unit id = module address, no CRC
    };
    Kind kind = Kind::Serial;
    QString host;
    quint16 port = 0;

    bool network() const { return kind != Kind::Serial; }
    // "127.0.0.1:5020"; IPv6 literals in brackets.
    QString hostPort() const;
    // "tcp://127.0.0.1:5020", "mbtcp://…"; empty for the serial port.
    QString url() const;

    // "tcp://HOST:PORT" or "mbtcp://HOST:PORT"; nullopt (with a reason when `error` is given and the text
    // starts with one of the schemes) for anything else, which is then a serial device path.
    static std::optional<Endpoint> parse(const QString& text, QString* error = nullptr);
    // "HOST:PORT" as typed in a dialog; nullopt when the port is not 1 to 65535 or the host is empty.
    static std::optional<Endpoint> fromHostPort(Kind kind, const QString& host, const QString& port);
    bool operator==(const Endpoint&) const = default;
};

} // namespace qd
