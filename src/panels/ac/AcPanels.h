/*
 * Declares six test panels built on AcPanel, each constructed only from a PanelEnv. Ac8Panel is
 * the only one that overrides groupRange, which returns a per-channel range as a double.
 */
#pragma once
#include "panels/framework/shared/AcPanel.h"

namespace qd {

class Ac8Panel : public AcPanel {
    Q_OBJECT
public:
    explicit Ac8Panel(const PanelEnv& env);

protected:
    double groupRange(int channel) const override;
};

class Ac16Panel : public AcPanel {
    Q_OBJECT
public:
    explicit Ac16Panel(const PanelEnv& env);
};

class Ac16APanel : public AcPanel {
    Q_OBJECT
public:
    explicit Ac16APanel(const PanelEnv& env);
};

class Ac24Panel : public AcPanel {
    Q_OBJECT
public:
    explicit Ac24Panel(const PanelEnv& env);
};

class Ac24HPanel : public AcPanel {
    Q_OBJECT
public:
    explicit Ac24HPanel(const PanelEnv& env);
};

class Ac14Panel : public AcPanel {
    Q_OBJECT
public:
    explicit Ac14Panel(const PanelEnv& env);
};

} // namespace qd
