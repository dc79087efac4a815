#include "sim/AcModules.h"

#include <cmath>

namespace qd::sim {

AcModule::AcModule(int address, const QString& model, quint16 v, quint16 i, QList<Run> runs,
                   int energyClearRegister)
    : Module(address, model, v, i), runs_(std::move(runs)), energyClearRegister_(energyClearRegister) {}

std::optional<quint16> AcModule::liveRegister(int reg, double seconds) const {
    lastSeconds_ = seconds;
    for (const Run& run : runs_) {
        const int width = run.kind == Kind::Energy ? 2 : 1;
        const int k = reg - run.start;
        if (k < 0 || k >= run.n * width) continue;
        const int q = k / width;
        // Slow drifts so the numbers look alive without jumping about.
        const double wobble = std::sin(seconds / 7.0 + q);
        switch (run.kind) {
        case Kind::Channel:
            return static_cast<quint16>(5000 + 500 * q % 4000 + std::lround(20 * wobble));
        case Kind::Frequency:
        case Kind::MaskedFrequency:
            return static_cast<quint16>(5000 + std::lround(3 * wobble));
        case Kind::Power:
            return static_cast<quint16>(static_cast<qint16>((q % 2 ? -1 : 1) * (2500 + 40 * wobble)));
        case Kind::PowerFactor:
            return static_cast<quint16>(static_cast<qint16>((q % 3 ? 1 : -1) * 8660));
        case Kind::Reactive:
            return static_cast<quint16>(static_cast<qint16>(1400 + 30 * wobble));
        case Kind::Energy: {
            const auto counts = static_cast<qint32>((seconds - energyOffset_) * 10 * (q + 1) + 1000 * q);
            return static_cast<quint16>(k % 2 == 0 ? (static_cast<quint32>(counts) >> 16)
                                                   : (counts & 0xFFFF));
        }
        case Kind::Harmonic:
            return static_cast<quint16>(250 + 10 * q + std::lround(5 * wobble));
        case Kind::Sequence:
            return static_cast<quint16>(q % 2);
        case Kind::Auxiliary:
            return static_cast<quint16>(static_cast<qint16>((q % 2 ? -1 : 1) * (1200 + 10 * q)));
        case Kind::Zero:
            return static_cast<quint16>(0);
        }
    }
    return std::nullopt;
}

bool AcModule::writeRegister(int reg, quint16 value) {
    if (energyClearRegister_ >= 0 && reg == energyClearRegister_) {
        if (value == 0) energyOffset_ = lastSeconds_;
        return true;
    }
    return Module::writeRegister(reg, value);
}

std::unique_ptr<Module> AcModule::create(int address, const QString& model, quint16 v, quint16 i) {
    using K = Kind;
    QList<Run> runs;
    int clear = -1;
    QList<QPair<int, int>> replies; // (group << 8 | code, length)
    int channelReply = 0;
    const QString family = model.left(2);
    if (family == QLatin1String("AH")) {
        runs = {{0, 8, K::Channel},      {8, 2, K::Frequency}, {10, 6, K::Power},
                {16, 6, K::PowerFactor}, {22, 6, K::Reactive}, {0x1C, 12, K::Energy}};
        clear = 0x00DF;
        replies = {{0x1A31, 48}, {0x1A30, 30}};
        channelReply = 4;
    } else if (family == QLatin1String("AQ")) {
        runs = {{0, 16, K::Channel},     {16, 3, K::Frequency}, {19, 8, K::Power},
                {27, 8, K::PowerFactor}, {35, 8, K::Reactive},  {0x2B, 16, K::Energy}};
        clear = 0x00E0;
        replies = {{0x1A31, 48}, {0x1A30, 30}};
        channelReply = 4;
    } else if (family == QLatin1String("AP")) {
        runs = {{0, 16, K::Channel},
                {0x10, 8, K::Zero},
                {0x18, 3, K::Frequency},
                {0x1B, 5, K::Zero},
                {0x23C, 24, K::Harmonic}};
        replies = {{0x1A31, 72}, {0x1A30, 30}};
        channelReply = 4;
    } else if (family == QLatin1String("AW")) {
        runs = {{0, 24, K::Channel}};
        replies = {{0x0A30, 38}, {0x0A31, 38}, {0x1A32, 38}, {0x1A33, 38}, {0x1A37, 8}};
        channelReply = 5;
    } else if (family == QLatin1String("AX")) {
        runs = {
            {0, 24, K::Channel}, {0x18, 4, K::Frequency}, {0x1C, 4, K::Sequence}, {0x23C, 24, K::Harmonic}};
        replies = {{0x1A30, 30}, {0x1A31, 96}, {0x1A32, 48}, {0x1A33, 48}, {0x0A30, 38}, {0x1A37, 8}};
        channelReply = 5;
    } else if (family == QLatin1String("AN")) {
        runs = {{0, 14, K::Channel},
                {0x0E, 7, K::MaskedFrequency},
                {0x15, 15, K::Zero},
                {0x24, 14, K::Auxiliary}};
        replies = {{0x0A30, 42}, {0x1A32, 21}, {0x1A33, 21}, {0x1A37, 8}, {0x0A31, 38}};
        channelReply = 5;
    } else {
        return nullptr;
    }
    auto module = std::make_unique<AcModule>(address, model, v, i, runs, clear);
    for (int ch = 0; ch < 25; ++ch)
        module->setCalibrationReply(0x1A, static_cast<quint8>(ch), channelReply);
    for (const auto& [key, length] : replies)
        module->setCalibrationReply(static_cast<quint8>(key >> 8), static_cast<quint8>(key & 0xFF), length);
    return module;
}

} // namespace qd::sim
