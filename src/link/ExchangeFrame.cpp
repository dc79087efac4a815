#include "link/ExchangeFrame.h"

#include "link/ModbusCrc.h"
#include "link/SerialLink.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>
#include <QtGlobal>

namespace qd {

// Marks the link busy for the lifetime of one exchange.
class ExchangeGuard {
public:
    explicit ExchangeGuard(SerialLink& link) : link_(&link) {
        link.busy_ = true;
        link.writesThisExchange_ = 0;
        emit link.exchangeStarted();
    }
    ~ExchangeGuard() {
        if (!link_) return;
        link_->busy_ = false;
        emit link_->exchangeFinished();
    }
    static bool refuseOverlap(SerialLink& link) {
        if (!link.busy_) return false;
        ++link.overlaps_;
        qWarning("qdtool: an exchange was asked for while another one was waiting; refused");
        return true;
    }

private:
    QPointer<SerialLink> link_;
};

bool waitForBytes(SerialLink& link, int expected, double timeoutSeconds) {
    const QDeadlineTimer deadline(qMax<qint64>(0, qRound64(timeoutSeconds * 1000.0)), Qt::PreciseTimer);
    QPointer<SerialLink> guard(&link);
    auto enough = [&] { return guard && guard->portOpen() && guard->inBufferCount() >= expected; };
    if (enough()) return true;

    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&link, &SerialLink::readyRead, &loop, [&] {
        if (enough()) loop.quit();
    });
    QObject::connect(&link, &SerialLink::deviceLost, &loop, &QEventLoop::quit);
    QObject::connect(&link, &SerialLink::abortRequested, &loop, &QEventLoop::quit);
    QObject::connect(&link, &QObject::destroyed, &loop, &QEventLoop::quit);
    // Every way out of the loop is final: enough bytes, the deadline, a lost device or an abort.
    timer.start(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1 << 30)));
    loop.exec();
    return enough();
}

QByteArray ExchangeFrame(SerialLink& link, const QByteArray& payload, int expected, double timeoutSeconds,
                         ExchangeOptions options) {
    if (ExchangeGuard::refuseOverlap(link)) return {};
    if (!link.portOpen()) return {};
    ExchangeGuard busy(link);
    QPointer<SerialLink> guard(&link);
    if (options.discardInput) link.discardInput();
    if (!link.output(options.appendCrc ? withCrc(payload) : payload)) return {};
    waitForBytes(link, expected, timeoutSeconds);
    if (!guard) return {};
    if (options.pumpBeforeRead) QCoreApplication::processEvents();
    if (!guard) return {};
    return link.input();
}

} // namespace qd
