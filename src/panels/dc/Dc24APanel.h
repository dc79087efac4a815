#pragma once
#include "panels/framework/shared/AcPanel.h"

namespace qd {

// The 24-channel DC module with a total voltage and twenty channel currents (DW1001): the 24-channel
// engine with its own command set and the range write.
class Dc24APanel : public AcPanel {
    Q_OBJECT
public:
    explicit Dc24APanel(const PanelEnv& env);

protected:
    void beforeReads() override;
};

} // namespace qd
