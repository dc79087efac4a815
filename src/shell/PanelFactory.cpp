/*
 * Looks up panel creators by name. Creators added to the factory come first; then, for a factory
 * built with fromRegistry, the registered panel kinds.
 */
#include "shell/PanelFactory.h"

#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"

namespace qd {

// The shared instance is created on first use and falls back to the registry, unlike a
// default-built factory.
PanelFactory& PanelFactory::instance() {
    static PanelFactory factory(true);
    return factory;
}

bool PanelFactory::has(const QString& panel) const {
    if (creators_.contains(panel)) return true;
    if (!fromRegistry_) return false;
    const PanelKind* kind = findPanelKind(panel);
    return kind && kind->create;
}

QWidget* PanelFactory::create(const QString& panel, const PanelEnv& env) const {
    // An added creator shadows a registered kind of the same name.
    if (const auto it = creators_.constFind(panel); it != creators_.constEnd()) return (*it)(env);
    if (!fromRegistry_) return nullptr;
    if (const PanelKind* kind = findPanelKind(panel); kind && kind->create) return kind->create(env);
    return nullptr;
}

} // namespace qd
