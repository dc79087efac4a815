#include "shell/CommandLine.h"

#include "link/LineSettings.h"

#include <QCommandLineParser>

namespace qd {
namespace {

struct Parser {
    QCommandLineParser p;
    QCommandLineOption help = p.addHelpOption();
    QCommandLineOption version = p.addVersionOption();
    QCommandLineOption demo{QStringLiteral("demo"),
                            QStringLiteral("Use the simulated demo bus instead of a serial port.")};
    QCommandLineOption port{QStringLiteral("port"),
                            QStringLiteral("Port number N (Com N) stands for the device PATH. Repeatable."),
                            QStringLiteral("N=PATH")};
    QCommandLineOption device{QStringLiteral("device"), QStringLiteral("scan: the serial device to scan."),
                              QStringLiteral("PATH")};
    QCommandLineOption settings{QStringLiteral("settings"),
                                QStringLiteral("scan/sim: line settings, e.g. 9600,n,8,1."),
                                QStringLiteral("TEXT"), QStringLiteral("9600,n,8,1")};
    QCommandLineOption from{QStringLiteral("from"), QStringLiteral("scan: first address (0-255)."),
                            QStringLiteral("N"), QStringLiteral("0")};
    QCommandLineOption to{QStringLiteral("to"), QStringLiteral("scan: last address (0-255)."),
                          QStringLiteral("N"), QStringLiteral("250")};
    QCommandLineOption extended{
        QStringLiteral("extended"),
        QStringLiteral("scan: read the identity block of the multi-function series.")};
    QCommandLineOption battery{QStringLiteral("battery"), QStringLiteral("scan: look for battery monitors.")};
    QCommandLineOption address{QStringLiteral("address"), QStringLiteral("read: module address (0-255)."),
                               QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption model{
        QStringLiteral("model"),
        QStringLiteral("read: open the panel of this model code instead of the reported one."),
        QStringLiteral("CODE")};
    QCommandLineOption ticks{QStringLiteral("ticks"),
                             QStringLiteral("read: poll ticks to run (at least 1; 0 with --csv: until Ctrl+C or "
                                            "SIGTERM)."),
                             QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption csv{QStringLiteral("csv"),
                           QStringLiteral("read: write one CSV row of the value boxes after every tick, at the "
                                          "panel's poll period, to FILE (- for standard output, then without "
                                          "the JSON)."),
                           QStringLiteral("FILE")};
    QCommandLineOption trace{
        QStringLiteral("trace"),
        QStringLiteral("scan/read: print every frame sent and received to stderr, one line each.")};
    QCommandLineOption pty{QStringLiteral("pty"),
                           QStringLiteral("sim: path of the link to the pseudo-terminal."),
                           QStringLiteral("LINKPATH")};

    Parser() {
        p.setApplicationDescription(QStringLiteral(
            "Test and calibration tool for QD RS-485 Modbus RTU acquisition modules.\n\n"
            "Commands:\n"
            "  (none)  start the window\n"
            "  scan    search the bus without windows; one line per module found\n"
            "          (exit 0: found, 1: nothing found, 2: port error)\n"
            "  sim     serve the simulated demo bus on a pseudo-terminal until interrupted\n"
            "  read    open one module's test panel without windows, run poll ticks and print its\n"
            "          controls as JSON (exit 0: reads good, 1: failed, 2: port error)"));
        p.addOptions(
            {demo, port, device, settings, from, to, extended, battery, address, model, ticks, csv, trace, pty});
        p.addPositionalArgument(QStringLiteral("command"), QStringLiteral("scan, sim or read (optional)."),
                                QStringLiteral("[scan|sim|read]"));
    }
};

int addressOf(const QString& text, bool* ok) {
    const int a = text.toInt(ok);
    if (*ok && (a < 0 || a > 255)) *ok = false;
    return a;
}

} // namespace

QString CommandLine::helpText() {
    return Parser().p.helpText();
}

CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine c;
    Parser parser;
    if (!parser.p.parse(args)) {
        c.error = parser.p.errorText();
        return c;
    }
    c.help = parser.p.isSet(parser.help);
    c.version = parser.p.isSet(parser.version);
    const QStringList positional = parser.p.positionalArguments();
    if (positional.size() > 1) {
        c.error = QStringLiteral("Too many commands: %1").arg(positional.join(QLatin1Char(' ')));
        return c;
    }
    if (!positional.isEmpty()) {
        if (positional[0] == QLatin1String("scan"))
            c.mode = Mode::Scan;
        else if (positional[0] == QLatin1String("sim"))
            c.mode = Mode::Sim;
        else if (positional[0] == QLatin1String("read"))
            c.mode = Mode::Read;
        else {
            c.error = QStringLiteral("Unknown command: %1").arg(positional[0]);
            return c;
        }
    }
    c.demo = parser.p.isSet(parser.demo);
    for (const QString& value : parser.p.values(parser.port)) {
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        bool ok = false;
        const int n = eq > 0 ? value.left(eq).toInt(&ok) : 0;
        if (!ok || n < 1 || n > 255 || eq + 1 >= value.size()) {
            c.error = QStringLiteral("--port wants N=PATH with N from 1 to 255, got: %1").arg(value);
            return c;
        }
        c.ports.insert(n, value.mid(eq + 1));
    }
    c.device = parser.p.value(parser.device);
    c.settings = parser.p.value(parser.settings);
    QString why;
    if (!LineSettings::parse(c.settings, &why)) {
        c.error = QStringLiteral("--settings: %1").arg(why);
        return c;
    }
    bool okFrom = false, okTo = false;
    c.from = addressOf(parser.p.value(parser.from), &okFrom);
    c.to = addressOf(parser.p.value(parser.to), &okTo);
    if (!okFrom || !okTo || c.from > c.to) {
        c.error = QStringLiteral("--from and --to must be whole numbers 0-255 with --from not above --to");
        return c;
    }
    bool okAddress = false, okTicks = false;
    c.address = addressOf(parser.p.value(parser.address), &okAddress);
    c.ticks = parser.p.value(parser.ticks).toInt(&okTicks);
    c.csv = parser.p.value(parser.csv);
    if (!okAddress || !okTicks || c.ticks < (c.csv.isEmpty() ? 1 : 0)) {
        c.error = QStringLiteral("--address must be 0-255 and --ticks at least 1 (0 only with --csv)");
        return c;
    }
    c.model = parser.p.value(parser.model);
    c.extended = parser.p.isSet(parser.extended);
    c.battery = parser.p.isSet(parser.battery);
    c.trace = parser.p.isSet(parser.trace);
    c.ptyPath = parser.p.value(parser.pty);
    if (c.demo && !c.device.isEmpty())
        c.error = QStringLiteral("--demo and --device exclude each other");
    else if (c.mode == Mode::Sim && c.ptyPath.isEmpty())
        c.error = QStringLiteral("sim needs --pty LINKPATH");
    return c;
}

} // namespace qd
