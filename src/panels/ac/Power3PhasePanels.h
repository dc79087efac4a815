#pragma once
#include "panels/framework/TestPanel.h"
#include "panels/framework/shared/Measures.h"

class QCheckBox;
class QGroupBox;
class QPushButton;

namespace qd {

// What the multi-loop three-phase power panels share: range boxes, register maps as field lists, the
// data of each read kept from its last long-enough reply (energies are shown from it on every tick),
// the energy clear, the calibration set of groups 0x0A, 0x1A and 0x2A, the channel buttons and the
// phase calibration around 60 degrees.
class ThreePhasePowerPanel : public TestPanel {
    Q_OBJECT
public:
    enum class Enc { Voltage, Current, MaskedInteger, MaskedHundredths, Power, TotalPower, Ratio, Energy };
    struct Field {
        int reg; // register address (an energy takes this one and the next)
        Enc enc;
        int box; // Text3(box)
        Measure what = {};
    };
    // One read of the tick: its registers, the fields shown on every tick from kept data (energies) and
    // those shown only from an exact reply.
    struct Block {
        int start;
        int count;
        double timeout;
        QList<Field> everyTick;
        QList<Field> exactOnly;
    };

protected:
    ThreePhasePowerPanel(const PanelEnv& env, const QString& panelName, const QString& title);

    // Value sections: captions by box number.
    void addBoxes(const QString& title, const QList<QPair<int, QString>>& boxes, int columns = 4);
    // One poll read per block, in order; each field's box is described by its row.
    void setBlocks(const QList<Block>& blocks);
    // The command frames; `withRelays` adds the two relay buttons.
    void buildCommands(bool withRelays, const QString& singleCaption, const QString& phaseCaption,
                       const QString& manualCaption);

    double voltageRange() const;
    double currentRange() const;

    // ComPhaseAngle; each panel chooses its channels and bytes.
    virtual void onPhaseAngle() = 0;
    bool manualPhase() const;
    // The phase channel typed in checkoutsendtxt, 1..12; nullopt (with the message) otherwise.
    std::optional<int> phaseChannel();
    // CE 2A (0x40 + n) p 53 with p from Txt_Phase.
    void runManualPhase(int channel);
    // Channel and phase byte of every channel to calibrate, in order; refused whole when one byte does
    // not exist (the power factor is too far from 0.5).
    void runAutomaticPhase(const QList<std::pair<int, std::optional<int>>>& channels);

    QPushButton* relay1_ = nullptr;
    QPushButton* relay2_ = nullptr;

private:
    QString text(const QByteArray& data, int start, const Field& f) const;
    void show(const QByteArray& data, int start, const QList<Field>& fields);
    void switchRelay();

    QList<QByteArray> kept_; // data bytes of each block's last long-enough reply
    QCheckBox* manual_ = nullptr;
    bool relay1Asked_ = false;
    bool relay2Asked_ = false;
};

// Two-loop and four-loop three-phase power modules with relays: two reads per tick.
class Power3PhasePanel : public ThreePhasePowerPanel {
    Q_OBJECT
public:
    explicit Power3PhasePanel(const PanelEnv& env);

protected:
    void onPhaseAngle() override;
};

// Four-loop combined power collector: one read, currents and voltages interleaved.
class Power4LoopPanel : public ThreePhasePowerPanel {
    Q_OBJECT
public:
    explicit Power4LoopPanel(const PanelEnv& env);

protected:
    void onPhaseAngle() override;
};

} // namespace qd
