/*
 * Registers the AC and meter panel classes with the factory, each under a name equal to its class
 * name, through a template that wraps the class's constructor into a creation function.
 */
#include "shell/BuiltInPanels.h"

#include "panels/ac/AcPanels.h"
#include "panels/ac/MeterPanels.h"
#include "shell/PanelFactory.h"

namespace qd {
namespace {
// Panel must be constructible from a PanelEnv and convertible to QWidget; the lambda captures
// nothing.
template <class Panel> void add(PanelFactory& factory, const char* name) {
    factory.add(QString::fromLatin1(name), [](const PanelEnv& env) -> QWidget* { return new Panel(env); });
}
} // namespace

void registerBuiltInPanels(PanelFactory& factory) {
    add<Ac8Panel>(factory, "Ac8Panel");
    add<Ac16Panel>(factory, "Ac16Panel");
    add<Ac16APanel>(factory, "Ac16APanel");
    add<Ac24Panel>(factory, "Ac24Panel");
    add<Ac24HPanel>(factory, "Ac24HPanel");
    add<Ac14Panel>(factory, "Ac14Panel");
    add<Meter3RelayPanel>(factory, "Meter3RelayPanel");
    add<MeterLinePanel>(factory, "MeterLinePanel");
    add<Meter3Panel>(factory, "Meter3Panel");
    add<Meter1RelayPanel>(factory, "Meter1RelayPanel");
}

} // namespace qd
