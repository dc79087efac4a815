#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <array>
#include <memory>

namespace qd::sim {

// A simulated energy meter on a healthy 230/400 V, 50 Hz network: phase voltages near 230 V (line
// voltages √3 times as much), currents at about 80 % of the range, an inductive load whose powers and
// power factors agree, energy counters that grow at the rate of the load from a few kWh and clear,
// alarm settings and relay state at 0x012C-0x0131, and the calibration replies the meter panels wait for.
class MeterModule : public Module {
public:
    enum class Layout {
        ThreePhaseRelay, // phase values 0x0000-0x0017, line voltages, second frequency, alarm block
        LineInterleaved, // at the verification test points: voltages and currents alternating,
                         // frequency in thousandths, phase powers 0x000E
        LineNormal,      // as ThreePhaseRelay without the extra blocks, AB, B and CA voltages first
        ThreePhase,      // 36 registers with per-phase reactive power and per-phase energy
        SinglePhase,     // one phase, apparent, harmonic and fundamental powers, alarm with hysteresis
    };

    MeterModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange, Layout layout);

    // Voltage readings × factor at the test points: 1.0 passes the verification, 1.005 fails it.
    void setVoltageFactor(double f) { voltageFactor_ = f; }
    // Number of energy clears the module has taken.
    int energyClears() const { return clears_; }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    // One phase at one moment: volts, amperes and the load angle.
    struct Phase {
        double volts;
        double amps;
        double cosPhi;
        double sinPhi;
        double watts() const { return volts * amps * cosPhi; }
        double vars() const { return volts * amps * sinPhi; }
    };
    using Phases = std::array<Phase, 3>;

    // The load at `seconds`; without drift, the steady load the energy counters follow.
    Phases phases(double seconds, bool drift = true) const;
    double lineVolts(const Phases& p, int from, int to) const;
    // The counter of one energy (kWh or kvarh) as the two registers carry it.
    quint16 energyWord(int reg, int first, double kwh) const;
    // Energy since the start (or the last clear) at the steady load's rate, from `initial` onwards.
    double energyKwh(double initial, double kw, double seconds) const;

    std::optional<quint16> testPointRegister(int reg, double seconds) const;
    std::optional<quint16> threePhaseRegister(int reg, double seconds) const;
    std::optional<quint16> meter3Register(int reg, double seconds) const;
    std::optional<quint16> singlePhaseRegister(int reg, double seconds) const;

    Layout layout_;
    double voltageFactor_ = 1.0;
    mutable double now_ = 0;
    double clearedAt_ = 0;
    bool cleared_ = false;
    int clears_ = 0;
};

} // namespace qd::sim
