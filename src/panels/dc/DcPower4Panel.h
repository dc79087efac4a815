#pragma once
#include "panels/dc/DcPowerPanels.h"

class QLabel;

namespace qd {

// Four single-phase DC power channels with a second block of signed voltages and currents, the model
// write and a range write of their own; the mode options only switch the poll, and the port toggle
// decides whether reading can resume.
class DcPower4Panel : public DcPowerPanel {
    Q_OBJECT
public:
    explicit DcPower4Panel(const PanelEnv& env);

protected:
    void afterReads() override;
    void enterReadMode() override;
    void enterSetupMode() override;
    void onPortToggle() override;

private:
    void writeModel();
    void writeRangesOnce();

    QLabel* label4_ = nullptr;
};

} // namespace qd
