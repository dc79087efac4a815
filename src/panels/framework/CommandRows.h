#pragma once
#include "link/ExchangeFrame.h"
#include "panels/framework/Calibration.h"

#include <QByteArray>
#include <QString>
#include <functional>

namespace qd {

// One command button of a panel, as data: its control, its caption and what it sends. A panel builds its
// buttons from rows (TestPanel::addCommand), so every button that talks to the module can be listed.
struct CommandRow {
    enum class Kind {
        Plain,      // `step` as it stands
        Channel,    // the single-channel calibration: the channel number typed in `checkoutsendtxt`
        PhaseValue, // "置初始相位值": the phase byte from `Txt_Phase`
        Procedure   // code of the panel's own (phase loops, automatic runs with waits); the row announces it
    };
    QString name;    // object name of the button
    QString caption; // its text
    Kind kind = Kind::Plain;
    // Request, awaited length, timeout, confirmation, echo, counter rule and silence text; for Channel
    // and PhaseValue only the awaited length and the timeout count. A Plain row without an echo of its
    // own logs the request's group and code (cal::echoOf).
    CalibrationStep step;
    int channelLimit = 25; // Channel: numbers from this one up are refused
    QString changes;       // Procedure: what the command changes in the module
};

// The function-16 request that sets `count` registers from `reg` on to 0 (after the address).
QByteArray zeroRegisters(int reg, int count = 1);

// "电量清零": the energy counters set to 0 with the poll stopped and the port opened if it was closed; the
// poll starts again afterwards, in set-up mode too. The families differ only in the request, the reply
// length and how the debug box shows the reply.
struct EnergyClear {
    QString name = QStringLiteral("Command4");
    QString caption = QStringLiteral("电量清零");
    QByteArray request = zeroRegisters(0x00E0);
    int expect = 8;
    double timeout = 0.5;
    Input input = Input::Discard;  // Keep: panels that clear inside the tick, after a read emptied the input
    Accept accept = Accept::Exact; // AtLeast: the module answers with more than awaited, and that is shown
    // Asked before anything is sent; empty: no question.
    QString confirmText;
    // How the debug box shows the reply: its awaited bytes as hex without separators ("01100080"), spaced
    // ("01 10 00 80 "), the whole reply packed in upper case, or as the panel's `report` says.
    enum class Shown { Packed, Spaced, WholeHex, ByPanel };
    Shown shown = Shown::Packed;
    bool keepLogOnSilence = false; // nothing came back: the debug box keeps what it held
    // With Shown::ByPanel: what the panel tells with the reply, after Labfhzj took its length.
    std::function<void(const QByteArray& reply)> report;
    // Non-empty: the button asks for the clear and the panel runs it inside the next tick under this flag.
    QString nextTickFlag;
};

} // namespace qd
