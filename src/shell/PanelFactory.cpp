#include "shell/PanelFactory.h"

namespace qd {

PanelFactory& PanelFactory::instance() {
    static PanelFactory factory;
    return factory;
}

QWidget* PanelFactory::create(const QString& panel, const PanelEnv& env) const {
    const auto it = creators_.constFind(panel);
    return it == creators_.constEnd() ? nullptr : (*it)(env);
}

} // namespace qd
