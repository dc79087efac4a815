#pragma once
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// A simulated energy meter: live voltages, currents, powers and power factors around a steady load,
// energy counters that grow and clear, alarm settings and relay state at 0x012C-0x0131, and the
// calibration replies the meter panels wait for.
class MeterModule : public Module {
public:
    enum class Layout {
        ThreePhaseRelay, // phase values 0x0000-0x0017, line voltages, second frequency, alarm block
        LineInterleaved, // voltages and currents alternating, frequency in thousandths, phase powers 0x000E
        LineNormal,      // as ThreePhaseRelay without the extra blocks
        ThreePhase,      // 36 registers with per-phase reactive power and per-phase energy
        SinglePhase,     // one phase, apparent, harmonic and fundamental powers, alarm with hysteresis
    };

    MeterModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange, Layout layout);

    // A register that answers this value until unpinned (tests and failing demos).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    // Voltage readings × factor: 1.0 passes the verification test points, 1.005 fails them.
    void setVoltageFactor(double f) { voltageFactor_ = f; }
    // Number of energy clears the module has taken.
    int energyClears() const { return clears_; }

    static std::unique_ptr<Module> create(int address, const QString& model, quint16 v, quint16 i);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    std::optional<quint16> layoutRegister(int reg, double seconds) const;
    quint16 energyWord(int reg, int first, double rate, double seconds) const;
    quint16 jitter(quint16 base, int reg, double seconds, int amplitude = 3) const;

    Layout layout_;
    QMap<int, quint16> pins_;
    double voltageFactor_ = 1.0;
    mutable double now_ = 0;
    double clearedAt_ = 0;
    bool cleared_ = false;
    int clears_ = 0;
};

} // namespace qd::sim
