#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// The DC power modules: per channel a voltage and a current a little below their ranges, the power they
// make, and forward and reverse energy counters that start small and grow with that power. Some channels
// feed power back (negative current and power), so their reverse counter grows instead.
class DcPowerModule : public Module {
public:
    enum class Layout {
        Eight, // EG: V1-V8, I1-I8, P1-P8, then forward and reverse energy of each (56 registers)
        Four,  // EC: V1-V4, I1-I4, P1-P4, energies, reserved words, signed V and I at 0x0038 (64 registers)
        Three, // EB: magnitudes, signed powers, signed V, I and power, frequency, power factors (22
               // registers)
    };

    DcPowerModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                  Layout layout);

    // Two registers, high word first, answering a 32-bit value until unpinned (tests).
    void pinLong(int reg, quint32 value) {
        pin(reg, static_cast<quint16>(value >> 16));
        pin(reg + 1, static_cast<quint16>(value & 0xFFFF));
    }

    Layout layout() const { return layout_; }
    int energyClears() const { return clears_; }
    // 1: bipolar measurement (negative currents and powers are read), 0: unipolar (they read 0).
    int polarity() const { return polarity_; }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;

private:
    std::optional<quint16> layoutRegister(int reg, double seconds) const;
    int channels() const;

    // Counts of the ranges (10000 = full range); currents and powers carry their sign.
    int voltageCounts(int channel, double seconds) const;
    int currentCounts(int channel, double seconds) const;
    int powerCounts(int channel, double seconds) const;
    // The three-phase module's power factor, in counts of 1.
    int powerFactorCounts(int channel, double seconds) const;
    // Forward or reverse energy counts of a channel since the last clear.
    quint32 energyCount(int channel, bool reverse, double seconds) const;
    // The word of a block of two-register counters at `first` (forward of every channel, then reverse).
    quint16 counterWord(int reg, int first, double seconds) const;

    // Counts per second a channel adds to its forward or reverse counter at the present polarity.
    double energyRate(int channel, bool reverse) const;
    // The counters restart from what they hold now (a clear or a new polarity changes their rate).
    void rebase(bool clear);

    Layout layout_;
    mutable double now_ = 0;
    // Counts held at `since_`, per channel: forward, reverse.
    double base_[8][2] = {};
    double since_ = 0;
    int clears_ = 0;
    int polarity_ = 1;
};

} // namespace qd::sim
