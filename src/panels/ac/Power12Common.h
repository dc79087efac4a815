#pragma once
#include "panels/framework/AutoVerify.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/shared/Measures.h"

#include <memory>

class QGroupBox;

namespace qd {

// What the single-phase multi-channel power panels share: the range boxes, register maps as data, the
// energy clear, the reset, the small-current range switch, the verification of the channel layout and
// the 0x55 calibration group of the 12-channel modules.
class PowerPanel : public TestPanel {
    Q_OBJECT
public:
    enum class Enc {
        Voltage,          // m × V ÷ 10000
        Current,          // m × I ÷ 10000
        MaskedInteger,    // m
        MaskedHundredths, // m ÷ 100
        Hundredths,       // w ÷ 100
        SignedPower,      // ± a × V × I ÷ 10000, "0.0000"
        SignedRatio,      // ± a ÷ 10000, "0.0000"
        PowerEnergy,      // two registers: n × V × I ÷ 1000 ÷ 3600, "0.0000"
        PlainEnergy,      // two registers: n ÷ 1000, "0.0000"
        GroupPower,       // m × V × I × 3 ÷ 10000
        MaskedRatio,      // m ÷ 10000
        SignedVoltage,    // ± a × V ÷ 10000, "0.0000"
        SignedAngle,      // ± a ÷ 100, "0.00"
        PhaseSequence,    // 1 "正序", 2 "错序", else "无信号"
        NotShown,         // read, but the box keeps its text
    };
    // A run of n quantities from register `reg` (an energy takes two registers) into Text3(firstBox)
    // onwards; captions from `captions`, or `caption` with %1 the quantity's number counting from 1.
    // Runs share a section while each starts a row or fits in what is left of one.
    struct Field {
        int reg;
        int n;
        Enc enc;
        int firstBox;
        QString caption;
        QStringList captions = {};
        int columns = 0;   // boxes a row in its section; 0: the panel's
        Measure what = {}; // what the boxes measure
    };
    // One read of the tick with the fields it decodes (registers count from the read's start).
    struct Read {
        int start;
        int count;
        double timeout;
        Accept accept = Accept::Exact;
        QString counter = {}; // empty: LabTX
        CountWhen countWhen = CountWhen::Good;
        int pauseBeforeMs = 0;
        QList<Field> fields;
    };
    struct Definition {
        QString panel;
        QString title;
        QString voltageDefault;
        QString currentDefault;
        bool rangesFromSelection;
        QString rangeHint;
        QString legend; // unit legend under the values; empty: none
        QList<Read> reads;
        int columns = 4;
    };

    // The text of one quantity: hi, lo of its register (and the next register's word for energies).
    static QString decodeWord(Enc enc, int hi, int lo, int next, double v, double i);

protected:
    PowerPanel(const PanelEnv& env, const Definition& def);

    double voltageRange() const { return rangeValue(QStringLiteral("Text1")); }
    double currentRange() const { return rangeValue(QStringLiteral("Text2")); }

    // ---- building ----
    // A frame of commands on the right.
    QGroupBox* frame(const QString& name, const QString& title) { return addCommandFrame(name, title); }
    struct StepButton {
        QString name;
        QString caption;
        CalibrationStep step;
    };
    // comi, Comv, comzbzj and Command10 of the 12- and 7-channel modules (CE 0A 30/31, CE 1A 32/33).
    static QList<StepButton> zeroAndRated(int zeroExpected, double zeroTimeout, int ratedExpected,
                                          const QString& rated1, const QString& rated2);
    // A button that runs one logged calibration step.
    QPushButton* addStep(QGroupBox* frame, const QString& name, const QString& caption,
                         const CalibrationStep& step);
    // A label across the frame's two columns.
    void addWideLabel(QGroupBox* frame, const QString& name, const QString& text);
    // "电量清零" with its request (after the address); nothing shown when the module is silent.
    static EnergyClear energyClear(const QByteArray& request) {
        return {.request = request, .keepLogOnSilence = true};
    }
    // "复位": function 16 to 0x0082.
    void addReset(QGroupBox* frame);
    // Text7 and "量程切换".
    void addRangeSwitch(QGroupBox* frame);
    // CheAutodata, Text5, the three linearity frames and the verification of this channel layout.
    void addVerification(QGroupBox* frame, const ChannelVerifyLayout& layout);
    // The linearity frames that stand disabled, with or without their points.
    void addIdleLinearityFrames(bool filled, bool phaseFrame);
    // The channel buttons ComVk (2k) and ComIk (2k − 1) of the 12-channel panels.
    void addEvenOddChannelButtons();

    // ---- the 0x55 group ----
    // A rated calibration: confirmation, log line, wait, count added, the first `dump` bytes.
    static CalibrationStep rated55(const QByteArray& request, int expected, double timeout,
                                   const QString& log, int dump);
    // Comfzjz (sub 2) and ComPhaseAngle (sub 3): the channel number 0..15 in checkoutsendtxt.
    void runChannel55(quint8 sub);
    // The 0x55 command set in the debug box and FraOrder; `groups` for the three-phase group module.
    void build55Commands(bool groups);

    void beforeReads() override;

private:
    void decodeRead(const Read& read, const QByteArray& reply);
    void reset();
    void switchRange();

    Definition def_;
    std::unique_ptr<AutoVerify> verify_;
    ChannelVerifyLayout verifyLayout_;
    bool smallRange_ = false; // the last range switch went to the small current range
};

namespace power {
// Captions "A1", "B1", "C1", "A2" … "C4" between a prefix and a suffix.
QStringList phaseCaptions(const QString& prefix, const QString& suffix);
} // namespace power

} // namespace qd
