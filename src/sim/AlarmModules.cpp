/*
 * Simulates two families of alarm modules with relays, together with a calibration bench that acts
 * as an operator moving a signal source between channels. AlarmModule holds the relays: a relay
 * reads closed while it is latched, during a timed pulse, or while its alarm function trips on the
 * live reading. Register reads return pinned values before the family's own map. Alarm6Module
 * computes six currents, a voltage, powers and energy counters from sine drift; Alarm24Module
 * reads 24 channels whose values depend on the bench. Both calibrations report to the bench,
 * through waitedOn and calibrated, which channel is awaited or done, and the bench answers
 * applied() from its own timing.
 */
#include "sim/AlarmModules.h"

#include "sim/Catalog.h"

#include <algorithm>
#include <cmath>

namespace qd::sim {

// ---- the bench ----

CalibrationBench::CalibrationBench() {
    clock_.start();
}

void CalibrationBench::waitedOn(int channel) {
    const double t = now();
    lastUse_ = t;
    // A new channel, or the same one asked for again well after its signal went: the operator moves the
    // source there.
    if (channel != channel_ || (falling_ && t > fallAt_ + 2.0)) {
        channel_ = channel;
        riseAt_ = t + rise_;
        falling_ = false;
    }
}

void CalibrationBench::calibrated(int channel) {
    lastUse_ = now();
    // Only the channel under the source, while its signal is present and not already falling,
    // starts the fall; the signal goes fall_ seconds later.
    if (channel != channel_ || falling_ || !applied(channel)) return;
    falling_ = true;
    fallAt_ = now() + fall_;
}

bool CalibrationBench::inUse() const {
    // Ten seconds without a waitedOn or calibrated call ends bench use.
    return now() - lastUse_ < 10.0;
}

bool CalibrationBench::applied(int channel) const {
    // A run left alone: the operator takes the source away.
    if (channel != channel_ || hold_ == Hold::NeverApplied || !inUse()) return false;
    const double t = now();
    // Before riseAt_ the source is still coming; after that it stays until fallAt_, or for good
    // under NeverRemoved.
    if (t < riseAt_) return false;
    return hold_ == Hold::NeverRemoved || !falling_ || t < fallAt_;
}

// ---- both families ----

AlarmModule::AlarmModule(int address, const QString& model, quint16 v, quint16 i, int relays)
    : Module(address, model, v, i), relays_(relays) {
    wall_.start();
}

bool AlarmModule::relayClosed(int n) const {
    // Relays are numbered from 1; an unknown number reads open.
    if (n < 1 || n > relays_.size()) return false;
    const Relay& r = relays_[n - 1];
    // The pulse runs on the wall clock, while the alarm is checked at the module's time.
    return r.closed || wallNow() < r.pulseUntil || alarmed(n, now());
}

void AlarmModule::switchRelay(int n, quint16 value) {
    if (n < 1 || n > relays_.size()) return;
    Relay& r = relays_[n - 1];
    // 0xFF00 latches the relay, 0x0000 opens it and cancels any pulse, and any other value is a
    // pulse in tenths of a second: 25 keeps it closed for 2.5 s.
    if (value == 0xFF00) {
        r.closed = true;
    } else if (value == 0x0000) {
        r.closed = false;
        r.pulseUntil = -1;
    } else {
        r.closed = false;
        r.pulseUntil = wallNow() + value / 10.0;
    }
}

quint16 AlarmModule::relayWord(int n) const {
    return relayClosed(n) ? 0xFF00 : 0x0000;
}

bool AlarmModule::trips(int function, double percent, int threshold1, int threshold2) {
    // low and high make functions 3 and 4 independent of which threshold is larger; functions 1
    // and 2 use threshold1 alone. With 90 and 10, function 3 trips below 10 or above 90.
    const int low = std::min(threshold1, threshold2);
    const int high = std::max(threshold1, threshold2);
    switch (function) {
    case 1:
        return percent < threshold1;
    case 2:
        return percent > threshold1;
    case 3:
        return percent < low || percent > high;
    case 4:
        return percent >= low && percent <= high;
    default:
        // An unknown function never trips; a function missing from storage reads as 0 in
        // alarmed(), so it never trips either.
        return false;
    }
}

std::optional<quint16> AlarmModule::liveRegister(int reg, double seconds) const {
    // A pinned value wins over the live one.
    if (pins_.contains(reg)) return pins_.value(reg);
    return ownRegister(reg, seconds);
}

bool AlarmModule::writeCoil(int n, bool on) {
    Module::writeCoil(n, on);
    // Coil kFirstCoil drives relay 1; other coils reach only the base class.
    const int relay = n - kFirstCoil + 1;
    if (relay >= 1 && relay <= relays_.size()) switchRelay(relay, on ? 0xFF00 : 0x0000);
    return true;
}

// ---- six channels, seven relays ----

namespace {
// Power factor of channel q in ten-thousandths.
int powerFactor(int q) {
    // Channel 0 runs at 0.99, and each next one 0.035 lower: channel 5 at 0.8150.
    return 9900 - 350 * q;
}
// Energy counter c (0..23) as a 31-bit count: forward active, forward reactive, reverse active, reverse
// reactive, six channels each.
quint32 energyCount(int c, double seconds) {
    // Counter 13 is kind 2 (reverse active) on channel 1.
    const int kind = c / 6;
    const int q = c % 6;
    static constexpr double kRates[] = {4.0, 1.5, 0.05, 0.02};
    static constexpr double kStart[] = {120000.0, 40000.0, 800.0, 300.0};
    // Start and rate grow with the channel: forward active on channel 0 starts at 120000 and adds
    // 4 per second; the result is masked to 31 bits.
    return static_cast<quint32>(kStart[kind] * (q + 1) + kRates[kind] * (q + 1) * seconds) & 0x7FFFFFFFu;
}
} // namespace

Alarm6Module::Alarm6Module(int address, const QString& model, quint16 v, quint16 i)
    : AlarmModule(address, model, v, i, 7) {
    setRegister(kDelay, 10);
    setRegister(kHysteresis, 10);
    for (int n = 0; n < 7; ++n) {
        setRegister(kParameters + n, 10);
        // High-limit alarms at 90 %, relay 6 already at 75 % (its channel runs at 80 %), relay 7 a
        // low-limit alarm on the total voltage.
        setRegister(kThreshold1 + n, n == 5 ? 75 : (n == 6 ? 50 : 90));
        setRegister(kThreshold2 + n, 10);
        setRegister(kFunctions + n, n == 6 ? 1 : 2);
    }
    // Reply lengths for the zero step, the 0x31 step and the per-channel steps.
    setCalibrationReply(0x0A, 0x30, 38);
    setCalibrationReply(0x1A, 0x31, 217);
    for (int ch = 0; ch < 25; ++ch)
        setCalibrationReply(0x1A, static_cast<quint8>(ch), 5);
}

std::unique_ptr<Module> Alarm6Module::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<Alarm6Module>(address, model, row.voltageRange, row.currentRange);
}

int Alarm6Module::voltageCounts(double seconds) const {
    // 5500 ± 15 counts, which alarmed() reads as 55 %.
    return 5500 + static_cast<int>(std::lround(15 * std::sin(seconds / 5.0)));
}

int Alarm6Module::currentCounts(int q, double seconds) const {
    // Channel q runs at 2000 + 1200 q counts: 20 % for channel 0 up to 80 % for channel 5.
    return 2000 + 1200 * q + static_cast<int>(std::lround(25 * std::sin(seconds / 7.0 + q)));
}

std::optional<quint16> Alarm6Module::ownRegister(int reg, double seconds) const {
    // Register 0 reads 5000 ± 3.
    if (reg == 0x0000) return static_cast<quint16>(5000 + std::lround(3 * std::sin(seconds / 11.0)));
    if (reg == 0x0001) return static_cast<quint16>(voltageCounts(seconds));
    const double u = voltageCounts(seconds) / 10000.0;
    if (reg >= 0x0002 && reg <= 0x0007) return static_cast<quint16>(currentCounts(reg - 0x0002, seconds));
    if (reg >= 0x0008 && reg <= 0x000D) {
        const int q = reg - 0x0008;
        // u times current times power factor: u 0.55 with channel 0's 2000 counts and 9900 gives
        // 1089.
        return static_cast<quint16>(std::lround(u * currentCounts(q, seconds) * powerFactor(q) / 10000.0));
    }
    if (reg >= 0x000E && reg <= 0x0013) return static_cast<quint16>(powerFactor(reg - 0x000E));
    if (reg >= 0x0014 && reg <= 0x0019) {
        const int q = reg - 0x0014;
        const double pf = powerFactor(q) / 10000.0;
        // The reactive part uses sin φ = √(1 − cos² φ).
        return static_cast<quint16>(std::lround(u * currentCounts(q, seconds) * std::sqrt(1 - pf * pf)));
    }
    // 24 counters of two registers each, high word first, which makes 48 registers from 0x001A to
    // 0x0049; they run on energySeconds(), not on the read's time.
    if (reg >= 0x001A && reg <= 0x0049) {
        const int k = reg - 0x001A;
        const quint32 n = energyCount(k / 2, energySeconds());
        return static_cast<quint16>(k % 2 == 0 ? n >> 16 : n & 0xFFFF);
    }
    if (reg == kRelayState) {
        int bits = 0;
        for (int n = 1; n <= 7; ++n)
            if (relayClosed(n)) bits |= 1 << (n - 1);
        // Relay n sets bit n - 1 of the high byte: relays 1 and 3 closed read 0x0500.
        return static_cast<quint16>(bits << 8);
    }
    if (reg >= kRelays && reg < kRelays + 7) return relayWord(reg - kRelays + 1);
    return std::nullopt;
}

bool Alarm6Module::alarmed(int n, double seconds) const {
    const int function = storedRegister(kFunctions + n - 1).value_or(0);
    const int t1 = storedRegister(kThreshold1 + n - 1).value_or(0);
    const int t2 = storedRegister(kThreshold2 + n - 1).value_or(0);
    // Relay 7 watches the voltage and relays 1-6 currents 0-5, each as counts / 100 percent.
    const double percent = n == 7 ? voltageCounts(seconds) / 100.0 : currentCounts(n - 1, seconds) / 100.0;
    return trips(function, percent, t1, t2);
}

bool Alarm6Module::writeRegister(int reg, quint16 value) {
    if (reg == kEnergyClear) {
        // Only writing 0 clears the energy; other values are accepted and change nothing.
        if (value == 0) clearEnergy();
        return true;
    }
    if (reg >= kRelays && reg < kRelays + 7) {
        switchRelay(reg - kRelays + 1, value);
        return true;
    }
    return AlarmModule::writeRegister(reg, value);
}

QByteArray Alarm6Module::calibrate(const QByteArray& request) {
    // CE 1A 32 00 k: the module calibrates channel k on the signal it sees and answers with that value.
    if (request.size() >= 6 && static_cast<quint8>(request[2]) == 0x1A &&
        static_cast<quint8>(request[3]) == 0x32 && request[4] == 0) {
        const int channel = static_cast<quint8>(request[5]);
        bench_.waitedOn(channel);
        const bool signal = bench_.applied(channel);
        // With the source on, the reply is near the voltage range (range - 1 ± 1); without it, 3
        // counts.
        const int value = signal ? voltageRange() - 1 + static_cast<int>(std::lround(std::sin(now()))) : 3;
        if (signal) bench_.calibrated(channel);
        QByteArray reply;
        reply.append(request[0]);
        // The value's high byte is masked to 7 bits.
        reply.append(static_cast<char>((value >> 8) & 0x7F));
        reply.append(static_cast<char>(value & 0xFF));
        for (int k = 0; k < 30; ++k) { // the channel's new coefficients
            reply.append(static_cast<char>(0x40));
            reply.append(static_cast<char>((channel * 16 + k) & 0xFF));
        }
        return reply; // 63 bytes, 65 with the CRC
    }
    return AlarmModule::calibrate(request);
}

// ---- twenty-four channels and relays ----

Alarm24Module::Alarm24Module(int address, const QString& model, quint16 v, quint16 i)
    : AlarmModule(address, model, v, i, 24) {
    setRegister(kDelay, 20);
    for (int n = 0; n < 24; ++n) {
        // High-limit alarms at 90 % of the range: channel 24 runs above that.
        setRegister(kThreshold1 + n, 90);
        setRegister(kFunctions + n, 2);
        setRegister(kThreshold2 + n, 10);
    }
    setCalibrationReply(0x0A, 0x30, 38);
    setCalibrationReply(0x0A, 0x31, 38);
    setCalibrationReply(0x1A, 0x32, 38);
    setCalibrationReply(0x1A, 0x33, 38);
    for (int ch = 0; ch < 25; ++ch)
        setCalibrationReply(0x1A, static_cast<quint8>(ch), 5);
}

std::unique_ptr<Module> Alarm24Module::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<Alarm24Module>(address, model, row.voltageRange, row.currentRange);
}

QByteArray Alarm24Module::answer(const QByteArray& request, double seconds) {
    // A read of one channel alone is the automatic calibration waiting for its signal.
    if (request.size() >= 6 && static_cast<quint8>(request[1]) == 3) {
        // Start and count are big-endian; a one-register read of channels 0..23 tells the bench
        // that channel is awaited.
        const int start = (static_cast<quint8>(request[2]) << 8) | static_cast<quint8>(request[3]);
        const int count = (static_cast<quint8>(request[4]) << 8) | static_cast<quint8>(request[5]);
        if (count == 1 && start < 24) bench_.waitedOn(start);
    }
    return AlarmModule::answer(request, seconds);
}

int Alarm24Module::channelCounts(int q, double seconds) const {
    // With the source on, a channel reads 9995 ± 3. While the bench is in use, the others read 12
    // ± 5. Otherwise channel q runs at 1500 + 340 q, so channel 23 reads about 9320.
    if (bench_.applied(q)) return 9995 + static_cast<int>(std::lround(3 * std::sin(seconds * 3 + q)));
    // On the bench the channels without the source read only noise.
    if (bench_.inUse()) return 12 + static_cast<int>(std::lround(5 * std::sin(seconds * 2 + q)));
    return 1500 + 340 * q + static_cast<int>(std::lround(20 * std::sin(seconds / 6.0 + q)));
}

std::optional<quint16> Alarm24Module::ownRegister(int reg, double seconds) const {
    if (reg >= 0 && reg < 24) return static_cast<quint16>(channelCounts(reg, seconds));
    if (reg == kRelayState || reg == kRelayState + 1) {
        // 0x0018: relays 1-8 (high byte) and 9-16; 0x0019: relays 17-24 in the low byte.
        const auto byteOf = [&](int first) {
            int bits = 0;
            for (int b = 0; b < 8; ++b)
                if (relayClosed(first + b)) bits |= 1 << b;
            return bits;
        };
        // Relays 1 and 9 closed read 0x0101.
        if (reg == kRelayState) return static_cast<quint16>((byteOf(1) << 8) | byteOf(9));
        return static_cast<quint16>(byteOf(17));
    }
    if (reg >= kRelays && reg < kRelays + 24) return relayWord(reg - kRelays + 1);
    // Reads 0x00FF while detection is on.
    if (reg == kDetection) return static_cast<quint16>(detecting_ ? 0x00FF : 0);
    return std::nullopt;
}

bool Alarm24Module::alarmed(int n, double seconds) const {
    // With detection off no relay alarms, whatever its thresholds say.
    if (!detecting_) return false;
    const int function = storedRegister(kFunctions + n - 1).value_or(0);
    const int t1 = storedRegister(kThreshold1 + n - 1).value_or(0);
    const int t2 = storedRegister(kThreshold2 + n - 1).value_or(0);
    return trips(function, channelCounts(n - 1, seconds) / 100.0, t1, t2);
}

bool Alarm24Module::writeRegister(int reg, quint16 value) {
    if (reg >= kRelays && reg < kRelays + 24) {
        switchRelay(reg - kRelays + 1, value);
        return true;
    }
    switch (reg) {
    case kDetection:
        // Any non-zero value turns detection on.
        detecting_ = value != 0;
        return true;
    case kAdReset:
        // A/D resets are only counted.
        ++adResets_;
        return true;
    case kSpecialClose:
        // Every relay at once, as a wiring test.
        for (int n = 1; n <= 24; ++n)
            switchRelay(n, value);
        return true;
    }
    return AlarmModule::writeRegister(reg, value);
}

QByteArray Alarm24Module::calibrate(const QByteArray& request) {
    const quint8 group = static_cast<quint8>(request[2]);
    const quint8 code = static_cast<quint8>(request[3]);
    // Rated-step codes 1..24 tell the bench that channel code - 1 is done, so that channel's
    // source starts to fall.
    if (group == 0x1A && code >= 1 && code <= 24) bench_.calibrated(code - 1);
    return AlarmModule::calibrate(request);
}

} // namespace qd::sim
