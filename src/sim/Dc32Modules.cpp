#include "sim/Dc32Modules.h"

#include "sim/Catalog.h"

#include <cmath>

namespace qd::sim {
namespace {

constexpr int kChannels = 32;
// What one count of the pulse-width and frequency registers stands for, by the code of their setting.
constexpr double kPulseUnitUs[] = {1, 10, 100};
constexpr double kResolutionHz[] = {0.01, 0.1, 1};

// The highest code each setting takes; a write above it is refused.
int highestCode(int reg) {
    switch (reg) {
    case Dc32Module::ResponseTime:
    case Dc32Module::PulseUnit:
    case Dc32Module::Resolution:
    case Dc32Module::Filter:
        return 2;
    case Dc32Module::ZeroSuppression:
        return 100;
    case Dc32Module::SampleRate:
        return 6;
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

} // namespace

Dc32Module::Dc32Module(int address, const QString& model, quint16 voltageRange, quint16 currentRange)
    : Module(address, model, voltageRange, currentRange) {
    setRegister(ResponseTime, 0);
    setRegister(PulseUnit, 1);
    setRegister(Resolution, 1);
    setRegister(Filter, 0);
    setRegister(ZeroSuppression, 10);
    setRegister(SampleRate, 4);
    setRegister(AdStatus, 0);
}

int Dc32Module::setting(int reg) const {
    return storedRegister(reg).value_or(0);
}

double Dc32Module::level(int c, double seconds) const {
    // Channels 1-16 on the voltage range, 17-32 on the current range, each at a level of its own.
    const double base = 0.12 + 0.025 * (c % 16) + (c >= 16 ? 0.05 : 0.0);
    return base * (1.0 + 0.004 * std::sin(seconds / 13.0 + 1.3 * c)) + 0.0002 * std::sin(seconds * 0.8 + c);
}

double Dc32Module::frequency(int c, double seconds) const {
    return 10.0 * (c + 1) * (1.0 + 0.002 * std::sin(seconds / 7.0 + c));
}

double Dc32Module::duty(int c, double seconds) const {
    return 0.2 + 0.018 * c + 0.003 * std::sin(seconds / 9.0 + 0.7 * c);
}

std::optional<quint16> Dc32Module::liveRegister(int reg, double seconds) const {
    const auto block = [reg](int start) {
        return reg >= start && reg < start + kChannels ? reg - start : -1;
    };
    // Below the zero-suppression threshold a channel reads 0.
    const double floor = setting(ZeroSuppression) / 10000.0;
    const auto shown = [floor](double v) { return std::abs(v) < floor ? 0.0 : v; };
    // Every fifth channel carries a negative DC level.
    const auto sign = [](int c) { return c % 5 == 4 ? -1.0 : 1.0; };
    if (const int c = block(0x0000); c >= 0) // instantaneous values, with the ripple
        return signedWord(shown(sign(c) * level(c, seconds) * (1.0 + 0.01 * std::sin(seconds * 4.0 + c))) *
                          10000);
    if (const int c = block(0x0100); c >= 0) // RMS
        return signedWord(shown(level(c, seconds) * 1.0015) * 10000);
    if (const int c = block(0x0120); c >= 0) // average
        return signedWord(shown(sign(c) * level(c, seconds)) * 10000);
    if (const int c = block(0x0140); c >= 0) // duty cycle in hundredths of a percent
        return counts(duty(c, seconds) * 10000);
    if (const int c = block(0x0080); c >= 0) { // pulse width in the unit set
        const double us = duty(c, seconds) / frequency(c, seconds) * 1e6;
        return counts(us / kPulseUnitUs[qBound(0, setting(PulseUnit), 2)]);
    }
    if (const int c = block(0x0060); c >= 0) // frequency in the resolution set
        return counts(frequency(c, seconds) / kResolutionHz[qBound(0, setting(Resolution), 2)]);
    return std::nullopt;
}

bool Dc32Module::writeRegister(int reg, quint16 value) {
    if (reg == AdStatus) return false;
    const int highest = highestCode(reg);
    if (highest >= 0) {
        if (value > highest) return false;
        setRegister(reg, value);
        return true;
    }
    return Module::writeRegister(reg, value);
}

QByteArray Dc32Module::calibrate(const QByteArray& request) {
    // Every step is answered with its own request once it is done.
    if (calibrationReplyLength(request) <= 0) return {};
    return request.left(6);
}

std::unique_ptr<Module> Dc32Module::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<Dc32Module>(address, model, row.voltageRange, row.currentRange);
}

} // namespace qd::sim
