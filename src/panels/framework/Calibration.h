#pragma once
#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <optional>

namespace qd {

// One calibration (or similar logged) command: the request after the address, what it waits for,
// the confirmation before it, and how its reply is logged.
struct CalibrationStep {
    QByteArray request;
    int expected = 0;
    double timeout = 1.0;
    QString confirmText; // empty: no confirmation
    QString confirmTitle = QStringLiteral("产品校准");
    QString log;                      // follows the address at the start of the new debug text
    bool noLog = false;               // no log line: the reply dump is appended to what the debug box holds
    bool addCount = true;             // Labfhzj grows by the bytes received; otherwise it is set to them
    QList<QPair<int, QString>> marks; // text inserted after the n-th reply byte
    int dumpCount = -1;               // reply bytes shown; -1: as many as awaited
    // Replaces the debug box when nothing came back; empty: the echo line stays as it is.
    QString silenceText;
    // Appended after the echo when the module had its whole time and said nothing; none by default
    // (a silent module leaves the echo line alone unless the command says otherwise).
    std::optional<QString> silenceAppend;
    // Each reply byte in the dump: "01 " (a space after) or " 01" (a space before).
    enum class Spacing { After, Before };
    Spacing spacing = Spacing::After;
};

// How a module takes the register-code calibration.
struct RegisterForm {
    bool sendsTail = false; // the calibration tail goes out in place of the factor bytes
    bool keepsCase = false; // a code typed with the unity factor is left in the box as typed ("6C")
};

namespace cal {

inline QString ratedConfirm() {
    return QStringLiteral("你确定要校准额定值吗？按ENTER确认");
}

// 0xCE, group, code and the calibration tail.
QByteArray request(quint8 group, quint8 code);
// 0xCE, group, code, then the given data bytes.
QByteArray requestWith(quint8 group, quint8 code, std::initializer_list<int> data);
// address, 0xCE, group, code, the CRC of those four bytes, then `data`, and no CRC at the end: the
// requests some modules check by the CRC in their middle. The CRC bytes go in the wire order of every
// frame (low-order byte first); should a module want them the other way round, this is the one place.
QByteArray crcInsideRequest(quint8 address, quint8 group, quint8 code, const QByteArray& data);
// The echo of a calibration request as most modules log it: group and code (" 0A 30 =>").
QString echoOf(const QByteArray& request);
// The calibration tail as it appears in log lines ("35 53").
QString tailHex();
// The reply dump of the first `count` bytes, with the marks inserted.
QString dumpWithMarks(const QByteArray& reply, int count, const QList<QPair<int, QString>>& marks,
                      CalibrationStep::Spacing spacing = CalibrationStep::Spacing::After);
// Marks of "three blanks after every 12 bytes" for a reply of this length.
QList<QPair<int, QString>> blanksEvery12(int length);

} // namespace cal
} // namespace qd
