#pragma once
#include "panels/framework/TestPanel.h"

namespace qd {

// The multi-channel AC acquisition panels: one register layout and command table each, one engine.
class AcPanel : public TestPanel {
    Q_OBJECT
public:
    enum class Enc {
        Magnitude,
        MagnitudeMulLast,
        Hundredths,
        MaskedHundredths,
        Count,
        SignedPower,
        SignedRatio,
        SignedGroup,
        Energy
    };

    // A run of n quantities from register offset `reg` of its block into Text3(box) onwards.
    struct Field {
        int reg = 0;
        int n = 0;
        Enc enc = Enc::Magnitude;
        int box = 0;
        QString title;   // the section the boxes are shown in
        QString caption; // "%1" is the quantity's number, counting from 1
        Measure what;    // what the boxes measure
    };
    // What the debug box holds when a read starts: what the tick left, or nothing (so the error text
    // of the read before does not stay).
    enum class LogBefore { Kept, Cleared };
    // One read of the poll tick.
    struct Block {
        int start = 0;
        int count = 0;
        int pauseBeforeMs = 0;
        QString errorText = QStringLiteral("Error! 通讯错误 ");
        LogBefore log = LogBefore::Kept;
        QList<Field> fields;
    };
    // Where the range boxes take their values at load.
    enum class Ranges { FormValues, FromSelection };
    // Whether Text3(0) exists to carry the range hint (it is never written by a read).
    enum class HintBox { None, Text30 };
    // The linearity frames Fravolt and Fraline: none, empty lists, or the usual test points.
    enum class Linearity { None, EmptyLists, TestPoints };
    struct Definition {
        QString panel;
        QString title;
        int channels = 0;
        int split = 0; // channels 1..split use R0, the rest R1
        QStringList rangeCaptions;
        QStringList rangeDefaults = {"10000", "10000"}; // the form's values
        QStringList rangeUnits;                         // beside the boxes, if any
        Ranges ranges = Ranges::FormValues;
        QString rangeHint; // hint label beside the range boxes
        HintBox hintBox = HintBox::None;
        QString valuesHint; // hint under the values
        QList<Block> blocks;
        QList<CommandRow> commands;
        QList<std::tuple<QString, QString, QString>> channelButtons; // name, caption, number written
        Linearity linearity = Linearity::None;
        ModeLists modes;
    };

    AcPanel(const PanelEnv& env, const Definition& def);

protected:
    // Range of the group a channel (counting from 1) belongs to.
    virtual double groupRange(int channel) const;
    QString decodeField(const Field& f, int j, int hi, int lo) const;

private:
    Definition def_;
};

} // namespace qd
