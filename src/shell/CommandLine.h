#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace qd {

// What the command line asks for. None of it changes how the windows behave.
struct CommandLine {
    enum class Mode { Gui, Scan, Sim, Read, Verify };

    Mode mode = Mode::Gui;
    bool demo = false;
    QMap<int, QString> ports; // --port N=PATH
    QString device;           // scan: the device behind port 1
    QString settings = QStringLiteral("9600,n,8,1");
    int from = 0;
    int to = 250;
    bool extended = false;
    bool battery = false;
    QString ptyPath;
    QString tcp;            // sim: HOST:PORT to listen on (port 0: any free port)
    bool gateway = false;   // sim --tcp: speak MBAP as a Modbus TCP gateway
    int address = 1;        // read, verify
    QString model;          // read: open this model's panel whatever the module reports
    int ticks = 1;          // read; 0 with csv: until interrupted
    QString csv;            // read: CSV of the value boxes after every tick, "-" for standard output
    bool trace = false;     // scan, read: every frame on stderr
    bool quick = false;     // scan: the quick search
    int turnaround = -1;    // scan --quick: allowance in ms; below 0: the per-user setting
    QStringList points;     // verify: "U=100%,I=100%", one per --point
    double tolerance = 0.5; // verify: accuracy class in %
    bool ofReading = false; // verify: the class in % of the reading
    int pointTicks = 5;     // verify: good ticks averaged per point
    QString serial;         // verify
    QString operatorName;   // verify
    QString reference;      // verify: the reference standard
    QString report;         // verify: PDF certificate
    QString json;           // verify: JSON record
    bool help = false;
    bool version = false;
    QString error; // not empty: the arguments make no sense

    // args as in QCoreApplication::arguments() (program name first).
    static CommandLine parse(const QStringList& args);
    // Every command with its own options, their defaults and an example each (`qdtool --help`).
    static QString helpText();
    // One command alone (`qdtool scan --help`); Mode::Gui gives every command.
    static QString helpText(Mode command);
};

} // namespace qd
