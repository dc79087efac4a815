#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// The isolated and 24-channel DC acquisition modules: channel values that drift slowly around a level
// of their own, the settings registers each kind keeps, and calibration replies of the lengths their
// panels wait for.
class DcModule : public Module {
public:
    enum class Kind {
        Isolated12, // DL: 1/100000 signed values, 1/10000 values, raw AD counts
        Wave12, // DK: instantaneous, RMS, average, frequency, peak, 32-bit volts; gain and upload settings
        Isolated16, // DP: 1/10000, maximum, 1/100000 and signed 32-bit values scaled by the range; AD gains
        Channels24, // DX: 24 channel values
        Total24,    // DW: a total voltage and 20 channel currents
    };

    DcModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange, Kind kind);

    // A register that answers this value until unpinned (tests).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    // Two registers, high word first, answering a 32-bit value.
    void pinLong(int reg, quint32 value) {
        pin(reg, static_cast<quint16>(value >> 16));
        pin(reg + 1, static_cast<quint16>(value & 0xFFFF));
    }

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    // Level of channel c (from 0) as a fraction of its range, drifting slowly with time.
    double level(int c, double seconds) const;
    double rangeOf(int c) const; // voltage range for the first half, current range for the second
    std::optional<quint16> isolated12(int reg, double seconds) const;
    std::optional<quint16> wave12(int reg, double seconds) const;
    std::optional<quint16> isolated16(int reg, double seconds) const;
    std::optional<quint16> channels24(int reg, double seconds) const;

    Kind kind_;
    int half_; // channels in the first (voltage) half
    QMap<int, quint16> pins_;
};

} // namespace qd::sim
