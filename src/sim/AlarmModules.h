#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"
#include "sim/SimClock.h"

#include <QElapsedTimer>
#include <QList>
#include <memory>

namespace qd::sim {

// The operator at the calibration bench: puts the rated signal on the channel the tool waits for a
// moment after it starts waiting, and takes it away a moment after that channel's calibration request.
class CalibrationBench {
public:
    enum class Hold {
        Operator,     // signal on when waited for, off after the calibration
        NeverApplied, // the signal never comes
        NeverRemoved, // once on, the signal stays
    };

    CalibrationBench();
    void setHold(Hold hold) { hold_ = hold; }
    void setDelays(double riseSeconds, double fallSeconds) {
        rise_ = riseSeconds;
        fall_ = fallSeconds;
    }
    // The tool waits for the signal on this channel (0-based).
    void waitedOn(int channel);
    // The tool sent this channel's calibration request.
    void calibrated(int channel);
    // A calibration run is going on (the bench was used lately): channels without the signal read
    // almost nothing then.
    bool inUse() const;
    bool applied(int channel) const;

private:
    double now() const { return clock_.elapsed() / 1000.0; }

    QElapsedTimer clock_;
    Hold hold_ = Hold::Operator;
    double rise_ = 1.0;
    double fall_ = 0.5;
    int channel_ = -1;
    double riseAt_ = 0;
    double fallAt_ = 0;
    bool falling_ = false;
    double lastUse_ = -1e9;
};

// What both alarm/control module families share: live values from a subclass, alarm settings kept in
// registers, relays that close by hand, for a pulse or on alarm, the bench for the automatic calibration
// and registers a test can pin.
class AlarmModule : public Module {
public:
    AlarmModule(int address, const QString& model, quint16 v, quint16 i, int relays);

    CalibrationBench& bench() { return bench_; }
    // A register that answers this value until unpinned.
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    // Relay n (1-based) closed, by hand, pulse or alarm.
    bool relayClosed(int n) const;
    int energyClears() const { return clears_; }

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;
    bool writeCoil(int n, bool on) override;
    // Values of the subclass's own registers.
    virtual std::optional<quint16> ownRegister(int reg, double seconds) const = 0;
    // Whether relay n (1-based) is in alarm now.
    virtual bool alarmed(int n, double seconds) const = 0;
    // First coil of the all-relay command.
    static constexpr int kFirstCoil = 0x00C8;

    // Relay n by hand: 0xFF00 closes, 0x0000 opens, anything else closes for that many 100 ms.
    void switchRelay(int n, quint16 value);
    quint16 relayWord(int n) const;
    // Whether the function trips at this value (all in percent of the range).
    static bool trips(int function, double percent, int threshold1, int threshold2);
    // Readings and energy follow the simulated clock; a relay pulse lasts its time on the wall clock.
    double now() const { return clock_.seconds(); }
    double wallNow() const { return wall_.elapsed() / 1000.0; }
    void clearEnergy() {
        clearedAt_ = now();
        ++clears_;
    }
    double energySeconds() const { return now() - clearedAt_; }

    SimClock clock_;
    QElapsedTimer wall_;
    CalibrationBench bench_;

private:
    struct Relay {
        bool closed = false;
        double pulseUntil = -1;
    };
    QList<Relay> relays_;
    QMap<int, quint16> pins_;
    double clearedAt_ = 0;
    int clears_ = 0;
};

// The 6-channel AC acquisition module with 7 alarm relays (MQ28K1, MQ28K2): frequency, total voltage,
// six currents with their powers, power factors and four energy counters, relays 1-6 watching the
// currents and relay 7 the total voltage.
class Alarm6Module : public AlarmModule {
public:
    Alarm6Module(int address, const QString& model, quint16 v, quint16 i);
    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    static constexpr int kRelayState = 0x004A;
    static constexpr int kEnergyClear = 0x00E0;
    static constexpr int kDelay = 0x012A;
    static constexpr int kHysteresis = 0x012B;
    static constexpr int kParameters = 0x012C;
    static constexpr int kThreshold1 = 0x0133;
    static constexpr int kThreshold2 = 0x013A;
    static constexpr int kFunctions = 0x0141;
    static constexpr int kRelays = 0x0148;

protected:
    std::optional<quint16> ownRegister(int reg, double seconds) const override;
    bool alarmed(int n, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    // Live quantity of channel q (0-based) in ten-thousandths of its range.
    int currentCounts(int q, double seconds) const;
    int voltageCounts(double seconds) const;
};

// The 24-channel acquisition module with 24 alarm relays (KX1001, KX1002): one value, two thresholds
// and one alarm function per channel.
class Alarm24Module : public AlarmModule {
public:
    Alarm24Module(int address, const QString& model, quint16 v, quint16 i);
    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    QByteArray answer(const QByteArray& request, double seconds) override;

    static constexpr int kRelayState = 0x0018;
    static constexpr int kDelay = 0x0061;
    static constexpr int kThreshold1 = 0x0064;
    static constexpr int kFunctions = 0x007C;
    static constexpr int kThreshold2 = 0x0094;
    static constexpr int kRelays = 0x00C8;
    static constexpr int kDetection = 0x00FA;
    static constexpr int kAdReset = 0x00FE;
    static constexpr int kSpecialClose = 0x00FF;

    bool detecting() const { return detecting_; }
    int adResets() const { return adResets_; }

protected:
    std::optional<quint16> ownRegister(int reg, double seconds) const override;
    bool alarmed(int n, double seconds) const override;
    bool writeRegister(int reg, quint16 value) override;
    QByteArray calibrate(const QByteArray& request) override;

private:
    int channelCounts(int q, double seconds) const;

    bool detecting_ = true;
    int adResets_ = 0;
};

} // namespace qd::sim
