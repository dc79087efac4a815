#pragma once
#include "core/Kind.h"

#include <optional>

namespace qd::sim {

class Module;

// What a point applies to a simulated module, where the module has inputs a source could feed: the
// demo stands in for the source. `value` is in the input's unit, or a percentage of its range. False
// when the module has no such input (nothing changes).
bool feedPoint(Module& module, Kind kind, double value, bool percent);
// Back to the plant's own values on every input.
void releaseInputs(Module& module);

} // namespace qd::sim
