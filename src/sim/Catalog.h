#pragma once
#include "sim/Module.h"

#include <QStringList>
#include <functional>
#include <memory>

namespace qd::sim {

// A family of simulated modules: its model codes, their usual ranges, and how to make one.
struct Family {
    QStringList models;
    quint16 voltageRange = 0;
    quint16 currentRange = 0;
    std::function<std::unique_ptr<Module>(int address, const QString& model, quint16 v, quint16 i)> make;
};
// Registers a family (at static initialisation, next to its module class).
bool registerFamily(Family family);

// Which simulated module stands in for a model code, and with which ranges.
std::unique_ptr<Module> createModule(int address, const QString& model);

// One model code for each kind of panel, in the order the demo places them at addresses 1, 2, ...
QStringList demoModelCodes();

} // namespace qd::sim
