#pragma once
#include <QElapsedTimer>
#include <optional>

namespace qd::sim {

// The time the simulated modules' live values are computed from (drifting readings, growing energy
// counters). It runs with the wall clock, each clock from its own start, unless fixed: then every clock
// reads the fixed time and moves only when a test advances it, so the same requests get the same
// replies run after run.
class SimClock {
public:
    SimClock();
    // Seconds since this clock started, or the fixed reading.
    double seconds() const;

    // Every clock stands still at `seconds` until advanced or released.
    static void fix(double seconds);
    static void advance(double seconds);
    static void release();
    static std::optional<double> fixedReading();
    // QD_SIM_CLOCK=SECONDS fixes the clock at that reading (repeatable demo readings from the command
    // line); false when it is not set or not a number.
    static bool fixFromEnvironment();

private:
    QElapsedTimer wall_;
};

} // namespace qd::sim
