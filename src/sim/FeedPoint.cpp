/*
 * Sets an AC module's voltage or current input from outside as a fraction of its range, given
 * either in percent or in range units. Other module types and other kinds are refused.
 * `releaseInputs` clears both inputs.
 */
#include "sim/FeedPoint.h"

#include "sim/AcModules.h"

namespace qd::sim {

bool feedPoint(Module& module, Kind kind, double value, bool percent) {
    auto* ac = dynamic_cast<AcModule*>(&module);
    if (!ac || (kind != Kind::Voltage && kind != Kind::Current)) return false;
    const bool voltages = kind == Kind::Voltage;
    const double range = voltages ? ac->voltageRange() : ac->currentRange();
    if (!percent && range <= 0) return false;
    ac->feed(voltages, percent ? value / 100.0 : value / range);
    return true;
}

void releaseInputs(Module& module) {
    if (auto* ac = dynamic_cast<AcModule*>(&module)) {
        ac->feed(true, std::nullopt);
        ac->feed(false, std::nullopt);
    }
}

} // namespace qd::sim
