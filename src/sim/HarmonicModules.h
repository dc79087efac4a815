#pragma once
#include "sim/MeterModules.h"

#include <QMap>
#include <memory>

namespace qd::sim {

// A harmonic-type three-phase AC module: phase voltages and currents, per-phase frequency, active,
// reactive and apparent power, power factors, totals and seven energy counters. The load drifts slowly
// and its currents carry a few per cent of harmonics, so the apparent power is a little more than the
// active and reactive power make and the power factors are the true ones (P ÷ S).
class HarmonicModule : public Module {
public:
    HarmonicModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange);

    // A register that answers this word until unpinned (tests).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    // Number of energy clears the module has taken.
    int energyClears() const { return clears_; }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    struct Phase {
        double volts; // counts of 10000 = range
        double amps;
        double p; // power words: counts of V × I ÷ 10000
        double q;
        double s;
    };
    Phase phase(int p, double seconds) const;
    quint32 energyCount(int first, double seconds) const;

    QMap<int, quint16> pins_;
    mutable double now_ = 0;
    double clearedAt_ = 0;
    bool cleared_ = false;
    int clears_ = 0;
};

// A six-channel AC acquisition module: three voltage and three current channels and the line frequency.
// Its firmware also knows the three-phase meter layout: once its model code reads MQ17D2 it answers as
// that meter does.
class Ac6Module : public MeterModule {
public:
    Ac6Module(int address, const QString& model, quint16 voltageRange, quint16 currentRange);

    // A register that answers this word until unpinned, whichever layout the module answers in.
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;

private:
    bool sixChannels() const;

    QMap<int, quint16> pins_;
};

} // namespace qd::sim
