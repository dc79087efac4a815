/*
 * Simulates DC power modules in three register layouts, deriving each channel's voltage, current
 * and power counts from fixed shares of the ranges with a slow sine drift. Energy counters grow
 * linearly from a per-channel base since `since_`. Each register read stores its time in `now_`,
 * and that time is used when an energy clear (0x00E0) or a polarity write (0x004E, eight-channel
 * only) calls `rebase`. The constructor seeds the bases and sets the reply length for each
 * calibration step by layout.
 */
#include "sim/DcPowerModules.h"

#include "sim/Catalog.h"

#include <algorithm>
#include <cmath>

namespace qd::sim {
namespace {

// Each channel's load as shares of the ranges; channels 4 and 7 feed power back.
constexpr double kVoltageShare[8] = {0.962, 0.948, 0.971, 0.955, 0.939, 0.966, 0.952, 0.944};
// Each entry is a fraction of full scale: channel 0 reads about 0.912 × 10000 = 9120 current
// counts.
constexpr double kCurrentShare[8] = {0.912, 0.874, 0.935, 0.861, 0.903, 0.888, 0.921, 0.897};
// The −1 entries at indices 3 and 6 make channels 4 and 7 feed back, and they give their energy to
// the reverse counter.
constexpr double kCurrentSign[8] = {1, 1, 1, -1, 1, 1, -1, 1};
// The three-phase module's power factors, close to 1.
constexpr double kPowerFactor[3] = {0.9991, 0.9986, 0.9994};

quint16 word(int signedCounts) {
    // Clamping to ±32767 keeps −32768 out of every word; the two casts give two's complement, so
    // −500 becomes 0xFE0C.
    return static_cast<quint16>(static_cast<qint16>(std::clamp(signedCounts, -32767, 32767)));
}

} // namespace

DcPowerModule::DcPowerModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                             Layout layout)
    : Module(address, model, voltageRange, currentRange), layout_(layout) {
    for (int c = 0; c < 8; ++c) {
        // Bases rise per channel: channel 0 starts at 120 forward and 9 reverse, channel 7 at 379
        // and 37.
        base_[c][0] = 120 + 37 * c;
        base_[c][1] = 9 + 4 * c;
    }
    if (layout == Layout::Three) {
        // Zero, AC/DC voltage zero, rated value, single channel by register code, phase values.
        setCalibrationReply(0x0A, 0x30, 16);
        setCalibrationReply(0x0A, 0x31, 22);
        setCalibrationReply(0x1A, 0x31, 16);
        for (int code : {0x6C, 0x6F, 0x72, 0x75, 0x78, 0x7B})
            setCalibrationReply(0x1A, static_cast<quint8>(code), 6);
        setCalibrationReply(QByteArray::fromHex("CE2A"), 6);
        // The three-phase layout returns here and skips the replies below.
        return;
    }
    // Zero steps and both rated steps return every channel's coefficients; a single channel answers with
    // five bytes; the phase value and the phase step with eight.
    setCalibrationReply(0x0A, 0x30, 26);
    setCalibrationReply(0x0A, 0x31, 26);
    setCalibrationReply(QByteArray::fromHex("CE1A"), 5);
    setCalibrationReply(0x1A, 0x32, 26);
    setCalibrationReply(0x1A, 0x33, 26);
    setCalibrationReply(0x1A, 0x37, 8);
    setCalibrationReply(QByteArray::fromHex("CE2A"), 8);
}

std::unique_ptr<Module> DcPowerModule::create(int address, const QString& model, const ModelRow& row) {
    Layout layout = Layout::Eight;
    if (row.panel == QLatin1String("DcPower4Panel"))
        layout = Layout::Four;
    else if (row.panel == QLatin1String("DcPower3Panel"))
        layout = Layout::Three;
    return std::make_unique<DcPowerModule>(address, model, row.voltageRange, row.currentRange, layout);
}

int DcPowerModule::channels() const {
    switch (layout_) {
    case Layout::Eight:
        return 8;
    case Layout::Four:
        return 4;
    case Layout::Three:
        return 3;
    }
    return 0;
}

// ---- the load ----

int DcPowerModule::voltageCounts(int c, double s) const {
    return static_cast<int>(
        std::lround(10000 * kVoltageShare[c] * (1.0 + 0.0006 * std::sin(s / 7.3 + 1.3 * c))));
}

int DcPowerModule::currentCounts(int c, double s) const {
    // With polarity 0 a feeding-back channel reads no current, and so its power is also 0.
    if (kCurrentSign[c] < 0 && polarity_ == 0) return 0; // unipolar: a reverse current reads 0
    return static_cast<int>(std::lround(kCurrentSign[c] * 10000 * kCurrentShare[c] *
                                        (1.0 + 0.0015 * std::sin(s / 4.1 + 1.9 * c))));
}

int DcPowerModule::powerFactorCounts(int c, double s) const {
    return static_cast<int>(std::lround(10000 * kPowerFactor[c] + 1.4 * std::sin(s * 0.7 + c)));
}

int DcPowerModule::powerCounts(int c, double s) const {
    // Only the three-phase layout scales power by its power factor; the others use 1.
    const double cos = layout_ == Layout::Three ? powerFactorCounts(c, s) / 10000.0 : 1.0;
    // Channel 0 at rest: 9620 × 9120 ÷ 10000 ≈ 8773 power counts.
    return static_cast<int>(std::lround(voltageCounts(c, s) * currentCounts(c, s) * cos / 10000.0));
}

// ---- energies ----

double DcPowerModule::energyRate(int c, bool reverse) const {
    // One count is V × I ÷ 1000 ÷ 3600 kWh, so a power of p counts (of V × I ÷ 10000) adds p ÷ 10000 a
    // second.
    const bool feedsBack = kCurrentSign[c] < 0;
    // Only one counter of each channel grows: the forward one for a positive current, the reverse
    // one for a feeding-back channel.
    if (feedsBack != reverse) return 0.0;
    if (feedsBack && polarity_ == 0) return 0.0;
    // Channel 0 adds 0.962 × 0.912 ≈ 0.877 counts a second.
    return kVoltageShare[c] * kCurrentShare[c];
}

quint32 DcPowerModule::energyCount(int c, bool reverse, double s) const {
    const double n = base_[c][reverse ? 1 : 0] + energyRate(c, reverse) * qMax(0.0, s - since_);
    // The mask keeps counts in 31 bits, so the high word never has bit 15 set.
    return static_cast<quint32>(n) & 0x7FFFFFFFu;
}

// Counts are folded in at the present rate before that rate changes, so the counters run on
// without a jump. This means the caller must call this before it changes `polarity_`.
void DcPowerModule::rebase(bool clear) {
    for (int c = 0; c < 8; ++c)
        for (int r = 0; r < 2; ++r)
            base_[c][r] = clear ? 0.0 : energyCount(c, r == 1, now_);
    since_ = now_;
}

quint16 DcPowerModule::counterWord(int reg, int first, double s) const {
    const int k = reg - first;
    const int counter = k / 2;
    const int n = channels();
    // The first n counters are forward, one per channel, and the next n are reverse. For example,
    // in the four-channel layout reg 0x15 gives k = 9, counter 4, so this reads channel 0's
    // reverse count, low word.
    const quint32 count = energyCount(counter % n, counter >= n, s);
    return static_cast<quint16>(k % 2 == 0 ? count >> 16 : count & 0xFFFF);
}

// ---- registers ----

std::optional<quint16> DcPowerModule::liveRegister(int reg, double seconds) const {
    // Writes have no time of their own; they use this stored poll time.
    now_ = seconds;
    return layoutRegister(reg, seconds);
}

std::optional<quint16> DcPowerModule::layoutRegister(int reg, double s) const {
    const auto in = [reg](int first, int n) { return reg >= first && reg < first + n; };
    const auto V = [&](int c) { return word(voltageCounts(c, s)); };
    const auto I = [&](int c) { return word(currentCounts(c, s)); };
    const auto P = [&](int c) { return word(powerCounts(c, s)); };
    switch (layout_) {
    case Layout::Eight:
        if (in(0x00, 8)) return V(reg);
        if (in(0x08, 8)) return I(reg - 0x08);
        if (in(0x10, 8)) return P(reg - 0x10);
        // 32 registers hold 8 forward and 8 reverse two-word counters.
        if (in(0x18, 32)) return counterWord(reg, 0x18, s);
        return std::nullopt;
    case Layout::Four:
        // The first block carries magnitudes; the signed values follow at 0x0038.
        if (in(0x00, 4)) return V(reg);
        // This block reads current magnitudes; the signed currents are at 0x3C.
        if (in(0x04, 4)) return word(std::abs(currentCounts(reg - 0x04, s)));
        if (in(0x08, 4)) return P(reg - 0x08);
        if (in(0x0C, 16)) return counterWord(reg, 0x0C, s);
        if (in(0x1C, 28)) return 0;
        if (in(0x38, 4)) return V(reg - 0x38);
        if (in(0x3C, 4)) return I(reg - 0x3C);
        return std::nullopt;
    case Layout::Three:
        if (in(0, 3)) return V(reg);
        if (in(3, 3)) return word(std::abs(currentCounts(reg - 3, s)));
        if (in(6, 3)) return P(reg - 6);
        if (in(9, 3)) return V(reg - 9);
        if (in(12, 3)) return I(reg - 12);
        if (in(15, 3)) return P(reg - 15);
        // This value drifts by at most 2 counts around 5000.
        if (reg == 18) return word(5000 + static_cast<int>(std::lround(2 * std::sin(s / 5.0))));
        if (in(19, 3)) return word(powerFactorCounts(reg - 19, s));
        return std::nullopt;
    }
    return std::nullopt;
}

bool DcPowerModule::writeRegister(int reg, quint16 value) {
    // In the three-phase layout, 0x00E0 falls through to the base write.
    if (reg == 0x00E0 && layout_ != Layout::Three) {
        rebase(true);
        ++clears_;
        return true;
    }
    if (reg == 0x004E && layout_ == Layout::Eight) {
        // Polarity accepts only 0 or 1; other values are refused and change nothing.
        if (value > 1) return false;
        rebase(false);
        polarity_ = value;
        return true;
    }
    return Module::writeRegister(reg, value);
}

} // namespace qd::sim
