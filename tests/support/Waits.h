#pragma once
#include <QObject>
#include <QTimer>

// Order checks in place of wall-clock margins: they hold however loaded the machine is.
// Whether `f` let the event loop run: a zero timer started before it fires only then.
template <class F> bool loopRanDuring(F f) {
    bool ran = false;
    QTimer zero;
    zero.setSingleShot(true);
    QObject::connect(&zero, &QTimer::timeout, [&] { ran = true; });
    zero.start(0);
    f();
    return ran;
}
// Whether `f` returned before a timer of `ms` fired (the timer is started first).
template <class F> bool returnedWithin(int ms, F f) {
    bool fired = false;
    QTimer watch;
    watch.setSingleShot(true);
    QObject::connect(&watch, &QTimer::timeout, [&] { fired = true; });
    watch.start(ms);
    f();
    return !fired;
}
