#pragma once
#include <QString>
#include <QStringList>
#include <functional>

class QTextStream;

namespace qd {

class SerialLink;
struct Point;

struct VerifyOptions {
    int address = 1;
    QString model; // empty: the model the module reports
    QStringList points;
    double accuracyClass = 0.5; // percent
    bool ofReading = false;     // the class in % of the reading instead of the range
    int ticks = 5;              // good ticks averaged per point
    QString serial;
    QString operatorName;
    QString reference; // the standard's identity, as typed
    QString report;    // PDF of the certificate; empty: none
    QString json;      // its JSON record; empty: none
    QString toolVersion;
    // Puts the point's values on the module's inputs where something can (the demo bus); nothing on
    // a real bus, where the signal applied at that moment is taken.
    std::function<void(const Point& point)> apply;
    // Asked between ticks: true ends the run (Ctrl+C, SIGTERM); the points left are not measured.
    std::function<bool()> stopRequested;
};

// Opens the module's panel offscreen, takes each point from the next good ticks, and prints the verdict
// as one JSON object (failed boxes first, by caption and control name). Exit code: 0 PASS, 1 FAIL or a
// point not measured, 2 when the port, a point or a file cannot be used (the verdict is still printed
// when there is one).
int runVerify(SerialLink& link, const VerifyOptions& options, QTextStream& out, QTextStream& err);

} // namespace qd
