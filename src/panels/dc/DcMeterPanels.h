#pragma once
#include "panels/framework/shared/MeterCommon.h"

class QCheckBox;
class QLineEdit;

namespace qd {

// The single-channel DC meters with one alarm relay: voltage, current, power, forward and reverse
// energy, the alarm settings, the relay pulse, the single-channel calibration by the CRC-in-the-middle
// request, the DC verification of the test points, and the address of the meter being polled.
class DcMeterPanel : public MeterPanel {
    Q_OBJECT
public:
    explicit DcMeterPanel(const PanelEnv& env);

protected:
    // What the high-resolution meters do otherwise.
    struct Variant {
        QString name;
        QString title;
        QString voltageDefault;
        bool high = false; // ÷ 50000 in the display, energies to three decimals, four settings, no delay
    };
    DcMeterPanel(const PanelEnv& env, const Variant& variant);

    void afterReads() override;

private:
    void build();
    // The normal display and the verification of one 23-byte reply.
    void show(const QByteArray& reply);
    void showEnergies(const QByteArray& reply);
    void verify(const QByteArray& reply);
    void calibrateChannel();
    void writeDelay();
    void writeSeries();
    // The address typed into Text8(0) becomes the selection's, once it is a whole 1-254.
    void applyAddress();

    Variant variant_;
    QCheckBox* autoData_ = nullptr;
    QLineEdit* addressBox_ = nullptr;
    bool applyingAddress_ = false;
};

// The high-resolution DC meters: the same panel with a finer display, four settings and no alarm delay.
class DcMeterHPanel : public DcMeterPanel {
    Q_OBJECT
public:
    explicit DcMeterHPanel(const PanelEnv& env);
};

} // namespace qd
