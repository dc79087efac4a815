#pragma once
#include <QString>
#include <functional>

class QTextStream;

namespace qd {

class SerialLink;

struct ReadOptions {
    int address = 1;
    QString model; // empty: the model the module reports
    int ticks = 1; // 0 with csv: until stopRequested
    // CSV of the value boxes after every tick, paced at the panel's poll period; "-": on `out`, which
    // then gets no JSON.
    QString csv;
    // Asked between ticks: true ends the run after the tick in progress (Ctrl+C, SIGTERM).
    std::function<bool()> stopRequested;
    bool extended = false;
    bool battery = false;
    // The panel's run-time clock ("0:00:00") stands still, so the output repeats (the demo's fixed clock).
    bool stillClock = false;
};

// Reads the identity block of one address as the search does, opens that module's panel offscreen,
// runs poll ticks and prints every control of the panel as one JSON object.
// Exit code: 0 when the last tick's reads all succeeded, 1 otherwise, 2 when the port or the CSV file
// cannot be used.
int runRead(SerialLink& link, const ReadOptions& options, QTextStream& out, QTextStream& err);

} // namespace qd
