#pragma once
#include <QByteArray>

namespace qd {

class SerialLink;

struct ExchangeOptions {
    bool discardInput = true;    // the bus search keeps whatever is waiting
    bool pumpBeforeRead = false; // let events run once more before the read
    bool appendCrc = true;       // false: the caller's bytes go out exactly as given
};

// One request and its reply: discard waiting input, append the CRC, send, wait until `expected` bytes are
// waiting or `timeoutSeconds` have passed (events keep running), then read everything that is waiting.
// Returns nothing at once when the port is closed, when another exchange is still waiting, or when
// the device disappears or the wait is aborted. The caller judges the reply by its length.
QByteArray ExchangeFrame(SerialLink& link, const QByteArray& payload, int expected, double timeoutSeconds,
                         ExchangeOptions options = {});

// The wait alone (for callers that send their own bytes); true when `expected` bytes are waiting.
bool waitForBytes(SerialLink& link, int expected, double timeoutSeconds);

} // namespace qd
