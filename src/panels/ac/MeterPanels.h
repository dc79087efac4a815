#pragma once
#include "panels/framework/shared/MeterCommon.h"

#include <memory>

namespace qd {

class AutoVerify;

// Three-phase meter with line voltages, a second frequency, alarm relay and pulse output; also the panel
// of every model code no other panel claims.
class Meter3RelayPanel : public MeterPanel {
    Q_OBJECT
public:
    explicit Meter3RelayPanel(const PanelEnv& env);

protected:
    void afterReads() override;

private:
    void onReadModeExtra();
};

// Three-phase meter measuring line voltages, with the automatic verification of its test points.
class MeterLinePanel : public MeterPanel {
    Q_OBJECT
public:
    explicit MeterLinePanel(const PanelEnv& env);
    ~MeterLinePanel() override;

protected:
    void afterReads() override;

private:
    void reset();
    std::unique_ptr<AutoVerify> verify_;
};

// Three-phase meter with per-phase reactive power and per-phase forward energy.
class Meter3Panel : public MeterPanel {
    Q_OBJECT
public:
    explicit Meter3Panel(const PanelEnv& env);

protected:
    void afterReads() override;
};

// Single-phase meter with apparent, harmonic and fundamental powers, alarm relay with hysteresis and
// pulse output.
class Meter1RelayPanel : public MeterPanel {
    Q_OBJECT
public:
    explicit Meter1RelayPanel(const PanelEnv& env);

protected:
    void afterReads() override;
    void onZero2() override;
    void onRated() override;
    void onInitialPhase() override;
    void onPhase() override;

private:
    // address, CE 1A 40, the CRC of those four bytes, then phase byte, 53 53.
    QByteArray nineByteRequest(int phase) const;
};

} // namespace qd
