#pragma once
#include "panels/dc/DcIsolatedPanel.h"

namespace qd {

// The customer panel of the 12-channel isolated DC modules: signed values at 1/100000, values at
// 1/10000 and the converters' raw counts. Its calibration buttons stay disabled.
class Dc12Panel : public DcIsolatedPanel {
    Q_OBJECT
public:
    explicit Dc12Panel(const PanelEnv& env);

private:
    // "开始读数,停止修改": read mode with the calibration buttons locked.
    void enterCustomerReadMode();
};

} // namespace qd
