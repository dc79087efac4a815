#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// A multi-loop three-phase power module: four loops of three phase channels (twelve channels) on one
// supply, each channel with its own load. Two register layouts:
//  - Blocks: switch input, frequency, three phase voltages, twelve currents, loop totals and energies
//    from 0x0000; channel powers, power factors and reactive powers from 0x0041 (which covers the
//    identity block at 0x0050, so that block answers only at 0x00F0); relays at 0x00E8 and 0x00E9.
//  - Interleaved: current and voltage of each channel alternating from 0x0000, loop totals, energies,
//    channel powers, frequency, reactive totals and power factors.
// Register 0x00E0 clears the energy counters; the calibration group 0x0A/0x1A/0x2A is answered with the
// lengths the panels wait for.
class ThreePhaseModule : public Module {
public:
    enum class Layout { Blocks, Interleaved };

    ThreePhaseModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                     Layout layout);

    // A register that answers this value until unpinned (tests and failing demos).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    int energyClears() const { return clears_; }
    // The value last written to a relay register (0x00E8, 0x00E9).
    quint16 relay(int reg) const { return regs_.value(reg); }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    // Fractions of the ranges and phase angle of one channel (1..12) at time `seconds`.
    struct Load {
        double volts;  // of the voltage range
        double amps;   // of the current range
        double cosPhi; // signed: negative when the loop feeds power back
        double sinPhi;
    };
    Load load(int channel, double seconds) const;

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;

private:
    std::optional<quint16> blocksRegister(int reg, double s) const;
    std::optional<quint16> interleavedRegister(int reg, double s) const;
    // Loop totals in ten-thousandths of V × I × 3 (active, reactive, apparent) and the power factor.
    struct Totals {
        double p, q, s, pf;
    };
    Totals totals(int loop, double s) const;
    quint16 energyWord(int reg, int first, int loop, double seconds) const;

    Layout layout_;
    QMap<int, quint16> pins_;
    mutable double now_ = 0;
    double clearedAt_ = 0;
    int clears_ = 0;
};

} // namespace qd::sim
