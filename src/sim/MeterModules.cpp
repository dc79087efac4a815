/*
 * Simulates an energy meter's register map: `liveRegister` picks one of four register tables by
 * the meter's layout, and each table derives its words from `phases()`, a three-phase load that
 * drifts slowly around fixed per-phase values. Energy registers come from the steady, undrifted
 * load through `energyKwh`, which adds consumption since start or since the last clear, and
 * `energyWord`, which splits the count into a high and a low word. A clear written through
 * `writeRegister` is timed at `now_`, the time of the latest register read, so the counters
 * restart from the moment of that read. Phase calibration requests are answered by echoing their
 * first four bytes.
 */
#include "sim/MeterModules.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace qd::sim {
namespace {

constexpr double kSqrt3 = std::numbers::sqrt3;
constexpr double kNominalVolts = 230.0;

// Each phase a little apart: voltage × the nominal one, current × the current range, load angle in
// degrees (inductive, so the reactive powers are positive).
struct PhaseLoad {
    double volts;
    double amps;
    double degrees;
};
constexpr PhaseLoad kLoads[3] = {{.volts = 0.998, .amps = 0.82, .degrees = 16.3},
                                 {.volts = 1.001, .amps = 0.78, .degrees = 19.9},
                                 {.volts = 1.003, .amps = 0.86, .degrees = 18.2}};
// What the counters held before the demo started, per phase: a few kWh and kvarh.
constexpr double kForwardKwh[3] = {5.1, 4.8, 5.3};
constexpr double kForwardKvarh[3] = {1.4, 1.6, 1.5};
// The harmonic share of the single-phase meter's active power.
constexpr double kHarmonicShare = 0.004;

// A slow wave in -1..1, different for every `seed`.
double wave(double seconds, int seed) {
    // One cycle lasts 2π ÷ 0.3, about 21 seconds; the seed only shifts the phase, so waves with
    // different seeds peak at different moments.
    return std::sin(seconds * 0.3 + seed * 1.3);
}

// Voltage and current: counts of 10000 per range, bit 15 never set.
quint16 magnitudeWord(double value, double range) {
    // A zero range would divide by zero, so it reads as zero.
    if (range <= 0) return 0;
    // Example: 200 V on a 250 V range gives 8000; anything past 0x7FFF is clamped so bit 15 stays
    // clear.
    return static_cast<quint16>(std::clamp(std::lround(value / range * 10000.0), 0L, 0x7FFFL));
}

// Signed power and ratio: value × 10000 ÷ scale in two's complement.
quint16 signedWord(double value, double scale) {
    if (scale <= 0) return 0;
    // Clamped to ±32767, so -32768 is never sent; -0.5 on a scale of 1 gives -5000, stored as
    // 60536.
    const long n = std::clamp(std::lround(value * 10000.0 / scale), -32767L, 32767L);
    return static_cast<quint16>(n < 0 ? 65536 + n : n);
}

double hertz(double seconds) {
    // The frequency stays between 49.98 and 50.02 Hz.
    return 50.0 + 0.02 * wave(seconds, 50);
}

} // namespace

MeterModule::MeterModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                         Layout layout)
    : Module(address, model, voltageRange, currentRange), layout_(layout) {
    // Only the relay and single-phase layouts get the alarm and relay block, and only the
    // single-phase one gets 0x0131; other layouts leave these registers unset.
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

std::unique_ptr<Module> MeterModule::create(int address, const QString& model, const ModelRow& row) {
    // Any other panel keeps the relay layout; `create` never chooses LineInterleaved.
    Layout layout = Layout::ThreePhaseRelay;
    // The line meters answer in the layout the panel shows; the interleaved one is only what the
    // verification reads at its test points.
    if (row.panel == QLatin1String("MeterLinePanel"))
        layout = Layout::LineNormal;
    else if (row.panel == QLatin1String("Meter3Panel"))
        layout = Layout::ThreePhase;
    else if (row.panel == QLatin1String("Meter1RelayPanel"))
        layout = Layout::SinglePhase;
    return std::make_unique<MeterModule>(address, model, row.voltageRange, row.currentRange, layout);
}

MeterModule::Phases MeterModule::phases(double seconds, bool drift) const {
    const double range = voltageRange();
    // A line meter's range holds the line voltage, a phase meter's the phase voltage.
    const bool line = layout_ == Layout::LineNormal || layout_ == Layout::LineInterleaved;
    // Example: a line meter with a 400 V range gets min(230, 0.995 × 400 ÷ √3 ≈ 229.8) = 229.8 V,
    // and a phase meter with a 250 V range gets min(230, 230) = 230 V; a small range scales the
    // nominal voltage down so the readings stay below full scale.
    const double nominal =
        line ? std::min(kNominalVolts, 0.995 * range / kSqrt3) : std::min(kNominalVolts, 0.92 * range);
    Phases out{};
    for (int k = 0; k < 3; ++k) {
        const PhaseLoad& l = kLoads[k];
        // Without drift every wave term is multiplied by zero, which leaves the steady load that
        // the energy counters use; with drift the angle moves by ±0.5 degree, the voltage by ±0.05
        // % and the current by ±1 %.
        const double d = drift ? 1.0 : 0.0;
        const double rad = (l.degrees + 0.5 * d * wave(seconds, 20 + k)) * std::numbers::pi / 180.0;
        out[k] = {.volts = nominal * l.volts * (1.0 + 0.0005 * d * wave(seconds, k)),
                  .amps = currentRange() * l.amps * (1.0 + 0.01 * d * wave(seconds, 10 + k)),
                  .cosPhi = std::cos(rad),
                  .sinPhi = std::sin(rad)};
    }
    return out;
}

double MeterModule::lineVolts(const Phases& p, int from, int to) const {
    // Two phase voltages 120 degrees apart.
    const double a = p[from].volts;
    const double b = p[to].volts;
    // Because b lags a by 120 degrees, |a − b|² = a² + b² + ab; for two phases at 230 V this gives
    // √3 × 230 ≈ 398 V.
    return std::sqrt(a * a + b * b + a * b);
}

double MeterModule::energyKwh(double initial, double kw, double seconds) const {
    // After a clear the initial value is dropped, and a read time earlier than the clear counts as
    // zero time.
    if (cleared_) return kw * std::max(0.0, seconds - clearedAt_) / 3600.0;
    return initial + kw * seconds / 3600.0;
}

quint16 MeterModule::energyWord(int reg, int first, double kwh) const {
    // One count is V × I ÷ 3600 Wh; bit 31 stays clear.
    const double vi = double(voltageRange()) * currentRange();
    // Example: a 400 V, 5 A range gives V × I = 2000, so 1 kWh is 3.6e6 ÷ 2000 = 1800 counts.
    const double counts = vi > 0 ? kwh * 3.6e6 / vi : 0.0;
    const auto n = static_cast<quint32>(std::max(0.0, std::round(counts))) & 0x7FFFFFFFu;
    // The first register of the pair carries the high word and the second the low word.
    return static_cast<quint16>(reg == first ? n >> 16 : n & 0xFFFF);
}

std::optional<quint16> MeterModule::liveRegister(int reg, double seconds) const {
    // Records the time of this read so that a later clear in `writeRegister` knows when it
    // happened.
    now_ = seconds;
    switch (layout_) {
    case Layout::LineInterleaved:
        return testPointRegister(reg, seconds);
    case Layout::ThreePhaseRelay:
    case Layout::LineNormal:
        return threePhaseRegister(reg, seconds);
    case Layout::ThreePhase:
        return meter3Register(reg, seconds);
    case Layout::SinglePhase:
        return singlePhaseRegister(reg, seconds);
    }
    return std::nullopt;
}

std::optional<quint16> MeterModule::testPointRegister(int reg, double s) const {
    // At the 100 % voltage and 50 % current test points, 30 degrees.
    const auto at = [&](int base, int amplitude) {
        // The reading jitters by up to ±amplitude counts, and adding `reg` to the angle gives each
        // register a different phase; 50000 + 5 still fits in 16 bits.
        return static_cast<quint16>(base + std::lround(amplitude * std::sin(s * 2.3 + reg)));
    };
    // A factor of 1.005 sends 10050 instead of 10000.
    if (reg == 0 || reg == 2 || reg == 4) return at(static_cast<int>(std::lround(10000 * voltageFactor_)), 2);
    if (reg == 1 || reg == 3 || reg == 5) return at(5000, 2);
    // Each of 4330, 2500 and 8660 is a product of the two test points and the 30-degree angle,
    // times 10000: 1.0 × 0.5 × cos 30°, 1.0 × 0.5 × sin 30°, and cos 30° alone.
    if (reg == 6) return at(4330, 2);
    if (reg == 7) return at(2500, 2);
    if (reg == 8) return at(8660, 2);
    if (reg == 9) return at(50000, 5);
    if (reg >= 14 && reg <= 16) return at(4330, 2);
    // Registers below 0x18 that are not listed read as zero, and any register outside that range
    // has no value.
    if (reg >= 0 && reg < 0x18) return 0;
    return std::nullopt;
}

std::optional<quint16> MeterModule::threePhaseRegister(int reg, double s) const {
    const Phases p = phases(s);
    const double v = voltageRange();
    const double i = currentRange();
    double watts = 0;
    double vars = 0;
    for (const Phase& ph : p) {
        watts += ph.watts();
        vars += ph.vars();
    }
    if (reg >= 0 && reg <= 2) {
        // The line meter shows AB, B and CA.
        if (layout_ == Layout::LineNormal && reg != 1)
            return magnitudeWord(reg == 0 ? lineVolts(p, 0, 1) : lineVolts(p, 2, 0), v);
        return magnitudeWord(p[reg].volts, v);
    }
    if (reg >= 3 && reg <= 5) return magnitudeWord(p[reg - 3].amps, i);
    if (reg >= 6 && reg <= 8) return signedWord(p[reg - 6].watts(), v * i);
    if (reg >= 9 && reg <= 11) return signedWord(p[reg - 9].cosPhi, 1);
    // Totals are scaled by 3 × V × I, so a balanced full load reads the same count as one phase
    // does.
    if (reg == 12) return signedWord(watts, 3 * v * i);
    if (reg == 13) return signedWord(vars, 3 * v * i);
    // The total power factor comes from the summed P and Q, not from the mean of the phase
    // factors.
    if (reg == 14) return signedWord(watts / std::hypot(watts, vars), 1);
    // In hundredths of a hertz: 50.01 Hz reads 5001.
    if (reg == 15) return static_cast<quint16>(std::lround(hertz(s) * 100));
    if (reg >= 0x10 && reg <= 0x17) {
        const Phases steady = phases(s, false);
        double kw = 0;
        double kvar = 0;
        double kwh = 0;
        double kvarh = 0;
        for (int k = 0; k < 3; ++k) {
            kw += steady[k].watts() / 1000;
            kvar += steady[k].vars() / 1000;
            kwh += kForwardKwh[k];
            kvarh += kForwardKvarh[k];
        }
        // Clearing bit 0 pairs each odd register with the one below it, so 0x11 is the low word of
        // the counter that starts at 0x10.
        const int first = reg & ~1;
        if (first == 0x10) return energyWord(reg, first, energyKwh(kwh, kw, s));
        if (first == 0x12) return energyWord(reg, first, energyKwh(kvarh, kvar, s));
        // 0x14-0x17 are the reverse counters, and they stay at zero.
        return 0; // nothing fed back
    }
    // The line layout ends at 0x17; the line voltages and the second frequency exist only in the
    // relay layout.
    if (layout_ == Layout::LineNormal) return std::nullopt;
    if (reg >= 0x1F && reg <= 0x21) {
        const int from = reg - 0x1F;
        return magnitudeWord(lineVolts(p, from, (from + 1) % 3), v);
    }
    // This second frequency is given in tenths of a hertz and sampled half a second later than
    // register 15.
    if (reg == 0x2F) return static_cast<quint16>(std::lround(hertz(s + 0.5) * 10));
    return std::nullopt;
}

std::optional<quint16> MeterModule::meter3Register(int reg, double s) const {
    const Phases p = phases(s);
    const double v = voltageRange();
    const double i = currentRange();
    if (reg >= 0 && reg <= 2) return magnitudeWord(p[reg].volts, v);
    if (reg >= 3 && reg <= 5) return magnitudeWord(p[reg - 3].amps, i);
    if (reg == 6) return static_cast<quint16>(std::lround(hertz(s) * 100));
    if (reg >= 7 && reg <= 9) return signedWord(p[reg - 7].watts(), v * i);
    if (reg >= 10 && reg <= 12) return signedWord(p[reg - 10].cosPhi, 1);
    double watts = 0;
    double vars = 0;
    for (const Phase& ph : p) {
        watts += ph.watts();
        vars += ph.vars();
    }
    if (reg == 13) return signedWord(watts, 3 * v * i);
    if (reg == 14) return signedWord(vars, 3 * v * i);
    if (reg == 15) return signedWord(watts / std::hypot(watts, vars), 1);
    if (reg >= 0x18 && reg <= 0x1A) return signedWord(p[reg - 0x18].vars(), v * i);
    // 0x1B-0x1D always read zero.
    if (reg >= 0x1B && reg <= 0x1D) return 0;
    const Phases steady = phases(s, false);
    // Each phase counter grows at its own steady active power, so the total at 0x10 is the sum of
    // the three phase counters.
    const auto phaseKwh = [&](int k) { return energyKwh(kForwardKwh[k], steady[k].watts() / 1000, s); };
    if (reg >= 0x10 && reg <= 0x17) {
        const int first = reg & ~1;
        double kwh = 0;
        double kvarh = 0;
        for (int k = 0; k < 3; ++k) {
            kwh += phaseKwh(k);
            kvarh += energyKwh(kForwardKvarh[k], steady[k].vars() / 1000, s);
        }
        if (first == 0x10) return energyWord(reg, first, kwh);
        if (first == 0x12) return energyWord(reg, first, kvarh);
        return 0;
    }
    if (reg >= 0x1E && reg <= 0x23) {
        // Example: 0x21 gives k = 1, so it is the low word of phase B's counter, which starts at
        // 0x20.
        const int k = (reg - 0x1E) / 2;
        return energyWord(reg, 0x1E + 2 * k, phaseKwh(k));
    }
    return std::nullopt;
}

std::optional<quint16> MeterModule::singlePhaseRegister(int reg, double s) const {
    // Only phase A of the three-phase load is used.
    const Phase a = phases(s)[0];
    const double v = voltageRange();
    const double i = currentRange();
    switch (reg) {
    case 0:
        return magnitudeWord(a.volts, v);
    case 1:
        return magnitudeWord(a.amps, i);
    case 2:
        return signedWord(a.watts(), v * i);
    case 3:
        return signedWord(a.vars(), v * i);
    case 4:
        return signedWord(a.cosPhi, 1);
    case 5:
        return static_cast<quint16>(std::lround(hertz(s) * 100));
    case 14:
        // The apparent power is V × I, without the angle.
        return signedWord(a.volts * a.amps, v * i);
    case 15:
        // The harmonic share and the fundamental share together make up the whole active power.
        return signedWord(kHarmonicShare * a.watts(), v * i);
    case 16:
        return signedWord((1 - kHarmonicShare) * a.watts(), v * i);
    case 17:
        return signedWord(a.vars(), v * i);
    default:
        break;
    }
    if (reg >= 6 && reg <= 13) {
        const Phase steady = phases(s, false)[0];
        const int first = reg & ~1;
        // Registers 6-7 hold kWh and 8-9 hold kvarh; registers 10-13 read zero.
        if (first == 6) return energyWord(reg, first, energyKwh(kForwardKwh[0], steady.watts() / 1000, s));
        if (first == 8) return energyWord(reg, first, energyKwh(kForwardKvarh[0], steady.vars() / 1000, s));
        return 0;
    }
    if (reg >= 18 && reg <= 21) return 0;
    return std::nullopt;
}

bool MeterModule::writeRegister(int reg, quint16 value) {
    // The first write to either register clears the counters, and each further write moves the
    // restart time to the latest read and counts another clear.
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
        // The reply is the first four bytes of the request: address, function and the phase byte.
        QByteArray reply = request.left(4);
        return reply;
    }
    return Module::calibrate(request);
}

} // namespace qd::sim
