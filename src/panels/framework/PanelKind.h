#pragma once
#include "panels/framework/PanelEnv.h"

#include <QString>
#include <QStringList>
#include <functional>

namespace qd {

class TestPanel;

// The fixed skeleton values of a test panel: poll interval, mode captions, counters, the counter reset,
// the auto-verify guard, the port toggle, and which parts of the skeleton it has at all.
struct Skeleton {
    enum class Wording { Standard, SetUp, Own };
    // The label that counts good reads (with Labtx1, LabTX is kept and reset but never counts).
    enum class Counter { LabTX, Label16, Labtx1 };
    // What Command9 does: reset LabErr and the sent counter(s), reset LabErr alone, or a command the
    // panel gives it.
    enum class Command9 { ResetsCounters, ResetsErrors, OfPanel };
    enum class Guard { None, AutoVerify };            // set-up mode refused while auto-verify runs
    // Parts of the skeleton a panel may leave out.
    enum Part : unsigned {
        Clock = 1 << 0,      // Timer2, Label19/Label20, Command1/Command3
        SendPeriod = 1 << 1, // Check1, Text6, Label21
        Modes = 1 << 2,      // Frame1 with Option1/Option2
        Counters = 1 << 3,   // the frame "通讯"
        ErrorType = 1 << 4,  // Label1 "错误类型:" and Laberr_type
    };
    static constexpr unsigned kStandardParts = Clock | SendPeriod | Modes | Counters;

    int pollMs = 200;
    Wording wording = Wording::Standard;
    QString setupCaption; // Option1, only for Wording::Own
    QString readCaption;  // Option2, only for Wording::Own
    Counter sentCounter = Counter::LabTX;
    bool secondSentCounter = false; // Labtx1 beside LabTX
    QString command9Caption = QStringLiteral("计数清零");
    Command9 command9 = Command9::ResetsCounters;
    Guard guard = Guard::None;
    QString portToggle; // object name of the "关闭串口" button, empty when none
    unsigned parts = kStandardParts;
    // Object names of the debug box's "清空显示" and "清除计数" (panels that use Command2 otherwise).
    QString clearLogButton = QStringLiteral("Command2");
    QString clearCountButton = QStringLiteral("Command6");
    bool sendPeriodActs = true; // false: Check1 and Text6 are shown but change nothing
    // false: Option1 and Option2 are shown but change nothing, and polling runs from load whatever is
    // ticked (panels without a set-up mode).
    bool modesAct = true;

    bool has(Part p) const { return (parts & p) != 0; }
    QString option1Caption() const;
    QString option2Caption() const;
    QString sentCounterName() const;
    // The labels Command9 sets to "0".
    QStringList command9Resets() const;
};

// What a test panel is, said once next to its class: its name (the one PanelDispatch gives), its
// skeleton and how to make it.
struct PanelKind {
    QString name;
    Skeleton skeleton;
    std::function<TestPanel*(const PanelEnv&)> create;
};

// Registers a panel kind (at static initialisation, next to the panel's class); returns its name.
QString registerPanel(PanelKind kind);
// The kind registered under `name`, or nullptr.
const PanelKind* findPanelKind(const QString& name);
QStringList registeredPanels();

} // namespace qd
