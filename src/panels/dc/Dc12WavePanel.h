#pragma once
#include "panels/dc/DcIsolatedPanel.h"

class QComboBox;

namespace qd {

// The 12-channel DC modules that also measure the waveform: instantaneous, RMS, average, frequency and
// peak values, 32-bit voltages, and the gain, upload and sample-rate settings.
class Dc12WavePanel : public DcIsolatedPanel {
    Q_OBJECT
public:
    explicit Dc12WavePanel(const PanelEnv& env);

protected:
    void beforeReads() override;

private:
    // "停止读数,开始修改": polling stops and the settings (not the calibration) open.
    void enterSettingsMode();
    // "确认": the selected item's code into the setting's register.
    void writeSetting(QComboBox* combo, int reg, const QString& confirmText, const QString& confirmTitle,
                      const QString& log);

    QStringList settingControls_;
};

} // namespace qd
