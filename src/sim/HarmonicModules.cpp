#include "sim/HarmonicModules.h"

#include "sim/Catalog.h"

#include <cmath>
#include <numbers>

namespace qd::sim {
namespace {

// The steady load of each phase, before its slow drift: a little under 90 % of the voltage range,
// about 60 % of the current range, near 30 degrees, and a few per cent of current harmonics.
struct Load {
    double volts;
    double amps;
    double degrees;
    double thd;
};
constexpr Load kLoads[3] = {
    {.volts = 8812, .amps = 6000, .degrees = 30, .thd = 0.035},
    {.volts = 8790, .amps = 5850, .degrees = 32, .thd = 0.042},
    {.volts = 8826, .amps = 6120, .degrees = 29, .thd = 0.038},
};

// Energy counters (Wh) as found on a module that has run for a while; the reverse ones stand still.
enum : int {
    kForwardActive = 0x12,
    kForwardReactive = 0x14,
    kReverseActive = 0x16,
    kReverseReactive = 0x18,
    kPhaseEnergy = 0x20
};

quint16 word(double v) {
    return static_cast<quint16>(static_cast<qint16>(std::lround(v)));
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

} // namespace

HarmonicModule::HarmonicModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange)
    : Module(address, model, voltageRange, currentRange) {
    // Single-channel steps, the rated value (it returns every coefficient), the zero step.
    for (int code : {0x6C, 0x6F, 0x72, 0x75, 0x78, 0x7B})
        setCalibrationReply(0x1A, static_cast<quint8>(code), 6);
    setCalibrationReply(0x1A, 0x31, 60);
    setCalibrationReply(0x0A, 0x30, 16);
}

std::unique_ptr<Module> HarmonicModule::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<HarmonicModule>(address, model, row.voltageRange, row.currentRange);
}

HarmonicModule::Phase HarmonicModule::phase(int p, double s) const {
    const Load& load = kLoads[p];
    const double volts = load.volts + 10.0 * std::sin(s / 7.0 + p);
    const double amps = load.amps + 40.0 * std::sin(s / 5.0 + 2 * p);
    const double phi = radians(load.degrees + 1.2 * std::sin(s / 11.0 + p));
    // The current counted is the whole one; only its fundamental makes active and reactive power.
    const double fundamental = amps / std::sqrt(1.0 + load.thd * load.thd);
    return {.volts = volts,
            .amps = amps,
            .p = volts * fundamental * std::cos(phi) / 10000.0,
            .q = volts * fundamental * std::sin(phi) / 10000.0,
            .s = volts * amps / 10000.0};
}

quint32 HarmonicModule::energyCount(int first, double s) const {
    // Rates from the steady load (a drifting rate would let a counter step back).
    const double watts = voltageRange() * currentRange() / 10000.0;
    double active[3];
    double reactive[3];
    for (int p = 0; p < 3; ++p) {
        const Load& load = kLoads[p];
        const double fundamental = load.amps / std::sqrt(1.0 + load.thd * load.thd);
        active[p] = load.volts * fundamental * std::cos(radians(load.degrees)) / 10000.0 * watts;
        reactive[p] = load.volts * fundamental * std::sin(radians(load.degrees)) / 10000.0 * watts;
    }
    double base = 0;
    double whPerHour = 0;
    switch (first) {
    case kForwardActive:
        base = 1523678;
        whPerHour = active[0] + active[1] + active[2];
        break;
    case kForwardReactive:
        base = 611204;
        whPerHour = reactive[0] + reactive[1] + reactive[2];
        break;
    case kReverseActive:
        base = 1230;
        break;
    case kReverseReactive:
        base = 845;
        break;
    default: {
        const int p = (first - kPhaseEnergy) / 2;
        const double bases[3] = {508311, 505976, 509391};
        base = bases[p];
        whPerHour = active[p];
    }
    }
    if (cleared_) base = 0;
    const double count = base + whPerHour / 3600.0 * (s - clearedAt_);
    return static_cast<quint32>(std::max(0.0, count)) & 0x7FFFFFFFu;
}

std::optional<quint16> HarmonicModule::liveRegister(int reg, double s) const {
    now_ = s;
    if (pins_.contains(reg)) return pins_.value(reg);
    if (reg < 0 || reg > 0x25) return std::nullopt;
    const Phase ph[3] = {phase(0, s), phase(1, s), phase(2, s)};
    if (reg <= 2) return word(ph[reg].volts);
    if (reg <= 5) return word(ph[reg - 3].amps);
    // One line frequency, each phase measuring it a hair differently.
    if (reg <= 8) return word(5000 + 2.0 * std::sin(s / 13.0) + (reg == 7 ? 1 : 0));
    if (reg <= 0x0B) return word(ph[reg - 9].p);
    if (reg <= 0x0E) return word(ph[reg - 0x0C].p / ph[reg - 0x0C].s * 10000.0);
    const double sumP = ph[0].p + ph[1].p + ph[2].p;
    const double sumQ = ph[0].q + ph[1].q + ph[2].q;
    const double sumS = ph[0].s + ph[1].s + ph[2].s;
    // The totals are shown × 3, so the module sends their mean.
    if (reg == 0x0F) return word(sumP / 3.0);
    if (reg == 0x10) return word(sumQ / 3.0);
    if (reg == 0x11) return word(sumP / sumS * 10000.0);
    if (reg <= 0x19 || reg >= kPhaseEnergy) {
        const int first = reg - ((reg - kForwardActive) & 1);
        const quint32 n = energyCount(first, s);
        return static_cast<quint16>(reg == first ? n >> 16 : n & 0xFFFF);
    }
    if (reg <= 0x1C) return word(ph[reg - 0x1A].q);
    return word(ph[reg - 0x1D].s);
}

bool HarmonicModule::writeRegister(int reg, quint16 value) {
    if (reg == 0x0080) {
        // Energy clear: every counter starts again from zero.
        cleared_ = true;
        clearedAt_ = now_;
        ++clears_;
        return true;
    }
    return Module::writeRegister(reg, value);
}

QByteArray HarmonicModule::calibrate(const QByteArray& request) {
    // The phase bytes stand where other requests carry their code, so any of them is answered.
    if (static_cast<quint8>(request[2]) == 0x2A) return request.left(4);
    return Module::calibrate(request);
}

Ac6Module::Ac6Module(int address, const QString& model, quint16 voltageRange, quint16 currentRange)
    : MeterModule(address, model, voltageRange, currentRange, Layout::ThreePhase) {}

std::unique_ptr<Module> Ac6Module::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<Ac6Module>(address, model, row.voltageRange, row.currentRange);
}

bool Ac6Module::sixChannels() const {
    // The model text as now written: rewritten to a meter's code, the module answers as that meter.
    const ModelRow* row = ModelCatalog::standard().find(model());
    return row && row->family == Family::Ac6;
}

std::optional<quint16> Ac6Module::liveRegister(int reg, double s) const {
    if (pins_.contains(reg)) return pins_.value(reg);
    if (!sixChannels()) return MeterModule::liveRegister(reg, s);
    if (reg < 0 || reg > 6) return std::nullopt;
    if (reg <= 2) return word(kLoads[reg].volts + 10.0 * std::sin(s / 7.0 + reg));
    if (reg <= 5) return word(kLoads[reg - 3].amps + 40.0 * std::sin(s / 5.0 + 2 * reg));
    return word(5000 + 2.0 * std::sin(s / 13.0));
}

} // namespace qd::sim
