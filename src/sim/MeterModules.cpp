#include "sim/MeterModules.h"

#include <cmath>

namespace qd::sim {
namespace {
// A steady load: 88 % of the voltage range, 60 % of the current range, 30 degrees.
constexpr int kVolt = 8800;
constexpr int kAmp = 6000;
constexpr int kPf = 8660;
constexpr int kPhaseP = 4572; // 0.88 × 0.6 × 0.866
constexpr int kPhaseQ = 2640; // 0.88 × 0.6 × 0.5
} // namespace

MeterModule::MeterModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                         Layout layout)
    : Module(address, model, voltageRange, currentRange), layout_(layout) {
    if (layout == Layout::ThreePhaseRelay || layout == Layout::SinglePhase) {
        setRegister(0x012C, 1);
        setRegister(0x012D, 10);
        setRegister(0x012E, 80);
        setRegister(0x012F, 1);
        setRegister(0x0130, 0);
        if (layout == Layout::SinglePhase) setRegister(0x0131, 1);
    }
    // Zero, second zero, rated value, rated value of the single-phase meters, its phase value.
    setCalibrationReply(0x0A, 0x30, 16);
    setCalibrationReply(0x0A, 0x31, 22);
    setCalibrationReply(0x0A, 0x37, 22);
    setCalibrationReply(0x1A, 0x31, 16);
    setCalibrationReply(0x1A, 0x40, 8);
    for (int code : {0x6C, 0x6F, 0x72, 0x75, 0x78, 0x7B})
        setCalibrationReply(0x1A, static_cast<quint8>(code), 6);
}

std::unique_ptr<Module> MeterModule::create(int address, const QString& model, quint16 v, quint16 i) {
    Layout layout = Layout::ThreePhaseRelay;
    if (model == QLatin1String("MQ35C1"))
        layout = Layout::LineInterleaved;
    else if (model == QLatin1String("MQ35C2"))
        layout = Layout::LineNormal;
    else if (model == QLatin1String("MQ28D1") || model == QLatin1String("MQ17D2"))
        layout = Layout::ThreePhase;
    else if (model.startsWith(QLatin1String("MA100")))
        layout = Layout::SinglePhase;
    return std::make_unique<MeterModule>(address, model, v, i, layout);
}

quint16 MeterModule::jitter(quint16 base, int reg, double seconds, int amplitude) const {
    return static_cast<quint16>(base + std::lround(amplitude * std::sin(seconds * 2.3 + reg)));
}

quint16 MeterModule::energyWord(int reg, int first, double rate, double seconds) const {
    const double base = cleared_ ? 0.0 : 360000.0 + 1000.0 * first;
    const auto count = static_cast<quint32>(base + rate * (seconds - clearedAt_)) & 0x7FFFFFFFu;
    return static_cast<quint16>(reg == first ? count >> 16 : count & 0xFFFF);
}

std::optional<quint16> MeterModule::liveRegister(int reg, double seconds) const {
    now_ = seconds;
    if (pins_.contains(reg)) return pins_.value(reg);
    return layoutRegister(reg, seconds);
}

std::optional<quint16> MeterModule::layoutRegister(int reg, double s) const {
    const auto volts = [&](int r) { return jitter(static_cast<quint16>(kVolt * voltageFactor_), r, s); };
    const auto energy = [&](int r, int first, double rate) -> std::optional<quint16> {
        return energyWord(r, first, rate, s);
    };
    switch (layout_) {
    case Layout::LineInterleaved: {
        // At the 100 % voltage and 50 % current test points, 30 degrees.
        if (reg == 0 || reg == 2 || reg == 4)
            return jitter(static_cast<quint16>(std::lround(10000 * voltageFactor_)), reg, s, 2);
        if (reg == 1 || reg == 3 || reg == 5) return jitter(5000, reg, s, 2);
        if (reg == 6) return jitter(4330, reg, s, 2);
        if (reg == 7) return jitter(2500, reg, s, 2);
        if (reg == 8) return jitter(8660, reg, s, 2);
        if (reg == 9) return jitter(50000, reg, s, 5);
        if (reg >= 14 && reg <= 16) return jitter(4330, reg, s, 2);
        if (reg >= 0 && reg < 0x18) return 0;
        return std::nullopt;
    }
    case Layout::ThreePhaseRelay:
    case Layout::LineNormal:
        if (reg >= 0 && reg <= 2) return volts(reg);
        if (reg >= 3 && reg <= 5) return jitter(kAmp, reg, s);
        if (reg >= 6 && reg <= 8) return jitter(kPhaseP, reg, s);
        if ((reg >= 9 && reg <= 11) || reg == 14) return jitter(kPf, reg, s, 1);
        if (reg == 12) return jitter(kPhaseP, reg, s);
        if (reg == 13) return jitter(kPhaseQ, reg, s);
        if (reg == 15) return jitter(5000, reg, s, 2);
        if (reg >= 0x10 && reg <= 0x11) return energy(reg, 0x10, 5.0);
        if (reg >= 0x12 && reg <= 0x13) return energy(reg, 0x12, 3.0);
        if (reg >= 0x14 && reg <= 0x17) return energy(reg, reg & ~1, 0.0);
        if (layout_ == Layout::LineNormal) return std::nullopt;
        if (reg >= 0x1F && reg <= 0x21) return jitter(static_cast<quint16>(15242 * voltageFactor_), reg, s);
        if (reg == 0x2F) return jitter(500, reg, s, 1);
        return std::nullopt;
    case Layout::ThreePhase:
        if (reg >= 0 && reg <= 2) return volts(reg);
        if (reg >= 3 && reg <= 5) return jitter(kAmp, reg, s);
        if (reg == 6) return jitter(5000, reg, s, 2);
        if (reg >= 7 && reg <= 9) return jitter(kPhaseP, reg, s);
        if ((reg >= 10 && reg <= 12) || reg == 15) return jitter(kPf, reg, s, 1);
        if (reg == 13) return jitter(kPhaseP, reg, s);
        if (reg == 14) return jitter(kPhaseQ, reg, s);
        if (reg >= 0x10 && reg <= 0x11) return energy(reg, 0x10, 5.0);
        if (reg >= 0x12 && reg <= 0x13) return energy(reg, 0x12, 3.0);
        if (reg >= 0x14 && reg <= 0x17) return energy(reg, reg & ~1, 0.0);
        if (reg >= 0x18 && reg <= 0x1A) return jitter(kPhaseQ, reg, s);
        if (reg >= 0x1B && reg <= 0x1D) return 0;
        if (reg >= 0x1E && reg <= 0x23) return energy(reg, 0x1E + ((reg - 0x1E) & ~1), 1.7);
        return std::nullopt;
    case Layout::SinglePhase:
        if (reg == 0) return volts(reg);
        if (reg == 1) return jitter(kAmp, reg, s);
        if (reg == 2) return jitter(kPhaseP, reg, s);
        if (reg == 3) return jitter(kPhaseQ, reg, s);
        if (reg == 4) return jitter(kPf, reg, s, 1);
        if (reg == 5) return jitter(5000, reg, s, 2);
        if (reg >= 6 && reg <= 7) return energy(reg, 6, 5.0);
        if (reg >= 8 && reg <= 9) return energy(reg, 8, 3.0);
        if (reg >= 10 && reg <= 13) return energy(reg, reg & ~1, 0.0);
        if (reg == 14) return jitter(5280, reg, s);
        if (reg == 15) return jitter(20, reg, s, 1);
        if (reg == 16) return jitter(4550, reg, s);
        if (reg == 17) return jitter(2630, reg, s);
        if (reg >= 18 && reg <= 21) return 0;
        return std::nullopt;
    }
    return std::nullopt;
}

bool MeterModule::writeRegister(int reg, quint16 value) {
    if (reg == 0x0080 || reg == 0x0082) {
        // Energy clear (and the reset of the line meters): the counters start again from zero.
        cleared_ = true;
        clearedAt_ = now_;
        ++clears_;
        return true;
    }
    // Alarm functions above 8 are unknown to the module.
    if (reg == 0x012F && value > 8) return false;
    return Module::writeRegister(reg, value);
}

QByteArray MeterModule::calibrate(const QByteArray& request) {
    // The phase calibration carries phase A's byte where other requests carry their code.
    if (static_cast<quint8>(request[2]) == 0x2A) {
        QByteArray reply = request.left(4);
        return reply;
    }
    return Module::calibrate(request);
}

} // namespace qd::sim
