#pragma once
#include "panels/ac/AlarmPanel.h"

namespace qd {

// The 6-channel AC acquisition module with 7 alarm relays (MQ28K1, MQ28K2).
class Alarm6Panel : public AlarmPanel {
    Q_OBJECT
public:
    explicit Alarm6Panel(const PanelEnv& env);

protected:
    bool calibrateChannel(int k) override;
    int lastChannel() const override { return 7; }

private:
    void buildValues();
    void buildSettings();
    void buildCommands();
    void buildReads();
    // "停止读数，发送命令": the setting frames and the relay and setting buttons without the poll.
    void enterCommandMode();
    // 06 01 reg value with its echo; the reply appended, its length in Labfhzj, then read mode.
    void relayCommand(int reg, int value, const QString& echo);
    void relayState();

    QLineEdit* voltageRange_ = nullptr; // Text10
    QLineEdit* currentRange_ = nullptr; // Text11
    QLineEdit* delay_ = nullptr;        // Text12
    QLineEdit* hysteresis_ = nullptr;   // Text13
    QStringList commandControls_;       // what "停止读数，发送命令" enables
};

// The 24-channel acquisition module with 24 alarm relays (KX1001, KX1002).
class Alarm24Panel : public AlarmPanel {
    Q_OBJECT
public:
    explicit Alarm24Panel(const PanelEnv& env);

protected:
    bool calibrateChannel(int k) override;
    int lastChannel() const override { return 24; }

private:
    void buildValues();
    void buildSettings();
    void buildCommands();
    void buildReads();
    // 06 00 reg value; the reply appended "HH " each.
    void relayCommand(int reg, int value);
    // 06 00 reg value; Labfhzj = reply length, Text4 the reply with a blank before each byte.
    void delayCommand(int reg, int value);
    // Reads channel k alone until `done` says so of the value shown, pausing `pauseMs` after each read
    // (`checkFirst`: only when not yet done); false when the limit, a stop or the closing ended it (with
    // `limitText` in Text4 at the limit).
    bool readChannelUntil(int k, int pauseMs, const std::function<bool(double)>& done,
                          const QString& limitText, bool checkFirst);

    QLineEdit* range_ = nullptr; // Text1(0)
    QLineEdit* delay_ = nullptr; // Txtbjys
};

} // namespace qd
