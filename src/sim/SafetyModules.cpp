/*
 * Computes the simulated three-phase safety module's registers from the clock time. phase gives
 * each phase's voltage, current and angle as fractions of full range, with small sine drifts.
 * liveRegister scales these to counts (10000 = full range) for the per-phase and total values,
 * line voltages and sums. energyWord derives the counters from the steady load since the last
 * clear; writeRegister stamps a clear with the time of the latest read. create picks the variant
 * from the catalog row, variantRegister orders registers 0x0029-0x002E per variant, and calibrate
 * and answer handle the 0xAA/0x55 calibration frames.
 */
#include "sim/SafetyModules.h"

#include "sim/Catalog.h"

#include <cmath>
#include <numbers>

namespace qd::sim {
namespace {

constexpr int kRelay1 = 0x0130;
constexpr int kRelay2 = 0x0131;

// 230 V on the 250 V range, about 3 A on the 5 A range, a mostly resistive load.
constexpr double kVolts[3] = {0.9200, 0.9176, 0.9224};
constexpr double kAmps[3] = {0.62, 0.58, 0.66};
constexpr double kAngle[3] = {28.0, 31.0, 26.0};

// A sine between -1 and 1 with a period of about 10.5 s; the seed shifts its phase by 1.7 rad per
// step, so different values do not move in step.
double wave(double seconds, int seed) {
    return std::sin(seconds * 0.6 + seed * 1.7);
}

// Two's complement in 16 bits: -1234.4 rounds to -1234 and is sent as 65536 - 1234 = 64302.
quint16 signedWord(double x) {
    const long n = std::lround(x);
    return static_cast<quint16>(n < 0 ? 65536 + n : n);
}

quint16 countWord(double x) {
    // Out-of-range values saturate: a negative value reads 0 and anything above 65535 reads 65535.
    return static_cast<quint16>(std::clamp(std::lround(x), 0L, 0xFFFFL));
}

struct Phase {
    double volts, amps, cosPhi, sinPhi;
};

Phase phase(int k, double s) {
    // The angle drifts by up to ±1 degree around kAngle, the voltage by ±0.15 % and the current by
    // ±2 %, each with its own seed.
    const double rad = (kAngle[k] + wave(s * 0.4, k + 10)) * std::numbers::pi / 180.0;
    return {kVolts[k] * (1.0 + 0.0015 * wave(s, k)), kAmps[k] * (1.0 + 0.02 * wave(s * 0.8, k + 3)),
            std::cos(rad), std::sin(rad)};
}

// The load in V × I units without its slow waves: the rate at which the counters grow.
double steadyActive() {
    // Summing V × I × cos over the three phases gives 0.504 + 0.456 + 0.547 ≈ 1.507.
    double p = 0;
    for (int k = 0; k < 3; ++k)
        p += kVolts[k] * kAmps[k] * std::cos(kAngle[k] * std::numbers::pi / 180.0);
    return p;
}
double steadyReactive() {
    double q = 0;
    for (int k = 0; k < 3; ++k)
        q += kVolts[k] * kAmps[k] * std::sin(kAngle[k] * std::numbers::pi / 180.0);
    return q;
}

// The temperature steps and the two "all channels" steps of the 0xAA group.
bool isTemperatureStep(int code) {
    // Besides 0x00 and 0x01, this accepts the codes with high nibble 2 to 5 and low nibble 0 or F,
    // such as 0x20, 0x2F, 0x50 and 0x5F: ten codes in all.
    return code == 0x00 || code == 0x01 ||
           ((code >> 4) >= 2 && (code >> 4) <= 5 && ((code & 0x0F) == 0 || (code & 0x0F) == 0x0F));
}

} // namespace

SafetyModule::SafetyModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                           Variant variant)
    : Module(address, model, voltageRange, currentRange), variant_(variant) {
    // Both relays start open.
    setRegister(kRelay1, 0);
    setRegister(kRelay2, 0);
    for (int code : {0x6C, 0x6F, 0x72, 0x75, 0x78, 0x7B})
        setCalibrationReply(0x1A, static_cast<quint8>(code), 6);
}

std::unique_ptr<Module> SafetyModule::create(int address, const QString& model, const ModelRow& row) {
    // The panel name is tested before the relay flag, so a row matching both becomes Wireless.
    Variant variant = Variant::Temperature4;
    if (row.panel == QLatin1String("WirelessSafetyPanel"))
        variant = Variant::Wireless;
    else if (row.has(model_flag::Relays))
        variant = Variant::Relays;
    return std::make_unique<SafetyModule>(address, model, row.voltageRange, row.currentRange, variant);
}

quint16 SafetyModule::energyWord(int reg, double seconds) const {
    // Each counter spans two registers, so the word pairs map as 0x10/0x11 → k 0, 0x12/0x13 → 1,
    // 0x14/0x15 → 2 and 0x16/0x17 → 3. The even register holds the high word.
    const int first = reg & ~1;
    const int k = (first - 0x0010) / 2; // forward active, forward reactive, reverse active, reverse reactive
    const double vi = static_cast<double>(voltageRange()) * currentRange();
    // kWh at start and per second; the reverse counters hold what a short back-feed left.
    const double startKwh[4] = {1.52, 0.64, 0.012, 0.003};
    // With ranges 250 and 5, vi is 1250, and forward active grows by 1.507 × 1250 ÷ 3.6e6 ≈
    // 0.000523 kWh a second.
    const double kwhPerSecond[4] = {steadyActive() * vi / 3.6e6, steadyReactive() * vi / 3.6e6, 0, 0};
    // After the first clear the starting amounts are dropped, so the reverse counters, which have
    // no rate, stay at zero.
    const double kwh = (clears_ > 0 ? 0.0 : startKwh[k]) + kwhPerSecond[k] * (seconds - clearedAt_);
    // Counts of Wh, except the wireless model's forward counters, which count V × I ÷ 3 600 000 kWh.
    const bool meterCounts = variant_ == Variant::Wireless && k < 2;
    // Before any clear at time 0, forward active reads 1.52 kWh, which is 1520 Wh. On the wireless
    // model it reads 1.52 × 3.6e6 ÷ 1250 ≈ 4377 counts.
    const double n = meterCounts ? (vi > 0 ? kwh * 3.6e6 / vi : 0) : kwh * 1000;
    // The cast truncates the fraction, and the mask keeps the count below 2^31.
    const auto count = static_cast<quint32>(n) & 0x7FFFFFFFu;
    return static_cast<quint16>(reg == first ? count >> 16 : count & 0xFFFF);
}

std::optional<quint16> SafetyModule::liveRegister(int reg, double s) const {
    // The time of this read is kept so that a later clear can stamp clearedAt_. The member is
    // mutable because this method is const.
    now_ = s;
    // A pinned value wins over every computed one.
    if (pins_.contains(reg)) return pins_.value(reg);
    const Phase p[3] = {phase(0, s), phase(1, s), phase(2, s)};
    double pt = 0, qt = 0, st = 0;
    for (const Phase& ph : p) {
        pt += ph.volts * ph.amps * ph.cosPhi;
        qt += ph.volts * ph.amps * ph.sinPhi;
        st += ph.volts * ph.amps;
    }
    if (reg >= 0x0000 && reg <= 0x0002) return countWord(p[reg].volts * 10000);
    if (reg >= 0x0003 && reg <= 0x0005) return countWord(p[reg - 3].amps * 10000);
    if (reg >= 0x0006 && reg <= 0x0008) {
        const Phase& ph = p[reg - 6];
        return signedWord(ph.volts * ph.amps * ph.cosPhi * 10000);
    }
    if (reg >= 0x0009 && reg <= 0x000B) return signedWord(p[reg - 9].cosPhi * 10000);
    // Totals are reported as per-phase averages, which keeps them on the same 10000-count scale.
    if (reg == 0x000C) return signedWord(pt / 3 * 10000);
    if (reg == 0x000D) return signedWord(qt / 3 * 10000);
    // The total power factor is P ÷ S over all three phases.
    if (reg == 0x000E) return signedWord(pt / st * 10000);
    if (reg == 0x000F) return countWord(5000 + 2 * wave(s, 30));
    if (reg >= 0x0010 && reg <= 0x0017) return energyWord(reg, s);
    if (reg >= 0x0018 && reg <= 0x001A) {
        const Phase& ph = p[reg - 0x18];
        return signedWord(ph.volts * ph.amps * ph.sinPhi * 10000);
    }
    if (reg >= 0x001B && reg <= 0x001D) return countWord(p[reg - 0x1B].volts * p[reg - 0x1B].amps * 10000);
    if (reg == 0x001E) return countWord(st / 3 * 10000);
    if (reg == 0x001F) return countWord(80 + 6 * wave(s, 31)); // 0.04 A residual
    if (reg >= 0x0020 && reg <= 0x0022) return countWord(21 + 2 * (reg - 0x20) + wave(s, reg));
    if (reg >= 0x0023 && reg <= 0x0025) return countWord(84 - 3 * (reg - 0x23) + 2 * wave(s, reg));
    if (reg >= 0x0026 && reg <= 0x0028)
        return countWord(285 + 27 * (reg - 0x26) % 50 + 3 * wave(s * 0.2, reg));
    // The six model-dependent registers are passed to variantRegister as k = 0 to 5.
    if (reg >= 0x0029 && reg <= 0x002E) return variantRegister(reg - 0x0029, s);
    if (reg >= 0x002F && reg <= 0x0031) {
        // Line voltage between two phases 120 degrees apart: √(a² + b² + ab).
        const double a = p[reg - 0x2F].volts;
        // The index wraps around, so 0x0031 pairs phase 2 with phase 0.
        const double b = p[(reg - 0x2F + 1) % 3].volts;
        return countWord(std::sqrt(a * a + b * b + a * b) * 10000);
    }
    // Registers 0x0032-0x003A read as zero on every model.
    if (reg >= 0x0032 && reg <= 0x003A) return 0;
    // Non-wireless models end at 0x003B; any higher register is absent for them.
    if (variant_ != Variant::Wireless) {
        if (reg == 0x003B) return countWord(500 + wave(s, 32)); // frequency 2 in tenths
        return std::nullopt;
    }
    // Analog inputs in thousandths (4-20 mA loops), resistances in hundredths of an ohm.
    static constexpr double kAnalog[6] = {4.002, 8.517, 12.034, 15.986, 19.912, 0.0};
    static constexpr double kOhms[4] = {109.73, 110.90, 1.25, 47.50};
    if (reg >= 0x003B && reg <= 0x0040) {
        const double mA = kAnalog[reg - 0x3B];
        // The sixth input is 0 mA and gets no drift, so it reads exactly 0.
        return countWord(mA * 1000 + (mA > 0 ? 2 * wave(s, reg) : 0));
    }
    if (reg >= 0x0041 && reg <= 0x0044) return countWord(kOhms[reg - 0x41] * 100 + wave(s * 0.3, reg));
    return std::nullopt;
}

// Wiring and sequence are constant. The relay columns read the stored relay registers, so they
// follow writes to 0x0130/0x0131.
std::optional<quint16> SafetyModule::variantRegister(int k, double s) const {
    const quint16 wiring = 0x0000;   // four-wire
    const quint16 sequence = 0x0000; // correct order
    const quint16 voltageSum = countWord(48 + 4 * wave(s, 40));
    const quint16 currentSum = countWord(80 + 6 * wave(s, 31));
    const quint16 temperature4 = countWord(246 + 3 * wave(s * 0.2, 41));
    const quint16 switchInput = 1;
    switch (variant_) {
    case Variant::Relays: {
        const quint16 column[6] = {wiring,
                                   sequence,
                                   voltageSum,
                                   currentSum,
                                   quint16(relayClosed(kRelay1)),
                                   quint16(relayClosed(kRelay2))};
        return column[k];
    }
    case Variant::Temperature4: {
        const quint16 column[6] = {temperature4, wiring, sequence, voltageSum, currentSum, switchInput};
        return column[k];
    }
    case Variant::Wireless: {
        const quint16 column[6] = {temperature4, switchInput, wiring, sequence, voltageSum, currentSum};
        return column[k];
    }
    }
    // The switch covers every Variant, so this return is only reached with a value outside the
    // enum.
    return std::nullopt;
}

bool SafetyModule::writeRegister(int reg, quint16 value) {
    // A zero is accepted at any of the eight registers, but only a write at 0x0010 stamps the
    // clear. A multi-register clear of all eight therefore counts once.
    if (reg >= 0x0010 && reg <= 0x0017) {
        // The energy clear writes zeros to the four counters; nothing else may be written there.
        if (value != 0) return false;
        if (reg == 0x0010) {
            clearedAt_ = now_;
            ++clears_;
        }
        return true;
    }
    if (reg == kRelay1 || reg == kRelay2) {
        // 0xFF00 closes a relay and 0x0000 opens it; any other value is refused.
        if (value != 0xFF00 && value != 0x0000) return false;
        regs_[reg] = value;
        return true;
    }
    return Module::writeRegister(reg, value);
}

QByteArray SafetyModule::calibrate(const QByteArray& request) {
    if (request.size() >= 5 && static_cast<quint8>(request[2]) == 0xAA &&
        static_cast<quint8>(request[3]) == 0x55) {
        // Zero-sequence zero and the rated step return their coefficients.
        const int code = static_cast<quint8>(request[4]);
        // Code 0x55 yields a 22-byte reply and 0xAA a 78-byte one: the first five request bytes,
        // then filler bytes equal to their own index (0x05, 0x06 and so on). Other codes get no
        // reply.
        const int length = code == 0x55 ? 24 : code == 0xAA ? 80 : 0;
        if (length == 0) return {};
        QByteArray reply = request.left(5);
        for (int i = reply.size(); i < length - 2; ++i)
            reply.append(static_cast<char>(i & 0xFF));
        return reply;
    }
    return Module::calibrate(request);
}

QByteArray SafetyModule::answer(const QByteArray& request, double seconds) {
    // The temperature steps answer with bare bytes: the code, and for the "all" steps the address and a
    // status byte around it.
    if (request.size() >= 7 && static_cast<quint8>(request[1]) == 0xCE &&
        static_cast<quint8>(request[2]) == 0xAA && static_cast<quint8>(request[3]) == 0x55 &&
        isTemperatureStep(static_cast<quint8>(request[4]))) {
        const char code = request[4];
        // The two "all" steps get three bytes: address 3 with code 0x01 gives 03 01 01. Every
        // other temperature step gets only its code.
        if (code == 0x00 || code == 0x01) return QByteArray(1, request[0]) + code + '\x01';
        return QByteArray(1, code);
    }
    return Module::answer(request, seconds);
}

} // namespace qd::sim
