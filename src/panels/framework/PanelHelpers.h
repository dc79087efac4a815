#pragma once
#include <QByteArray>

class QAbstractButton;

// Small helpers of the panels' controls and requests.
namespace qd {

// Unticks an option button, also one of an exclusive group (which otherwise keeps one option ticked).
void untick(QAbstractButton* option);

// Function 6 after the address: one register and its value, each high byte first.
QByteArray registerWriteRequest(int reg, int value);

} // namespace qd
