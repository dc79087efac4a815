#pragma once
#include "core/Kind.h"
#include "panels/framework/ValueRecorder.h"

// What the value boxes of the panels scaled by a voltage range box Text1 and a current range box Text2
// measure. Powers are read against both boxes and energies against none, so they name no range box.
namespace qd::measure {

inline const Measure kVoltage{.kind = Kind::Voltage, .range = QStringLiteral("Text1")};
inline const Measure kCurrent{.kind = Kind::Current, .range = QStringLiteral("Text2")};
inline const Measure kFrequency{.kind = Kind::Frequency};
inline const Measure kActivePower{.kind = Kind::ActivePower};
inline const Measure kReactivePower{.kind = Kind::ReactivePower};
inline const Measure kApparentPower{.kind = Kind::ApparentPower};
inline const Measure kPowerFactor{.kind = Kind::PowerFactor};
inline const Measure kActiveEnergy{.kind = Kind::Energy};
inline const Measure kReactiveEnergy{.kind = Kind::Energy, .unit = QStringLiteral("kvarh")};
// Switch inputs, relay states, wiring and phase sequence: states, not measurements.
inline const Measure kState{.kind = Kind::Text};

} // namespace qd::measure
