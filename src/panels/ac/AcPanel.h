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

    // A run of n quantities from register offset `offset` of its block into Text3(firstBox) onwards.
    struct Field {
        int offset;
        int n;
        Enc enc;
        int firstBox;
        QString title;   // the section the boxes are shown in
        QString caption; // "%1" is the quantity's number, counting from 1
    };
    struct Block {
        int start;
        int count;
        int pauseBeforeMs;
        QString errorText;
        bool clearLogBefore;
        QList<Field> fields;
    };
    struct Command {
        enum class Kind { Plain, Channel, PhaseValue };
        QString name;
        QString caption;
        Kind kind = Kind::Plain;
        CalibrationStep step; // for Channel and PhaseValue only expected and timeout count
    };
    struct Definition {
        QString panel;
        QString title;
        int channels;
        int split; // channels 1..split use R0, the rest R1
        QStringList rangeCaptions;
        bool rangesFromSelection;
        QString rangeHint;  // hint label beside the range boxes
        bool text30Hint;    // Text3(0) carries the range hint and is never written
        QString valuesHint; // hint under the values
        QList<Block> blocks;
        QList<Command> commands;
        QList<std::tuple<QString, QString, QString>> channelButtons; // name, caption, number written
        bool linearityFrames;
        bool linearityPoints = false; // the lists hold the usual percentages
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
