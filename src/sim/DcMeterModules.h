#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// The single-channel DC meters with one alarm relay: voltage, current and power a little below their
// ranges, forward and reverse energy that start small and grow with the power, alarm settings at
// 0x012C-0x0132 that take the panel's writes, the relay register the pulse output writes, an energy clear,
// and calibration replies of the lengths the panels wait for. The single-channel calibration is checked by
// the CRC of its first four bytes, which stands in the middle of the request; a wrong one gets no answer.
class DcMeterModule : public Module {
public:
    enum class Scale {
        Standard, // EM, LFKY: 10000 counts = the range; negative values as 65536 − w
        High,     // EN: 50000 counts = the range; sign in bit 15, magnitude in the rest
    };

    DcMeterModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange, Scale scale);

    // Two registers, high word first, answering a 32-bit value until unpinned (tests).
    void pinLong(int reg, quint32 value) {
        pin(reg, static_cast<quint16>(value >> 16));
        pin(reg + 1, static_cast<quint16>(value & 0xFFFF));
    }

    int energyClears() const { return clears_; }
    // The value last written to the relay register 0x0130 (0 before any pulse).
    int lastPulse() const { return lastPulse_; }
    // Single-channel calibrations taken (requests whose middle CRC was right).
    int channelCalibrations() const { return channelCalibrations_; }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    QByteArray answer(const QByteArray& request, double seconds) override;

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    // Signed counts in this meter's scale.
    int voltageCounts(double seconds) const;
    int currentCounts(double seconds) const;
    int powerCounts(double seconds) const;
    quint16 encode(int counts) const;
    quint32 energyCount(bool reverse, double seconds) const;

    Scale scale_;
    mutable double now_ = 0;
    double base_[2] = {90, 7}; // forward, reverse counts at since_
    double since_ = 0;
    int clears_ = 0;
    int lastPulse_ = 0;
    int channelCalibrations_ = 0;
};

} // namespace qd::sim
