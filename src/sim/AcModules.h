#pragma once
#include "sim/Module.h"

#include <QList>
#include <memory>

namespace qd::sim {

// A multi-channel AC acquisition module: what each register run holds, and how it answers calibration.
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
    AcModule(int address, const QString& model, quint16 v, quint16 i, QList<Run> runs,
             int energyClearRegister);

    // Modules of the AC acquisition family by model code; nullptr for other codes.
    static std::unique_ptr<Module> create(int address, const QString& model, quint16 v, quint16 i);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;

private:
    QList<Run> runs_;
    int energyClearRegister_;
    mutable double energyOffset_ = 0; // seconds of energy cleared away
    mutable double lastSeconds_ = 0;
};

} // namespace qd::sim
