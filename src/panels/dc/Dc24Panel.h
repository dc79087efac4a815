#pragma once
#include "panels/framework/shared/AcPanel.h"

#include <optional>

namespace qd {

// V1..V9, 10..12 and 13..24: the channel buttons of the 24-channel DC panels.
QList<std::tuple<QString, QString, QString>> dc24ChannelButtons();

// The 24-channel fully isolated DC modules: the AC acquisition engine with the DC command set, and a
// single-channel correction computed from the value on screen.
class Dc24Panel : public AcPanel {
    Q_OBJECT
public:
    explicit Dc24Panel(const PanelEnv& env);

    // Code and correction of "单路校正" for channel c (1..24) in automatic mode: the code is c + 24 when
    // the shown value is above the range; nullopt when the correction does not fit 16 bits.
    struct Correction {
        int code;
        int value;
    };
    static std::optional<Correction> automaticCorrection(int c, double range, double shown);

private:
    void correctChannel();
};

} // namespace qd
