/*
 * Simulates power-meter modules in six register layouts, chosen from the catalog row's panel name.
 * Voltages, currents, angles and frequency come from fixed per-channel tables with a slow sine
 * wobble in the bus time `s`. Energy counters grow at a rate taken from the same load since the
 * start, or since the last clear, and are read as two-word counters. liveRegister notes the time
 * of each read and hands the register to layoutRegister's per-layout map. writeRegister handles
 * the clear, relay, small-current and reset registers before Module's own, and calibrate picks
 * each reply length from the request's group, code and value.
 */
#include "sim/PowerModules.h"

#include "sim/Catalog.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qd::sim {
namespace {

// Each channel's load: a share of the current range and an angle. Two channels feed power back (their
// power factor and active power are negative), one carries a capacitive load.
constexpr double kCurrentShare[12] = {0.93, 0.87, 0.91, 0.78, 0.84, 0.95, 0.72, 0.88, 0.81, 0.69, 0.90, 0.76};
// Angles in degrees: the cosines of 155 and 205 are negative, so those two channels report
// negative power factor and active power.
constexpr double kAngle[12] = {8.1, 18.2, 25.8, 31.8, 36.9, 45.6, 155.0, -12.5, 60.0, 22.0, 53.1, 205.0};
// The extended current inputs of the PL modules.
constexpr double kExtendedShare[4] = {0.45, 0.52, 0.61, 0.38};
// Against a full scale of 10000 counts, the voltage sits near 8800.
constexpr double kVoltageShare = 0.88;

// The identity block answers inside some of the measurement reads; it is never a live value.
constexpr int kIdentityFirst = 0x0050;
// Extended12 and Groups12 put measurements over these addresses; liveRegister leaves them to the
// identity block instead.
constexpr int kIdentityLast = 0x0057;

// Clamps to the int16 range and stores two's complement, so -8000 becomes 0xE0C0 and 40000 becomes
// 0x7FFF.
quint16 word(int signedCounts) {
    return static_cast<quint16>(static_cast<qint16>(std::clamp(signedCounts, -32768, 32767)));
}

double radians(double degrees) {
    return degrees * std::numbers::pi / 180.0;
}

// A calibration reply of `length` bytes with its CRC: the request's first bytes, then a recognisable ramp.
QByteArray calibrationReply(const QByteArray& request, int length) {
    QByteArray reply = request.left(qMin(4, length - 2));
    for (int i = reply.size(); i < length - 2; ++i)
        reply.append(static_cast<char>(i & 0xFF));
    return reply;
}

} // namespace

PowerModule::PowerModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                         Layout layout)
    : Module(address, model, voltageRange, currentRange), layout_(layout) {}

// Any panel name not listed here gives Multi12.
std::unique_ptr<Module> PowerModule::create(int address, const QString& model, const ModelRow& row) {
    Layout layout = Layout::Multi12;
    if (row.panel == QLatin1String("Power12Panel"))
        layout = Layout::Single12;
    else if (row.panel == QLatin1String("Power12BPanel"))
        layout = Layout::Voltages12;
    else if (row.panel == QLatin1String("Power7Panel"))
        layout = Layout::Seven;
    else if (row.panel == QLatin1String("Power12APanel"))
        layout = Layout::Extended12;
    else if (row.panel == QLatin1String("Power12CPanel"))
        layout = Layout::Groups12;
    return std::make_unique<PowerModule>(address, model, row.voltageRange, row.currentRange, layout);
}

// ---- the load ----

int PowerModule::voltageCounts(int channel, double s) const {
    // One voltage input feeds every channel, except where each channel (or phase) has its own.
    int input = 0;
    // Voltages12 and Seven give each channel its own input and Groups12 one per phase; other
    // layouts read input 0 for every channel.
    if (layout_ == Layout::Voltages12 || layout_ == Layout::Seven)
        input = channel;
    else if (layout_ == Layout::Groups12)
        input = channel % 3;
    // The share depends on the input: input 1 gives (7 % 5) = 2, so 0.888, about 8880 counts with
    // a ±0.08% wobble.
    const double share = kVoltageShare + 0.004 * ((input * 7) % 5);
    return static_cast<int>(std::lround(10000 * share * (1.0 + 0.0008 * std::sin(s / 3.1 + input))));
}

// Channel 0 sits near 9300 counts and varies by ±0.2%; the channel number shifts the phase of the
// wobble.
int PowerModule::currentCounts(int channel, double s) const {
    return static_cast<int>(
        std::lround(10000 * kCurrentShare[channel % 12] * (1.0 + 0.002 * std::sin(s / 4.3 + 1.7 * channel))));
}

double PowerModule::angleDegrees(int channel) const {
    return kAngle[channel % 12];
}

// Rescales the product to the 10000-count scale: about 8800 × 9300 / 10000 ≈ 8184 for channel 0.
int PowerModule::apparentCounts(int channel, double s) const {
    return static_cast<int>(std::lround(voltageCounts(channel, s) * currentCounts(channel, s) / 10000.0));
}

int PowerModule::activeCounts(int channel, double s) const {
    return static_cast<int>(
        std::lround(apparentCounts(channel, s) * std::cos(radians(angleDegrees(channel)))));
}

int PowerModule::reactiveCounts(int channel, double s) const {
    return static_cast<int>(
        std::lround(apparentCounts(channel, s) * std::sin(radians(angleDegrees(channel)))));
}

// Does not depend on time: the 8.1° of channel 0 gives 9900.
int PowerModule::powerFactorCounts(int channel) const {
    return static_cast<int>(std::lround(10000 * std::cos(radians(angleDegrees(channel)))));
}

// Stays within 4998-5002 counts.
int PowerModule::frequencyCounts(double s) const {
    return 5000 + static_cast<int>(std::lround(2 * std::sin(s / 5.0)));
}

// ---- energies ----

quint32 PowerModule::energyCount(double start, double rate, double s) const {
    // After a clear, the count starts from zero at clearedAt_ and no longer from `start`. Elapsed
    // time below zero counts as none, and the mask keeps the count to 31 bits.
    const double since = cleared_ ? s - clearedAt_ : s;
    const double n = (cleared_ ? 0.0 : start) + rate * qMax(0.0, since);
    return static_cast<quint32>(n) & 0x7FFFFFFFu;
}

// Register k of a counter block: even k is the high word and odd k the low word of counter k / 2,
// so k = 5 is the low word of counter 2.
quint16 PowerModule::counterWord(int k, const std::function<quint32(int)>& count) const {
    const quint32 n = count(k / 2);
    return static_cast<quint16>(k % 2 == 0 ? n >> 16 : n & 0xFFFF);
}

quint32 PowerModule::powerEnergy(int channel, bool reverse, double s) const {
    // One count is V × I ÷ 1000 ÷ 3600 kWh, so a load of a counts (of V × I ÷ 10000) adds a ÷ 10000 a second.
    const double active =
        10000 * kVoltageShare * kCurrentShare[channel % 12] * std::cos(radians(angleDegrees(channel)));
    // Seven counts forward energy only for positive active power and reverse energy only for
    // negative. Other layouts add the magnitude to the forward counter and never grow reverse.
    // Channel 0 gives 10000 × 0.88 × 0.93 × cos 8.1° ≈ 8102, so 0.81 counts a second.
    const bool counts = layout_ == Layout::Seven ? (active < 0) == reverse : !reverse;
    const double start = reverse ? 40 + 11 * channel : 900 + 170 * channel;
    return energyCount(start, counts ? std::abs(active) / 10000.0 : 0.0, s);
}

quint32 PowerModule::plainEnergy(int channel, bool reactive, bool reverse, double s) const {
    // Counts of 1 Wh: the load in watts (or var) ÷ 3600 a second.
    const double share = kVoltageShare * kCurrentShare[channel % 12];
    const double a =
        reactive ? std::sin(radians(angleDegrees(channel))) : std::cos(radians(angleDegrees(channel)));
    // Uses the module's nominal ranges, and a counter grows only when the sign matches its
    // direction. Ranges 100 and 5 give about 0.8184 × 0.99 × 500 ≈ 405 for channel 0's active
    // power, so 0.11 counts a second.
    const double watts = share * a * voltageRange() * currentRange();
    const double start = reverse ? 30 + 7 * channel : (reactive ? 800 + 120 * channel : 1500 + 230 * channel);
    return energyCount(start, (watts < 0) == reverse ? std::abs(watts) / 3600.0 : 0.0, s);
}

// ---- registers ----

std::optional<quint16> PowerModule::liveRegister(int reg, double seconds) const {
    // Writes carry no time, so the energy clear stamps the time of the latest read.
    now_ = seconds;
    if (pins_.contains(reg)) return pins_.value(reg);
    if (layout_ == Layout::Extended12 || layout_ == Layout::Groups12) {
        if (reg >= kIdentityFirst && reg <= kIdentityLast) return std::nullopt;
    }
    return layoutRegister(reg, seconds);
}

std::optional<quint16> PowerModule::layoutRegister(int reg, double s) const {
    const auto in = [reg](int first, int n) { return reg >= first && reg < first + n; };
    const auto V = [&](int c) { return word(voltageCounts(c, s)); };
    const auto I = [&](int c) { return word(currentCounts(c, s)); };
    const auto P = [&](int c) { return word(activeCounts(c, s)); };
    const auto Q = [&](int c) { return word(reactiveCounts(c, s)); };
    const auto PF = [&](int c) { return word(powerFactorCounts(c)); };
    const quint16 F = word(frequencyCounts(s));
    // Maps the register offset from `first` to a word of the counter that `count` gives for each
    // index.
    const auto energies = [&](int first, auto count) { return counterWord(reg - first, count); };

    switch (layout_) {
    case Layout::Multi12:
        // Switch input 1 closed; input 3 follows a slow cycle.
        if (reg == 0) return static_cast<quint16>((static_cast<int>(s / 8) % 2) ? 0x05 : 0x01);
        if (reg == 1) return F;
        if (reg == 2) return V(0);
        if (in(3, 12)) return I(reg - 3);
        if (in(15, 12)) return P(reg - 15);
        if (in(27, 12)) return PF(reg - 27);
        if (in(39, 12)) return Q(reg - 39);
        // Twelve two-word forward energy counters, one per channel, at 0x33-0x4A.
        if (in(0x33, 24)) return energies(0x33, [&](int c) { return powerEnergy(c, false, s); });
        return std::nullopt;
    case Layout::Single12:
        if (reg == 0) return V(0);
        if (reg == 1) return F;
        if (in(2, 12)) return I(reg - 2);
        if (in(14, 12)) return P(reg - 14);
        if (in(26, 12)) return PF(reg - 26);
        if (in(0x26, 24)) return energies(0x26, [&](int c) { return powerEnergy(c, false, s); });
        return std::nullopt;
    case Layout::Voltages12:
        if (reg == 0) return F;
        if (in(1, 12)) return V(reg - 1);
        if (in(13, 12)) return I(reg - 13);
        if (in(25, 12)) return P(reg - 25);
        if (in(37, 12)) return PF(reg - 37);
        if (in(0x31, 24)) return energies(0x31, [&](int c) { return powerEnergy(c, false, s); });
        return std::nullopt;
    case Layout::Seven:
        if (in(0, 7)) return V(reg);
        if (in(7, 7)) return I(reg - 7);
        if (reg == 14) return F;
        if (in(15, 7)) return P(reg - 15);
        if (in(22, 7)) return PF(reg - 22);
        if (in(29, 7)) return Q(reg - 29);
        // Forward energy of channels 1-7, then their reverse energy.
        if (in(0x24, 28)) return energies(0x24, [&](int k) { return powerEnergy(k % 7, k >= 7, s); });
        return std::nullopt;
    case Layout::Extended12: {
        // Some models keep voltage and frequency the other way round (the model text as now written).
        const bool voltageFirst = ModelCatalog::standard().has(model(), model_flag::VoltageFrequency);
        if (reg == 0) return voltageFirst ? V(0) : F;
        if (reg == 1) return voltageFirst ? F : V(0);
        if (in(2, 12)) return I(reg - 2);
        if (in(14, 12)) return P(reg - 14);
        if (in(26, 12)) return PF(reg - 26);
        // Four sets of twelve: active forward, active reverse, reactive forward, reactive reverse.
        if (in(0x26, 96))
            return energies(0x26,
                            [&](int k) { return plainEnergy(k % 12, k / 12 >= 2, k / 12 % 2 == 1, s); });
        if (in(0x86, 12)) return Q(reg - 0x86);
        if (in(0x92, 12)) return word(apparentCounts(reg - 0x92, s));
        // The extended inputs sit at 38-61% of full scale with a ±0.2% wobble.
        if (in(0x9E, 4))
            return word(static_cast<int>(
                std::lround(10000 * kExtendedShare[reg - 0x9E] * (1.0 + 0.002 * std::sin(s / 3.7 + reg)))));
        return std::nullopt;
    }
    case Layout::Groups12: {
        // Group g holds the currents 3g (phase A), 3g + 1 (B) and 3g + 2 (C).
        const auto groupSum = [&](int g, auto of) {
            int sum = 0;
            for (int c = 3 * g; c < 3 * g + 3; ++c)
                sum += of(c, s);
            return sum;
        };
        const auto active = [this](int c, double t) { return activeCounts(c, t); };
        const auto reactive = [this](int c, double t) { return reactiveCounts(c, t); };
        const auto apparent = [this](int c, double t) { return apparentCounts(c, t); };
        // Sets of energies: active forward, reactive forward, active reverse, reactive reverse.
        const auto phaseEnergy = [&](int set, int c) { return plainEnergy(c, set % 2 == 1, set >= 2, s); };
        if (reg == 0) return 1; // positive sequence
        if (reg == 1) return F;
        if (in(2, 3)) return V(reg - 2);
        if (in(5, 12)) return I(reg - 5);
        // Group powers are magnitudes of a third of the group's sum (the panel multiplies by 3).
        if (in(0x11, 4)) return word(std::abs(groupSum(reg - 0x11, active)) / 3);
        if (in(0x15, 4)) return word(std::abs(groupSum(reg - 0x15, reactive)) / 3);
        // The power factor of a group is 10000 × |ΣP| / ΣS, an unsigned value.
        if (in(0x19, 4)) {
            const int g = reg - 0x19;
            return word(static_cast<int>(
                std::lround(10000.0 * std::abs(groupSum(g, active)) / groupSum(g, apparent))));
        }
        if (in(0x1D, 4)) return word(groupSum(reg - 0x1D, apparent) / 3);
        // 32 registers hold 16 counters: k % 4 is the group and k / 4 the set, so counter 5 adds
        // set 1 of channels 3-5.
        if (in(0x21, 32))
            return energies(0x21, [&](int k) {
                quint32 sum = 0;
                for (int c = 3 * (k % 4); c < 3 * (k % 4) + 3; ++c)
                    sum += phaseEnergy(k / 4, c);
                return sum;
            });
        if (in(0x41, 12)) return P(reg - 0x41);
        if (in(0x4D, 12)) return PF(reg - 0x4D);
        if (in(0x59, 12)) return Q(reg - 0x59);
        // Line voltages: √3 times the phase voltages.
        if (in(0x65, 3))
            return word(static_cast<int>(std::lround(std::sqrt(3.0) * voltageCounts(reg - 0x65, s))));
        // 96 registers hold 48 counters: k / 12 is the set and k % 12 the channel.
        if (in(0x68, 96)) return energies(0x68, [&](int k) { return phaseEnergy(k / 12, k % 12); });
        // Vector sums: nearly balanced phases leave little.
        if (reg == 0xC8) return word(static_cast<int>(40 + std::lround(6 * std::sin(s / 2.9))));
        if (in(0xC9, 4))
            return word(static_cast<int>(150 + 30 * (reg - 0xC9) + std::lround(8 * std::sin(s / 3.3 + reg))));
        // Angles in hundredths of a degree: phase voltages 0, -120, +120, each current behind its voltage.
        constexpr double kPhase[3] = {0.0, -120.0, 120.0};
        if (in(0x100, 3)) return word(static_cast<int>(100 * kPhase[reg - 0x100]));
        // The phase angle minus the load angle, wrapped into (-180, 180]: channel 7 is phase B, so
        // -120 − (-12.5) = -107.5, which reads as -10750.
        if (in(0x103, 12)) {
            const int c = reg - 0x103;
            double a = kPhase[c % 3] - angleDegrees(c);
            while (a > 180.0)
                a -= 360.0;
            while (a <= -180.0)
                a += 360.0;
            return word(static_cast<int>(std::lround(100 * a)));
        }
        if (in(0x10F, 3)) return 0;
        return std::nullopt;
    }
    }
    return std::nullopt;
}

// Each layout clears its energies at its own register.
int PowerModule::energyClearRegister() const {
    switch (layout_) {
    case Layout::Single12:
        return 0x0090;
    case Layout::Extended12:
        return 0x00DF;
    default:
        return 0x00E0;
    }
}

bool PowerModule::writeRegister(int reg, quint16 value) {
    // Any value clears, and it is accepted even where this address belongs to a measurement block.
    // Counters restart from zero at the time of the latest read, and clears_ counts how often this
    // happened.
    if (reg == energyClearRegister()) {
        cleared_ = true;
        clearedAt_ = now_;
        ++clears_;
        return true;
    }
    const bool multi = layout_ == Layout::Multi12;
    if (multi && (reg == 0x00E8 || reg == 0x00E9)) {
        // 0x000F closes the relay; any other value opens it.
        relays_[reg - 0x00E8] = value == 0x000F;
        return true;
    }
    // Checked before Module's settings, so for these two layouts 0x004F no longer reaches the
    // response code.
    if ((multi || layout_ == Layout::Extended12) && reg == 0x004F) {
        smallCurrent_ = value;
        return true;
    }
    // Only counted; no reading or counter changes.
    if (reg == 0x0082 &&
        (layout_ == Layout::Single12 || layout_ == Layout::Extended12 || layout_ == Layout::Groups12)) {
        ++resets_;
        return true;
    }
    // All other writes go to the identity block, the settings and the stored registers.
    return Module::writeRegister(reg, value);
}

// The request here still starts with the address: [1] is 0xCE, [2] the group, [3] the code and [4]
// an optional value. Lengths include the CRC, and lengths set through setCalibrationReply are not
// looked up here.
QByteArray PowerModule::calibrate(const QByteArray& request) {
    const quint8 group = static_cast<quint8>(request[2]);
    const quint8 code = static_cast<quint8>(request[3]);
    const int value = request.size() > 4 ? static_cast<quint8>(request[4]) : 0;
    const bool seven = layout_ == Layout::Seven;
    int length = 8;
    switch (group) {
    case 0x0A:
        length = code == 0x30 && seven ? 42 : 38;
        break;
    case 0x1A:
        if (code == 0x32 || code == 0x33)
            length = seven ? 21 : 38;
        else if (code == 0x37)
            length = 8;
        else if (code < 25)
            length = 5; // one channel by number
        else
            length = 8; // one register code
        break;
    case 0x2A:
        length = seven ? 6 : 8;
        break;
    case 0x55:
        if (code == 0x01)
            length = value == 0x02 ? 160 : 12;
        else if (code == 0x02)
            length = (value & 0x03) == 0x03 ? 12 : 4; // 03, 07, 0B, 0F: the extended inputs
        else if (code == 0x03)
            length = layout_ == Layout::Groups12 && value == 0 ? 80 : 4;
        else if (code == 0x04)
            length = 8;
        break;
    case 0xAA:
        // 144 bytes for Groups12, 160 for every other layout.
        length = layout_ == Layout::Groups12 ? 144 : 160;
        break;
    default:
        break;
    }
    return calibrationReply(request, length);
}

} // namespace qd::sim
