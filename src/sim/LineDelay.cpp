#include "sim/LineDelay.h"

#include <QTimer>
#include <QtGlobal>

#ifdef Q_OS_LINUX
#include <QSocketNotifier>
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace qd::sim {

#ifdef Q_OS_LINUX
namespace {
// One armed timerfd; a child of the context, so it dies with it.
class Shot : public QObject {
public:
    Shot(QObject* context, int fd, std::function<void()> then)
        : QObject(context), fd_(fd), then_(std::move(then)) {
        auto* notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, notifier] {
            notifier->setEnabled(false);
            quint64 expired = 0;
            [[maybe_unused]] auto n = ::read(fd_, &expired, sizeof expired);
            const auto then = std::move(then_);
            deleteLater();
            then();
        });
    }
    ~Shot() override { ::close(fd_); }

private:
    int fd_;
    std::function<void()> then_;
};
} // namespace
#endif

void afterMicros(QObject* context, double micros, std::function<void()> then) {
#ifdef Q_OS_LINUX
    // Zero keeps QTimer's "next turn of the event loop" and its order among posted events.
    const int fd = micros <= 0 ? -1 : ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (fd >= 0) {
        const qint64 ns = qMax<qint64>(1, qRound64(micros * 1000.0)); // zero would disarm it
        itimerspec when{};
        when.it_value.tv_sec = static_cast<time_t>(ns / 1000000000);
        when.it_value.tv_nsec = static_cast<long>(ns % 1000000000);
        if (::timerfd_settime(fd, 0, &when, nullptr) == 0) {
            new Shot(context, fd, std::move(then));
            return;
        }
        ::close(fd);
    }
#endif
    QTimer::singleShot(qMax(0, static_cast<int>(micros / 1000.0 + 0.5)), Qt::PreciseTimer, context,
                       std::move(then));
}

} // namespace qd::sim
