#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <QList>
#include <memory>

namespace qd::sim {

// Registers answering fixed values until unpinned (tests pin the words a decode is checked against).
class Pinnable : public Module {
public:
    using Module::Module;
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }

protected:
    std::optional<quint16> pinned(int reg) const;

private:
    QMap<int, quint16> pins_;
};

// A 16-channel temperature module (thermocouple or resistance thermometer): channel temperatures near
// room temperature in 0.1 °C with one open channel, an optional cold junction, the sampling speed at
// 0x0081 and one sensor type per channel at 0x0200-0x020F.
class TemperatureModule : public Pinnable {
public:
    enum class Sign {
        Magnitude,      // bit 15 sign, bits 0-14 magnitude
        TwosComplement, // 16-bit two's complement
    };
    struct Layout {
        int coldJunction = -1; // register of the cold-junction temperature; -1: none
        Sign sign = Sign::Magnitude;
        quint16 defaultType = 4;
        bool channelCalibration = false; // answers the single-channel calibration
    };

    static constexpr int kChannels = 16;
    static constexpr int kOpenChannel = 7; // 1-based: no sensor on this input
    static constexpr quint16 kOpenCircuit = 0x7FFF;

    TemperatureModule(int address, const QString& model, Layout layout);

    // Temperature of channel c (1-based) in 0.1 °C as the module measures it at `seconds`.
    static int tenths(int c, double seconds);
    quint16 encode(int tenths) const;

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;

private:
    Layout layout_;
};

// The eight-channel resistance module: 32-bit readings in 0.01 Ω (high word first) that follow each
// channel's range or sensor code, line-resistance compensation behind the lock at 0x8000, sampling
// speed, auto segment and common point.
class ResistanceModule : public Pinnable {
public:
    static constexpr int kChannels = 8;
    static constexpr int kOpenChannel = 7; // 1-based
    static constexpr quint32 kOpenCircuit = 0x7FFFFFFF;

    ResistanceModule(int address, const QString& model);

    bool unlocked() const { return unlocked_; }
    // Resistance of channel c (1-based) in ohms, compensation applied.
    double ohms(int c, double seconds) const;
    // The codes the range registers take.
    static bool knownCode(quint16 code);

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;

private:
    bool unlocked_ = false;
};

// The older 16-channel resistance module: signed 32-bit readings in 0.01 Ω, one range for the module at
// 0x0085 (0 automatic, 1-7 fixed; a reading beyond the range and the open channel read -1), the
// sampling speed and the single-channel calibration.
class ResistanceRangeModule : public Pinnable {
public:
    static constexpr int kChannels = 16;
    static constexpr int kOpenChannel = 7; // 1-based
    static constexpr quint32 kOverRange = 0xFFFFFFFF;

    ResistanceRangeModule(int address, const QString& model);

    // Reading of channel c (1-based) in 0.01 Ω, or -1 beyond the range.
    qint64 hundredths(int c, double seconds) const;

    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
};

} // namespace qd::sim
