#pragma once
#include "panels/framework/TestPanel.h"

#include <optional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;

namespace qd {

// The 10-channel analog (DA) output modules: the panel writes the values the module drives onto its
// outputs, reads and writes the output range, and calibrates each output against what is measured on
// it. Its poll shows the ten set values and the ten calibration values the module holds. It has no
// set-up mode: the mode options and the channel buttons are there but do nothing.
class AnalogOutputPanel : public TestPanel {
    Q_OBJECT
public:
    explicit AnalogOutputPanel(const PanelEnv& env);

    // One output range of the module, by its digit (low byte of register 0x0057, last character of the
    // model code).
    struct OutputRange {
        char digit;
        int item; // Combo1 index
        QString caption;
        int nominal;  // N, the range's full-scale count
        QString unit; // of one count of a set value
        int largest;  // the largest value Text2 takes
        int putBack;  // what Text2 gets instead of a larger value
        QString message;
    };
    static const QList<OutputRange>& ranges();
    static const OutputRange* rangeOfDigit(int digit);
    static const OutputRange* rangeOfItem(int item);
    // The calibration value for a value x measured on an output of the range whose full-scale count is
    // `nominal`; nullopt for a count the module has no formula for.
    static std::optional<double> calibrationValue(int nominal, double x);

private:
    void buildBoxes();
    void buildCommands();
    void showWords(const QByteArray& reply, int firstRegister, int firstBox, int count);
    void showModeWord(int word);
    // Text2 larger than the selected range allows: the range's message and its put-back value.
    void checkSyncOutput();
    const OutputRange* selectedRange() const;
    void selectRange(const OutputRange& range);

    // Buttons.
    void singleOutput();
    void automaticCalibration();
    void askSyncOutput();
    void askSyncCalibration();
    void askCalibrationStart();
    // Deferred requests, in the order the tick serves them.
    void calibrationStart();
    void rangeWrite();
    void syncOutput();
    void manualCalibration();
    void syncCalibration();
    void rangeRead();

    // Polling stopped for a dialogue starts again; the port is opened if it was closed meanwhile.
    void resumePolling();
    // Text4 := the reply, each byte as " HH", when it is exactly `length` bytes.
    void showReply(const QByteArray& reply, int length);
    // One output's register written with a typed value (rounded once); false when nothing went out
    // because the panel closed.
    bool writeWord(int reg, int value, double timeout);

    QComboBox* combo1_ = nullptr;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    QLineEdit* modeBox_ = nullptr;
    QLabel* labErr1_ = nullptr;
    QPushButton* command11_ = nullptr;
    QPushButton* command5_ = nullptr;
    QPushButton* command4_ = nullptr;
    QPushButton* command7_ = nullptr;
    int nominal_ = 0;
    int syncOutputValue_ = 0;      // Text2 as checked when Comd3 was pressed
    int syncCalibrationValue_ = 0; // Text1 as checked when Command7 was pressed
    QString lastMeasured_;         // the automatic calibration proposes the value entered last
};

} // namespace qd
