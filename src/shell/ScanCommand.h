#pragma once
#include <QString>

class QTextStream;

namespace qd {

class SerialLink;

struct ScanOptions {
    int from = 0;
    int to = 250;
    bool extended = false; // identity block at 0x00F0
    bool battery = false;  // identity block at 0x0203, listed as BT1001
    bool quick = false;
    int turnaroundMs = -1; // with quick: the allowance; -1 takes the search dialog's saved one
    bool progress = false; // a progress line on `err`, rewritten in place (a terminal)
};

// The bus search without windows: one line per module found on `out` (row text, model, voltage range,
// current range, separated by tabs), "nothing found" on `err`.
// Exit code: 0 found, 1 nothing found, 2 port error.
int runScan(SerialLink& link, const ScanOptions& options, QTextStream& out, QTextStream& err);

} // namespace qd
