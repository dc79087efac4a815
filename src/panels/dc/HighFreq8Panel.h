#pragma once
#include "panels/framework/TestPanel.h"

class QComboBox;

namespace qd {

// The 8-channel high-frequency acquisition modules: per channel the instantaneous value, frequency, pulse
// width, peak-to-peak, period, duty cycle, DC and AC parts, RMS after the FFT filter and peak; the
// module's filter, sample-rate, update-time, unit and resolution settings; zero, rated and single-channel
// calibration.
class HighFreq8Panel : public TestPanel {
    Q_OBJECT
public:
    explicit HighFreq8Panel(const PanelEnv& env);

protected:
    void enterReadMode() override;
    void onPortToggle() override;

private:
    // A setting kept in a register, chosen from "code=text" entries and written by its button.
    struct Setting {
        QString combo;
        QString initialText;
        QStringList items;
        int reg;
        QString button;
        QString caption;
        QString confirmText;
        QString confirmTitle;
        double timeout;
        QString log;
    };
    static const QList<Setting>& settings();

    void buildValues();
    void buildSettings();
    void buildCalibration();
    void buildReads();
    // The 56 registers from 0x0000: instantaneous values, peaks, frequencies, peak-to-peak values, periods.
    void showMainBlock(const QByteArray& reply);
    QComboBox* makeCombo(QWidget* parent, const Setting& s);
    // "停止读数,更改设置" and "开始读数,停止设置".
    void enterSettingsMode();
    void leaveSettingsMode();
    void writeSetting(const Setting& s);
    // Calibration of the channel in checkoutsendtxt: CE, code, channel, the calibration tail.
    void calibrateChannel(int code, double timeout, bool addCount);

    QLineEdit* range_ = nullptr; // Text1
    QHash<QString, QComboBox*> combos_;
    QStringList settingButtons_;
};

} // namespace qd
