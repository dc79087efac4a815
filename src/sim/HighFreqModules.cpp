#include "sim/HighFreqModules.h"

#include "sim/Catalog.h"

#include <cmath>

namespace qd::sim {
namespace {

constexpr int kChannels = 8;
constexpr double kSqrt2 = 1.4142135623730951;
// What one count of the period and frequency registers stands for, by the code of their setting.
constexpr double kTimeUnitUs[] = {0.1, 1, 10};
constexpr double kResolutionHz[] = {0.01, 0.1, 1, 10};
constexpr double kChannelHz[kChannels] = {50, 60, 100, 200, 400, 800, 1000, 2000};

int highestCode(int reg) {
    switch (reg) {
    case HighFreqModule::FftFilter:
        return 20;
    case HighFreqModule::UpdateTime:
    case HighFreqModule::TimeUnit:
    case HighFreqModule::InputFilter:
        return 2;
    case HighFreqModule::Resolution:
        return 3;
    case HighFreqModule::SampleRate:
        return 11;
    default:
        return -1;
    }
}

quint16 signedWord(double v) {
    return static_cast<quint16>(static_cast<qint16>(std::lround(v)));
}
// Counts of a 15-bit register: what does not fit reads as the highest count.
quint16 counts(double v) {
    return static_cast<quint16>(qBound(0L, std::lround(v), 0x7FFFL));
}
quint16 wordOf(quint32 v, int k) {
    return static_cast<quint16>(k == 0 ? v >> 16 : v & 0xFFFF);
}

} // namespace

HighFreqModule::HighFreqModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange)
    : Module(address, model, voltageRange, currentRange) {
    setRegister(FftFilter, 2);
    setRegister(UpdateTime, 0);
    setRegister(TimeUnit, 1);
    setRegister(Resolution, 1);
    setRegister(InputFilter, 0);
    setRegister(SampleRate, 8);
}

int HighFreqModule::setting(int reg) const {
    return storedRegister(reg).value_or(0);
}

HighFreqModule::Wave HighFreqModule::wave(int c, double seconds) const {
    const double drift = 1.0 + 0.004 * std::sin(seconds / 11.0 + 1.9 * c);
    return {.dc = (0.05 + 0.03 * c) * drift,
            .ac = (0.20 + 0.04 * c) * drift + 0.0002 * std::sin(seconds * 0.9 + c),
            .hz = kChannelHz[c] * (1.0 + 0.001 * std::sin(seconds / 5.0 + c)),
            .duty = 0.25 + 0.07 * c + 0.002 * std::sin(seconds / 6.0 + c)};
}

std::optional<quint16> HighFreqModule::liveRegister(int reg, double seconds) const {
    const auto block = [reg](int start, int n = kChannels) {
        return reg >= start && reg < start + n ? reg - start : -1;
    };
    if (const int c = block(0x0000); c >= 0) { // instantaneous: the waveform seen at a slowly moving phase
        const Wave w = wave(c, seconds);
        return signedWord((w.dc + w.ac * kSqrt2 * std::sin(seconds * 0.7 + 0.8 * c)) * 10000);
    }
    if (const int c = block(0x0008); c >= 0) { // peak
        const Wave w = wave(c, seconds);
        return counts((w.dc + w.ac * kSqrt2) * 10000);
    }
    if (const int c = block(0x0010); c >= 0) { // valley
        const Wave w = wave(c, seconds);
        return signedWord((w.dc - w.ac * kSqrt2) * 10000);
    }
    if (const int c = block(0x0018); c >= 0)
        return counts(wave(c, seconds).hz / kResolutionHz[qBound(0, setting(Resolution), 3)]);
    if (block(0x0020) >= 0) return 0;
    if (const int c = block(0x0028); c >= 0) // peak-to-peak
        return counts(2 * wave(c, seconds).ac * kSqrt2 * 10000);
    if (const int c = block(0x0030); c >= 0) // period
        return counts(1e6 / wave(c, seconds).hz / kTimeUnitUs[qBound(0, setting(TimeUnit), 2)]);
    if (const int c = block(0x0040); c >= 0) // duty cycle in hundredths of a percent
        return counts(wave(c, seconds).duty * 10000);
    if (const int k = block(0x0068, 2 * kChannels); k >= 0) { // pulse width in tenths of a microsecond
        const Wave w = wave(k / 2, seconds);
        return wordOf(static_cast<quint32>(std::lround(w.duty / w.hz * 1e7)), k % 2);
    }
    if (const int c = block(0x0108);
        c >= 0) { // RMS after the FFT filter: a high-pass filter drops the DC part
        const Wave w = wave(c, seconds);
        return counts((setting(FftFilter) == 0 ? std::hypot(w.dc, w.ac) : w.ac) * 10000);
    }
    if (const int c = block(0x0110); c >= 0) // DC component
        return counts(wave(c, seconds).dc * 10000);
    if (const int c = block(0x0118); c >= 0) // AC component
        return counts(wave(c, seconds).ac * 10000);
    return std::nullopt;
}

bool HighFreqModule::writeRegister(int reg, quint16 value) {
    const int highest = highestCode(reg);
    if (highest >= 0) {
        if (value > highest) return false;
        setRegister(reg, value);
        return true;
    }
    return Module::writeRegister(reg, value);
}

QByteArray HighFreqModule::calibrate(const QByteArray& request) {
    // Every step is answered with its own request once it is done.
    if (calibrationReplyLength(request) <= 0) return {};
    return request.left(6);
}

std::unique_ptr<Module> HighFreqModule::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<HighFreqModule>(address, model, row.voltageRange, row.currentRange);
}

} // namespace qd::sim
