#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// A three-phase electrical-safety module: a steady three-phase load with its powers, frequencies and
// four energy counters (0x0010-0x0017, cleared by writing them), zero-sequence current, harmonic
// distortion, temperatures, wiring and phase sequence, vector sums, relays at 0x0130/0x0131. Registers
// 0x0029-0x002E depend on the model; the wireless model adds analog inputs and resistances. The
// calibration group 0xAA answers zero, rated and temperature steps (the temperature steps with bare
// bytes, no Modbus frame).
class SafetyModule : public Module {
public:
    enum class Variant {
        Relays,       // SA1003, SA1006: wiring, sequence, vector sums, two relay states
        Temperature4, // other SA models: a fourth temperature, then wiring ... switch input
        Wireless,     // SW1001: fourth temperature, switch input, wiring, sequence, vector sums
    };

    SafetyModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                 Variant variant);

    // A register that answers this value until unpinned (tests and failing demos).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    int energyClears() const { return clears_; }
    Variant variant() const { return variant_; }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    QByteArray answer(const QByteArray& request, double seconds) override;

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    std::optional<quint16> variantRegister(int k, double s) const;
    quint16 energyWord(int reg, double seconds) const;
    bool relayClosed(int reg) const { return regs_.value(reg) == 0xFF00; }

    Variant variant_;
    QMap<int, quint16> pins_;
    mutable double now_ = 0;
    double clearedAt_ = 0;
    int clears_ = 0;
};

} // namespace qd::sim
