#pragma once
#include "panels/framework/TestPanel.h"

namespace qd {

// Three-phase AC/DC power module: magnitudes, signed values, frequency and power factors, with the
// three-phase calibration set (register codes, three phase bytes) and the range write.
class DcPower3Panel : public TestPanel {
    Q_OBJECT
public:
    explicit DcPower3Panel(const PanelEnv& env);

private:
    void show(const QByteArray& reply);
};

} // namespace qd
