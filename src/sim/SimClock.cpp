/*
 * The fixed reading lives in one function-local static shared by every SimClock, so fix, advance
 * and release affect all clocks at once. Each wall timer still counts from its own clock's
 * construction. seconds prefers the fixed reading, and advance does nothing while the clock is not
 * fixed.
 */
#include "sim/SimClock.h"

#include <QByteArray>
#include <QtGlobal>

namespace qd::sim {

namespace {
std::optional<double>& fixedSeconds() {
    static std::optional<double> s;
    return s;
}
} // namespace

SimClock::SimClock() {
    wall_.start();
}

double SimClock::seconds() const {
    if (const auto& f = fixedSeconds()) return *f;
    return wall_.elapsed() / 1000.0;
}

void SimClock::fix(double seconds) {
    fixedSeconds() = seconds;
}

void SimClock::advance(double seconds) {
    if (fixedSeconds()) *fixedSeconds() += seconds;
}

void SimClock::release() {
    fixedSeconds().reset();
}

std::optional<double> SimClock::fixedReading() {
    return fixedSeconds();
}

bool SimClock::fixFromEnvironment() {
    const QByteArray text = qgetenv("QD_SIM_CLOCK");
    if (text.isEmpty()) return false;
    bool ok = false;
    // Text such as "12.5" fixes the clock at 12.5 s; text that is not a number leaves it running.
    const double seconds = text.toDouble(&ok);
    if (!ok) return false;
    fix(seconds);
    return true;
}

} // namespace qd::sim
