#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// The 8-channel high-frequency acquisition modules: each channel carries a waveform with a DC part, an
// AC part, a frequency and a duty cycle, and the module reports its instantaneous value, peak,
// peak-to-peak, period, pulse width, DC and AC components and the RMS after its FFT filter. The settings
// at 0x00E8-0x00EF decide the units of the frequency, period and pulse-width registers.
class HighFreqModule : public Module {
public:
    enum Setting : int {
        FftFilter = 0x00E8,   // 0-20
        UpdateTime = 0x00E9,  // 0 normal, 1 half, 2 quarter
        TimeUnit = 0x00EA,    // period counts: 0 0.1 us, 1 1 us, 2 10 us
        Resolution = 0x00EB,  // frequency counts: 0 0.01 Hz, 1 0.1 Hz, 2 1 Hz, 3 10 Hz
        InputFilter = 0x00ED, // 0 none, 1 5 Hz high-pass, 2 10 Hz high-pass
        SampleRate = 0x00EF,  // 0-11: 100 sps to 150 ksps
    };

    HighFreqModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange);

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    // One channel's waveform at a time, in fractions of the range (10000 counts) and Hz.
    struct Wave {
        double dc;
        double ac; // RMS of the AC part
        double hz;
        double duty; // 0..1
    };
    Wave wave(int c, double seconds) const;
    int setting(int reg) const;
};

} // namespace qd::sim
