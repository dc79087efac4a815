#include "sim/DcMeterModules.h"

#include "link/ModbusCrc.h"
#include "sim/Catalog.h"

#include <algorithm>
#include <cmath>

namespace qd::sim {
namespace {
constexpr double kVoltageShare = 0.958;
constexpr double kCurrentShare = 0.903;
// A word of the high-resolution meters holds at most 32767 of its 50000 counts, so they read at 62 % of
// their ranges.
constexpr double kHighShare = 0.62;
} // namespace

DcMeterModule::DcMeterModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange,
                             Scale scale)
    : Module(address, model, voltageRange, currentRange), scale_(scale) {
    setRegister(0x012C, 1);  // alarm parameter
    setRegister(0x012D, 10); // threshold 1
    setRegister(0x012E, 80); // threshold 2
    setRegister(0x012F, 1);  // alarm function
    setRegister(0x0130, 0);  // relay state
    if (scale == Scale::Standard) {
        setRegister(0x0131, 20); // hysteresis
        setRegister(0x0132, 1);  // alarm delay, 100 ms
    }
    // AC zero, DC zero and the rated value return the coefficients.
    setCalibrationReply(0x0A, 0x30, 18);
    setCalibrationReply(0x0A, 0x31, 18);
    setCalibrationReply(0x0A, 0x37, 18);
}

std::unique_ptr<Module> DcMeterModule::create(int address, const QString& model, const ModelRow& row) {
    const Scale scale = row.panel == QLatin1String("DcMeterHPanel") ? Scale::High : Scale::Standard;
    return std::make_unique<DcMeterModule>(address, model, row.voltageRange, row.currentRange, scale);
}

int DcMeterModule::voltageCounts(double s) const {
    const double full = scale_ == Scale::High ? 50000 * kHighShare : 10000 * kVoltageShare;
    return static_cast<int>(std::lround(full * (1.0 + 0.0007 * std::sin(s / 6.1))));
}

int DcMeterModule::currentCounts(double s) const {
    const double full = scale_ == Scale::High ? 50000 * kHighShare * 0.95 : 10000 * kCurrentShare;
    return static_cast<int>(std::lround(full * (1.0 + 0.0015 * std::sin(s / 3.7 + 1.1))));
}

int DcMeterModule::powerCounts(double s) const {
    const double full = scale_ == Scale::High ? 50000.0 : 10000.0;
    return static_cast<int>(std::lround(voltageCounts(s) * currentCounts(s) / full));
}

quint16 DcMeterModule::encode(int counts) const {
    const int magnitude = std::min(std::abs(counts), 0x7FFF);
    if (scale_ == Scale::High) return static_cast<quint16>(counts < 0 ? 0x8000 | magnitude : magnitude);
    return static_cast<quint16>(static_cast<qint16>(counts < 0 ? -magnitude : magnitude));
}

quint32 DcMeterModule::energyCount(bool reverse, double s) const {
    // One count is V × I ÷ 1000 ÷ 3600 kWh: the load adds its share of V × I each second, forward only.
    const double share =
        scale_ == Scale::High ? kHighShare * kHighShare * 0.95 : kVoltageShare * kCurrentShare;
    const double rate = reverse ? 0.0 : share;
    return static_cast<quint32>(base_[reverse ? 1 : 0] + rate * qMax(0.0, s - since_)) & 0x7FFFFFFFu;
}

std::optional<quint16> DcMeterModule::liveRegister(int reg, double seconds) const {
    now_ = seconds;
    switch (reg) {
    case 0:
        return encode(voltageCounts(seconds));
    case 1:
        return encode(currentCounts(seconds));
    case 2:
        return encode(powerCounts(seconds));
    case 3:
    case 4:
    case 5:
    case 6: {
        const quint32 n = energyCount(reg >= 5, seconds);
        return static_cast<quint16>((reg - 3) % 2 == 0 ? n >> 16 : n & 0xFFFF);
    }
    case 7:
    case 8:
        return 0; // reserved
    }
    return std::nullopt;
}

bool DcMeterModule::writeRegister(int reg, quint16 value) {
    if (reg == 0x0080) {
        base_[0] = base_[1] = 0;
        since_ = now_;
        ++clears_;
        return true;
    }
    // Alarm functions above 8 are unknown to the meter.
    if (reg == 0x012F && value > 8) return false;
    if (reg == 0x0130) lastPulse_ = value;
    return Module::writeRegister(reg, value);
}

QByteArray DcMeterModule::calibrate(const QByteArray& request) {
    // Only the nine-byte single-channel step reaches here whole (see answer below); other 1A requests
    // have no meaning to the meter.
    if (static_cast<quint8>(request[2]) == 0x1A) return {};
    return Module::calibrate(request);
}

QByteArray DcMeterModule::answer(const QByteArray& request, double seconds) {
    // address, CE, 1A, code, the CRC of those four bytes, three factor bytes: no CRC at the end.
    if (request.size() == 9 && static_cast<quint8>(request[1]) == 0xCE &&
        static_cast<quint8>(request[2]) == 0x1A) {
        if (withCrc(request.left(4)) != request.left(6)) return {};
        ++channelCalibrations_;
        return withCrc(request.left(4) + request.mid(6, 2));
    }
    return Module::answer(request, seconds);
}

} // namespace qd::sim
