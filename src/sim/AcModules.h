#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <QList>
#include <memory>

namespace qd::sim {

// A multi-channel AC acquisition module on a healthy 230 V, 50 Hz network: its first channel group
// measures voltages near 230 V, the second currents below the current range (AH1005: channels 1 and 5
// voltages, the others currents). Each power channel is a load fed by one voltage channel whose current
// one current channel shows where the module has one; powers, power factors and reactive powers agree,
// and the energy counters grow at the loads' rate from a few kWh.
class AcModule : public Module {
public:
    enum class Kind {
        Channel,
        Frequency,
        MaskedFrequency,
        Power,
        PowerFactor,
        Reactive,
        Energy,
        ReverseEnergy,
        Harmonic,
        Sequence,
        Auxiliary,
        Zero
    };
    struct Run {
        int start;
        int n; // quantities (an energy takes two registers)
        Kind kind;
    };
    // oneVoltagePerHalf: one voltage and three currents in each half of the channels.
    AcModule(int address, const QString& model, quint16 v, quint16 i, QList<Run> runs,
             int energyClearRegister, bool oneVoltagePerHalf = false);

    // The module of the AC acquisition panel its catalogue row names; nullptr for another panel.
    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    // What an input channel (from 0) is fed, as a fraction of its group's range, and how far its reading
    // is off before calibration: the module reads applied × gain + offset. Every channel starts with a
    // small error of its own, well inside class 0.5; nullopt feeds the healthy plant's value again.
    struct InputError {
        double gain = 1;
        double offset = 0; // a fraction of the range
    };
    int channels() const { return channels_; }
    void setApplied(int channel, std::optional<double> fraction);
    std::optional<double> applied(int channel) const { return applied_.value(channel); }
    void setError(int channel, InputError error);
    // Feeds every voltage channel (or every current channel) the same fraction of its range, as a
    // source on all inputs of a kind does; nullopt gives them the plant's values again.
    void feed(bool voltages, std::optional<double> fraction);
    InputError error(int channel) const { return errors_.value(channel); }

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    // The calibration steps act on the inputs as the module's own would: a rated-value step makes a
    // channel fed near full scale read what it is fed, a zero step removes the offset of a channel fed
    // nothing. Channels fed otherwise are left as they were.
    QByteArray calibrate(const QByteArray& request) override;

private:
    // One load at one moment, as fractions of the ranges.
    struct Load {
        double volts;
        double amps;
        double cosPhi;
        double sinPhi;
    };
    // Channel value as a fraction of its group's range.
    double channel(int c, double seconds) const;
    double channelVolts(int c, double seconds, bool drift) const;
    double channelAmps(int c, double seconds, bool drift) const;
    double fed(int c, double seconds, bool drift) const; // what channel c is fed, before its error
    void calibrateRated(int from, int to);
    void calibrateZero(int from, int to);
    Load load(int k, double seconds, bool drift = true) const;
    std::optional<quint16> runRegister(const Run& run, int q, int k, double seconds) const;

    QList<Run> runs_;
    int channels_ = 0;
    QList<bool> isVoltage_; // per channel; the others measure currents
    // Per power channel: the voltage channel feeding it and the current channel showing its current
    // (-1: a current the module does not show).
    QList<std::pair<int, int>> loads_;
    QList<std::optional<double>> applied_;
    QList<InputError> errors_;
    int energyClearRegister_;
    mutable double lastSeconds_ = 0;
    double clearedAt_ = 0;
    bool cleared_ = false;
};

} // namespace qd::sim
