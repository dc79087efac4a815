#include "sim/DcModules.h"

#include "link/Guards.h"
#include "sim/Catalog.h"

#include <cmath>

namespace qd::sim {
namespace {

quint16 signedWord(double v) {
    return static_cast<quint16>(static_cast<qint16>(std::lround(v)));
}
quint32 signedLong(double v) {
    return static_cast<quint32>(static_cast<qint32>(std::lround(v)));
}
// High or low word of a 32-bit value kept in two registers, high first.
quint16 half(quint32 v, int k) {
    return static_cast<quint16>(k == 0 ? v >> 16 : v & 0xFFFF);
}

// The 16-channel modules scale their words by the decade of their range, as the panel expects.
double wordScale(double r) {
    if (r <= 6) return 10000;
    if (r <= 65) return 1000;
    if (r <= 655) return 100;
    return 10;
}

bool isGain(quint16 v) {
    return v == 0 || v == 1 || v == 2 || v == 4 || v == 8;
}

} // namespace

DcModule::DcModule(int address, const QString& model, quint16 voltageRange, quint16 currentRange, Kind kind)
    : Module(address, model, voltageRange, currentRange), kind_(kind) {
    switch (kind) {
    case Kind::Isolated12:
        half_ = 6;
        setCalibrationReply(0x1A, 0x32, 8);
        setCalibrationReply(0x0A, 0x30, 8);
        break;
    case Kind::Wave12:
        half_ = 6;
        setRegister(0x00E4, 1);  // RS485 upload on
        setRegister(0x00E5, 12); // all channels uploaded
        setRegister(0x00E6, 1);  // CAN upload off
        setRegister(0x00E8, 0);  // gain × 1
        setRegister(0x00EF, 6);  // 50 Hz sampling
        setCalibrationReply(0x1A, 0x31, 359);
        setCalibrationReply(0x1A, 0x37, 358);
        break;
    case Kind::Isolated16:
        half_ = 8;
        for (int reg = 0x00D0; reg <= 0x00D3; ++reg)
            setRegister(reg, 0);
        for (int reg = 0x00D7; reg <= 0x00E6; ++reg)
            setRegister(reg, 1);
        setCalibrationReply(0x1A, 0x31, 359);
        setCalibrationReply(0x1A, 0x37, 358);
        break;
    case Kind::Channels24:
        half_ = 12;
        setCalibrationReply(0x0A, 0x30, 18);
        setCalibrationReply(0x1A, 0x34, 5);
        setCalibrationReply(0x1A, 0x32, 18);
        setCalibrationReply(0x1A, 0x33, 48);
        // Single channels: codes 1-24 raise a reading, 25-48 lower it.
        for (int code = 1; code <= 48; ++code)
            setCalibrationReply(0x1A, static_cast<quint8>(code), 5);
        break;
    case Kind::Total24:
        half_ = 1;
        for (int code : {0x30, 0x31})
            setCalibrationReply(0x0A, static_cast<quint8>(code), 38);
        for (int code : {0x32, 0x33})
            setCalibrationReply(0x1A, static_cast<quint8>(code), 38);
        for (int code = 0; code <= 24; ++code)
            setCalibrationReply(0x1A, static_cast<quint8>(code), 5);
        setCalibrationReply(0x1A, 0x37, 8);
        break;
    }
}

double DcModule::rangeOf(int c) const {
    return c < half_ ? voltageRange() : currentRange();
}

double DcModule::level(int c, double seconds) const {
    double base = 0;
    switch (kind_) {
    case Kind::Isolated12:
        base = 0.05 + 0.02 * c;
        break;
    case Kind::Wave12:
        base = 0.30 + 0.05 * c;
        break;
    case Kind::Isolated16:
        base = 0.15 + 0.03 * c;
        break;
    case Kind::Channels24:
        base = 0.25 + 0.031 * c;
        break;
    case Kind::Total24:
        base = c == 0 ? 0.9 : 0.1 + 0.04 * (c - 1);
        break;
    }
    // A slow drift of a few tenths of a percent and a little noise, different for every channel.
    return base * (1.0 + 0.004 * std::sin(seconds / 11.0 + 1.7 * c)) + 0.0003 * std::sin(seconds * 0.9 + c);
}

std::optional<quint16> DcModule::liveRegister(int reg, double seconds) const {
    if (pins_.contains(reg)) return pins_.value(reg);
    switch (kind_) {
    case Kind::Isolated12:
        return isolated12(reg, seconds);
    case Kind::Wave12:
        return wave12(reg, seconds);
    case Kind::Isolated16:
        return isolated16(reg, seconds);
    case Kind::Channels24:
    case Kind::Total24:
        return channels24(reg, seconds);
    }
    return std::nullopt;
}

namespace {
// Every fourth channel reads negative where the module reports a sign.
double signOf(int c) {
    return c % 4 == 3 ? -1.0 : 1.0;
}
} // namespace

std::optional<quint16> DcModule::isolated12(int reg, double seconds) const {
    if (reg >= 0x0000 && reg < 0x000C) return static_cast<quint16>(std::lround(level(reg, seconds) * 10000));
    if (reg >= 0x0036 && reg < 0x0042) {
        const int c = reg - 0x0036;
        return signedWord(signOf(c) * level(c, seconds) * 100000);
    }
    if (reg >= 0x0042 && reg < 0x004E) return 0;
    if (reg >= 0x2000 && reg < 0x200C) {
        const int c = reg - 0x2000;
        return static_cast<quint16>(32768 + std::lround(signOf(c) * level(c, seconds) * 30000));
    }
    // The converters' zero counts.
    if (reg >= 0x200C && reg < 0x2018) return static_cast<quint16>(32768 + 7 * (reg - 0x200C) - 40);
    return std::nullopt;
}

std::optional<quint16> DcModule::wave12(int reg, double seconds) const {
    if (reg >= 0x0000 && reg < 0x003C) {
        const int c = reg % 12;
        const double v = level(c, seconds);
        switch (reg / 12) {
        case 0: // instantaneous: the ripple shows
            return signedWord(signOf(c) * v * (1.0 + 0.015 * std::sin(seconds * 5.0 + c)) * 10000);
        case 1: // RMS
            return static_cast<quint16>(std::lround(v * 1.0001 * 10000));
        case 2: // average
            return signedWord(signOf(c) * v * 10000);
        case 3: { // frequency, in hundredths of the range box the panel multiplies by
            const double k = rangeOf(c);
            if (k <= 0) return 0;
            return static_cast<quint16>(std::lround((50.0 + 0.15 * std::sin(seconds / 5.0 + c)) * 100 / k));
        }
        default: // peak
            return static_cast<quint16>(std::lround(v * 1.015 * 10000));
        }
    }
    if (reg >= 0x00B0 && reg < 0x00C8) {
        const int c = (reg - 0x00B0) / 2;
        return half(signedLong(signOf(c) * level(c, seconds) * rangeOf(c) * 100000), (reg - 0x00B0) % 2);
    }
    return std::nullopt;
}

std::optional<quint16> DcModule::isolated16(int reg, double seconds) const {
    if (reg >= 0x0000 && reg < 0x0020) {
        const int c = reg % 16;
        const double r = rangeOf(c);
        const double peak = reg >= 0x0010 ? 1.01 : 1.0;
        return static_cast<quint16>(
            qMin(0x7FFFL, std::lround(level(c, seconds) * peak * qMax(r, 1.0) * wordScale(r))));
    }
    if (reg >= 0x0020 && reg < 0x0040) {
        const int c = (reg - 0x0020) / 2;
        const double r = rangeOf(c);
        const auto v =
            static_cast<quint32>(std::lround(level(c, seconds) * qMax(r, 1.0) * wordScale(r) * 10));
        return half(v & 0x7FFFFFFFu, (reg - 0x0020) % 2);
    }
    // Channels 9-12 of the signed block fall on the identity block, which answers there.
    if ((reg >= 0x0040 && reg < 0x0050) || (reg >= 0x0058 && reg < 0x0060)) {
        const int c = (reg - 0x0040) / 2;
        const double r = rangeOf(c);
        return half(signedLong(signOf(c) * level(c, seconds) * qMax(r, 1.0) * wordScale(r) * 10),
                    (reg - 0x0040) % 2);
    }
    return std::nullopt;
}

std::optional<quint16> DcModule::channels24(int reg, double seconds) const {
    const int channels = kind_ == Kind::Total24 ? 21 : 24;
    if (reg >= 0 && reg < channels) return static_cast<quint16>(std::lround(level(reg, seconds) * 10000));
    if (reg >= channels && reg < 24) return 0;
    return std::nullopt;
}

bool DcModule::writeRegister(int reg, quint16 value) {
    switch (kind_) {
    case Kind::Wave12: {
        const QMap<int, int> highest{{0x00E4, 1}, {0x00E5, 12}, {0x00E6, 1}, {0x00E8, 6}, {0x00EF, 10}};
        if (highest.contains(reg)) {
            if (value > highest.value(reg)) return false;
            setRegister(reg, value);
            return true;
        }
        break;
    }
    case Kind::Isolated16:
        // 0x00D0-0x00D3 set every converter's gain at once; 0x00D7-0x00E6 one converter each (0x00E0, the
        // energy register of the other kinds, is AD10's gain here).
        if (reg >= 0x00D0 && reg <= 0x00D3) {
            if (!isGain(value)) return false;
            setRegister(reg, value);
            for (int g = 0x00D7; g <= 0x00E6; ++g)
                setRegister(g, value);
            return true;
        }
        if (reg >= 0x00D7 && reg <= 0x00E6) {
            if (!isGain(value)) return false;
            setRegister(reg, value);
            return true;
        }
        break;
    default:
        break;
    }
    if (reg == 0x00E0) return true; // energy clear: these modules count no energy
    return Module::writeRegister(reg, value);
}

QByteArray DcModule::calibrate(const QByteArray& request) {
    // The single-channel step of the 16-channel modules shares 1A 31 with the all-channel step; its
    // last byte is a register number instead of the second tail byte.
    if (kind_ == Kind::Isolated16 && request.size() >= 6 && static_cast<quint8>(request[2]) == 0x1A &&
        static_cast<quint8>(request[3]) == 0x31 &&
        static_cast<quint8>(request[5]) != guard::kCalibrationTail[1])
        return request.left(6);
    return Module::calibrate(request);
}

std::unique_ptr<Module> DcModule::create(int address, const QString& model, const ModelRow& row) {
    Kind kind = Kind::Channels24;
    if (row.panel == QLatin1String("Dc12Panel"))
        kind = Kind::Isolated12;
    else if (row.panel == QLatin1String("Dc12WavePanel"))
        kind = Kind::Wave12;
    else if (row.panel == QLatin1String("Dc16Panel"))
        kind = Kind::Isolated16;
    else if (row.panel == QLatin1String("Dc24APanel"))
        kind = Kind::Total24;
    return std::make_unique<DcModule>(address, model, row.voltageRange, row.currentRange, kind);
}

} // namespace qd::sim
