#pragma once
#include <QByteArray>
#include <array>
#include <cstdint>

namespace qd {

// CRC-16 of Modbus RTU, table driven. Returns {high, low}; the low byte goes on the wire first.
std::array<std::uint8_t, 2> ModbusCrc(const QByteArray& payload);

// payload + low CRC byte + high CRC byte, ready to send.
QByteArray withCrc(const QByteArray& payload);

} // namespace qd
