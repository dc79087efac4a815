#pragma once
#include <QByteArray>
#include <QString>

class QObject;

namespace qd {

class SerialLink;

// How one exchange ended. Only Complete and TimedOut mean the request went out and the module had its
// chance to answer; the others say nothing about the module.
enum class Outcome {
    Complete,   // at least the awaited number of bytes arrived (the caller still judges the length)
    TimedOut,   // the deadline passed; `bytes` holds whatever did arrive
    Refused,    // not sent: the port is closed, or another exchange was still waiting
    Aborted,    // the window that asked for it closed during the wait
    DeviceLost, // the device vanished during the wait
};

struct Reply {
    QByteArray bytes;
    Outcome outcome = Outcome::Refused;

    bool complete() const { return outcome == Outcome::Complete; }
    qsizetype size() const { return bytes.size(); }
    bool exactly(int n) const { return bytes.size() == n; }
};

// What the asker takes as a good reply: exactly the awaited bytes, or at least that many (the first are
// used and the rest ignored).
enum class Accept { Exact, AtLeast };

enum class Crc { Append, AsGiven }; // AsGiven: the caller's bytes go out exactly as given
enum class Input { Discard, Keep }; // Keep: the bus search keeps whatever is waiting

struct ExchangeSpec {
    int expect = 0;       // bytes awaited
    double timeout = 1.0; // seconds
    Crc crc = Crc::Append;
    Input input = Input::Discard;
    bool pumpBeforeRead = false; // let events run once more before the read
    // For the traffic tap only: who asked (ExchangeScope fills both from its window) and whether this is
    // a read of a poll tick.
    QString source;
    QObject* window = nullptr;
    bool poll = false;
    // For the traffic tap too: how the asker judges the reply, so a longer answer it takes is not shown
    // as a failure.
    Accept accept = Accept::Exact;
};

// One request and its reply: discard waiting input, append the CRC, send, wait until `expect` bytes are
// waiting or the timeout has passed (events keep running), then read everything that is waiting.
// Windows go through ExchangeScope, which keeps them alive and queues them; this is the step below it.
Reply exchangeOnce(SerialLink& link, const QByteArray& payload, const ExchangeSpec& how);

// Options of the older, bytes-only exchange shape that panels still offer.
struct ExchangeOptions {
    bool discardInput = true;
    bool pumpBeforeRead = false;
    bool appendCrc = true;
};

} // namespace qd
