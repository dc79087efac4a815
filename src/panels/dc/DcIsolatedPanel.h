#pragma once
#include "panels/framework/TestPanel.h"

class QRadioButton;

namespace qd {

// What the isolated DC acquisition panels share: the two coefficient boxes of their channel halves,
// Labtx1 as the sent counter, "电量清零", "零点屏蔽设定" and a port toggle that also switches modes.
class DcIsolatedPanel : public TestPanel {
    Q_OBJECT
public:
    struct Halves {
        int split;            // channels 1..split use Text1, the rest Text2
        QString firstCaption; // of Text1
        QString secondCaption;
        QString hint = {}; // under the boxes, may be empty
    };

protected:
    DcIsolatedPanel(const PanelEnv& env, const QString& panelName, const QString& title,
                    const Halves& halves);

    // The coefficient of a channel (counting from 1), read from its box now.
    double coefficient(int channel) const;
    // Describes the boxes Text3(first)... of one value per channel: the first half are voltages read
    // against Text1, the second half currents against Text2, as the boxes take the voltage and the
    // current range of the selected module. `againstRange` false: the values carry no coefficient.
    void describeHalves(int first, int channels, bool againstRange = true);
    QLineEdit* firstBox() const { return text1_; }
    QLineEdit* secondBox() const { return text2_; }

    // A mode option beside Option1/Option2 (one exclusive group with them).
    QRadioButton* addModeOption(const QString& name, const QString& caption);
    QRadioButton* option(const QString& name) const;

    // "零点屏蔽设定" (Command25) with Texta and its caption and unit.
    void addZeroSuppression(QGroupBox* frame);
    // A new row of the frame's grid with these widgets side by side, then a command button if named.
    void addRow(QGroupBox* frame, const QList<QWidget*>& widgets);
    QPushButton* addRowButton(QGroupBox* frame, const QList<QWidget*>& before, const QString& name,
                              const QString& caption, std::function<void()> onClick);
    // A labelled row of hint text in a frame.
    void addHint(QGroupBox* frame, const QString& name, const QString& text);
    // Writes one register (function 6) as a logged command.
    CalibrationStep registerWrite(int reg, int value, int expected, double timeout, const QString& log,
                                  bool addCount, const QString& confirmText = {},
                                  const QString& confirmTitle = {}) const;

    // Closing the port selects set-up mode first and locks both mode options; opening selects read mode
    // and frees them.
    void onPortToggle() override;

private:
    void writeZeroSuppression();

    Halves halves_;
    QLineEdit* text1_ = nullptr;
    QLineEdit* text2_ = nullptr;
    bool toggleQueued_ = false;
};

} // namespace qd
