#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <functional>
#include <memory>

namespace qd::sim {

// The single-phase multi-channel power modules: one (or one per channel) voltage and up to twelve current
// channels, each with its own steady load at its own angle, so currents, powers, power factors and
// energies agree with one another. Energy counters start small and grow with the load; writes clear them,
// switch the relays and the small-current range, reset the module and change its ranges.
class PowerModule : public Module {
public:
    enum class Layout {
        Multi12,    // PM: switch inputs, frequency, voltage, 12 currents, P, PF, Q, energy; two relays
        Single12,   // PK: voltage, frequency, 12 currents, P, PF, energy
        Voltages12, // PN: frequency, 12 voltages, 12 currents, P, PF, energy
        Seven,      // PG: 7 voltages, 7 currents, frequency, P, PF, Q, forward and reverse energy
        Extended12, // PL: four energies per channel, Q, S and four extended currents
        Groups12,   // PR: three phases, four groups of three currents, group values, angles
    };

    PowerModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange, Layout layout);

    // A register that answers this value until unpinned (tests and failing demos).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }

    Layout layout() const { return layout_; }
    int energyClears() const { return clears_; }
    int resets() const { return resets_; }
    // Relay 1 or 2 closed (0x000F written to 0x00E8 / 0x00E9).
    bool relayClosed(int relay) const { return relays_[relay == 2 ? 1 : 0]; }
    // The value last written to the small-current flag 0x004F.
    int smallCurrent() const { return smallCurrent_; }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    std::optional<quint16> layoutRegister(int reg, double seconds) const;
    int energyClearRegister() const;

    // Per-channel load, in counts of the ranges (10000 = full range).
    int voltageCounts(int channel, double seconds) const;
    int currentCounts(int channel, double seconds) const;
    double angleDegrees(int channel) const;
    int activeCounts(int channel, double seconds) const;
    int reactiveCounts(int channel, double seconds) const;
    int apparentCounts(int channel, double seconds) const;
    int powerFactorCounts(int channel) const;
    int frequencyCounts(double seconds) const;

    // Energy counts since the last clear: `start` plus `rate` counts a second.
    quint32 energyCount(double start, double rate, double seconds) const;
    // The high or low word of a two-register counter; `k` counts registers from the first counter.
    quint16 counterWord(int k, const std::function<quint32(int counter)>& count) const;
    // Power-energy counts (one count = V × I ÷ 1000 ÷ 3600 kWh) of channel c, forward or reverse.
    quint32 powerEnergy(int channel, bool reverse, double seconds) const;
    // Plain energy counts (Wh) of channel c: active or reactive, forward or reverse.
    quint32 plainEnergy(int channel, bool reactive, bool reverse, double seconds) const;

    Layout layout_;
    QMap<int, quint16> pins_;
    mutable double now_ = 0;
    double clearedAt_ = 0;
    bool cleared_ = false;
    int clears_ = 0;
    int resets_ = 0;
    bool relays_[2] = {false, false};
    int smallCurrent_ = 0;
};

} // namespace qd::sim
