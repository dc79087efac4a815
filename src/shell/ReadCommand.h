#pragma once
#include <QString>

class QTextStream;

namespace qd {

class SerialLink;

struct ReadOptions {
    int address = 1;
    QString model; // empty: the model the module reports
    int ticks = 1;
    bool extended = false;
    bool battery = false;
};

// Reads the identity block of one address as the search does, opens that module's panel offscreen,
// runs poll ticks and prints every control of the panel as one JSON object.
// Exit code: 0 when the last tick's reads all succeeded, 1 otherwise, 2 when the port cannot be used.
int runRead(SerialLink& link, const ReadOptions& options, QTextStream& out, QTextStream& err);

} // namespace qd
