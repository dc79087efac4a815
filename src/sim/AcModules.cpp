/*
 * Simulates AC acquisition modules that answer register reads with computed values. create()
 * chooses a register layout from the catalogue row's panel name, as a list of runs, each holding a
 * start register, a count and a kind. The constructor derives from these the channel count, which
 * channels measure voltages, and which voltage and current channel feed each power channel.
 * liveRegister() finds the run that holds a register and runRegister() computes its word from the
 * channels and loads at the given time, with a slow wave added as drift. calibrate() lets the base
 * class build the reply and then changes the per-channel gain and offset as a real calibration
 * step would.
 */
#include "sim/AcModules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qd::sim {
namespace {

// A voltage channel reads this divided by the voltage range, capped at 0.92: with a range of 250,
// 230 / 250 = 0.92.
constexpr double kNominalVolts = 230.0;
// Each channel a little apart: voltage × the nominal one, current × the current range, load angle in
// degrees (inductive loads).
constexpr double kVolts[8] = {0.998, 1.002, 1.004, 0.999, 1.001, 0.997, 1.003, 1.000};
// Indexed c % 12; load() also reads it at k + 5 for power channels that have no current channel of
// their own.
constexpr double kAmps[12] = {0.82, 0.64, 0.75, 0.58, 0.70, 0.86, 0.61, 0.79, 0.67, 0.73, 0.55, 0.84};
constexpr double kDegrees[8] = {14, 22, 18, 26, 12, 20, 16, 24};
// What each forward energy counter held before the demo started, in Wh.
constexpr double kInitialWh[8] = {2410, 3870, 1960, 4520, 3180, 2730, 5060, 1440};

// A slow wave in -1..1, different for every `seed`.
double wave(double seconds, int seed) {
    // One period lasts 2π × 7 ≈ 44 s; each seed shifts the phase by 1.3 rad.
    return std::sin(seconds / 7.0 + seed * 1.3);
}

quint16 signedWord(double counts) {
    // Clamps to ±32767 and stores negatives in two's complement: -1 becomes 65535 and -32767
    // becomes 32769.
    const long n = std::clamp(std::lround(counts), -32767L, 32767L);
    return static_cast<quint16>(n < 0 ? 65536 + n : n);
}

quint16 countWord(double counts) {
    // Negative counts clamp to 0 and large ones to 0x7FFF (32767).
    return static_cast<quint16>(std::clamp(std::lround(counts), 0L, 0x7FFFL));
}

} // namespace

AcModule::AcModule(int address, const QString& model, quint16 v, quint16 i, QList<Run> runs,
                   int energyClearRegister, bool oneVoltagePerHalf)
    : Module(address, model, v, i), runs_(std::move(runs)), energyClearRegister_(energyClearRegister) {
    // The last Channel run and the last Power run set the counts; a layout with no Power run
    // leaves powers at 0.
    int powers = 0;
    for (const Run& run : runs_) {
        if (run.kind == Kind::Channel) channels_ = run.n;
        if (run.kind == Kind::Power) powers = run.n;
    }
    // The first half of the channels are voltages; std::max keeps split at 1 or more, so k % split
    // below never divides by zero.
    const int split = std::max(1, channels_ / 2);
    // Each channel a little off, as converters leave the factory: under 0.2 % of the range in all.
    for (int c = 0; c < channels_; ++c) {
        applied_ << std::nullopt;
        // Gain stays within 1 ± 0.0012 and offset within ±0.0004, seeded by channel and address,
        // so modules differ but each one reads the same on every run.
        errors_ << InputError{.gain = 1 + 0.0012 * std::sin(1.7 * c + address),
                              .offset = 0.0004 * std::cos(2.3 * c + address)};
    }
    if (oneVoltagePerHalf) {
        // One voltage and three currents in each half.
        for (int c = 0; c < channels_; ++c)
            isVoltage_ << (c == 0 || c == 4);
        // Powers 0-2 take voltage 0 with currents 1-3, later powers voltage 4 with currents from
        // 5: k = 3 gives current 2 + 3 = 5.
        for (int k = 0; k < powers; ++k)
            loads_.append({k < 3 ? 0 : 4, k < 3 ? 1 + k : 2 + k});
        return;
    }
    for (int c = 0; c < channels_; ++c)
        isVoltage_ << (c < split);
    // Powers go round the voltage channels, each paired with the channel split places further on,
    // or -1 past the last channel. With 8 channels and 6 powers (split 4), powers 0-3 take
    // currents 4-7, and powers 4 and 5 take voltages 0 and 1 with no current. The loop runs at
    // least split times.
    for (int k = 0; k < std::max(powers, split); ++k)
        loads_.append({k % split, split + k < channels_ ? split + k : -1});
}

double AcModule::channelVolts(int c, double seconds, bool drift) const {
    // An applied fraction overrides both the plant value and its drift; value() gives nullopt past
    // the end.
    if (const auto a = applied_.value(c)) return *a;
    // max with 1 keeps a zero range from dividing by zero.
    const double nominal = std::min(0.92, kNominalVolts / std::max<double>(1, voltageRange()));
    return nominal * kVolts[c % 8] * (1.0 + (drift ? 0.0005 * wave(seconds, c) : 0.0));
}

double AcModule::channelAmps(int c, double seconds, bool drift) const {
    if (const auto a = applied_.value(c)) return *a;
    return kAmps[c % 12] * (1.0 + (drift ? 0.01 * wave(seconds, 10 + c) : 0.0));
}

double AcModule::fed(int c, double seconds, bool drift) const {
    // value() gives false past the end, so such a channel is treated as a current.
    return isVoltage_.value(c) ? channelVolts(c, seconds, drift) : channelAmps(c, seconds, drift);
}

double AcModule::channel(int c, double seconds) const {
    const InputError e = errors_.value(c);
    // errors_.value() gives gain 1 and offset 0 past the end, so such a channel reads exactly what
    // it is fed.
    return fed(c, seconds, true) * e.gain + e.offset;
}

void AcModule::setApplied(int channel, std::optional<double> fraction) {
    if (channel >= 0 && channel < applied_.size()) applied_[channel] = fraction;
}

void AcModule::setError(int channel, InputError error) {
    if (channel >= 0 && channel < errors_.size()) errors_[channel] = error;
}

void AcModule::feed(bool voltages, std::optional<double> fraction) {
    for (int c = 0; c < channels_; ++c)
        if (isVoltage_.value(c) == voltages) applied_[c] = fraction;
}

void AcModule::calibrateRated(int from, int to) {
    // The half-open range [from, to) is clamped to existing channels, so a code past the channel
    // count calibrates nothing.
    for (int c = std::max(0, from); c < std::min(to, channels_); ++c) {
        // Uses the drift-free value at the time of the last register read, so a calibration sees a
        // steady signal.
        const double a = fed(c, lastSeconds_, false);
        if (a < 0.9 || a > 1.1) continue; // not fed its rated value: nothing to calibrate against
        // Chosen so that a × gain + offset = a: with a = 1.0 and offset 0.0004, gain becomes
        // 0.9996.
        errors_[c].gain = (a - errors_[c].offset) / a;
    }
}

void AcModule::calibrateZero(int from, int to) {
    for (int c = std::max(0, from); c < std::min(to, channels_); ++c) {
        const double a = fed(c, lastSeconds_, false);
        if (std::abs(a) > 0.01) continue; // a signal on the input: no zero to take
        // Makes a × gain + offset equal zero; with nothing fed, the offset becomes 0.
        errors_[c].offset = -a * errors_[c].gain;
    }
}

QByteArray AcModule::calibrate(const QByteArray& request) {
    const QByteArray reply = Module::calibrate(request);
    if (reply.isEmpty()) return reply; // a step the module does not know changes nothing
    const int group = static_cast<quint8>(request[2]);
    const int code = static_cast<quint8>(request[3]);
    const int split = channels_ / 2;
    // In group 0x1A, code 0x31 is all channels, 0x32 the first half, 0x33 the second half, and
    // 1..channels a single channel numbered from 1; group 0x0A zeroes one half at a time.
    if (group == 0x1A) {
        if (code == 0x31)
            calibrateRated(0, channels_);
        else if (code == 0x32)
            calibrateRated(0, split);
        else if (code == 0x33)
            calibrateRated(split, channels_);
        else if (code >= 1 && code <= channels_)
            calibrateRated(code - 1, code); // one channel, from 1
    } else if (group == 0x0A) {
        if (code == 0x30)
            calibrateZero(0, split);
        else if (code == 0x31)
            calibrateZero(split, channels_);
    }
    return reply;
}

AcModule::Load AcModule::load(int k, double seconds, bool drift) const {
    // A power channel with no entry falls back to voltage channel 0 and no current channel.
    const auto [u, i] = loads_.value(k, {0, -1});
    // The table angle, wobbling ±0.5° with drift, converted to radians: 14° gives cos φ ≈ 0.970.
    const double rad =
        (kDegrees[k % 8] + (drift ? 0.5 * wave(seconds, 20 + k) : 0.0)) * std::numbers::pi / 180.0;
    // Without a current channel, the current comes from the current table at index k + 5.
    return {.volts = channelVolts(u, seconds, drift),
            .amps = i >= 0 ? channelAmps(i, seconds, drift) : channelAmps(k + 5, seconds, drift),
            .cosPhi = std::cos(rad),
            .sinPhi = std::sin(rad)};
}

std::optional<quint16> AcModule::liveRegister(int reg, double seconds) const {
    // Stores the time so that calibration and energy clearing use the moment of the last read;
    // this is why lastSeconds_ is mutable.
    lastSeconds_ = seconds;
    for (const Run& run : runs_) {
        // Energy runs take two registers per quantity: a run of 6 at 0x1C covers 0x1C..0x27, and
        // register 0x1F is quantity 1, second word.
        const bool wide = run.kind == Kind::Energy || run.kind == Kind::ReverseEnergy;
        const int width = wide ? 2 : 1;
        const int k = reg - run.start;
        if (k < 0 || k >= run.n * width) continue;
        return runRegister(run, k / width, k, seconds);
    }
    return std::nullopt;
}

std::optional<quint16> AcModule::runRegister(const Run& run, int q, int k, double seconds) const {
    const int split = channels_ / 2;
    switch (run.kind) {
    case Kind::Channel:
        // A fraction times 10000: 0.998 reads 9980.
        return countWord(channel(q, seconds) * 10000);
    case Kind::Frequency:
    case Kind::MaskedFrequency:
        return countWord(5000 + 2 * wave(seconds, 30 + q));
    case Kind::Power: {
        const Load l = load(q, seconds);
        // V × I × cos φ in fractions, for example 0.92 × 0.82 × 0.970 ≈ 0.732, which reads 7318.
        return signedWord(l.volts * l.amps * l.cosPhi * 10000);
    }
    case Kind::PowerFactor:
        return signedWord(load(q, seconds).cosPhi * 10000);
    case Kind::Reactive: {
        const Load l = load(q, seconds);
        return signedWord(l.volts * l.amps * l.sinPhi * 10000);
    }
    case Kind::Energy:
    case Kind::ReverseEnergy: {
        // Counts of Wh from a few kWh at the steady load's rate; nothing is fed back.
        qint32 wh = 0;
        if (run.kind == Kind::Energy) {
            // The steady load at time 0, without drift, scaled back to watts by both ranges.
            const Load l = load(q, 0, false);
            const double watts = l.volts * voltageRange() * l.amps * currentRange() * l.cosPhi;
            // After a clear, energy counts from zero starting at the clear time; before it, from
            // the table's starting Wh.
            const double since = cleared_ ? std::max(0.0, seconds - clearedAt_) : seconds;
            const double initial = cleared_ ? 0.0 : kInitialWh[q % 8];
            // For example, 400 W over 3600 s adds 400 Wh: 2410 + 400 = 2810.
            wh = static_cast<qint32>(std::lround(initial + watts * since / 3600.0));
        }
        // Even offsets give the high word and odd ones the low word: 70000 Wh reads 0x0001 then
        // 0x1170. A ReverseEnergy run always reads 0.
        return static_cast<quint16>(k % 2 == 0 ? (static_cast<quint32>(wh) >> 16) : (wh & 0xFFFF));
    }
    case Kind::Harmonic: {
        // Total harmonic content in hundredths of a percent: low on the voltages, higher on the currents.
        if (q >= channels_) return 0;
        // Voltages read 1.8 to 3.0 %; current channel split + 2 reads 4.5 + 3.0 = 7.5 %, which is
        // 750 ± 5 hundredths.
        const double percent = isVoltage_.value(q) ? 1.8 + 0.3 * (q % 5) : 4.5 + 1.5 * ((q - split) % 6);
        return countWord(percent * 100 + 5 * wave(seconds, 40 + q));
    }
    case Kind::Sequence:
        return 0; // every converter sees the phases in order
    case Kind::Auxiliary: {
        // The in-phase part of each channel, with its group's scale.
        const int pair = q < split ? q : q - split;
        // Channel q of either half takes the cos φ of load q, or of load q - split.
        return signedWord(channel(q, seconds) * load(pair, seconds).cosPhi * 10000);
    }
    case Kind::Zero:
        return 0;
    }
    return std::nullopt;
}

bool AcModule::writeRegister(int reg, quint16 value) {
    // Only a module that has a clear register (≥ 0) intercepts it. Writing 0 restarts the energy
    // from zero at the time of the last read; any other value is accepted and changes nothing.
    if (energyClearRegister_ >= 0 && reg == energyClearRegister_) {
        if (value == 0) {
            cleared_ = true;
            clearedAt_ = lastSeconds_;
        }
        return true;
    }
    return Module::writeRegister(reg, value);
}

std::unique_ptr<Module> AcModule::create(int address, const QString& model, const ModelRow& row) {
    using K = Kind;
    QList<Run> runs;
    int clear = -1;
    QList<QPair<int, int>> replies; // (group << 8 | code, length)
    int channelReply = 0;
    // The panel name selects the register map and the calibration reply lengths; an unknown panel
    // gives nullptr.
    if (row.panel == QLatin1String("Ac8Panel")) {
        runs = {{0, 8, K::Channel},         {8, 2, K::Frequency}, {10, 6, K::Power},
                {16, 6, K::PowerFactor},    {22, 6, K::Reactive}, {0x1C, 6, K::Energy},
                {0x28, 6, K::ReverseEnergy}};
        clear = 0x00DF;
        replies = {{0x1A31, 48}, {0x1A30, 30}};
        channelReply = 4;
    } else if (row.panel == QLatin1String("Ac16Panel")) {
        runs = {{0, 16, K::Channel},        {16, 3, K::Frequency}, {19, 8, K::Power},
                {27, 8, K::PowerFactor},    {35, 8, K::Reactive},  {0x2B, 8, K::Energy},
                {0x3B, 8, K::ReverseEnergy}};
        clear = 0x00E0;
        replies = {{0x1A31, 48}, {0x1A30, 30}};
        channelReply = 4;
    } else if (row.panel == QLatin1String("Ac16APanel")) {
        runs = {{0, 16, K::Channel},
                {0x10, 8, K::Zero},
                {0x18, 3, K::Frequency},
                {0x1B, 5, K::Zero},
                {0x23C, 24, K::Harmonic}};
        // This panel sets no clear register, so clear stays -1 and energy writes go to the base
        // class.
        replies = {{0x1A31, 72}, {0x1A30, 30}};
        channelReply = 4;
    } else if (row.panel == QLatin1String("Ac24Panel")) {
        runs = {{0, 24, K::Channel}};
        replies = {{0x0A30, 38}, {0x0A31, 38}, {0x1A32, 38}, {0x1A33, 38}, {0x1A37, 8}};
        channelReply = 5;
    } else if (row.panel == QLatin1String("Ac24HPanel")) {
        runs = {
            {0, 24, K::Channel}, {0x18, 4, K::Frequency}, {0x1C, 4, K::Sequence}, {0x23C, 24, K::Harmonic}};
        replies = {{0x1A30, 30}, {0x1A31, 96}, {0x1A32, 48}, {0x1A33, 48}, {0x0A30, 38}, {0x1A37, 8}};
        channelReply = 5;
    } else if (row.panel == QLatin1String("Ac14Panel")) {
        runs = {{0, 14, K::Channel},
                {0x0E, 7, K::MaskedFrequency},
                {0x15, 15, K::Zero},
                {0x24, 14, K::Auxiliary}};
        replies = {{0x0A30, 42}, {0x1A32, 21}, {0x1A33, 21}, {0x1A37, 8}, {0x0A31, 38}};
        channelReply = 5;
    } else {
        return nullptr;
    }
    auto module = std::make_unique<AcModule>(address, model, row.voltageRange, row.currentRange, runs, clear,
                                             row.has(model_flag::OneVoltagePerHalf));
    // Codes 0 to 24 of group 0x1A, one per channel, all answer with channelReply bytes; the
    // panel's named steps are added after them.
    for (int ch = 0; ch < 25; ++ch)
        module->setCalibrationReply(0x1A, static_cast<quint8>(ch), channelReply);
    for (const auto& [key, length] : replies)
        module->setCalibrationReply(static_cast<quint8>(key >> 8), static_cast<quint8>(key & 0xFF), length);
    return module;
}

} // namespace qd::sim
