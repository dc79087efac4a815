#pragma once
#include "panels/framework/TestPanel.h"

#include <memory>

class QCheckBox;

namespace qd {

class AutoVerify;

// Six-channel AC acquisition modules: three voltage and three current channels and the line frequency,
// with the register-code calibration set, the linearity check of the channels and the rewrite of the
// model code that lets a combination module be read as a three-phase meter.
class Ac6Panel : public TestPanel {
    Q_OBJECT
public:
    explicit Ac6Panel(const PanelEnv& env);
    ~Ac6Panel() override;

private:
    void buildCommands();
    void decode(const QByteArray& reply);
    void phaseCalibration();
    void writeMeterModel();

    QCheckBox* autoVerify_ = nullptr;
    QCheckBox* manualPhase_ = nullptr;
    std::unique_ptr<AutoVerify> verify_;
};

} // namespace qd
