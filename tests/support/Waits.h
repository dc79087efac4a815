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
// A timer started at the moment something should end a wait (a close, a stop, a device gone). A wait
// that ends with it ends in that turn of the event loop, before this timer can run out however loaded
// the machine is; a wait that goes on lets it run out. Ask once the call under test has returned.
class RunsOut {
public:
    RunsOut() {
        timer_.setSingleShot(true);
        timer_.setTimerType(Qt::PreciseTimer);
        QObject::connect(&timer_, &QTimer::timeout, [this] { ranOut_ = true; });
    }
    void start(int ms) {
        ranOut_ = false;
        timer_.start(ms);
    }
    bool ranOut() const { return ranOut_; }

private:
    QTimer timer_;
    bool ranOut_ = false;
};
