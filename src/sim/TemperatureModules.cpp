/*
 * Simulates three kinds of temperature and resistance modules on the bus. Each answers live
 * registers computed from the elapsed `seconds`, and a pinned word always wins over the computed
 * value. Writes are range-checked per register before being stored, and anything not handled falls
 * through to `Module::writeRegister`. The `create` factories build a module for a catalog row, and
 * the helpers below supply the slow sine drifts the readings share.
 */
#include "sim/TemperatureModules.h"

#include "link/Guards.h"
#include "sim/Catalog.h"

#include <cmath>

namespace qd::sim {
namespace {

constexpr int kSpeed = 0x0081;
constexpr int kSegment = 0x0085;
constexpr int kRange = 0x0085; // RS101 keeps its one range where the others keep the segment switch
constexpr int kCommonPoint = 0x0089;
constexpr int kTypes = 0x0200;
constexpr int kCompensation = 0x02E0;
constexpr int kLock = 0x8000;

// Half-open range: `first` counts, `first + count` does not.
bool within(int reg, int first, int count) {
    return reg >= first && reg < first + count;
}

// Channel calibration steps (0x1A and a channel below 25) answer with five bytes.
void answerChannelCalibration(Module& m) {
    for (int ch = 0; ch < 25; ++ch)
        m.setCalibrationReply(0x1A, static_cast<quint8>(ch), 5);
}

// Temperature near the module's inputs: a warm room that drifts a little, differently per channel.
double roomCelsius(int c, double seconds) {
    // Swings between 23.9 and 25.1 °C. For example, channel 1 at 0 s gives 24.5 + 0.6·sin(1) ≈
    // 25.0 °C.
    return 24.5 + 0.6 * std::sin(seconds / 23.0 + c);
}

// A fixed resistor drifts by a few parts in ten thousand.
double drift(int c, double seconds) {
    return 1.0 + 1.5e-4 * std::sin(seconds / 9.0 + 1.3 * c);
}

double ntc(double r25, double beta, double celsius) {
    // Beta equation for an NTC thermistor. At 25 °C the exponent is zero, so ntc(10000, 3435, 25)
    // returns exactly 10000 Ω.
    return r25 * std::exp(beta * (1.0 / (celsius + 273.15) - 1.0 / 298.15));
}

} // namespace

// Every `liveRegister` below asks this first, so a pinned word hides the simulated reading until
// it is unpinned.
std::optional<quint16> Pinnable::pinned(int reg) const {
    if (pins_.contains(reg)) return pins_.value(reg);
    return std::nullopt;
}

// ---- temperature modules ----

TemperatureModule::TemperatureModule(int address, const QString& model, Layout layout)
    : Pinnable(address, model, 0, 0), layout_(layout) {
    setRegister(kSpeed, 1);
    for (int k = 0; k < kChannels; ++k)
        setRegister(kTypes + k, layout.defaultType);
    if (layout.channelCalibration) answerChannelCalibration(*this);
}

int TemperatureModule::tenths(int c, double seconds) {
    // The base of 218 + (c·29) mod 70 spreads the channels over 21.8–28.7 °C, with a rounded ±4
    // wobble on top. For example, channel 1 at 0 s gives 218 + 29 + lround(2.58) = 250, which is
    // 25.0 °C.
    return 218 + (c * 29) % 70 + static_cast<int>(std::lround(4 * std::sin(seconds / 13.0 + 0.7 * c)));
}

quint16 TemperatureModule::encode(int t) const {
    // Two's complement turns −5 into 0xFFFB. Sign-magnitude turns −5 into 0x8005 and 5 into
    // 0x0005, keeping 15 bits of magnitude.
    if (layout_.sign == Sign::TwosComplement) return static_cast<quint16>(static_cast<qint16>(t));
    return t < 0 ? static_cast<quint16>(0x8000 | (-t & 0x7FFF)) : static_cast<quint16>(t & 0x7FFF);
}

std::optional<quint16> TemperatureModule::liveRegister(int reg, double seconds) const {
    if (auto p = pinned(reg)) return p;
    if (within(reg, 0, kChannels)) {
        // Register n holds channel n + 1, so register 6 is the open channel 7 and always reads
        // 0x7FFF unless pinned.
        const int c = reg + 1;
        return c == kOpenChannel ? kOpenCircuit : encode(tenths(c, seconds));
    }
    if (reg == layout_.coldJunction)
        return encode(246 + static_cast<int>(std::lround(3 * std::sin(seconds / 29.0))));
    return std::nullopt;
}

bool TemperatureModule::writeRegister(int reg, quint16 value) {
    // The type block overlaps a copy of the identity block, so it is taken first.
    if (within(reg, kTypes, kChannels)) {
        // Sensor types 0–8 are accepted; 9 and above are refused and leave the stored type
        // unchanged.
        if (value > 8) return false;
        setRegister(reg, value);
        return true;
    }
    if (reg == kSpeed) {
        if (value > 3) return false;
        setRegister(reg, value);
        return true;
    }
    return Module::writeRegister(reg, value);
}

std::unique_ptr<Module> TemperatureModule::create(int address, const QString& model, const ModelRow& row) {
    Layout layout;
    const bool rtd = row.panel == QLatin1String("RtdPanel");
    if (row.panel == QLatin1String("ThermocoupleIPanel")) {
        layout = {.coldJunction = 0x2120, .sign = Sign::TwosComplement, .channelCalibration = true};
    } else if (rtd) {
        layout = {.defaultType = 0}; // PT100
    } else {
        layout = {.coldJunction = 0x0040}; // type K
    }
    auto m = std::make_unique<TemperatureModule>(address, model, layout);
    // A few inputs of another sensor type, as on a bench wired for several jobs.
    if (rtd) {
        // These overwrite the default type the constructor stored, so they must come after
        // `make_unique`.
        m->setRegister(kTypes + 8, 1); // Cu100
        m->setRegister(kTypes + 9, 2); // Cu50
    } else {
        m->setRegister(kTypes + 2, 3); // J
        m->setRegister(kTypes + 3, 8); // T
    }
    return m;
}

// ---- eight-channel resistance module ----

ResistanceModule::ResistanceModule(int address, const QString& model) : Pinnable(address, model, 0, 0) {
    // 470 Ω, PT100, 2.2 kΩ, NTC 10K B=3435, Cu50, 47 kΩ, (open), 12.5 Ω.
    const quint16 codes[kChannels] = {201, 9, 202, 11, 14, 204, 203, 200};
    for (int k = 0; k < kChannels; ++k) {
        setRegister(kTypes + k, codes[k]);
        setRegister(kCompensation + k, 0);
    }
    setRegister(kSpeed, 1);
    setRegister(kSegment, 0);
    setRegister(kCommonPoint, 0);
}

bool ResistanceModule::knownCode(quint16 code) {
    // Codes 200–207, 9–17 and 255 are accepted. Code 255 matches no case in `ohms`, so that
    // channel reads 0 Ω.
    return (code >= 200 && code <= 207) || (code >= 9 && code <= 17) || code == 255;
}

double ResistanceModule::ohms(int c, double seconds) const {
    // The channel is 1-based, hence `c - 1`. Bit 15 is masked off before the code is matched.
    const int code = storedRegister(kTypes + c - 1).value_or(0) & 0x7FFF;
    const double t = roomCelsius(c, seconds);
    double r = 0;
    switch (code) {
    case 200:
        r = 12.5 * drift(c, seconds);
        break;
    case 201:
        r = 470 * drift(c, seconds);
        break;
    case 202:
        r = 2200 * drift(c, seconds);
        break;
    case 203:
        r = 10000 * drift(c, seconds);
        break;
    case 204:
        r = 47000 * drift(c, seconds);
        break;
    case 206:
        r = 330000 * drift(c, seconds);
        break;
    case 205:
        r = 2.2e6 * drift(c, seconds);
        break;
    case 207:
        r = 15e6 * drift(c, seconds);
        break;
    case 9:
        // PT100 curve for t ≥ 0. At 25 °C this gives 100·(1 + 0.0977 − 0.00036) ≈ 109.73 Ω.
        r = 100 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t);
        break;
    case 10:
        r = 1000 * (1 + 3.9083e-3 * t - 5.775e-7 * t * t);
        break;
    case 11:
        r = ntc(10000, 3435, t);
        break;
    case 12:
        r = 1000 * (1 + 7.9e-3 * (t - 25));
        break;
    case 13:
        r = 1000 * drift(c, seconds);
        break;
    case 14:
        r = 50 * (1 + 4.28e-3 * t);
        break;
    case 15:
        r = 100 * (1 + 4.28e-3 * t);
        break;
    case 16:
        r = ntc(100000, 3950, t);
        break;
    case 17:
        r = ntc(10000, 3950, t);
        break;
    default:
        return 0; // channel closed
    }
    // The leads add their own resistance; the compensation takes it off again.
    const double lead = 0.040 + 0.015 * c;
    const double compensation =
        static_cast<qint16>(storedRegister(kCompensation + c - 1).value_or(0)) / 1000.0;
    return qMax(0.0, r + lead - compensation);
}

std::optional<quint16> ResistanceModule::liveRegister(int reg, double seconds) const {
    if (auto p = pinned(reg)) return p;
    if (within(reg, 0, 2 * kChannels)) {
        // Each channel takes two registers: even holds the high word, odd the low word. Registers
        // 0 and 1 are channel 1.
        const int c = reg / 2 + 1;
        quint32 v = kOpenCircuit;
        if (c != kOpenChannel)
            v = static_cast<quint32>(qMin<double>(std::llround(ohms(c, seconds) * 100), kOpenCircuit - 1));
        return static_cast<quint16>(reg % 2 == 0 ? v >> 16 : v & 0xFFFF);
    }
    // Reading the lock register reports the current state as the matching guard word.
    if (reg == kLock) return unlocked_ ? guard::kCompensationUnlock : guard::kCompensationLock;
    return std::nullopt;
}

bool ResistanceModule::writeRegister(int reg, quint16 value) {
    if (reg == kLock) {
        // Only the two guard words change the state; any other value is refused and the state
        // stays as it was.
        if (value == guard::kCompensationUnlock)
            unlocked_ = true;
        else if (value == guard::kCompensationLock)
            unlocked_ = false;
        else
            return false;
        return true;
    }
    if (within(reg, kCompensation, kChannels)) {
        // Compensation writes are refused until the unlock word has been written.
        if (!unlocked_) return false;
        setRegister(reg, value);
        return true;
    }
    if (within(reg, kTypes, kChannels)) {
        if (!knownCode(value)) return false;
        setRegister(reg, value);
        return true;
    }
    if (reg == kSpeed || reg == kSegment || reg == kCommonPoint) {
        // Speed accepts 0–3; segment and common point accept 0–1.
        if (value > (reg == kSpeed ? 3 : 1)) return false;
        setRegister(reg, value);
        return true;
    }
    return Module::writeRegister(reg, value);
}

std::unique_ptr<Module> ResistanceModule::create(int address, const QString& model, const ModelRow&) {
    return std::make_unique<ResistanceModule>(address, model);
}

// ---- sixteen-channel resistance module with one range ----

ResistanceRangeModule::ResistanceRangeModule(int address, const QString& model)
    : Pinnable(address, model, 0, 0) {
    setRegister(kRange, 0); // automatic range
    setRegister(kSpeed, 1);
    answerChannelCalibration(*this);
}

qint64 ResistanceRangeModule::hundredths(int c, double seconds) const {
    static const double nominal[kChannels] = {10,   22,   47,    100,   220,   470,    0,      1000,
                                              2200, 4700, 10000, 22000, 47000, 100000, 470000, 1000000};
    // Upper ends of the fixed ranges 1-7; 0 chooses for itself.
    static const double top[8] = {0, 25, 1e3, 5e3, 20e3, 100e3, 1e6, 10e6};
    // The open channel returns −1 before its zero nominal entry is ever used.
    if (c == kOpenChannel) return -1;
    const double r = nominal[c - 1] * drift(c, seconds);
    const int range = storedRegister(kRange).value_or(0);
    // A fixed range refuses readings above its top. For example, channel 16 (1 MΩ) on range 2 (1
    // kΩ top) reads −1. Range 0 never refuses.
    if (range > 0 && range < 8 && r > top[range]) return -1;
    return std::llround(r * 100);
}

std::optional<quint16> ResistanceRangeModule::liveRegister(int reg, double seconds) const {
    if (auto p = pinned(reg)) return p;
    if (within(reg, 0, 2 * kChannels)) {
        // −1 becomes 0xFFFFFFFF, so both words read 0xFFFF. The largest value, 1 MΩ, becomes
        // 100000000, which fits in 32 bits.
        const auto v = static_cast<quint32>(static_cast<qint32>(hundredths(reg / 2 + 1, seconds)));
        return static_cast<quint16>(reg % 2 == 0 ? v >> 16 : v & 0xFFFF);
    }
    return std::nullopt;
}

bool ResistanceRangeModule::writeRegister(int reg, quint16 value) {
    if (reg == kRange || reg == kSpeed) {
        // The range accepts 0–7 and speed accepts 0–3; a value outside these is refused without
        // storing.
        if (value > (reg == kSpeed ? 3 : 7)) return false;
        setRegister(reg, value);
        return true;
    }
    return Module::writeRegister(reg, value);
}

std::unique_ptr<Module> ResistanceRangeModule::create(int address, const QString& model, const ModelRow&) {
    return std::make_unique<ResistanceRangeModule>(address, model);
}

} // namespace qd::sim
