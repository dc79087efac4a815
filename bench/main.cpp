// qd_bench: timing and memory figures of the link, the panels and the start-up, over the in-process
// virtual port and over a pseudo-terminal served by `qdtool sim`. Prints medians with their targets.

#include "link/ExchangeFrame.h"
#include "link/LineSettings.h"
#include "link/PortMap.h"
#include "link/QtSerialLink.h"
#include "link/VirtualSerialLink.h"
#include "panels/ac/AcPanels.h"
#include "panels/ac/MeterPanels.h"
#include "panels/framework/PanelEnv.h"
#include "shell/PanelFactory.h"
#include "core/SelectedModule.h"
#include "shell/frmComm.h"
#include "sim/Bus.h"
#include "sim/Module.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#include <memory>
#include <unistd.h>

namespace {

constexpr double kTurnaroundMs = 3.0; // the simulator's default, used by the in-process bus and by `sim`
constexpr int kAc8Address = 1;        // AH1001 on the demo bus
constexpr int kMeterAddress = 7;      // MQ46E1 on the demo bus (opens Meter3RelayPanel)
constexpr int kSilentAddress = 200;   // nobody on the demo bus

double wallMs() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

double cpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

double median(QList<double> v) {
    if (v.isEmpty()) return qQNaN();
    std::sort(v.begin(), v.end());
    const qsizetype n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2.0;
}

// Bytes each way and exchanges, counted at the link's device calls.
struct Tally {
    int exchanges = 0;
    qint64 requestBytes = 0;
    qint64 replyBytes = 0;
    double inExchangesMs = 0; // from each write to its read
    double lateMs = 0;        // the reply's last byte arrived this much after its line time
    double lastWrite = 0;
    double lastArrival = 0;
    qint64 lastRequest = 0;
};

double lineMs(const qd::LineSettings& line, const Tally& t);

template <class Base> class Counting : public Base {
public:
    template <class... A> explicit Counting(A&&... a) : Base(std::forward<A>(a)...) {
        // Connected before any wait connects its own slot: runs first on the same signal.
        QObject::connect(this, &qd::SerialLink::readyRead, this, [this] { tally.lastArrival = wallMs(); });
    }
    Tally tally;

protected:
    bool writeBytes(const QByteArray& bytes) override {
        ++tally.exchanges;
        tally.requestBytes += bytes.size();
        tally.lastRequest = bytes.size();
        tally.lastWrite = wallMs();
        return Base::writeBytes(bytes);
    }
    QByteArray takeBytes() override {
        QByteArray r = Base::takeBytes();
        tally.replyBytes += r.size();
        tally.inExchangesMs += wallMs() - tally.lastWrite;
        Tally one;
        one.exchanges = 1;
        one.requestBytes = tally.lastRequest;
        one.replyBytes = r.size();
        if (!r.isEmpty()) tally.lateMs += tally.lastArrival - tally.lastWrite - lineMs(this->line(), one);
        return r;
    }
};
using CountingVirtual = Counting<qd::VirtualSerialLink>;
using CountingSerial = Counting<qd::QtSerialLink>;

// What the simulator puts on the line for one exchange: the request, 3.5 characters of silence, the
// turnaround and the reply (Bus::fromMaster and Bus::respond).
double lineMs(const qd::LineSettings& line, const Tally& t) {
    const double charMs = line.charMicros() / 1000.0;
    return charMs * (static_cast<double>(t.requestBytes + t.replyBytes) + 3.5 * t.exchanges) +
           kTurnaroundMs * t.exchanges;
}

// ---------------------------------------------------------------- report

struct Row {
    QString figure, path, value, target, verdict;
};
QList<Row> rows;
QStringList details;

void add(const QString& figure, const QString& path, double value, const QString& unit, double target,
         const QString& targetText, int decimals = 2) {
    const bool pass = value <= target;
    rows.append({figure, path, QString::number(value, 'f', decimals) + unit, targetText,
                 qIsNaN(value) ? QStringLiteral("n/a") : pass ? QStringLiteral("PASS") : QStringLiteral("MISS")});
}

void addInfo(const QString& figure, const QString& path, const QString& value) {
    rows.append({figure, path, value, QStringLiteral("-"), QStringLiteral("-")});
}

void say(const QString& s) {
    std::fprintf(stderr, "%s\n", qPrintable(s));
}

// ---------------------------------------------------------------- link figures

QByteArray readRequest(int address, int start, int count) {
    QByteArray r;
    r.append(static_cast<char>(address));
    r.append('\x03');
    r.append(static_cast<char>(start >> 8));
    r.append(static_cast<char>(start & 0xFF));
    r.append(static_cast<char>(count >> 8));
    r.append(static_cast<char>(count & 0xFF));
    return r;
}

// CPU of this process during a 1 s wait that nobody answers.
QList<double> idleCpu(qd::SerialLink& link, int reps) {
    QList<double> cpu;
    for (int i = 0; i < reps; ++i) {
        const double c0 = cpuMs();
        const QByteArray reply =
            qd::exchangeOnce(link, readRequest(kSilentAddress, 0x50, 8), {.expect = 21}).bytes;
        cpu.append(cpuMs() - c0);
        if (!reply.isEmpty()) say(QStringLiteral("warning: the silent address answered"));
    }
    return cpu;
}

struct Delays {
    QList<double> wakeMs;   // the byte that completes the reply is seen -> the exchange returns
    QList<double> excessMs; // whole exchange minus its line time
};

// Small reads from a module that answers: when does the exchange return after its last byte?
Delays lastByteDelays(qd::SerialLink& link, const Tally& tally, const qd::LineSettings& line, int address,
                      int reps) {
    Delays d;
    const int count = 1, expected = 5 + 2 * count;
    double seen = -1;
    // Connected before the wait connects its own slot, so this runs first on the same signal.
    auto c = QObject::connect(&link, &qd::SerialLink::readyRead, [&] {
        if (seen < 0 && link.inBufferCount() >= expected) seen = wallMs();
    });
    for (int i = 0; i < reps + 2; ++i) {
        QCoreApplication::processEvents();
        const Tally before = tally;
        seen = -1;
        const double t0 = wallMs();
        const QByteArray reply =
            qd::exchangeOnce(link, readRequest(address, 0x0000, count), {.expect = expected}).bytes;
        const double t1 = wallMs();
        if (reply.size() != expected || seen < 0) {
            say(QStringLiteral("warning: reply of %1 bytes").arg(reply.size()));
            continue;
        }
        if (i < 2) continue; // warm-up
        Tally one;
        one.exchanges = 1;
        one.requestBytes = tally.requestBytes - before.requestBytes;
        one.replyBytes = tally.replyBytes - before.replyBytes;
        d.wakeMs.append(t1 - seen);
        d.excessMs.append(t1 - t0 - lineMs(line, one));
    }
    QObject::disconnect(c);
    return d;
}

// ---------------------------------------------------------------- panel ticks

struct TickFigures {
    QList<double> ratio;
    QList<double> tickMs;
    QList<double> exchangeExcessMs; // time inside the exchanges minus their line time
    QList<double> outsideMs;        // time outside the exchanges minus the pauses
    QList<double> lateMs;           // the replies' arrival after their line time
    double pureMs = 0;
    int exchanges = 0;
    int bad = 0;
};

// Poll ticks of a panel on `link`; the pure time is the line time of what the tick exchanged plus the
// panel's own pauses.
TickFigures ticks(qd::TestPanel& panel, const Tally& tally, const qd::LineSettings& line, double pauseMs,
                  int reps) {
    TickFigures f;
    for (int i = 0; i < reps + 2; ++i) {
        QCoreApplication::processEvents(); // paints of the last tick happen before the clock starts
        const Tally before = tally;
        const double t0 = wallMs();
        panel.pollOnce();
        const double t1 = wallMs();
        if (!panel.lastTickGood()) ++f.bad;
        if (i < 2) continue; // warm-up
        Tally one;
        one.exchanges = tally.exchanges - before.exchanges;
        one.requestBytes = tally.requestBytes - before.requestBytes;
        one.replyBytes = tally.replyBytes - before.replyBytes;
        const double inside = tally.inExchangesMs - before.inExchangesMs;
        f.exchangeExcessMs.append(inside - lineMs(line, one));
        f.outsideMs.append(t1 - t0 - inside - pauseMs);
        f.lateMs.append(tally.lateMs - before.lateMs);
        const double pure = lineMs(line, one) + pauseMs;
        f.pureMs = pure;
        f.exchanges = one.exchanges;
        f.tickMs.append(t1 - t0);
        f.ratio.append((t1 - t0) / pure);
    }
    return f;
}

struct PanelCase {
    QString panel;
    int address;
    QString model;
    double pauseMs; // the panel's own written pauses in one tick
};

const QList<PanelCase>& panelCases() {
    static const QList<PanelCase> cases = {
        {QStringLiteral("Ac8Panel"), kAc8Address, QStringLiteral("AH1001"), 50.0},
        {QStringLiteral("Meter3RelayPanel"), kMeterAddress, QStringLiteral("MQ46E1"), 0.0},
    };
    return cases;
}

void tickRows(qd::SerialLink& link, const Tally& tally, const QString& settings, const QString& path,
              int reps) {
    const qd::LineSettings line = *qd::LineSettings::parse(settings);
    for (const PanelCase& pc : panelCases()) {
        qd::SelectedModule selected;
        selected.address = QString::number(pc.address);
        selected.modelCode = pc.model;
        selected.voltageRange = 250;
        selected.currentRange = 5;
        QWidget mainWindow;
        qd::PanelEnv env;
        env.link = &link;
        env.selected = &selected;
        env.mainWindow = &mainWindow;
        std::unique_ptr<QWidget> w(qd::PanelFactory::instance().create(pc.panel, env));
        auto* panel = qobject_cast<qd::TestPanel*>(w.get());
        if (!panel) {
            say(QStringLiteral("no panel %1").arg(pc.panel));
            continue;
        }
        panel->pollTimer()->stop();
        panel->show();
        const TickFigures f = ticks(*panel, tally, line, pc.pauseMs, reps);
        if (f.bad) say(QStringLiteral("warning: %1 bad ticks of %2 at %3").arg(f.bad).arg(pc.panel, settings));
        const QString what = QStringLiteral("%1 tick, %2 baud (%3 exch., pure %4 ms, tick %5 ms)")
                                 .arg(pc.panel)
                                 .arg(line.baud)
                                 .arg(f.exchanges)
                                 .arg(f.pureMs, 0, 'f', 1)
                                 .arg(median(f.tickMs), 0, 'f', 1);
        add(what, path, median(f.ratio), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
        details << QStringLiteral("%1 %2 baud, %3: exchanges %4 ms over their line time (replies arrive %6 ms late), "
                                      "panel %5 ms outside them")
                       .arg(pc.panel)
                       .arg(line.baud)
                       .arg(path)
                       .arg(median(f.exchangeExcessMs), 0, 'f', 2)
                       .arg(median(f.outsideMs), 0, 'f', 2)
                       .arg(median(f.lateMs), 0, 'f', 2);
        panel->close();
        w.reset();
        QCoreApplication::processEvents();
    }
}

// ---------------------------------------------------------------- in-process virtual port

void virtualPort(int reps, int tickReps) {
    const QString path = QStringLiteral("virtual");
    auto bus = qd::sim::Bus::demo();
    bus->setTimeScale(1.0);
    bus->setTurnaroundMs(kTurnaroundMs);
    CountingVirtual link(bus.get(), 1);
    link.setSettings(QStringLiteral("9600,n,8,1"));
    link.setPortOpen(true);

    say(QStringLiteral("virtual port: idle wait"));
    add(QStringLiteral("CPU during a 1 s wait, no reply"), path, median(idleCpu(link, reps)), QStringLiteral(" ms"),
        10.0, QStringLiteral("< 10 ms"));

    say(QStringLiteral("virtual port: last byte to return"));
    const Delays d = lastByteDelays(link, link.tally, link.line(), kAc8Address, 10 * reps);
    add(QStringLiteral("last reply byte delivered -> exchange returns"), path, median(d.wakeMs),
        QStringLiteral(" ms"), 2.0, QStringLiteral("< 2 ms"), 3);
    add(QStringLiteral("whole exchange minus line time (7-byte reply, 9600)"), path, median(d.excessMs),
        QStringLiteral(" ms"), 2.0, QStringLiteral("< 2 ms"), 3);

    say(QStringLiteral("virtual port: ticks at 9600"));
    tickRows(link, link.tally, QStringLiteral("9600,n,8,1"), path, tickReps);
    // The same modules moved to 115200 (baud code 0).
    for (const PanelCase& pc : panelCases())
        bus->module(pc.address)->setBaudCode(0);
    link.setSettings(QStringLiteral("115200,n,8,1"));
    say(QStringLiteral("virtual port: ticks at 115200"));
    tickRows(link, link.tally, QStringLiteral("115200,n,8,1"), path, tickReps);
    link.setPortOpen(false);
}

// ---------------------------------------------------------------- pseudo-terminal to `qdtool sim`

void ptyPath(const QString& tool, int reps, int tickReps) {
    const QString path = QStringLiteral("pty + sim");
    const QString link = QStringLiteral("/tmp/qd_bench_%1").arg(::getpid());
    QProcess sim;
    sim.setProgram(tool);
    sim.setArguments({QStringLiteral("sim"), QStringLiteral("--pty"), link, QStringLiteral("--settings"),
                      QStringLiteral("9600,n,8,1")});
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start();
    QByteArray banner;
    QElapsedTimer t;
    t.start();
    while (!banner.contains("Serving") && t.elapsed() < 10000 && sim.waitForReadyRead(10000))
        banner += sim.readAllStandardOutput();
    if (!banner.contains("Serving")) {
        say(QStringLiteral("sim did not start: %1 %2").arg(QString::fromLocal8Bit(banner),
                                                            QString::fromLocal8Bit(sim.readAllStandardError())));
        sim.kill();
        sim.waitForFinished();
        addInfo(QStringLiteral("pty figures"), path, QStringLiteral("sim did not start"));
        return;
    }
    qd::PortMap::instance().setOverride(1, link);
    {
        CountingSerial port;
        port.setCommPort(1);
        port.setSettings(QStringLiteral("9600,n,8,1"));
        if (!port.setPortOpen(true)) {
            say(port.errorString());
        } else {
            say(QStringLiteral("pty: idle wait"));
            add(QStringLiteral("CPU during a 1 s wait, no reply"), path, median(idleCpu(port, reps)),
                QStringLiteral(" ms"), 10.0, QStringLiteral("< 10 ms"));
            say(QStringLiteral("pty: last byte to return"));
            const Delays d = lastByteDelays(port, port.tally, port.line(), kAc8Address, 10 * reps);
            add(QStringLiteral("last reply byte read by the tool -> exchange returns"), path, median(d.wakeMs),
                QStringLiteral(" ms"), 2.0, QStringLiteral("< 2 ms"), 3);
            add(QStringLiteral("whole exchange minus line time (7-byte reply, 9600)"), path, median(d.excessMs),
                QStringLiteral(" ms"), 2.0, QStringLiteral("< 2 ms"), 3);
            say(QStringLiteral("pty: ticks at 9600"));
            tickRows(port, port.tally, QStringLiteral("9600,n,8,1"), path, tickReps);
            port.setPortOpen(false);
        }
    }
    sim.terminate();
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished();
    }
}

// ---------------------------------------------------------------- start-up and memory

void startUp(const QString& tool, int reps) {
    const QString path = QStringLiteral("qdtool --demo");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QD_STARTUP_PROBE"), QStringLiteral("1"));
    QList<double> ms;
    for (int i = 0; i < reps + 1; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        QByteArray out;
        const double t0 = wallMs();
        p.start(tool, {QStringLiteral("--demo")});
        while (!out.contains("shown") && p.waitForReadyRead(10000))
            out += p.readAllStandardOutput();
        const double t1 = wallMs();
        if (!p.waitForFinished(5000)) {
            p.kill();
            p.waitForFinished();
        }
        if (!out.contains("shown")) {
            say(QStringLiteral("start-up probe gave no answer"));
            continue;
        }
        if (i > 0) ms.append(t1 - t0); // the first start warms the file cache
    }
    add(QStringLiteral("start-up to main window shown (offscreen)"), path, median(ms) / 1000.0,
        QStringLiteral(" s"), 0.5, QStringLiteral("< 0.5 s"), 3);
}

QMap<QString, qint64> statusKb() {
    QMap<QString, qint64> kb;
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly)) return kb;
    for (const QByteArray& l : f.readAll().split('\n')) {
        const int colon = l.indexOf(':');
        if (colon < 0 || !l.endsWith(" kB")) continue;
        kb[QString::fromLatin1(l.left(colon))] = l.mid(colon + 1).chopped(3).trimmed().toLongLong();
    }
    return kb;
}

// Child process: the main window on the demo bus with an Ac8Panel open and polled; prints VmRSS.
int memoryProbe(int argc, char** argv) {
    QApplication app(argc, argv);
    auto bus = qd::sim::Bus::demo();
    bus->setTimeScale(1.0);
    auto* link = new qd::VirtualSerialLink(bus.get(), 1);
    qd::frmComm window(link);
    window.start();
    link->setSettings(QStringLiteral("9600,n,8,1"));
    link->setPortOpen(true);
    qd::SelectedModule selected;
    selected.address = QString::number(kAc8Address);
    selected.modelCode = QStringLiteral("AH1001");
    selected.voltageRange = 250;
    selected.currentRange = 5;
    qd::PanelEnv env;
    env.link = link;
    env.selected = &selected;
    env.mainWindow = &window;
    std::unique_ptr<QWidget> w(qd::PanelFactory::instance().create(QStringLiteral("Ac8Panel"), env));
    w->show();
    auto* panel = qobject_cast<qd::TestPanel*>(w.get());
    panel->pollTimer()->stop();
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        panel->pollOnce();
    }
    QCoreApplication::processEvents();
    const auto kb = statusKb();
    std::printf("VmRSS %lld VmHWM %lld\n", kb.value(QStringLiteral("VmRSS")), kb.value(QStringLiteral("VmHWM")));
    std::fflush(stdout);
    w.reset();
    return 0;
}

void memory(const QString& self) {
    QProcess p;
    p.start(self, {QStringLiteral("--memory-probe")});
    p.waitForFinished(30000);
    const QList<QByteArray> parts = p.readAllStandardOutput().simplified().split(' ');
    if (parts.size() < 4) {
        addInfo(QStringLiteral("resident memory, window + Ac8Panel open"), QStringLiteral("in-process demo"),
                QStringLiteral("probe failed"));
        return;
    }
    addInfo(QStringLiteral("resident memory (VmRSS), main window + Ac8Panel open"),
            QStringLiteral("demo bus"), QStringLiteral("%1 MiB (peak %2 MiB)")
                                            .arg(parts[1].toDouble() / 1024.0, 0, 'f', 1)
                                            .arg(parts[3].toDouble() / 1024.0, 0, 'f', 1));
}

// ---------------------------------------------------------------- output

QString cpuModel() {
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.startsWith("model name")) return QString::fromLatin1(l.mid(l.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown CPU");
}

void print(int reps, int tickReps) {
    int w0 = 6, w1 = 4, w2 = 5, w3 = 6;
    for (const Row& r : rows) {
        w0 = std::max<int>(w0, r.figure.size());
        w1 = std::max<int>(w1, r.path.size());
        w2 = std::max<int>(w2, r.value.size());
        w3 = std::max<int>(w3, r.target.size());
    }
    QTextStream out(stdout);
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    out << "qd_bench " << now << ", " << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs, " << cpuModel()
        << ", load " << QString::number(load[0], 'f', 2) << "\n";
    out << "medians of " << reps << " idle waits, " << 10 * reps << " exchanges, " << tickReps
        << " ticks per row, " << reps << " starts\n\n";
    out << QStringLiteral("Figure").leftJustified(w0) << "  " << QStringLiteral("Path").leftJustified(w1) << "  "
        << QStringLiteral("Median").rightJustified(w2) << "  " << QStringLiteral("Target").leftJustified(w3)
        << "  Result\n";
    out << QString(w0 + w1 + w2 + w3 + 16, QLatin1Char('-')) << "\n";
    for (const Row& r : rows)
        out << r.figure.leftJustified(w0) << "  " << r.path.leftJustified(w1) << "  " << r.value.rightJustified(w2)
            << "  " << r.target.leftJustified(w3) << "  " << r.verdict << "\n";
    out << "\nWhere the tick time beyond the line goes (medians):\n";
    for (const QString& d : details)
        out << "  " << d << "\n";
    out << "\nLine time of one exchange = (request bytes + reply bytes + 3.5) x bits per char / baud + "
        << kTurnaroundMs
        << " ms turnaround:\n"
           "  what the simulator puts between the first request byte and the last reply byte (Bus::fromMaster\n"
           "  and Bus::respond; `qdtool sim` times the same from the request's arrival on the pty).\n"
           "Pure time of a tick = the line time of each of its exchanges + the panel's own pauses (Ac8Panel:\n"
           "  50 ms before its second read). Nothing else: no poll interval, no decoding, no painting.\n"
           "  The ratio is the measured pollOnce() over that, panel shown (offscreen).\n"
           "CPU is this process's (CLOCK_PROCESS_CPUTIME_ID) over a read of an address nobody has.\n"
           "Start-up: from starting `qdtool --demo` (QT_QPA_PLATFORM=offscreen, QD_STARTUP_PROBE=1) to its\n"
           "  \"shown\" line at the main window's first paint; the first start is left out.\n"
           "Memory: a fresh process with the main window on the demo bus and an Ac8Panel shown and polled.\n"
           "Over the pty the demo modules listen at 9600 only, so 115200 is measured in-process.\n";
}

} // namespace

int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--memory-probe") return memoryProbe(argc, argv);

    QApplication app(argc, argv);
    int reps = 7, tickReps = 21;
    QString only; // one part: virtual, pty, startup or memory
    QString tool = QStringLiteral(QD_TOOL_PATH);
    const QStringList args = app.arguments();
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            reps = 3;
            tickReps = 5;
        } else if (args[i] == QLatin1String("--reps") && i + 1 < args.size()) {
            reps = std::max(1, args[++i].toInt());
            tickReps = 3 * reps;
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else if (args[i] == QLatin1String("--qdtool") && i + 1 < args.size()) {
            tool = args[++i];
        } else {
            std::fprintf(stderr, "usage: qd_bench [--quick | --reps N] [--only virtual|pty|startup|memory] [--qdtool PATH]\n");
            return 2;
        }
    }
    if (!QFileInfo(tool).isExecutable()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../qdtool");
        if (QFileInfo(beside).isExecutable()) tool = beside;
    }

    auto wanted = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    const bool haveTool = QFileInfo(tool).isExecutable();
    if (!haveTool) addInfo(QStringLiteral("pty and start-up figures"), tool, QStringLiteral("qdtool not found"));
    if (wanted("virtual")) virtualPort(reps, tickReps);
    if (haveTool && wanted("pty")) ptyPath(tool, reps, tickReps);
    if (haveTool && wanted("startup")) {
        say(QStringLiteral("start-up"));
        startUp(tool, reps);
    }
    if (wanted("memory")) {
        say(QStringLiteral("memory"));
        memory(QCoreApplication::applicationFilePath());
    }
    print(reps, tickReps);
    return 0;
}
