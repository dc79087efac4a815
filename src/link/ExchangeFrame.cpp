/*
 * Performs one request and its reply on a SerialLink. exchangeOnce appends the CRC when asked and,
 * only while the traffic tap listens, wraps the exchange in a tap record. exchangeFrame refuses an
 * overlapping exchange or a closed port, then holds an ExchangeGuard for the rest of the exchange,
 * writes the frame and lets waitForBytes run a nested event loop. That loop ends on enough bytes,
 * the deadline, a lost link or an abort. Whatever bytes are waiting at that point go into the
 * Reply with the matching Outcome.
 */
#include "link/ExchangeFrame.h"

#include "link/ModbusCrc.h"
#include "link/SerialLink.h"
#include "link/TrafficTap.h"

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
        // The count restarts so SerialLink::output treats a second write within this exchange as
        // an overlap.
        link.writesThisExchange_ = 0;
        emit link.exchangeStarted();
    }
    ~ExchangeGuard() {
        if (!link_) return;
        link_->busy_ = false;
        emit link_->exchangeFinished();
        // released is emitted here only when no ExchangeScope holds the link; otherwise the last
        // scope's destructor emits it.
        if (link_ && link_->holders_ == 0) emit link_->released();
    }
    // A refusal adds to the link's overlap count, and the caller returns its Reply with the
    // default Refused outcome.
    static bool refuseOverlap(SerialLink& link) {
        if (!link.busy_) return false;
        ++link.overlaps_;
        qWarning("qdtool: an exchange was asked for while another one was waiting; refused");
        return true;
    }

private:
    // QPointer makes the destructor do nothing if the link was deleted during the wait.
    QPointer<SerialLink> link_;
};

namespace {
enum class WaitEnd { Enough, Deadline, Lost, Aborted };

// Waits on an event loop woken by the port, a monotonic deadline, a lost device or an abort.
WaitEnd waitForBytes(SerialLink& link, int expected, double timeoutSeconds) {
    // A timeout of 0.25 s gives a 250 ms deadline; a negative timeout clamps to 0.
    const QDeadlineTimer deadline(qMax<qint64>(0, qRound64(timeoutSeconds * 1000.0)), Qt::PreciseTimer);
    QPointer<SerialLink> guard(&link);
    // The guard is checked first because the link can be deleted while the loop runs; a closed
    // port never counts as enough.
    auto enough = [&] { return guard && guard->portOpen() && guard->inBufferCount() >= expected; };
    // Bytes already waiting end the exchange without entering an event loop.
    if (enough()) return WaitEnd::Enough;

    WaitEnd end = WaitEnd::Deadline;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    timer.setTimerType(Qt::PreciseTimer);
    QObject::connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(&link, &SerialLink::readyRead, &loop, [&] {
        if (enough()) loop.quit();
    });
    QObject::connect(&link, &SerialLink::deviceLost, &loop, [&] {
        end = WaitEnd::Lost;
        loop.quit();
    });
    QObject::connect(&link, &SerialLink::dropped, &loop, [&] {
        end = WaitEnd::Lost;
        loop.quit();
    });
    QObject::connect(&link, &SerialLink::abortRequested, &loop, [&] {
        end = WaitEnd::Aborted;
        loop.quit();
    });
    QObject::connect(&link, &QObject::destroyed, &loop, [&] {
        end = WaitEnd::Lost;
        loop.quit();
    });
    // Every way out of the loop is final: enough bytes, the deadline, a lost device or an abort.
    timer.start(static_cast<int>(qMin<qint64>(deadline.remainingTime(), 1 << 30)));
    loop.exec();
    // The timer can fire just as the last bytes arrive, so enough bytes still count as Enough; a
    // port that closed without a lost signal counts as Lost.
    if (end == WaitEnd::Deadline && enough()) return WaitEnd::Enough;
    if (end == WaitEnd::Deadline && guard && !guard->portOpen()) return WaitEnd::Lost;
    return end;
}

Reply exchangeFrame(SerialLink& link, const QByteArray& frame, const ExchangeSpec& how,
                    TrafficTap::Exchange* tap) {
    Reply r;
    // Both early returns leave the outcome Refused, and nothing is written.
    if (ExchangeGuard::refuseOverlap(link)) return r;
    if (!link.portOpen()) return r;
    ExchangeGuard busy(link);
    QPointer<SerialLink> guard(&link);
    if (how.input == Input::Discard) link.discardInput();
    if (tap) tap->sent();
    // Set before output, so the link knows whether this frame carries a CRC when it writes it.
    link.setRequestEndsWithCrc(how.crc == Crc::Append);
    if (!link.output(frame)) {
        r.outcome = Outcome::DeviceLost;
        return r;
    }
    const WaitEnd end = waitForBytes(link, how.expect, how.timeout);
    // If the link was deleted during the wait, nothing of it is touched again.
    if (!guard) {
        r.outcome = Outcome::DeviceLost;
        return r;
    }
    // The extra event pass can take in late bytes, and it can also delete the link, hence the
    // second check.
    if (how.pumpBeforeRead) QCoreApplication::processEvents();
    if (!guard) {
        r.outcome = Outcome::DeviceLost;
        return r;
    }
    // Bytes are read whatever the outcome, so a TimedOut reply carries the partial answer.
    if (guard->portOpen()) r.bytes = link.input();
    switch (end) {
    case WaitEnd::Enough:
        r.outcome = Outcome::Complete;
        break;
    case WaitEnd::Deadline:
        r.outcome = Outcome::TimedOut;
        break;
    case WaitEnd::Lost:
        r.outcome = Outcome::DeviceLost;
        break;
    case WaitEnd::Aborted:
        r.outcome = Outcome::Aborted;
        break;
    }
    return r;
}
} // namespace

Reply exchangeOnce(SerialLink& link, const QByteArray& payload, const ExchangeSpec& how) {
    const QByteArray frame = how.crc == Crc::Append ? withCrc(payload) : payload;
    if (!TrafficTap::listening()) return exchangeFrame(link, frame, how, nullptr);
    TrafficTap::Exchange tap(frame, how, link.carrier());
    const Reply r = exchangeFrame(link, frame, how, &tap);
    // The value of takeGatewayException is read after the exchange and handed to the tap with the
    // reply.
    tap.ended(r, link.takeGatewayException());
    return r;
}

} // namespace qd
