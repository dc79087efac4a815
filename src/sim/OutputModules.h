#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// The 10-channel analog output modules (YA1001-YA1004, the last digit names the range): the set value
// and the calibration value of every output kept as written, the calibration-mode word, and the range
// as the last register of the identity block ("0" and the range digit), so a range write changes the
// model code a later search lists.
class OutputModule : public Module {
public:
    OutputModule(int address, const QString& model, quint16 v, quint16 i);
    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    static constexpr int kOutputs = 10;
    static constexpr int kSetValues = 0x0000;         // outputs 1-10
    static constexpr int kModeWord = 0x0027;          // the key while in calibration mode
    static constexpr int kCalibrationValues = 0x0028; // outputs 1-10
    static constexpr int kRange = 0x0057;

    bool inCalibrationMode() const;
    quint16 setValue(int output) const { return regs_.value(kSetValues + output - 1); }
    quint16 calibrationValue(int output) const { return regs_.value(kCalibrationValues + output - 1); }

    QByteArray answer(const QByteArray& request, double seconds) override;

protected:
    bool writeRegister(int reg, quint16 value) override;
};

} // namespace qd::sim
