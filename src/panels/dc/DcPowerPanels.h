#pragma once
#include "panels/framework/TestPanel.h"

class QCheckBox;
class QLineEdit;

namespace qd {

// What the 8- and 4-channel DC power panels share: the range boxes, the energy counters shown from the
// data of the last long-enough reply on every tick, signed displays, and the calibration set of the
// 8-channel modules (zero, rated, single channel, phase value, phase by channel) with the energy clear.
class DcPowerPanel : public TestPanel {
    Q_OBJECT
protected:
    struct Shape {
        int channels = 8;
        QString hint;         // beside the range boxes
        QString phaseDefault; // Txt_Phase
        QString phaseCheck;   // caption of Check_Phase
        int energyReg = 0x18; // first forward energy register; the reverse ones follow
        int energyBox = 24;   // Text3 of the first forward energy
    };
    DcPowerPanel(const PanelEnv& env, const QString& panelName, const QString& title, const Shape& shape);

    // Voltages are read against Text1, currents against Text2.
    inline static const Measure kVoltage{.kind = Kind::Voltage, .range = QStringLiteral("Text1")};
    inline static const Measure kCurrent{.kind = Kind::Current, .range = QStringLiteral("Text2")};

    double voltageRange() const;
    double currentRange() const;
    // Signed display of register `reg` of a reply (register k at bytes 3 + 2k) into Text3(box); a box
    // shown with a plus sign turns black, one with a minus sign keeps its colour.
    void showSigned(const QByteArray& reply, int reg, int box, double factor);
    // The data of a reply of at least the whole block become the kept data.
    void keep(const QByteArray& reply);
    // Forward and reverse energies from the kept data (0 before the first long-enough reply).
    void showEnergies();

    // The calibration frame, the energy clear and the channel buttons; returns the calibration frame.
    QGroupBox* buildCommands();
    QLineEdit* valueMessage() const { return text5_; }
    QCheckBox* phaseManual() const { return checkPhase_; }

private:
    void zeroStep(quint8 code, const QString& log);
    void ratedStep(quint8 code, const QString& log);
    void singleChannel();
    void phaseByChannel();

    Shape shape_;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* text5_ = nullptr;
    QCheckBox* checkPhase_ = nullptr;
    QByteArray data_;
};

// Eight single-phase DC power channels: voltages, currents, powers, forward and reverse energies, with
// the verification of the test points and the polarity switch.
class DcPower8Panel : public DcPowerPanel {
    Q_OBJECT
public:
    explicit DcPower8Panel(const PanelEnv& env);

protected:
    void afterReads() override;

private:
    void showInstant(const QByteArray& reply);
    // Each channel's voltage, current and power against the test points its values select.
    void verify(const QByteArray& reply);
    void switchPolarity();

    QCheckBox* autoData_ = nullptr;
};

} // namespace qd
