#pragma once
#include <QByteArray>
#include <QString>
#include <array>
#include <optional>

class QWidget;

namespace qd {

// Register k of a read reply (bytes 3 + 2k and 4 + 2k), high byte first.
inline int replyWord(const QByteArray& reply, int k) {
    return (static_cast<quint8>(reply[3 + 2 * k]) << 8) | static_cast<quint8>(reply[4 + 2 * k]);
}
inline int replyByte(const QByteArray& reply, int at) {
    return static_cast<quint8>(reply[at]);
}

// "-" when the two-digit high-byte text has its sign bit set (or is empty), else "+".
QString fuhao(const QString& hi);
// The high-byte text with its sign bit cleared ("9C" gives "1C").
QString hextobyte(const QString& hi);

// Correction factor for a measured value against its rating, as upper-case hex ("400000" is 1.0),
// asking the user when the signal looks wrong. "0" means: send nothing (also after the message
// kFactorOutOfRange when no integer holds the factor).
QString VItoverifyhex(QWidget* parent, const QString& measured, const QString& rated);
extern const QString kFactorOutOfRange;
// The bytes a factor text goes out as: its six-digit form (leading zeros added, "CCCCC" is 0CCCCC) cut
// to `digits` (4 or 6). nullopt when it needs more than six digits (measured below a quarter of the
// rating) or when every byte sent would be zero.
std::optional<QByteArray> factorBytes(const QString& factorHex, int digits);

// Phase byte from a displayed power factor (0.7071 at 45 degrees is neutral, 24); outside 0..255
// (-2 or 258) when there is none.
int phaseByte(double pf);
// The raw phase value p made even and kept in -2..258 before it becomes an int.
int evenPhaseByte(double p);
// Phase byte around 60 degrees (0.5 is neutral, 24), for the multi-loop power modules; nullopt when the
// power factor is too far from 0.5 for a byte.
std::optional<int> phaseByte60(double pf);
// Bytes A, B, C of the three-phase phase calibration: A gets one more than B and C.
std::array<int, 3> threePhaseBytes(double pfA, double pfB, double pfC);

// A typed number that must become a request byte or word: whole, in range. nullopt when not.
std::optional<int> wholeInRange(const QString& text, int low, int high);

} // namespace qd
