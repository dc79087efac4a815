#pragma once
#include "link/ExchangeFrame.h"

#include <QByteArray>
#include <QString>
#include <functional>

class QObject;

namespace qd {

enum class FrameDirection { Sent, Received };

// How an exchange ended as the wire saw it. Only shown: callers still judge replies by their length.
enum class FrameOutcome {
    Waiting,     // the request went out and the exchange has not ended yet
    Complete,    // exactly the awaited number of bytes
    Short,       // fewer bytes when the deadline passed
    Nothing,     // no byte at all
    Longer,      // more than awaited (a stray or late byte, a longer answer)
    LongerTaken, // more than awaited, and the asker takes at least that many as good
    Exception,   // a Modbus exception reply: the request's function with bit 7 set, then its code
    DeviceLost,  // the device vanished
    Aborted,     // the window that asked closed during the wait (not a failure: nobody waits any more)
    Refused,     // not sent: the port was closed or another exchange was waiting
};
// Whether an exchange that ended so failed: not an exact or accepted reply, nor one nobody waits for.
bool outcomeFailed(FrameOutcome outcome);

// One frame on the wire (or one that was refused), with the exchange it belongs to.
struct FrameEvent {
    quint64 exchange = 0; // the request and its reply carry the same number
    FrameDirection direction = FrameDirection::Sent;
    qint64 monotonicNs = 0; // steady clock, from the first frame of the run
    qint64 wallMs = 0;      // milliseconds since the epoch
    QByteArray bytes;       // as sent or as read; a reply may be empty
    int address = 0;        // the request's first byte, also on its reply
    int expect = 0;
    Accept accept = Accept::Exact; // how the asker judges the reply
    double timeout = 0;
    FrameOutcome outcome = FrameOutcome::Waiting; // of the whole exchange; Waiting on a request in flight
    int exceptionCode = -1;                       // with FrameOutcome::Exception
    QString source;                               // the window that asked ("Ac8Panel", "frmConfig")
    bool poll = false;                            // a read of a panel's poll tick
    QObject* window = nullptr;                    // that window; valid during the listener call only
    QString carrier;                              // "MBAP" when carried by a Modbus TCP gateway
    int gatewayException = -1; // the gateway's 0A/0B instead of a reply: the module is silent

    bool failed() const { return outcomeFailed(outcome); }
    // The request this frame belongs to is one that changes a module: anything but a read.
    static bool changesModule(const QByteArray& request);
};

// "01 03 10 00": the bytes as the monitor, the trace and the record show them.
QString frameHex(const QByteArray& bytes);

enum class CrcCheck { None, Good, Bad };
// Whether the last two bytes are the CRC of the rest (None when there are not three bytes).
CrcCheck crcCheck(const QByteArray& frame);
// The outcome of an exchange from its request, its reply and the length awaited.
FrameOutcome judgeReply(const QByteArray& request, const Reply& reply, int expect, int* exceptionCode,
                        Accept accept = Accept::Exact);
// "完整", "无应答", "异常应答 02", ...
QString outcomeText(FrameOutcome outcome, int exceptionCode = -1);
// The outcome of a frame as the monitor shows it, with a gateway's word for a silent module.
QString outcomeText(const FrameEvent& e);
// One line of the command line's trace: "12:00:01.234 → 01 03 00 50 00 08 44 1D" and
// "12:00:01.260 ← 01 03 10 … (21/21, CRC ok)".
QString traceLine(const FrameEvent& e);

// The one place every exchange of the tool reports its frames to. Listeners run on the window thread,
// inside the exchange: they take note and return (no waits, no message boxes). With nobody listening an
// exchange costs one test of a flag.
class TrafficTap {
public:
    using Listener = std::function<void(const FrameEvent&)>;
    // An id for removeListener.
    static int addListener(Listener listener);
    static void removeListener(int id);
    static bool listening() { return listening_; }

    // The frames of one exchange, told to the listeners present when it began.
    class Exchange {
    public:
        Exchange(const QByteArray& frame, const ExchangeSpec& how, const QString& carrier = {});
        void sent(); // just before the request goes out
        // The reply, or the request alone when it never went out.
        void ended(const Reply& r, int gatewayException = -1);

    private:
        FrameEvent event_;
        bool sent_ = false;
    };

private:
    static void publish(FrameEvent& e);
    static inline bool listening_ = false;
};

} // namespace qd
