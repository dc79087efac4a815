#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <QStringList>
#include <memory>

namespace qd::sim {

// Which simulated module stands in for a model code, with the ranges of its catalogue row; a code no
// row holds answers as the meter of the fallback panel.
std::unique_ptr<Module> createModule(int address, const QString& model,
                                     const ModelCatalog& catalog = ModelCatalog::standard());

// The model code at each address of the demo bus, from 1 up: the catalogue's demo rows, then a
// 54-cell battery monitor.
QStringList demoModelCodes(const ModelCatalog& catalog = ModelCatalog::standard());

} // namespace qd::sim
