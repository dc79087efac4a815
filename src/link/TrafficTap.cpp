/*
 * Turns each exchange into frame events, hands them to listeners held in one process-wide
 * registry, and renders those events as text. An Exchange takes its number from the registry's
 * counter when built. It publishes its request from sent(), then reuses the same event from
 * ended() as the received frame, whose outcome judgeReply derives from the reply bytes and the
 * awaited length; a request that never went out is published once, as Refused. publish stamps both
 * clocks and calls the listeners from a copy of the list, and outcomeText and traceLine read the
 * events afterwards for the monitor and the trace.
 */
#include "link/TrafficTap.h"

#include "link/ModbusCrc.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <utility>
#include <vector>

namespace qd {
namespace {

// Listener ids and exchange numbers both start at 1 and only grow, so an id freed by
// removeListener is never handed out again.
struct Listeners {
    std::vector<std::pair<int, TrafficTap::Listener>> list;
    int nextId = 1;
    quint64 nextExchange = 1;
};

Listeners& listeners() {
    static Listeners l;
    return l;
}

// The function-local static starts the timer on the first call, so every stamp counts from the
// first frame published in the run.
qint64 steadyNs() {
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.nsecsElapsed();
}

} // namespace

namespace {
QString hexByte(int code) {
    return QString::number(code & 0xFF, 16).rightJustified(2, QLatin1Char('0')).toUpper();
}
} // namespace

QString frameHex(const QByteArray& bytes) {
    return QString::fromLatin1(bytes.toHex(' ').toUpper());
}

// Only functions 1 to 4 count as reads; 0, any other code and any code with bit 7 set count as
// changes. A frame shorter than two bytes has no function and counts as none.
bool FrameEvent::changesModule(const QByteArray& request) {
    if (request.size() < 2) return false;
    const int function = static_cast<quint8>(request[1]);
    return function < 1 || function > 4;
}

// The CRC is recomputed over all but the last two bytes and compared with those two; a 5-byte
// frame is judged by its first 3. With fewer than 3 bytes there is nothing to compare.
CrcCheck crcCheck(const QByteArray& frame) {
    if (frame.size() < 3) return CrcCheck::None;
    return withCrc(frame.chopped(2)).endsWith(frame.right(2)) ? CrcCheck::Good : CrcCheck::Bad;
}

// Waiting and Aborted leave nobody judging a reply, and LongerTaken is a length the asker accepts;
// every other outcome falls to the default and counts as failed.
bool outcomeFailed(FrameOutcome outcome) {
    switch (outcome) {
    case FrameOutcome::Waiting:
    case FrameOutcome::Complete:
    case FrameOutcome::LongerTaken:
    case FrameOutcome::Aborted:
        return false;
    default:
        return true;
    }
}

FrameOutcome judgeReply(const QByteArray& request, const Reply& reply, int expect, int* exceptionCode,
                        Accept accept) {
    // Refused, Aborted and DeviceLost pass straight through; only a completed or timed-out wait is
    // judged from its bytes.
    switch (reply.outcome) {
    case Outcome::Refused:
        return FrameOutcome::Refused;
    case Outcome::Aborted:
        return FrameOutcome::Aborted;
    case Outcome::DeviceLost:
        return FrameOutcome::DeviceLost;
    case Outcome::Complete:
    case Outcome::TimedOut:
        break;
    }
    const QByteArray& b = reply.bytes;
    if (b.isEmpty()) return FrameOutcome::Nothing;
    // Five bytes: address, the function with bit 7 set, the exception code and the CRC. The calibration
    // function has bit 7 set already, so its replies never read as exceptions.
    const int function = request.size() >= 2 ? static_cast<quint8>(request[1]) : 0x80;
    // When the awaited reply is itself 5 bytes, a 5-byte answer is judged by its length and never
    // as an exception. With expect 7, request 01 03 … and reply 01 83 02 plus CRC give Exception
    // with code 02.
    if (b.size() == 5 && expect != 5 && !(function & 0x80) &&
        static_cast<quint8>(b[1]) == (function | 0x80)) {
        if (exceptionCode) *exceptionCode = static_cast<quint8>(b[2]);
        return FrameOutcome::Exception;
    }
    // With expect 21: 20 bytes give Short, 21 give Complete, and 22 give LongerTaken under
    // Accept::AtLeast, otherwise Longer.
    if (b.size() < expect) return FrameOutcome::Short;
    if (b.size() == expect) return FrameOutcome::Complete;
    return accept == Accept::AtLeast ? FrameOutcome::LongerTaken : FrameOutcome::Longer;
}

QString outcomeText(FrameOutcome outcome, int exceptionCode) {
    switch (outcome) {
    case FrameOutcome::Waiting:
        return QStringLiteral("等待应答");
    case FrameOutcome::Complete:
        return QStringLiteral("完整");
    case FrameOutcome::Short:
        return QStringLiteral("不足(超时)");
    case FrameOutcome::Nothing:
        return QStringLiteral("无应答");
    case FrameOutcome::Longer:
        return QStringLiteral("超长");
    case FrameOutcome::LongerTaken:
        return QStringLiteral("较长(已接受)");
    case FrameOutcome::Exception:
        return QStringLiteral("异常应答 %1").arg(hexByte(exceptionCode));
    case FrameOutcome::DeviceLost:
        return QStringLiteral("设备丢失");
    case FrameOutcome::Aborted:
        return QStringLiteral("已中止");
    case FrameOutcome::Refused:
        return QStringLiteral("未发送");
    }
    return {};
}

// The gateway's note is added only when a code was recorded; any code other than 0x0A gets the
// second text.
QString outcomeText(const FrameEvent& e) {
    const QString text = outcomeText(e.outcome, e.exceptionCode);
    if (e.gatewayException < 0) return text;
    return text + QStringLiteral("（网关异常 %1: %2）")
                      .arg(hexByte(e.gatewayException), e.gatewayException == 0x0A
                                                            ? QStringLiteral("路径不可用")
                                                            : QStringLiteral("目标无响应"));
}

QString traceLine(const FrameEvent& e) {
    const QString time = QDateTime::fromMSecsSinceEpoch(e.wallMs).toString(QStringLiteral("HH:mm:ss.zzz"));
    const QString hex = frameHex(e.bytes);
    if (e.direction == FrameDirection::Sent) {
        QString line = time + QStringLiteral(" → ") + hex;
        if (!e.carrier.isEmpty()) line += QStringLiteral(" [%1]").arg(e.carrier);
        return e.outcome == FrameOutcome::Refused ? line + QStringLiteral(" (not sent)") : line;
    }
    // Received lines begin their notes with bytes read over bytes awaited, e.g. "21/21".
    QStringList notes{QStringLiteral("%1/%2").arg(e.bytes.size()).arg(e.expect)};
    switch (e.outcome) {
    case FrameOutcome::Short:
        notes << QStringLiteral("short");
        break;
    case FrameOutcome::Nothing:
        notes << QStringLiteral("no reply");
        if (e.gatewayException == 0x0A) notes << QStringLiteral("gateway exception 0A, path unavailable");
        if (e.gatewayException == 0x0B)
            notes << QStringLiteral("gateway exception 0B, target failed to respond");
        break;
    case FrameOutcome::Longer:
        notes << QStringLiteral("more than expected");
        break;
    case FrameOutcome::LongerTaken:
        notes << QStringLiteral("more than expected, accepted");
        break;
    case FrameOutcome::Exception:
        notes << QStringLiteral("exception %1").arg(hexByte(e.exceptionCode));
        break;
    case FrameOutcome::DeviceLost:
        notes << QStringLiteral("device lost");
        break;
    case FrameOutcome::Aborted:
        notes << QStringLiteral("aborted");
        break;
    default:
        break;
    }
    switch (crcCheck(e.bytes)) {
    case CrcCheck::Good:
        notes << QStringLiteral("CRC ok");
        break;
    case CrcCheck::Bad:
        notes << QStringLiteral("CRC bad");
        break;
    case CrcCheck::None:
        break;
    }
    QString line = time + QStringLiteral(" ←");
    // An empty reply shows no hex, only the arrow and the notes.
    if (!hex.isEmpty()) line += QLatin1Char(' ') + hex;
    // A gateway reply comes without CRC; the one shown is computed here.
    if (!e.carrier.isEmpty()) line += QStringLiteral(" [%1]").arg(e.carrier);
    return line + QStringLiteral(" (") + notes.join(QStringLiteral(", ")) + QLatin1Char(')');
}

// listening_ turns on with the first listener and off again only when removeListener empties the
// list.
int TrafficTap::addListener(Listener listener) {
    Listeners& l = listeners();
    const int id = l.nextId++;
    l.list.emplace_back(id, std::move(listener));
    listening_ = true;
    return id;
}

void TrafficTap::removeListener(int id) {
    Listeners& l = listeners();
    std::erase_if(l.list, [id](const auto& entry) { return entry.first == id; });
    listening_ = !l.list.empty();
}

void TrafficTap::publish(FrameEvent& e) {
    // Both stamps are taken when the event is published, so a request and its reply each carry the
    // time of their own publish.
    e.monotonicNs = steadyNs();
    e.wallMs = QDateTime::currentMSecsSinceEpoch();
    // A listener may remove itself or add another while it is told.
    const auto snapshot = listeners().list;
    // Because the loop runs over the copy, a listener added during a call is not told this event,
    // and one removed during it still is.
    for (const auto& [id, listener] : snapshot)
        listener(e);
}

TrafficTap::Exchange::Exchange(const QByteArray& frame, const ExchangeSpec& how, const QString& carrier) {
    event_.carrier = carrier;
    event_.exchange = listeners().nextExchange++;
    event_.bytes = frame;
    // An empty frame gives address 0.
    event_.address = frame.isEmpty() ? 0 : static_cast<quint8>(frame[0]);
    event_.expect = how.expect;
    event_.accept = how.accept;
    event_.timeout = how.timeout;
    event_.source = how.source;
    event_.poll = how.poll;
    event_.window = how.window;
}

void TrafficTap::Exchange::sent() {
    sent_ = true;
    publish(event_);
}

// The request bytes are copied out first, because the same event's bytes are then replaced by the
// reply. A Refused event keeps direction Sent and the request bytes.
void TrafficTap::Exchange::ended(const Reply& r, int gatewayException) {
    event_.gatewayException = gatewayException;
    if (!sent_) {
        event_.outcome = FrameOutcome::Refused;
        publish(event_);
        return;
    }
    const QByteArray request = event_.bytes;
    event_.direction = FrameDirection::Received;
    event_.outcome = judgeReply(request, r, event_.expect, &event_.exceptionCode, event_.accept);
    event_.bytes = r.bytes;
    publish(event_);
}

} // namespace qd
