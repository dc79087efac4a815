#pragma once
#include "sim/Module.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace qd::sim {

// Which simulated module stands in for a model code, and with which ranges.
std::unique_ptr<Module> createModule(int address, const QString& model);

// One model code for each kind of panel, in the order the demo places them at addresses 1, 2, ...
QStringList demoModelCodes();

} // namespace qd::sim
