#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// The 32-channel DC acquisition modules: RMS, average, duty-cycle, pulse-width and frequency blocks of
// 32 channels (the first 16 on the voltage range, the rest on the current range), the settings they keep
// at 0x00E9-0x00EF and their AD status at 0x00FF.
class Dc32Module : public Module {
public:
    // Registers of the settings; each holds a code, written and read back.
    enum Setting : int {
        ResponseTime = 0x00E9,    // 0 normal, 1 half, 2 quarter
        PulseUnit = 0x00EA,       // 0 1 us, 1 10 us, 2 100 us
        Resolution = 0x00EB,      // 0 0.01 Hz, 1 0.1 Hz, 2 1 Hz
        Filter = 0x00ED,          // 0 none, 1 5 Hz high-pass, 2 10 Hz high-pass
        ZeroSuppression = 0x00EE, // 0-100, hundredths of a percent of the range below which nothing shows
        SampleRate = 0x00EF,      // 0-6: 1, 2, 4, 5, 10, 20, 40 ksps
        AdStatus = 0x00FF,        // low byte: one bit per faulty converter, 0 = all well
    };

    Dc32Module(int address, const QString& model, quint16 voltageRange, quint16 currentRange);

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    // Level of channel c (from 0) as a fraction of its range, drifting slowly.
    double level(int c, double seconds) const;
    // The square wave each channel also carries: its frequency in Hz and its duty cycle (0..1).
    double frequency(int c, double seconds) const;
    double duty(int c, double seconds) const;
    int setting(int reg) const;
};

} // namespace qd::sim
