#include "sim/OutputModules.h"

#include "link/Guards.h"
#include "link/ModbusCrc.h"
#include "sim/Catalog.h"

namespace qd::sim {
namespace {
// What a fresh module of each range holds: the full-scale count of the range, the set values as a
// ramp below it, and the calibration value a trimmed output sits near.
struct Factory {
    QChar digit;
    int fullScale;
    int firstSetValue; // output 1; the rest rise evenly to full scale at output 10
    int calibration;
};
constexpr int kTrim[OutputModule::kOutputs] = {3, -2, 5, 0, -4, 1, 2, -3, 4, -1};

Factory factoryOf(QChar digit) {
    static const Factory factories[] = {
        {.digit = u'1', .fullScale = 10000, .firstSetValue = 1000, .calibration = 5000},  // 0-10V
        {.digit = u'2', .fullScale = 20000, .firstSetValue = 2000, .calibration = 10000}, // 0-20mA
        {.digit = u'3', .fullScale = 5000, .firstSetValue = 500, .calibration = 5000},    // 0-5V
        {.digit = u'4', .fullScale = 20000, .firstSetValue = 5600, .calibration = 10000}, // 4-20mA
    };
    for (const Factory& f : factories)
        if (f.digit == digit) return f;
    return factories[0];
}

void putWord(QByteArray& b, quint16 w) {
    b.append(static_cast<char>(w >> 8));
    b.append(static_cast<char>(w & 0xFF));
}
} // namespace

OutputModule::OutputModule(int address, const QString& model, quint16 v, quint16 i)
    : Module(address, model, v, i) {
    const Factory f = factoryOf(model.isEmpty() ? QChar() : model.back());
    for (int k = 0; k < kOutputs; ++k) {
        const int step = (f.fullScale - f.firstSetValue) / (kOutputs - 1);
        regs_[kSetValues + k] = static_cast<quint16>(f.firstSetValue + k * step);
        regs_[kCalibrationValues + k] = static_cast<quint16>(f.calibration + kTrim[k]);
    }
    regs_[kModeWord] = 0;
}

std::unique_ptr<Module> OutputModule::create(int address, const QString& model, const ModelRow& row) {
    return std::make_unique<OutputModule>(address, model, row.voltageRange, row.currentRange);
}

bool OutputModule::inCalibrationMode() const {
    return regs_.value(kModeWord) == guard::kOutputCalibrationKey;
}

bool OutputModule::writeRegister(int reg, quint16 value) {
    // The identity block (0x0057 is the range) first; the firmware takes any other register as written.
    if (Module::writeRegister(reg, value)) return true;
    regs_[reg] = value;
    return true;
}

QByteArray OutputModule::answer(const QByteArray& request, double seconds) {
    const QByteArray reply = Module::answer(request, seconds);
    // Entering calibration mode is answered at length: the write's echo, then the mode word, the range,
    // the firmware version and the number of outputs (16 bytes with the CRC).
    const bool keyWrite = request.size() >= 11 && reply.size() == 8 &&
                          static_cast<quint8>(reply[1]) == 0x10 &&
                          request.mid(2, 5) == QByteArray::fromHex("0027000102");
    if (!keyWrite || !inCalibrationMode()) return reply;
    QByteArray longer = reply.left(6);
    putWord(longer, regs_.value(kModeWord));
    putWord(longer, *readRegister(kRange, seconds));
    putWord(longer, version());
    putWord(longer, kOutputs);
    return withCrc(longer);
}

} // namespace qd::sim
