#pragma once
#include <QObject>
#include <functional>

namespace qd::sim {

// Runs `then` on the event loop of `context` once `micros` microseconds have passed (never if `context`
// goes first). Line times are fractions of a millisecond that QTimer would round away; on Linux a
// timerfd keeps them.
void afterMicros(QObject* context, double micros, std::function<void()> then);

} // namespace qd::sim
