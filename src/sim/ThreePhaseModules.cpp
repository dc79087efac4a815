#include "sim/ThreePhaseModules.h"

#include "sim/Catalog.h"

#include <cmath>
#include <numbers>

namespace qd::sim {
namespace {

constexpr int kChannels = 12;
constexpr int kEnergyClear = 0x00E0;
constexpr int kRelay1 = 0x00E8;
constexpr int kRelay2 = 0x00E9;

// 230 V on the 250 V range; each phase a little apart.
constexpr double kPhaseVolts[3] = {0.9200, 0.9188, 0.9212};
// Load angle of each loop in degrees; loop 4 feeds power back (a generator on that feeder).
constexpr double kLoopAngle[4] = {25.0, 32.0, 18.0, 162.0};

// A slow wave in -1..1, different for every `seed`.
double wave(double seconds, int seed) {
    return std::sin(seconds * 0.7 + seed * 1.3);
}

// Two's complement of a signed count, as the modules send negative values.
quint16 signedWord(double x) {
    const long n = std::lround(x);
    return static_cast<quint16>(n < 0 ? 65536 + n : n);
}

quint16 countWord(double x) {
    return static_cast<quint16>(std::clamp(std::lround(x), 0L, 0x7FFFL));
}

} // namespace

ThreePhaseModule::ThreePhaseModule(int address, const QString& model, quint16 voltageRange,
                                   quint16 currentRange, Layout layout)
    : Module(address, model, voltageRange, currentRange), layout_(layout) {
    if (layout == Layout::Blocks) {
        setRegister(kRelay1, 0);
        setRegister(kRelay2, 0);
    }
    // Zero steps, rated steps, one channel (channel form, below 25), initial phase, phase per channel.
    setCalibrationReply(0x0A, 0x30, 38);
    setCalibrationReply(0x0A, 0x31, 38);
    setCalibrationReply(0x1A, 0x32, 38);
    setCalibrationReply(0x1A, 0x33, 38);
    for (int c = 0; c < 25; ++c)
        setCalibrationReply(0x1A, static_cast<quint8>(c), 5);
    setCalibrationReply(0x1A, 0x37, 8);
    for (int c = 1; c <= kChannels; ++c)
        setCalibrationReply(0x2A, static_cast<quint8>(0x40 + c), 8);
}

std::unique_ptr<Module> ThreePhaseModule::create(int address, const QString& model, const ModelRow& row) {
    const Layout layout = row.identity == IdentityRead::MultiFunction ? Layout::Blocks : Layout::Interleaved;
    return std::make_unique<ThreePhaseModule>(address, model, row.voltageRange, row.currentRange, layout);
}

ThreePhaseModule::Load ThreePhaseModule::load(int channel, double seconds) const {
    const int phase = (channel - 1) % 3;
    const int loop = (channel - 1) / 3;
    // Between 40 % and 80 % of the current range, each channel its own.
    const double amps = (0.40 + 0.05 * ((channel * 7) % 9)) * (1.0 + 0.02 * wave(seconds, channel));
    const double degrees = kLoopAngle[loop] + 1.5 * wave(seconds * 0.5, channel + 20);
    const double rad = degrees * std::numbers::pi / 180.0;
    return {.volts = kPhaseVolts[phase] * (1.0 + 0.0015 * wave(seconds, phase + 40)),
            .amps = amps,
            .cosPhi = std::cos(rad),
            .sinPhi = std::sin(rad)};
}

ThreePhaseModule::Totals ThreePhaseModule::totals(int loop, double s) const {
    Totals t{};
    for (int k = 1; k <= 3; ++k) {
        const Load l = load(3 * loop + k, s);
        t.p += l.volts * l.amps * l.cosPhi;
        t.q += l.volts * l.amps * l.sinPhi;
        t.s += l.volts * l.amps;
    }
    t.pf = t.s > 0 ? t.p / t.s : 0;
    // Totals are sent as fractions of 3 × V × I.
    t.p *= 10000.0 / 3;
    t.q *= 10000.0 / 3;
    t.s *= 10000.0 / 3;
    return t;
}

quint16 ThreePhaseModule::energyWord(int reg, int first, int loop, double seconds) const {
    // Counts of V × I ÷ 3 600 000 kWh: a channel at V × I counts one per second. The rates are the
    // loads without their slow waves, so the counters only ever grow.
    const Totals base = totals(loop, 0);
    const double active = base.p * 3 / 10000.0;
    const double reactive = base.q * 3 / 10000.0;
    double rate = 0;
    switch ((first - 0x21) / 8) {
    case 0:
        rate = std::max(active, 0.0);
        break; // active energy
    case 1:
        rate = std::max(reactive, 0.0);
        break; // reactive energy
    case 2:
        rate = std::max(-active, 0.0);
        break; // the second set counts what is fed back
    case 3:
        rate = std::max(-reactive, 0.0);
        break;
    }
    const double start = clears_ > 0 ? 0.0 : 1800.0 + 650.0 * loop + 90.0 * ((first - 0x21) / 8);
    const auto n = static_cast<quint32>(start + rate * (seconds - clearedAt_)) & 0x7FFFFFFFu;
    return static_cast<quint16>(reg == first ? n >> 16 : n & 0xFFFF);
}

std::optional<quint16> ThreePhaseModule::liveRegister(int reg, double seconds) const {
    now_ = seconds;
    if (pins_.contains(reg)) return pins_.value(reg);
    return layout_ == Layout::Blocks ? blocksRegister(reg, seconds) : interleavedRegister(reg, seconds);
}

std::optional<quint16> ThreePhaseModule::blocksRegister(int reg, double s) const {
    const auto channelPower = [&](int c) {
        const Load l = load(c, s);
        return signedWord(l.volts * l.amps * l.cosPhi * 10000);
    };
    if (reg == 0x0000) return 1; // switch input 1 closed
    if (reg == 0x0001) return countWord(5000 + 2 * wave(s, 1));
    if (reg >= 0x0002 && reg <= 0x0004) return countWord(load(reg - 1, s).volts * 10000);
    if (reg >= 0x0005 && reg <= 0x0010) return countWord(load(reg - 4, s).amps * 10000);
    if (reg >= 0x0011 && reg <= 0x0014) return signedWord(totals(reg - 0x0011, s).p);
    if (reg >= 0x0015 && reg <= 0x0018) return signedWord(totals(reg - 0x0015, s).q);
    if (reg >= 0x0019 && reg <= 0x001C) return signedWord(totals(reg - 0x0019, s).pf * 10000);
    if (reg >= 0x001D && reg <= 0x0020) return signedWord(totals(reg - 0x001D, s).s);
    if (reg >= 0x0021 && reg <= 0x0040) {
        const int first = reg - ((reg - 0x0021) & 1);
        return energyWord(reg, first, ((first - 0x0021) / 2) % 4, s);
    }
    if (reg >= 0x0041 && reg <= 0x004C) return channelPower(reg - 0x0040);
    if (reg >= 0x004D && reg <= 0x0058) return signedWord(load(reg - 0x004C, s).cosPhi * 10000);
    if (reg >= 0x0059 && reg <= 0x0064) {
        const Load l = load(reg - 0x0058, s);
        return signedWord(l.volts * l.amps * l.sinPhi * 10000);
    }
    return std::nullopt;
}

std::optional<quint16> ThreePhaseModule::interleavedRegister(int reg, double s) const {
    if (reg >= 0x0000 && reg <= 0x0017) {
        const Load l = load(reg / 2 + 1, s);
        return countWord((reg % 2 == 0 ? l.amps : l.volts) * 10000);
    }
    if (reg >= 0x0018 && reg <= 0x001B) return signedWord(totals(reg - 0x0018, s).p);
    if (reg >= 0x001C && reg <= 0x0023) {
        // Active energy only; the register pairs are those of the other layout's first set.
        const int first = reg - ((reg - 0x001C) & 1);
        const int loop = (first - 0x001C) / 2;
        return energyWord(0x0021 + 2 * loop + (reg - first), 0x0021 + 2 * loop, loop, s);
    }
    if (reg >= 0x0024 && reg <= 0x002F) {
        const Load l = load(reg - 0x0023, s);
        return signedWord(l.volts * l.amps * l.cosPhi * 10000);
    }
    if (reg == 0x0030) return countWord(5000 + 2 * wave(s, 1));
    if (reg >= 0x0031 && reg <= 0x0034) return signedWord(totals(reg - 0x0031, s).q);
    if (reg >= 0x0035 && reg <= 0x0038) return signedWord(totals(reg - 0x0035, s).pf * 10000);
    if (reg >= 0x0039 && reg <= 0x0048) return 0;
    return std::nullopt;
}

bool ThreePhaseModule::writeRegister(int reg, quint16 value) {
    if (reg == kEnergyClear) {
        if (value != 0) return false;
        clearedAt_ = now_;
        ++clears_;
        return true;
    }
    return Module::writeRegister(reg, value);
}

} // namespace qd::sim
