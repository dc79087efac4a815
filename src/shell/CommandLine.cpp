/*
 * Turns the program's arguments into a CommandLine, and writes the help texts from the same two
 * tables. kOptions lists each option with its value name, parser default, help default and a bit
 * mask of the commands it belongs to. kCommands lists each mode with its description and example.
 * Parser registers every row of kOptions with one QCommandLineParser, so any option is accepted
 * with any command; the mask only chooses what the help shows. parse reads and range-checks the
 * values in a fixed order and stops at the first problem, leaving its message in error.
 */
#include "shell/CommandLine.h"

#include "link/Endpoint.h"
#include "link/LineSettings.h"

#include <QCommandLineParser>
#include <QList>

namespace qd {
namespace {

// Which commands an option belongs to, for the help texts (the parser takes every option anywhere).
enum Use : unsigned { Window = 1, Scan = 2, Sim = 4, Read = 8, Verify = 16 };

// One row of the option table. shownDefault is help text only, so it may differ from what the
// parser fills in: turnaround shows a per-user setting but has no parser default and stays unset.
struct OptionSpec {
    const char* name;
    const char* value;        // nullptr: a switch
    const char* defaultValue; // what the parser fills in; nullptr: none
    const char* shownDefault; // what the help says the default is
    // Bits of Use; commandBlock lists the option under every command whose bit is set here.
    unsigned use;
    const char* text;
};

// The row order here is the order of the options in each help block. A row added here is
// registered with the parser and shown in the help, but parse must still read it into a field.
const OptionSpec kOptions[] = {
    {"demo", nullptr, nullptr, "off", Window | Scan | Read | Verify,
     "the simulated demo bus (one module of every kind at addresses 1, 2, ...) instead of a serial port"},
    {"port", "N=PATH", nullptr, "ports in the order found", Window,
     "port number N (Com N) stands for the device PATH; repeatable"},
    {"device", "PATH", nullptr, "Com1", Scan | Read | Verify,
     "the serial device to talk through, or tcp://HOST:PORT (serial server, RTU over TCP) or "
     "mbtcp://HOST:PORT (Modbus TCP gateway)"},
    {"settings", "TEXT", "9600,n,8,1", "9600,n,8,1", Scan | Sim | Read | Verify,
     "line settings: baud rate, parity (n, e, o, m, s), data bits, stop bits"},
    {"from", "N", "0", "0", Scan, "first address probed (0-255)"},
    {"to", "N", "250", "250", Scan, "last address probed (0-255)"},
    {"quick", nullptr, nullptr, "off", Scan,
     "quick search: a silent address costs its line time and --turnaround, not 0.3 s, with no 100 ms "
     "pacing; a module slower than that is missed (raise --turnaround or leave --quick out)"},
    {"turnaround", "MS", nullptr, "the per-user setting of the search dialog, 50", Scan,
     "with --quick: how long past the line time a reply may take (1-1000)"},
    {"extended", nullptr, nullptr, "off", Scan | Read,
     "identity block of the multi-function series (0x00F0)"},
    {"battery", nullptr, nullptr, "off", Scan | Read,
     "battery monitors: identity block at 0x0203, listed as BT1001"},
    {"address", "N", "1", "1", Read | Verify, "address of the module (0-255)"},
    {"model", "CODE", nullptr, "the model the module reports", Read | Verify,
     "open the panel of this model code instead"},
    {"ticks", "N", "1", "1", Read, "poll ticks to run; 0 with --csv: until Ctrl+C or SIGTERM"},
    {"csv", "FILE", nullptr, "none", Read,
     "the CSV of \"记录数据\" too, one row per tick (-: the CSV alone on standard output)"},
    {"point", "TEXT", nullptr, "none: at least one", Verify,
     "a point: keys U I P Q S PF F E T R O, each = a value in the box's unit or a % of its range, "
     "such as \"U=100%,I=100%\" or \"U=220,F=50\"; repeatable, taken in order"},
    {"tolerance", "CLASS", "0.5", "0.5", Verify,
     "accuracy class in % of the range (F, PF and T: ±0.02 Hz, ±0.01, ±1 ℃)"},
    {"of-reading", nullptr, nullptr, "off", Verify, "the class in % of the reading instead of the range"},
    {"point-ticks", "N", "5", "5", Verify, "good poll ticks averaged per point (1-100)"},
    {"serial", "SN", nullptr, "none", Verify, "serial number of the module, for the certificate"},
    {"operator", "NAME", nullptr, "none", Verify, "who verifies"},
    {"reference", "TEXT", nullptr, "none", Verify, "the reference standard: type and serial number"},
    {"report", "FILE.pdf", nullptr, "none", Verify, "write the certificate as PDF"},
    {"json", "FILE.json", nullptr, "none", Verify, "write the certificate's full record as JSON"},
    {"trace", nullptr, nullptr, "off", Scan | Read | Verify,
     "every frame sent and received on stderr, one line each"},
    {"pty", "LINKPATH", nullptr, "none: required", Sim, "path of the link to the pseudo-terminal"},
    {"tcp", "HOST:PORT", nullptr, "none", Sim,
     "instead of --pty: serve over TCP at HOST:PORT (HOST 127.0.0.1 when left out; PORT 0: a free "
     "port, printed)"},
    {"gateway", nullptr, nullptr, "off", Sim, "with --tcp: answer as a Modbus TCP gateway (MBAP)"},
};

// One command's help entry; mode ties it to helpText(Mode), and use selects the options its block
// shows.
struct CommandSpec {
    CommandLine::Mode mode;
    Use use;
    const char* name; // "" for the window
    const char* what;
    const char* example;
};

// Row order is the order of the blocks in the full help; helpText(Mode) takes the first row with
// the asked mode.
const CommandSpec kCommands[] = {
    {CommandLine::Mode::Gui, Window, "", "Start the window.", "qdtool --demo"},
    {CommandLine::Mode::Scan, Scan, "scan",
     "Search the bus without windows: one line per module found (row text, model, voltage range,\n"
     "current range, separated by tabs); nothing found is said on stderr.\n"
     "Exit status 0: found, 1: nothing found, 2: port error.",
     "qdtool scan --demo --from 1 --to 10"},
    {CommandLine::Mode::Sim, Sim, "sim",
     "Serve the simulated demo bus on a pseudo-terminal or over TCP until Ctrl+C; over TCP one\n"
     "client at a time (a second connection is closed at once, with a line on stderr).",
     "qdtool sim --pty /tmp/qdbus"},
    {CommandLine::Mode::Read, Read, "read",
     "Read one module's identity, open its test panel without showing it, run poll ticks and print\n"
     "the panel's controls as JSON.\n"
     "Exit status 0: reads good, 1: failed, 2: port error or a CSV that cannot be written.\n"
     "QD_SIM_CLOCK=SECONDS in the environment stops the demo modules' clock there: the same JSON\n"
     "every run.",
     "qdtool read --demo --address 1 --ticks 3"},
    {CommandLine::Mode::Verify, Verify, "verify",
     "Verify one module: open its test panel without showing it, take each --point from the next good\n"
     "ticks (on the demo the inputs are set to the point first; on a real bus the signal applied at\n"
     "that moment is taken) and print the verdict as JSON, failed boxes first.\n"
     "Exit status 0: PASS, 1: FAIL or a point not measured, 2: port, point or file error (the\n"
     "verdict is still printed).",
     "qdtool verify --demo --address 5 --point \"U=100%,I=100%\" --serial SN001 --report c.pdf"},
};

// "    --from N           first address probed (0-255) (default: 0)", wrapped within 100 columns.
QString optionLine(const OptionSpec& o) {
    // The left part is --name plus any value name, such as "--from N". After the 4-space indent it
    // is padded to 18 characters and followed by one space, so the description starts at column
    // 23, the width of indent.
    QString left = QStringLiteral("--") + QLatin1String(o.name);
    if (o.value) left += QLatin1Char(' ') + QLatin1String(o.value);
    const QString indent(23, QLatin1Char(' '));
    const QString text =
        QString::fromUtf8(o.text) + QStringLiteral(" (default: %1)").arg(QString::fromUtf8(o.shownDefault));
    QString out = QStringLiteral("    ") + left.leftJustified(18) + QLatin1Char(' ');
    // Counts the characters on the current output line. It starts at 23 unless a left part longer
    // than 18 pushes it further.
    qsizetype column = out.size();
    bool first = true;
    for (const QString& word : text.split(QLatin1Char(' '))) {
        // Greedy wrap: a word moves to a new indented line when it and its space would pass column
        // 100. Example: at column 95 a 6-letter word gives 95+1+6=102, which is above 100, so it
        // wraps. The first word never moves.
        if (!first && column + 1 + word.size() > 100) {
            out += QLatin1Char('\n') + indent;
            column = indent.size();
        } else if (!first) {
            out += QLatin1Char(' ');
            ++column;
        }
        out += word;
        column += word.size();
        first = false;
    }
    return out + QLatin1Char('\n');
}

// One command's block: a usage line with no command word for the window (its name is empty), each
// description line indented by two, the options whose mask shares a bit with the command, then the
// example. For sim the options are settings, pty, tcp and gateway.
QString commandBlock(const CommandSpec& c) {
    QString t = QStringLiteral("qdtool");
    if (*c.name) t += QLatin1Char(' ') + QLatin1String(c.name);
    t += QStringLiteral(" [options]\n");
    for (const QString& line : QString::fromUtf8(c.what).split(QLatin1Char('\n')))
        t += QStringLiteral("  ") + line + QLatin1Char('\n');
    t += QStringLiteral("  Options:\n");
    for (const OptionSpec& o : kOptions)
        if (o.use & c.use) t += optionLine(o);
    t += QStringLiteral("  Example:\n    ") + QLatin1String(c.example) + QLatin1Char('\n');
    return t;
}

// Added once at the end of both the full and the single-command help, because help and version are
// not rows of kOptions.
const QString kEveryCommand =
    QStringLiteral("-h, --help: this text (after a command: that command alone); --version: the version.\n");

// Wraps one parser built from kOptions. help and version are kept as option objects so parse can
// test them directly.
struct Parser {
    QCommandLineParser p;
    // Members are initialised in declaration order, so p exists before these add the standard
    // options.
    QCommandLineOption help = p.addHelpOption();
    QCommandLineOption version = p.addVersionOption();

    Parser() {
        for (const OptionSpec& o : kOptions) {
            QCommandLineOption opt(QLatin1String(o.name), QString::fromUtf8(o.text));
            if (o.value) opt.setValueName(QLatin1String(o.value));
            // An option with a defaultValue always has a value, so parse reads it without isSet
            // and checks it even when it is not given.
            if (o.defaultValue) opt.setDefaultValue(QLatin1String(o.defaultValue));
            p.addOption(opt);
        }
        p.addPositionalArgument(QStringLiteral("command"),
                                QStringLiteral("scan, sim, read or verify (optional)."),
                                QStringLiteral("[scan|sim|read|verify]"));
    }
    QString value(const char* name) const { return p.value(QLatin1String(name)); }
    QStringList values(const char* name) const { return p.values(QLatin1String(name)); }
    bool isSet(const char* name) const { return p.isSet(QLatin1String(name)); }
};

// Clears *ok when the text is not an integer or lies outside 0-255; the returned number is then
// not a valid address. Example: "300" converts, but ok becomes false.
int addressOf(const QString& text, bool* ok) {
    const int a = text.toInt(ok);
    if (*ok && (a < 0 || a > 255)) *ok = false;
    return a;
}

} // namespace

QString CommandLine::helpText() {
    return helpText(Mode::Gui);
}

// A command other than Gui gets only its own block. If no row has that mode, the code falls
// through to the full help.
QString CommandLine::helpText(Mode command) {
    if (command != Mode::Gui)
        for (const CommandSpec& c : kCommands)
            if (c.mode == command) return commandBlock(c) + QLatin1Char('\n') + kEveryCommand;
    QString t = QStringLiteral(
        "Usage: qdtool [scan|sim|read|verify] [options]\n"
        "Test, calibration and configuration tool for QD RS-485 Modbus RTU acquisition modules.\n\n");
    for (const CommandSpec& c : kCommands)
        t += commandBlock(c) + QLatin1Char('\n');
    return t + kEveryCommand;
}

// Checks run in a fixed order, and the first failure returns at once with error set and the later
// fields at their defaults. Callers must test error before using any field.
CommandLine CommandLine::parse(const QStringList& args) {
    CommandLine c;
    Parser parser;
    // An unknown option or a missing value ends here, with the parser's own message.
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
    // The command word is matched case-sensitively against the four names. With no word, mode
    // stays Gui.
    if (!positional.isEmpty()) {
        if (positional[0] == QLatin1String("scan"))
            c.mode = Mode::Scan;
        else if (positional[0] == QLatin1String("sim"))
            c.mode = Mode::Sim;
        else if (positional[0] == QLatin1String("read"))
            c.mode = Mode::Read;
        else if (positional[0] == QLatin1String("verify"))
            c.mode = Mode::Verify;
        else {
            c.error = QStringLiteral("Unknown command: %1").arg(positional[0]);
            return c;
        }
    }
    // Help and version return before any option value is checked, so "scan --help --from x" still
    // gives help. An unknown command or a second positional word is rejected before this point.
    if (c.help || c.version) return c;
    c.demo = parser.isSet("demo");
    // Each --port is split at its first '='. The number before it must be 1-255, and the path
    // after it must not be empty. Example: "3=/dev/ttyUSB0" maps port 3, while "=x", "0=x" and
    // "3=" fail. A repeated N keeps the last path, because insert replaces.
    for (const QString& value : parser.values("port")) {
        const qsizetype eq = value.indexOf(QLatin1Char('='));
        bool ok = false;
        const int n = eq > 0 ? value.left(eq).toInt(&ok) : 0;
        if (!ok || n < 1 || n > 255 || eq + 1 >= value.size()) {
            c.error = QStringLiteral("--port wants N=PATH with N from 1 to 255, got: %1").arg(value);
            return c;
        }
        c.ports.insert(n, value.mid(eq + 1));
    }
    c.device = parser.value("device");
    c.settings = parser.value("settings");
    QString why;
    // The settings are only validated here; the text is stored as given.
    if (!LineSettings::parse(c.settings, &why)) {
        c.error = QStringLiteral("--settings: %1").arg(why);
        return c;
    }
    bool okFrom = false, okTo = false;
    // Both bounds have parser defaults, 0 and 250, so they are always checked. An equal --from and
    // --to is accepted.
    c.from = addressOf(parser.value("from"), &okFrom);
    c.to = addressOf(parser.value("to"), &okTo);
    if (!okFrom || !okTo || c.from > c.to) {
        c.error = QStringLiteral("--from and --to must be whole numbers 0-255 with --from not above --to");
        return c;
    }
    bool okAddress = false, okTicks = false;
    c.address = addressOf(parser.value("address"), &okAddress);
    c.ticks = parser.value("ticks").toInt(&okTicks);
    c.csv = parser.value("csv");
    // --ticks must be at least 1, but with --csv 0 is also allowed. A negative count always fails,
    // and there is no upper bound. Example: "--ticks 0 --csv out.csv" passes, while "--ticks 0"
    // alone fails.
    if (!okAddress || !okTicks || c.ticks < (c.csv.isEmpty() ? 1 : 0)) {
        c.error = QStringLiteral("--address must be 0-255 and --ticks at least 1 (0 only with --csv)");
        return c;
    }
    c.model = parser.value("model");
    c.extended = parser.isSet("extended");
    c.battery = parser.isSet("battery");
    c.trace = parser.isSet("trace");
    c.quick = parser.isSet("quick");
    // turnaround has no parser default, so it is checked only when given; otherwise it stays at
    // -1.
    if (parser.isSet("turnaround")) {
        bool ok = false;
        c.turnaround = parser.value("turnaround").toInt(&ok);
        if (!ok || c.turnaround < 1 || c.turnaround > 1000) {
            c.error = QStringLiteral("--turnaround must be a whole number of milliseconds 1-1000");
            return c;
        }
    }
    // The points are kept in order as given; their text is not checked here.
    c.points = parser.values("point");
    c.serial = parser.value("serial");
    c.operatorName = parser.value("operator");
    c.reference = parser.value("reference");
    c.report = parser.value("report");
    c.json = parser.value("json");
    c.ofReading = parser.isSet("of-reading");
    bool okClass = false, okPointTicks = false;
    c.tolerance = parser.value("tolerance").toDouble(&okClass);
    c.pointTicks = parser.value("point-ticks").toInt(&okPointTicks);
    // !(tolerance > 0) also rejects a NaN, which a test for tolerance <= 0 would let through. The
    // accepted range is above 0 up to 100; point ticks must be 1-100.
    if (!okClass || !(c.tolerance > 0) || c.tolerance > 100 || !okPointTicks || c.pointTicks < 1 ||
        c.pointTicks > 100) {
        c.error = QStringLiteral("--tolerance must be a number above 0 (percent) and --point-ticks 1-100");
        return c;
    }
    c.ptyPath = parser.value("pty");
    c.tcp = parser.value("tcp");
    c.gateway = parser.isSet("gateway");
    QString badDevice;
    // A device text that fails Endpoint::parse is an error only when the parse gave a reason. A
    // failure with an empty reason passes, and the text is kept as given.
    if (!c.device.isEmpty() && !Endpoint::parse(c.device, &badDevice) && !badDevice.isEmpty()) {
        c.error = QStringLiteral("--device: %1").arg(badDevice);
        return c;
    }
    if (c.demo && !c.device.isEmpty())
        c.error = QStringLiteral("--demo and --device exclude each other");
    else if (c.mode == Mode::Sim && c.ptyPath.isEmpty() == c.tcp.isEmpty())
        c.error = QStringLiteral("sim needs --pty LINKPATH or --tcp HOST:PORT");
    else if (c.gateway && c.tcp.isEmpty())
        c.error = QStringLiteral("--gateway goes with sim --tcp");
    else if (c.mode == Mode::Verify && c.points.isEmpty())
        c.error = QStringLiteral("verify needs at least one --point, such as --point \"U=100%,I=100%\"");
    // The cross-option checks above set at most one error, the first of the chain that applies.
    // Unlike the earlier checks, they return the CommandLine with every field filled.
    return c;
}

} // namespace qd
