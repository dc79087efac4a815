#pragma once

namespace qd {

class PanelFactory;

// Registers every test panel class the tool has with the factory.
void registerBuiltInPanels(PanelFactory& factory);

} // namespace qd
