#pragma once
#include "panels/framework/shared/MeterCommon.h"

namespace qd {

// Six-channel harmonic-type AC modules: three phase voltages and currents with per-phase frequency,
// active, reactive and apparent power, power factor, totals and seven energy counters.
class Harmonic6Panel : public MeterPanel {
    Q_OBJECT
public:
    explicit Harmonic6Panel(const PanelEnv& env);

private:
    void buildCommands();
};

} // namespace qd
