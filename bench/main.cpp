// qd_bench: timing and memory figures of the link, the panels and the start-up, over the in-process
// virtual port and over a pseudo-terminal served by `qdtool sim`. Prints medians with their targets.

#include "core/CalibrationRecord.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "link/Endpoint.h"
#include "link/ExchangeFrame.h"
#include "link/ExchangeScope.h"
#include "link/LineSettings.h"
#include "link/ModbusCrc.h"
#include "link/PortMap.h"
#include "link/QtSerialLink.h"
#include "link/VirtualSerialLink.h"
#include "panels/ac/AcPanels.h"
#include "panels/ac/MeterPanels.h"
#include "panels/framework/PanelEnv.h"
#include "panels/framework/PanelRecording.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/TrendWindow.h"
#include "shell/BusScanner.h"
#include "shell/PanelDispatch.h"
#include "shell/PanelFactory.h"
#include "shell/TrafficModel.h"
#include "shell/frmComm.h"
#include "shell/frmMonitor.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"
#include "sim/Module.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>
#include <algorithm>
#include <cstdio>
#include <ctime>
#include <functional>
#ifdef __GLIBC__
#include <malloc.h>
#endif
#include <memory>
#include <unistd.h>

namespace {

constexpr double kTurnaroundMs = 3.0; // the simulator's default, used by the in-process bus and by `sim`
constexpr int kAc8Address = 1;        // AH1001 on the demo bus
constexpr int kMeterAddress = 7;      // MQ46E1 on the demo bus (opens Meter3RelayPanel)
constexpr int kSilentAddress = 200;   // nobody on the demo bus

// Milliseconds since the first call. The function-local static timer starts once, on first use,
// and C++11 makes that start thread-safe. Only the difference between two readings means anything,
// and every timing in the bench is taken that way.
double wallMs() {
    static QElapsedTimer t = [] {
        QElapsedTimer e;
        e.start();
        return e;
    }();
    return static_cast<double>(t.nsecsElapsed()) / 1e6;
}

// CPU time of every thread of this process, in ms, read from CLOCK_PROCESS_CPUTIME_ID. Time spent
// blocked does not count, so the difference of two readings around a wait is the work done during
// it.
double cpuMs() {
    timespec ts{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) * 1e3 + static_cast<double>(ts.tv_nsec) / 1e6;
}

// Takes the list by value, so sorting does not reorder the caller's samples. An empty list gives
// NaN, which add() shows as n/a. An even count averages the two middle values: {4, 1, 3, 2} sorts
// to 1, 2, 3, 4 and gives (2 + 3) / 2 = 2.5.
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
    // Set by each writeBytes. The next takeBytes uses it as the start of that exchange.
    double lastWrite = 0;
    // Time of the latest readyRead, stamped by the slot connected in Counting's constructor. It
    // marks when the last part of a reply came in.
    double lastArrival = 0;
    // Size of the latest request. takeBytes uses it to compute the line time of that single
    // exchange.
    qint64 lastRequest = 0;
};

// Declared ahead because Counting::takeBytes calls it before its definition further down.
double lineMs(const qd::LineSettings& line, const Tally& t);

// Wraps a link class and counts at its byte-level overrides. The bench reads `tally` directly and
// subtracts a copy taken before a tick or exchange to get that tick's or exchange's share.
// Constructor arguments are forwarded to Base unchanged.
template <class Base> class Counting : public Base {
public:
    template <class... A> explicit Counting(A&&... a) : Base(std::forward<A>(a)...) {
        // Connected before any wait connects its own slot: runs first on the same signal.
        QObject::connect(this, &qd::SerialLink::readyRead, this, [this] { tally.lastArrival = wallMs(); });
    }
    Tally tally;

protected:
    // The counts and the write time are recorded before the bytes are handed to the base link, so
    // the stamp always precedes any reply the base link can deliver.
    bool writeBytes(const QByteArray& bytes) override {
        ++tally.exchanges;
        tally.requestBytes += bytes.size();
        tally.lastRequest = bytes.size();
        tally.lastWrite = wallMs();
        return Base::writeBytes(bytes);
    }
    // inExchangesMs grows on every take, even an empty one after a timeout, while lateMs grows
    // only when bytes came back. Example: written at 100.0, last arrival at 122.0, line time 21.5
    // gives 0.5 ms late. The one-exchange Tally holds only this request and this reply, so lineMs
    // counts one 3.5-character gap and one turnaround.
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
    // Example with a character time of 1.0 ms: one exchange of an 8-byte request and a 7-byte
    // reply gives 1.0 × (15 + 3.5) + 3.0 = 21.5 ms. For a Tally of n exchanges, both the
    // 3.5-character gap and the turnaround are counted n times.
    const double charMs = line.charMicros() / 1000.0;
    return charMs * (static_cast<double>(t.requestBytes + t.replyBytes) + 3.5 * t.exchanges) +
           kTurnaroundMs * t.exchanges;
}

// ---------------------------------------------------------------- report

struct Row {
    // Every field is already a finished string; print() only measures widths and pads.
    QString figure, path, value, target, verdict;
};
// Filled by add and addInfo in the order the parts run, then printed as the table.
QList<Row> rows;
// Free-text lines printed under the table, explaining where tick time beyond the line goes.
QStringList details;

// A value equal to the target passes, since the test is <=. NaN compares false but is tested
// first, so it shows as "n/a" rather than MISS. `decimals` only sets the precision shown; the
// verdict uses the unrounded value.
void add(const QString& figure, const QString& path, double value, const QString& unit, double target,
         const QString& targetText, int decimals = 2) {
    const bool pass = value <= target;
    rows.append({figure, path, QString::number(value, 'f', decimals) + unit, targetText,
                 qIsNaN(value) ? QStringLiteral("n/a")
                 : pass        ? QStringLiteral("PASS")
                               : QStringLiteral("MISS")});
}

// For figures without a target: the target and result columns both show "-".
void addInfo(const QString& figure, const QString& path, const QString& value) {
    rows.append({figure, path, value, QStringLiteral("-"), QStringLiteral("-")});
}

// Progress and warnings go to stderr, so stdout carries only the report that print() writes.
void say(const QString& s) {
    std::fprintf(stderr, "%s\n", qPrintable(s));
}

// ---------------------------------------------------------------- link figures

QByteArray readRequest(int address, int start, int count) {
    // Builds a Modbus read-holding-registers request (function 3): the address, then start and
    // count each as a big-endian 16-bit value, with no CRC. Arguments (200, 0x50, 8) give the
    // bytes C8 03 00 50 00 08. monitorRefresh appends a CRC itself with withCrc.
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
    // kSilentAddress has no module on the demo bus, so each exchange waits out its whole timeout.
    // An expect of 21 is the full reply to an 8-register read (5 + 2 × 8 bytes). Any reply means
    // the wait ended early and the sample does not measure idle waiting, hence the warning.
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

// Per-exchange samples. The warm-up exchanges and any exchange whose reply is incomplete are left
// out.
struct Delays {
    QList<double> wakeMs;   // the byte that completes the reply is seen -> the exchange returns
    QList<double> excessMs; // whole exchange minus its line time
};

// Small reads from a module that answers: when does the exchange return after its last byte?
Delays lastByteDelays(qd::SerialLink& link, const Tally& tally, const qd::LineSettings& line, int address,
                      int reps) {
    Delays d;
    // For count 1 the reply is 5 + 2 = 7 bytes: address, function, byte count, one 16-bit register
    // and the 16-bit CRC. These are the 7-byte replies the report rows name.
    const int count = 1, expected = 5 + 2 * count;
    // -1 means "not seen yet". The slot stamps only the first readyRead that finds the whole reply
    // buffered, so later signals of the same exchange do not move the stamp.
    double seen = -1;
    // Connected before the wait connects its own slot, so this runs first on the same signal.
    auto c = QObject::connect(&link, &qd::SerialLink::readyRead, [&] {
        if (seen < 0 && link.inBufferCount() >= expected) seen = wallMs();
    });
    for (int i = 0; i < reps + 2; ++i) {
        // Handles events left over from the previous exchange before the clock starts, so their
        // handling is not timed.
        QCoreApplication::processEvents();
        // Copy of the running counters; subtracting it after the exchange gives this exchange's
        // own request and reply bytes.
        const Tally before = tally;
        seen = -1;
        const double t0 = wallMs();
        const QByteArray reply =
            qd::exchangeOnce(link, readRequest(address, 0x0000, count), {.expect = expected}).bytes;
        const double t1 = wallMs();
        // A short reply or a missing stamp leaves nothing to measure. That pass is skipped whether
        // or not it is a warm-up pass, so fewer than `reps` samples can come back.
        if (reply.size() != expected || seen < 0) {
            say(QStringLiteral("warning: reply of %1 bytes").arg(reply.size()));
            continue;
        }
        if (i < 2) continue; // warm-up
        Tally one;
        one.exchanges = 1;
        one.requestBytes = tally.requestBytes - before.requestBytes;
        one.replyBytes = tally.replyBytes - before.replyBytes;
        // From the slot's stamp of the completing byte to the return of exchangeOnce, so this is
        // the wake-up delay of the wait alone.
        d.wakeMs.append(t1 - seen);
        d.excessMs.append(t1 - t0 - lineMs(line, one));
    }
    // The lambda captures locals by reference, so it is disconnected before they go out of scope.
    QObject::disconnect(c);
    return d;
}

// ---------------------------------------------------------------- panel ticks

struct TickFigures {
    // Measured tick time over pure time, one per recorded tick. A value of 1.0 means the tick took
    // nothing beyond line time and pauses.
    QList<double> ratio;
    QList<double> tickMs;
    QList<double> exchangeExcessMs; // time inside the exchanges minus their line time
    QList<double> outsideMs;        // time outside the exchanges minus the pauses
    QList<double> lateMs;           // the replies' arrival after their line time
    // Pure time and exchange count of the last recorded tick, not medians; the rows print them as
    // the panel's shape.
    double pureMs = 0;
    int exchanges = 0;
    // Also counts the two warm-up ticks, since it is incremented before they are skipped.
    int bad = 0;
};

// One poll tick of a panel on `link`, timed; its pure time is the line time of what it exchanged plus
// the panel's own pauses.
struct OneTick {
    // ms is the wall time of pollOnce, insideMs the time between the link's writes and takes, and
    // pauseMs the pause allowance that went into pureMs.
    double ms = 0, pureMs = 0, insideMs = 0, lateMs = 0, pauseMs = 0;
    int exchanges = 0;
    bool good = false;
    // This tick's share of the link's byte and exchange counts; its line time comes from these.
    Tally one;
};
// `tally` is a reference to the link's running counters, so `before` is a copy taken ahead of
// pollOnce and every per-tick figure is a difference. Example: two exchanges of 21.5 ms line time
// each plus a 50 ms pause give a pureMs of 93.0, and a 95.0 ms tick gives a ratio of about 1.022.
OneTick oneTick(qd::TestPanel& panel, const Tally& tally, const qd::LineSettings& line, double pauseMs) {
    const Tally before = tally;
    const qint64 pausesBefore = qd::ExchangeScope::pausesAskedMs();
    const double t0 = wallMs();
    panel.pollOnce();
    OneTick t;
    t.ms = wallMs() - t0;
    // A negative pause: the panel's own pauses as it asked for them in this tick.
    if (pauseMs < 0) pauseMs = static_cast<double>(qd::ExchangeScope::pausesAskedMs() - pausesBefore);
    t.pauseMs = pauseMs;
    t.good = panel.lastTickGood();
    t.one.exchanges = tally.exchanges - before.exchanges;
    t.one.requestBytes = tally.requestBytes - before.requestBytes;
    t.one.replyBytes = tally.replyBytes - before.replyBytes;
    t.exchanges = t.one.exchanges;
    t.insideMs = tally.inExchangesMs - before.inExchangesMs;
    t.lateMs = tally.lateMs - before.lateMs;
    t.pureMs = lineMs(line, t.one) + pauseMs;
    return t;
}

TickFigures ticks(qd::TestPanel& panel, const Tally& tally, const qd::LineSettings& line, double pauseMs,
                  int reps) {
    TickFigures f;
    for (int i = 0; i < reps + 2; ++i) {
        QCoreApplication::processEvents(); // paints of the last tick happen before the clock starts
        const OneTick t = oneTick(panel, tally, line, pauseMs);
        // Counted before the warm-up skip, so `bad` includes the first two ticks.
        if (!t.good) ++f.bad;
        if (i < 2) continue; // warm-up
        f.exchangeExcessMs.append(t.insideMs - lineMs(line, t.one));
        // Everything the panel did around its exchanges (decoding, painting, bookkeeping), less
        // the pause the tick was credited with.
        f.outsideMs.append(t.ms - t.insideMs - t.pauseMs);
        f.lateMs.append(t.lateMs);
        f.pureMs = t.pureMs;
        f.exchanges = t.exchanges;
        f.tickMs.append(t.ms);
        f.ratio.append(t.ms / t.pureMs);
    }
    return f;
}

struct PanelCase {
    QString panel;
    int address;
    QString model;
    double pauseMs; // the panel's own written pauses in one tick
};

// Built once on first call. Ac8Panel on address 1 is credited with 50 ms of pauses per tick and
// Meter3RelayPanel on address 7 with none. tickRows, virtualPort and soak all iterate this list.
const QList<PanelCase>& panelCases() {
    static const QList<PanelCase> cases = {
        {QStringLiteral("Ac8Panel"), kAc8Address, QStringLiteral("AH1001"), 50.0},
        {QStringLiteral("Meter3RelayPanel"), kMeterAddress, QStringLiteral("MQ46E1"), 0.0},
    };
    return cases;
}

// The same ticks as the windows run them: the calibration record listening to the traffic tap (the
// bus monitor closed), then the bus monitor open as well, its table shown and following the newest row.
void monitorRows(qd::TestPanel& panel, const PanelCase& pc, const Tally& tally, const qd::LineSettings& line,
                 const QString& path, int reps) {
    // The temporary folder is removed with its file when the function returns. The record and the
    // monitor both live until then, so both stay attached through both tick series.
    QTemporaryDir dir;
    qd::CalibrationRecord record(dir.filePath(QStringLiteral("record.jsonl")));
    record.start();
    const TickFigures closed = ticks(panel, tally, line, pc.pauseMs, reps);
    add(QStringLiteral("%1 tick, %2 baud, monitor closed (record on)").arg(pc.panel).arg(line.baud), path,
        median(closed.ratio), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
    // Created only after the first series, so that series runs with no monitor. show() makes its
    // table follow the newest row during the second series.
    qd::frmMonitor monitor;
    monitor.show();
    const TickFigures open = ticks(panel, tally, line, pc.pauseMs, reps);
    add(QStringLiteral("%1 tick, %2 baud, monitor open").arg(pc.panel).arg(line.baud), path,
        median(open.ratio), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
    if (closed.bad || open.bad)
        say(QStringLiteral("warning: bad ticks of %1 with the tap listening").arg(pc.panel));
    // Frames already in the table plus frames waiting for the table's next flush: together,
    // everything the tap delivered to the monitor.
    details << QStringLiteral("%1 %2 baud, %3, monitor open: %4 frames in its table")
                   .arg(pc.panel)
                   .arg(line.baud)
                   .arg(path)
                   .arg(monitor.model()->framesKept() + monitor.model()->framesQueued());
}

void tickRows(qd::SerialLink& link, const Tally& tally, const QString& settings, const QString& path,
              int reps) {
    // The settings are literal strings from this file. The parsed line gives the baud for labels
    // and the character time that lineMs uses.
    const qd::LineSettings line = *qd::LineSettings::parse(settings);
    for (const PanelCase& pc : panelCases()) {
        // `selected` and `mainWindow` are locals, and the panel reaches them through pointers in
        // `env`. The panel is therefore destroyed with w.reset() before they leave scope at the
        // end of the iteration.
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
        // The unique_ptr owns the created widget. A result that is not a TestPanel, including
        // null, is reported and skipped.
        std::unique_ptr<QWidget> w(qd::PanelFactory::instance().create(pc.panel, env));
        auto* panel = qobject_cast<qd::TestPanel*>(w.get());
        if (!panel) {
            say(QStringLiteral("no panel %1").arg(pc.panel));
            continue;
        }
        // With the poll timer stopped, only the bench's pollOnce calls reach the link, so every
        // tick measured is one the bench started.
        panel->pollTimer()->stop();
        panel->show();
        const TickFigures f = ticks(*panel, tally, line, pc.pauseMs, reps);
        if (f.bad)
            say(QStringLiteral("warning: %1 bad ticks of %2 at %3").arg(f.bad).arg(pc.panel, settings));
        const QString what = QStringLiteral("%1 tick, %2 baud (%3 exch., pure %4 ms, tick %5 ms)")
                                 .arg(pc.panel)
                                 .arg(line.baud)
                                 .arg(f.exchanges)
                                 .arg(f.pureMs, 0, 'f', 1)
                                 .arg(median(f.tickMs), 0, 'f', 1);
        add(what, path, median(f.ratio), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
        details << QStringLiteral(
                       "%1 %2 baud, %3: exchanges %4 ms over their line time (replies arrive %6 ms late), "
                       "panel %5 ms outside them")
                       .arg(pc.panel)
                       .arg(line.baud)
                       .arg(path)
                       .arg(median(f.exchangeExcessMs), 0, 'f', 2)
                       .arg(median(f.outsideMs), 0, 'f', 2)
                       .arg(median(f.lateMs), 0, 'f', 2);
        // Reuses the same shown panel, so the recording and monitor figures come from the same
        // window as the plain ticks above.
        monitorRows(*panel, pc, tally, line, path, reps);
        panel->close();
        w.reset();
        // Runs work posted during the close and destruction before the next panel is created, so
        // it does not land in the next panel's first tick.
        QCoreApplication::processEvents();
    }
}

// ---------------------------------------------------------------- in-process virtual port

void virtualPort(int reps, int tickReps) {
    const QString path = QStringLiteral("virtual");
    // A fresh demo bus. A time scale of 1.0 keeps real line timing, unlike churn's 0.
    auto bus = qd::sim::Bus::demo();
    bus->setTimeScale(1.0);
    bus->setTurnaroundMs(kTurnaroundMs);
    CountingVirtual link(bus.get(), 1);
    link.setSettings(QStringLiteral("9600,n,8,1"));
    link.setPortOpen(true);

    say(QStringLiteral("virtual port: idle wait"));
    add(QStringLiteral("CPU during a 1 s wait, no reply"), path, median(idleCpu(link, reps)),
        QStringLiteral(" ms"), 10.0, QStringLiteral("< 10 ms"));

    say(QStringLiteral("virtual port: last byte to return"));
    // 10 × reps exchanges, the same count that print() states in the header. The tally and the
    // line come from the same link object.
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
    // Only the two modules of panelCases change baud code; the other demo modules keep theirs, and
    // no panel here polls them.
    link.setSettings(QStringLiteral("115200,n,8,1"));
    say(QStringLiteral("virtual port: ticks at 115200"));
    tickRows(link, link.tally, QStringLiteral("115200,n,8,1"), path, tickReps);
    link.setPortOpen(false);
}

// ---------------------------------------------------------------- every panel class

// Every panel class of the demo bus ticked on the in-process port at 9600 and at 115200: tick over pure
// time, the pure time being the line time of its exchanges and the pauses it asked for in that tick.
void everyPanel(int reps) {
    const QString path = QStringLiteral("virtual");
    // A bus of its own, so baud changes made by virtualPort do not carry over here.
    auto bus = qd::sim::Bus::demo();
    bus->setTimeScale(1.0);
    bus->setTurnaroundMs(kTurnaroundMs);
    CountingVirtual link(bus.get(), 1);
    // Keeps the first demo module of each panel class; codes[i] is taken as the model at address i
    // + 1, the same mapping churn uses. If codes 0 and 2 map to one class, only address 1 is
    // ticked for it.
    const QStringList codes = qd::sim::demoModelCodes();
    QList<int> firstAddress;
    QStringList seen;
    for (int i = 0; i < codes.size(); ++i) {
        const QString panel = qd::PanelDispatch::panelFor(codes[i]);
        if (seen.contains(panel)) continue;
        seen << panel;
        firstAddress << i + 1;
    }
    for (const QString& settings : {QStringLiteral("9600,n,8,1"), QStringLiteral("115200,n,8,1")}) {
        const qd::LineSettings line = *qd::LineSettings::parse(settings);
        // Moves every demo module to baud code 0 before the 115200 pass. They stay there
        // afterwards, which is why the list runs 9600 first.
        if (line.baud == 115200)
            for (int address = 1; address <= codes.size(); ++address)
                if (qd::sim::Module* m = bus->module(address)) m->setBaudCode(0);
        link.setSettings(settings);
        link.setPortOpen(true);
        say(QStringLiteral("every panel class at %1").arg(line.baud));
        for (int k = 0; k < seen.size(); ++k) {
            const int address = firstAddress[k];
            const QString model = codes[address - 1];
            qd::SelectedModule selected;
            selected.address = QString::number(address);
            selected.modelCode = model;
            selected.voltageRange = 250;
            selected.currentRange = 5;
            // Set only for models whose code starts with "BT"; the extended search flag on the
            // next line is set only for MH1001. Every other model gets 0 for both.
            selected.batterySearch = model.startsWith(QLatin1String("BT")) ? 1 : 0;
            selected.extendedSearch = model == QLatin1String("MH1001") ? 1 : 0;
            QWidget mainWindow;
            qd::PanelEnv env;
            env.link = &link;
            env.selected = &selected;
            env.mainWindow = &mainWindow;
            std::unique_ptr<QWidget> w(qd::PanelFactory::instance().create(seen[k], env));
            auto* panel = qobject_cast<qd::TestPanel*>(w.get());
            if (!panel) continue;
            panel->pollTimer()->stop();
            panel->show();
            // -1 makes oneTick credit each tick with the pauses the panel itself asked for,
            // because the classes pause differently and no fixed figure fits all of them.
            const TickFigures f = ticks(*panel, link.tally, line, -1, reps);
            add(QStringLiteral("%1 (%2) tick / pure, %3 baud%4")
                    .arg(seen[k], model)
                    .arg(line.baud)
                    .arg(f.bad ? QStringLiteral(", %1 bad ticks").arg(f.bad) : QString()),
                path, median(f.ratio), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
            details << QStringLiteral(
                           "%1 %2 baud: %3 exch., pure %4 ms; exchanges %5 ms over their line time, "
                           "panel %6 ms outside them and its pauses")
                           .arg(seen[k])
                           .arg(line.baud)
                           .arg(f.exchanges)
                           .arg(f.pureMs, 0, 'f', 1)
                           .arg(median(f.exchangeExcessMs), 0, 'f', 2)
                           .arg(median(f.outsideMs), 0, 'f', 2);
            panel->close();
            w.reset();
            QCoreApplication::processEvents();
        }
        // Closed after each pass; the next pass reopens the link with its own settings.
        link.setPortOpen(false);
    }
}

// ---------------------------------------------------------------- bus search

// The demo bus searched from 1 to 255 at 9600 over the in-process port with real line timing: the
// normal search (one address per 100 ms tick, 0.3 s for a silent one) and the quick one beside it.
void searchRows() {
    const QString path = QStringLiteral("virtual");
    // Indexed by the bool: [0] holds the normal search, [1] the quick one.
    QStringList foundBy[2];
    for (const bool quick : {false, true}) {
        say(quick ? QStringLiteral("search: quick, 1-255") : QStringLiteral("search: normal, 1-255"));
        // A new bus and link for each pass, so nothing from the first search carries into the
        // second.
        auto bus = qd::sim::Bus::demo();
        bus->setTimeScale(1.0);
        bus->setTurnaroundMs(kTurnaroundMs);
        qd::VirtualSerialLink link(bus.get(), 1);
        link.setSettings(QStringLiteral("9600,n,8,1"));
        qd::BusScanner scanner(link, 1, 255, 0x0050, false);
        if (quick) scanner.setQuick(qd::BusScanner::kDefaultTurnaroundMs);
        // By address: the demo's module with live measurements where the identity would be answers
        // with other bytes each time.
        QObject::connect(&scanner, &qd::BusScanner::found,
                         [&](const qd::ScanHit& h) { foundBy[quick] << h.rowText(); });
        // Quits on `finished`. exec() blocks here while the scanner works from events, so the
        // measured span is the whole search.
        QEventLoop loop;
        QObject::connect(&scanner, &qd::BusScanner::finished, &loop, &QEventLoop::quit);
        const double t0 = wallMs();
        // On a start failure the link's error is recorded and the function returns, which also
        // leaves out the comparison row.
        if (!scanner.start()) {
            addInfo(QStringLiteral("search"), path, link.errorString());
            return;
        }
        loop.exec();
        // Wall time from start() to `finished`, in seconds; the quick search is held to 25 s and
        // the normal one is only reported.
        const double seconds = (wallMs() - t0) / 1000.0;
        if (quick)
            add(QStringLiteral("quick search, demo bus 1-255, 9600 (allowance %1 ms)")
                    .arg(qd::BusScanner::kDefaultTurnaroundMs),
                path, seconds, QStringLiteral(" s"), 25.0, QStringLiteral("<= 25 s"), 1);
        else
            addInfo(QStringLiteral("normal search, demo bus 1-255, 9600"), path,
                    QString::number(seconds, 'f', 1) + QStringLiteral(" s"));
    }
    // The two lists are compared element by element in found order. Any difference in count, order
    // or row text gives DIFFERENT.
    addInfo(QStringLiteral("modules found, normal / quick search"), path,
            QStringLiteral("%1 / %2, %3")
                .arg(foundBy[0].size())
                .arg(foundBy[1].size())
                .arg(foundBy[0] == foundBy[1] ? QStringLiteral("the same") : QStringLiteral("DIFFERENT")));
}

// ---------------------------------------------------------------- bus monitor

// The bus monitor shown and following, its ring full (100,000 frames): how long one refresh takes that
// brings a tenth of a second of a busy bus (40 exchanges, 80 frames) into the table and lets the view
// paint, median of `reps` x 5 refreshes.
void monitorRefresh(int reps) {
    const QString path = QStringLiteral("in-process");
    qd::frmMonitor monitor;
    monitor.resize(1100, 600);
    monitor.show();
    QCoreApplication::processEvents();
    qd::TrafficModel* m = monitor.model();
    quint64 exchange = 0;
    // A sent frame takes a new exchange number and its received partner reuses it, so each pair
    // shares one number. The reply bytes are "010310" plus 16 bytes plus the CRC, 21 in all,
    // matching `expect`.
    auto frame = [&](int address, bool sent) {
        qd::FrameEvent e;
        e.exchange = sent ? ++exchange : exchange;
        e.direction = sent ? qd::FrameDirection::Sent : qd::FrameDirection::Received;
        e.bytes = sent ? qd::withCrc(readRequest(address, 0, 8))
                       : qd::withCrc(QByteArray::fromHex("010310") + QByteArray(16, '\x01'));
        e.address = address;
        e.expect = 21;
        e.timeout = 1.0;
        e.outcome = sent ? qd::FrameOutcome::Waiting : qd::FrameOutcome::Complete;
        e.source = QStringLiteral("Ac8Panel");
        e.wallMs = QDateTime::currentMSecsSinceEpoch();
        return e;
    };
    // Adds exactly kCapacity frames, alternating sent and received and cycling over addresses 1 to
    // 200, so the ring is full before any timing starts. Each timed round's 80 frames then push
    // the oldest 80 out.
    for (int i = 0; i < qd::TrafficModel::kCapacity; ++i)
        m->add(frame(1 + i % 200, i % 2 == 0));
    // Flushes the fill and lets the view catch up first, so inserting the 100,000 rows is not part
    // of any sample.
    m->flush();
    QCoreApplication::processEvents();
    QList<double> took;
    for (int r = 0; r < 5 * reps; ++r) {
        for (int i = 0; i < 40; ++i) {
            m->add(frame(7, true));
            m->add(frame(7, false));
        }
        // The timed part is the flush of the 80 queued frames plus the event turn in which the
        // view follows and paints.
        const double t0 = wallMs();
        m->flush();
        QCoreApplication::processEvents(); // the view follows and paints
        took.append(wallMs() - t0);
    }
    add(QStringLiteral("bus monitor refresh, 80 frames into 100,000 rows"), path, median(took),
        QStringLiteral(" ms"), 50.0, QStringLiteral("< 50 ms"));
}

// ---------------------------------------------------------------- pseudo-terminal to `qdtool sim`

// `qdtool sim` with `simArgs`, and the figures of an open link to it; `open` points the link at the sim
// from the banner it printed.
void simPath(const QString& tool, const QString& path, const QStringList& simArgs, int reps, int tickReps,
             const std::function<void(CountingSerial&, const QByteArray&)>& open) {
    QProcess sim;
    sim.setProgram(tool);
    // The 9600 settings are appended after the caller's arguments, so every sim started here
    // serves at 9600.
    sim.setArguments(simArgs + QStringList{QStringLiteral("--settings"), QStringLiteral("9600,n,8,1")});
    sim.setProcessChannelMode(QProcess::SeparateChannels);
    sim.start();
    QByteArray banner;
    QElapsedTimer t;
    t.start();
    // Reads until the banner contains "Serving", 10 s have passed, or waitForReadyRead fails
    // because no output came within 10 s or the process ended. Output is accumulated, so a banner
    // split across reads still matches.
    while (!banner.contains("Serving") && t.elapsed() < 10000 && sim.waitForReadyRead(10000))
        banner += sim.readAllStandardOutput();
    // On failure, stdout and stderr of the sim go to the log, the process is killed and reaped,
    // and the path gets a single info row.
    if (!banner.contains("Serving")) {
        say(QStringLiteral("sim did not start: %1 %2")
                .arg(QString::fromLocal8Bit(banner), QString::fromLocal8Bit(sim.readAllStandardError())));
        sim.kill();
        sim.waitForFinished();
        addInfo(QStringLiteral("%1 figures").arg(path), path, QStringLiteral("sim did not start"));
        return;
    }
    {
        // Lives in its own block, so the port is destroyed, and its connection closed, before the
        // sim is terminated below.
        CountingSerial port;
        port.setCommPort(1);
        port.setSettings(QStringLiteral("9600,n,8,1"));
        // Runs before setPortOpen, so the port-map override or the endpoint is in place when the
        // port opens.
        open(port, banner);
        if (!port.setPortOpen(true)) {
            say(port.errorString());
        } else {
            say(QStringLiteral("%1: idle wait").arg(path));
            add(QStringLiteral("CPU during a 1 s wait, no reply"), path, median(idleCpu(port, reps)),
                QStringLiteral(" ms"), 10.0, QStringLiteral("< 10 ms"));
            say(QStringLiteral("%1: last byte to return").arg(path));
            const Delays d = lastByteDelays(port, port.tally, port.line(), kAc8Address, 10 * reps);
            add(QStringLiteral("last reply byte read by the tool -> exchange returns"), path,
                median(d.wakeMs), QStringLiteral(" ms"), 2.0, QStringLiteral("< 2 ms"), 3);
            add(QStringLiteral("whole exchange minus line time (7-byte reply, 9600)"), path,
                median(d.excessMs), QStringLiteral(" ms"), 2.0, QStringLiteral("< 2 ms"), 3);
            say(QStringLiteral("%1: ticks at 9600").arg(path));
            // Only 9600 over this path; the 115200 figures come from the in-process port.
            tickRows(port, port.tally, QStringLiteral("9600,n,8,1"), path, tickReps);
            port.setPortOpen(false);
        }
    }
    // terminate first; kill only if the sim has not ended within 5 s, then reap it.
    sim.terminate();
    if (!sim.waitForFinished(5000)) {
        sim.kill();
        sim.waitForFinished();
    }
}

void ptyPath(const QString& tool, int reps, int tickReps) {
    // The process id in the name keeps two bench runs from using the same path. The sim is told to
    // create its pty there through --pty.
    const QString link = QStringLiteral("/tmp/qd_bench_%1").arg(::getpid());
    // Maps comm port 1, the port simPath sets with setCommPort(1), to that pty path; the banner is
    // not needed.
    simPath(tool, QStringLiteral("pty + sim"), {QStringLiteral("sim"), QStringLiteral("--pty"), link}, reps,
            tickReps,
            [&](CountingSerial&, const QByteArray&) { qd::PortMap::instance().setOverride(1, link); });
}

// RTU over TCP on the loopback interface to `qdtool sim --tcp` (a serial server in front of the bus).
void tcpPath(const QString& tool, int reps, int tickReps) {
    // Port 0 lets the operating system choose the port; the lambda reads the chosen one back from
    // the banner. Without a match, captured(1) is empty and the endpoint gets port 0.
    simPath(tool, QStringLiteral("tcp + sim"),
            {QStringLiteral("sim"), QStringLiteral("--tcp"), QStringLiteral("127.0.0.1:0")}, reps, tickReps,
            [](CountingSerial& port, const QByteArray& banner) {
                const auto m = QRegularExpression(QStringLiteral("tcp://127\\.0\\.0\\.1:(\\d+)"))
                                   .match(QString::fromLatin1(banner));
                port.setEndpoint({qd::Endpoint::Kind::RtuOverTcp, QStringLiteral("127.0.0.1"),
                                  static_cast<quint16>(m.captured(1).toUInt())});
            });
}

// ---------------------------------------------------------------- start-up and memory

void startUp(const QString& tool, int reps) {
    const QString path = QStringLiteral("qdtool --demo");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    env.insert(QStringLiteral("QD_STARTUP_PROBE"), QStringLiteral("1"));
    QList<double> ms;
    // reps + 1 starts, and the first one (i == 0) is not recorded.
    for (int i = 0; i < reps + 1; ++i) {
        QProcess p;
        p.setProcessEnvironment(env);
        QByteArray out;
        const double t0 = wallMs();
        p.start(tool, {QStringLiteral("--demo")});
        // t1 is taken as soon as "shown" is read, so the child's exit time is not counted. If no
        // output arrives within 10 s, the loop ends and that start is skipped.
        while (!out.contains("shown") && p.waitForReadyRead(10000))
            out += p.readAllStandardOutput();
        const double t1 = wallMs();
        // The child gets 5 s to end on its own and is then killed, so a child that stays up cannot
        // block the next start.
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
    // The median in ms is shown in seconds. If every start failed, the list is empty and the row
    // shows n/a.
    add(QStringLiteral("start-up to main window shown (offscreen)"), path, median(ms) / 1000.0,
        QStringLiteral(" s"), 0.5, QStringLiteral("< 0.5 s"), 3);
}

// For a line "VmRSS:    81920 kB" the key is "VmRSS" and the value 81920. Lines without a " kB"
// unit are skipped. An unreadable file gives an empty map, so value() returns 0 for any key.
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
    // A fresh process with its own QApplication, so none of the bench's widgets, buses or rows
    // count in the resident figure.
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
    // Five ticks with event turns between them, as the tick rows run them, so the resident size
    // includes decoded and painted state.
    for (int i = 0; i < 5; ++i) {
        QCoreApplication::processEvents();
        panel->pollOnce();
    }
    QCoreApplication::processEvents();
    const auto kb = statusKb();
    // The single stdout line that memory() parses: name, value, name, value, in kB.
    std::printf("VmRSS %lld VmHWM %lld\n", kb.value(QStringLiteral("VmRSS")),
                kb.value(QStringLiteral("VmHWM")));
    std::fflush(stdout);
    w.reset();
    return 0;
}

// Runs this same executable with --memory-probe, which main() checks before creating its own
// QApplication.
void memory(const QString& self) {
    QProcess p;
    p.start(self, {QStringLiteral("--memory-probe")});
    p.waitForFinished(30000);
    // simplified() collapses whitespace, so "VmRSS 81920 VmHWM 90112" splits into four parts with
    // the values at 1 and 3; 81920 kB / 1024 = 80.0 MiB. Fewer than four parts, from a failed or
    // timed-out child, gives "probe failed".
    const QList<QByteArray> parts = p.readAllStandardOutput().simplified().split(' ');
    if (parts.size() < 4) {
        addInfo(QStringLiteral("resident memory, window + Ac8Panel open"), QStringLiteral("in-process demo"),
                QStringLiteral("probe failed"));
        return;
    }
    addInfo(QStringLiteral("resident memory (VmRSS), main window + Ac8Panel open"),
            QStringLiteral("demo bus"),
            QStringLiteral("%1 MiB (peak %2 MiB)")
                .arg(parts[1].toDouble() / 1024.0, 0, 'f', 1)
                .arg(parts[3].toDouble() / 1024.0, 0, 'f', 1));
}

// ---------------------------------------------------------------- soak

// Save dialogs answered with a file in the soak's folder; every other box with its first button.
class SoakPrompts : public qd::Prompts {
public:
    // Installs itself when constructed and uninstalls when destroyed, so prompts are answered this
    // way only while the object lives, which is the soak's scope.
    explicit SoakPrompts(QString dir) : dir_(std::move(dir)) { install(this); }
    ~SoakPrompts() override { install(nullptr); }
    // Logs the text to stderr and answers Ok, whatever buttons the box offers.
    Answer message(QWidget*, const QString& text, const QString&, Icon, Buttons) override {
        say(QStringLiteral("soak: message: %1").arg(text));
        return Answer::Ok;
    }
    // Every text-input prompt gets no value.
    std::optional<QString> input(QWidget*, const QString&, const QString&, const QString&) override {
        return std::nullopt;
    }
    // Keeps only the file name of the proposed path and puts it in dir_. Recordings therefore land
    // in the soak's temporary folder, which is removed when the soak ends.
    std::optional<QString> saveFileName(QWidget*, const QString&, const QString& proposed,
                                        const QString&) override {
        return dir_ + QLatin1Char('/') + QFileInfo(proposed).fileName();
    }

private:
    QString dir_;
};

// Bytes allocated and not freed, where the C library tells.
double heapMiB() {
#ifdef __GLIBC__
    // mallinfo2().uordblks is the glibc count of bytes in allocated chunks. Other C libraries give
    // NaN, which prints as "nan" in the info rows.
    return static_cast<double>(mallinfo2().uordblks) / (1024.0 * 1024.0);
#else
    return qQNaN();
#endif
}

// VmRSS from /proc/self/status, converted from kB to MiB. It is 0 when the file cannot be read.
double residentMiB() {
    return static_cast<double>(statusKb().value(QStringLiteral("VmRSS"))) / 1024.0;
}

// ---------------------------------------------------------------- panel churn

// Every panel class opened on its demo module as the main window opens it, shown, ticked once and
// closed, then left to go as it goes in the tool (its deferred delete run by an event loop), `rounds`
// times over: resident memory after the first tenth of the rounds against the end, and any widget
// left behind.
void churn(int rounds) {
    const QString path = QStringLiteral("virtual, instant line");
    auto bus = qd::sim::Bus::demo();
    // Time scale 0, the line the path calls instant, so opening and closing dominate rather than
    // waiting on the wire.
    bus->setTimeScale(0);
    qd::VirtualSerialLink link(bus.get(), 1);
    link.setPortOpen(true);
    QWidget mainWindow;
    struct Case {
        QString panel;
        int address;
        QString model;
    };
    QList<Case> cases;
    QStringList seen;
    const QStringList codes = qd::sim::demoModelCodes();
    for (int i = 0; i < codes.size(); ++i) {
        const QString panel = qd::PanelDispatch::panelFor(codes[i]);
        if (seen.contains(panel)) continue;
        seen << panel;
        // The same first-module-per-class choice as everyPanel, with the model kept alongside.
        cases.append({panel, i + 1, codes[i]});
    }
    say(QStringLiteral("churn: %1 panel classes, %2 rounds").arg(cases.size()).arg(rounds));
    // Taken after mainWindow exists, so only widgets that the panels leave behind count.
    const int widgetsBefore = static_cast<int>(QApplication::allWidgets().size());
    // For 50 rounds memory is sampled after round 5; for 5 rounds, or for 1, after round 1.
    const int settleRound = std::max(1, rounds / 10);
    QMap<QString, QList<double>> openMs;
    double settled = 0, settledHeap = 0;
    QElapsedTimer clock;
    clock.start();
    for (int round = 0; round < rounds; ++round) {
        for (const Case& c : cases) {
            qd::SelectedModule selected;
            selected.address = QString::number(c.address);
            selected.modelCode = c.model;
            selected.voltageRange = 250;
            selected.currentRange = 5;
            selected.batterySearch = c.model.startsWith(QLatin1String("BT")) ? 1 : 0;
            selected.extendedSearch = c.model == QLatin1String("MH1001") ? 1 : 0;
            qd::PanelEnv env;
            env.link = &link;
            env.selected = &selected;
            env.mainWindow = &mainWindow;
            // Opening: from the click to the window shown and painted, before its first tick.
            const double t0 = wallMs();
            // A QPointer becomes null when its widget is deleted, which is how the check below
            // tells that the deferred delete ran.
            QPointer<QWidget> w = qd::PanelFactory::instance().create(c.panel, env);
            if (!w) continue;
            auto* panel = qobject_cast<qd::TestPanel*>(w.data());
            // A widget that is not a TestPanel gets WA_DeleteOnClose, so close() deletes it too; a
            // TestPanel gets no attribute here.
            if (panel)
                panel->pollTimer()->stop();
            else
                w->setAttribute(Qt::WA_DeleteOnClose);
            w->show();
            QCoreApplication::processEvents();
            // With a single round the first round is the only sample, so it is kept.
            if (round > 0 || rounds == 1)
                openMs[c.panel].append(wallMs() - t0); // the first round warms caches
            if (panel) panel->pollOnce();
            w->close();
            // The event loop the main window runs: deferred deletes and posted events go here.
            QEventLoop loop;
            QTimer::singleShot(0, &loop, &QEventLoop::quit);
            loop.exec();
            // Still alive after the loop turn means the close did not end in a delete. It is
            // reported and deleted here, so it does not pile up over the rounds.
            if (w) {
                say(QStringLiteral("churn: %1 still there after its close").arg(c.panel));
                delete w.data();
            }
        }
        // Resident size and heap after the last panel of the settle round; growth is measured from
        // here.
        if (round + 1 == settleRound) {
            settled = residentMiB();
            settledHeap = heapMiB();
        }
    }
    const double growth = residentMiB() - settled;
    const int opens = rounds * static_cast<int>(cases.size());
    // Total elapsed time over all opens, including the tick, the close and the loop turn: 12,000
    // ms over 400 opens gives 30.0 ms.
    addInfo(QStringLiteral("churn: panel opened, ticked and closed, median of all classes"), path,
            QString::number(clock.elapsed() / std::max(1.0, static_cast<double>(opens)), 'f', 1) +
                QStringLiteral(" ms"));
    add(QStringLiteral("churn: memory growth after %1 of %2 rounds (%3 opens)")
            .arg(settleRound)
            .arg(rounds)
            .arg(opens),
        path, growth, QStringLiteral(" MiB"), 1.0, QStringLiteral("< 1 MiB"));
    addInfo(QStringLiteral("churn: heap in use, then / at end"), path,
            QStringLiteral("%1 / %2 MiB").arg(settledHeap, 0, 'f', 2).arg(heapMiB(), 0, 'f', 2));
    QString slowest;
    double slowestMs = 0;
    QStringList perClass;
    // QMap iterates in key order, so per-class figures print alphabetically, and a tie keeps the
    // earlier class. With no samples the slowest name stays empty and its time 0.
    for (auto it = openMs.cbegin(); it != openMs.cend(); ++it) {
        const double ms = median(it.value());
        perClass << QStringLiteral("%1 %2").arg(it.key()).arg(ms, 0, 'f', 1);
        if (ms > slowestMs) {
            slowestMs = ms;
            slowest = it.key();
        }
    }
    add(QStringLiteral("opening a panel, slowest class (%1), median").arg(slowest), path, slowestMs,
        QStringLiteral(" ms"), 150, QStringLiteral("< 150 ms"), 1);
    details << QStringLiteral("opening, median ms per class: %1").arg(perClass.join(QStringLiteral(", ")));
    // The target is 0, so any widget left behind gives MISS.
    add(QStringLiteral("churn: widgets left behind"), path,
        static_cast<double>(QApplication::allWidgets().size() - widgetsBefore), QString(), 0,
        QStringLiteral("0"), 0);
}

// Both panels of the tick rows polled every 100 ms for `minutes` on the in-process bus at 115200 (where
// both ticks fit in the period), each recording to CSV with a trend of four lines open: resident memory
// must stop growing once the first minute is over, and the ticks must stay as close to their line time
// as without recording.
void soak(double minutes) {
    const QString path = QStringLiteral("virtual, 115200");
    auto bus = qd::sim::Bus::demo();
    bus->setTimeScale(1.0);
    bus->setTurnaroundMs(kTurnaroundMs);
    // The modules move to baud code 0 before the link is set to 115200, so both sides agree from
    // the first tick.
    for (const PanelCase& pc : panelCases())
        bus->module(pc.address)->setBaudCode(0);
    CountingVirtual link(bus.get(), 1);
    link.setSettings(QStringLiteral("115200,n,8,1"));
    link.setPortOpen(true);
    const qd::LineSettings line = *qd::LineSettings::parse(QStringLiteral("115200,n,8,1"));
    QTemporaryDir dir;
    SoakPrompts prompts(dir.path());
    QWidget mainWindow;

    // Each Soaked is heap-allocated, so `selected` keeps its address while the vector grows;
    // `env.selected` points into it.
    struct Soaked {
        PanelCase pc;
        qd::SelectedModule selected;
        std::unique_ptr<QWidget> widget;
        qd::TestPanel* panel = nullptr;
        QList<double> ratio, bare;
        double pureMs = 0;
        int ticks = 0, bad = 0;
    };
    std::vector<std::unique_ptr<Soaked>> panels;
    for (const PanelCase& pc : panelCases()) {
        auto s = std::make_unique<Soaked>();
        s->pc = pc;
        s->selected.address = QString::number(pc.address);
        s->selected.modelCode = pc.model;
        s->selected.voltageRange = 250;
        s->selected.currentRange = 5;
        qd::PanelEnv env;
        env.link = &link;
        env.selected = &s->selected;
        env.mainWindow = &mainWindow;
        s->widget.reset(qd::PanelFactory::instance().create(pc.panel, env));
        s->panel = qobject_cast<qd::TestPanel*>(s->widget.get());
        if (!s->panel) {
            say(QStringLiteral("no panel %1").arg(pc.panel));
            return;
        }
        s->panel->pollTimer()->stop();
        s->panel->show();
        // The same ticks without recording or trend first, on this machine at this moment.
        for (int i = 0; i < 32; ++i) {
            QCoreApplication::processEvents();
            const OneTick t = oneTick(*s->panel, link.tally, line, pc.pauseMs);
            if (i >= 2) s->bare.append(t.ms / t.pureMs);
            s->pureMs = t.pureMs;
        }
        // Clicks the panel's record check box and trend button by control name, as a user would,
        // which starts the CSV recording and opens the trend window.
        qobject_cast<QAbstractButton*>(s->panel->control(QStringLiteral("CheRecord")))->click();
        qobject_cast<QAbstractButton*>(s->panel->control(QStringLiteral("CmdTrend")))->click();
        auto* trend = s->panel->findChild<qd::TrendWindow*>();
        int shown = 0;
        // Shows up to four captioned columns; a column counts only when setShown returns true.
        for (const qd::ValueColumn& c : trend->columns())
            if (shown < 4 && !c.caption.isEmpty() && trend->setShown(c.name, true)) ++shown;
        panels.push_back(std::move(s));
    }

    say(QStringLiteral("soak: %1 min, both panels every 100 ms").arg(minutes));
    const double total = minutes * 60000.0;
    // A 5-minute soak compares from 60 s on; a 1-minute soak compares from 30 s on.
    const double settled = std::min(60000.0, total / 2); // memory is compared from here on
    // -1 means "not yet sampled"; peakAfter is tracked only once atSettled is set.
    double atStart = 0, atSettled = -1, peakAfter = 0;
    const double t0 = wallMs();
    QTimer driver;
    // Both panels tick inside the timeout handler, so a period whose ticks run longer than 100 ms
    // delays the next timeout.
    driver.setTimerType(Qt::PreciseTimer);
    driver.setInterval(100);
    int periods = 0;
    QStringList halfMinutes; // resident MiB every 30 s
    QEventLoop loop;
    QObject::connect(&driver, &QTimer::timeout, [&] {
        ++periods;
        bus->clearRequests(); // the simulator's own log of requests is no memory of the tool's
        for (auto& s : panels) {
            QCoreApplication::processEvents(); // the lines and paints of the last tick, as in the tick rows
            const OneTick t = oneTick(*s->panel, link.tally, line, s->pc.pauseMs);
            ++s->ticks;
            if (!t.good) ++s->bad;
            // The first two ticks of each panel are not recorded.
            if (s->ticks > 2) s->ratio.append(t.ms / t.pureMs);
        }
        const double now = wallMs() - t0;
        // Sampled at the fifth period, about half a second in, once both panels have ticked a few
        // times.
        if (periods == 5) atStart = residentMiB();
        if (atSettled < 0 && now >= settled) atSettled = residentMiB();
        if (atSettled >= 0) peakAfter = std::max(peakAfter, residentMiB());
        // One sample per 30 s boundary crossed: with two entries, the third is appended at the
        // first period at or past 90,000 ms.
        if (now >= 30000.0 * (halfMinutes.size() + 1))
            halfMinutes
                << QStringLiteral("%1 (heap %2)").arg(residentMiB(), 0, 'f', 1).arg(heapMiB(), 0, 'f', 2);
        // Quitting from the handler ends exec() after this period's ticks have finished.
        if (now >= total) loop.quit();
    });
    driver.start();
    loop.exec();
    driver.stop();
    const double atEnd = residentMiB();
    const double elapsed = (wallMs() - t0) / 1000.0;

    addInfo(QStringLiteral("soak %1 min: resident memory at start / after %2 s / at end")
                .arg(minutes)
                .arg(settled / 1000.0, 0, 'f', 0),
            path,
            QStringLiteral("%1 / %2 / %3 MiB")
                .arg(atStart, 0, 'f', 1)
                .arg(atSettled, 0, 'f', 1)
                .arg(atEnd, 0, 'f', 1));
    // Growth is the higher of the peak after settling and the final size, minus the size at
    // settling: 85.0 then, peak 85.6, end 85.2 gives 0.6 MiB.
    add(QStringLiteral("soak: memory growth after the first minute (highest minus then)"), path,
        std::max(peakAfter, atEnd) - atSettled, QStringLiteral(" MiB"), 2.0, QStringLiteral("< 2 MiB"), 2);
    details << QStringLiteral("soak: resident MiB (heap in use) every 30 s: %1")
                   .arg(halfMinutes.join(QStringLiteral(", ")));
    for (auto& s : panels) {
        auto* trend = s->panel->findChild<qd::TrendWindow*>();
        int points = 0;
        for (int k = 0; k < trend->model().boxes(); ++k)
            points += trend->model().size(k);
        const auto* recording = s->panel->findChild<qd::PanelRecording*>();
        add(QStringLiteral("soak: %1 tick / pure line time, without recording").arg(s->pc.panel), path,
            median(s->bare), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
        add(QStringLiteral("soak: %1 tick / pure line time, recording + 4 trend lines").arg(s->pc.panel),
            path, median(s->ratio), QString(), 1.05, QStringLiteral("<= 1.05"), 3);
        // The CSV row count shown is the tick count while recording is active; the file itself is
        // not read.
        details << QStringLiteral(
                       "soak %1: pure tick %7 ms; %2 ticks in %3 s (%4 bad), %5 CSV rows, %6 trend "
                       "points held")
                       .arg(s->pc.panel)
                       .arg(s->ticks)
                       .arg(elapsed, 0, 'f', 0)
                       .arg(s->bad)
                       .arg(recording && recording->isRecording() ? QString::number(s->ticks)
                                                                  : QStringLiteral("no"))
                       .arg(points)
                       .arg(s->pureMs, 0, 'f', 1);
        s->panel->close();
    }
    // Destroys the panels while the link, bus and prompts still exist, and the following event
    // turn runs work their destruction posted.
    panels.clear();
    QCoreApplication::processEvents();
}

// ---------------------------------------------------------------- output

QString cpuModel() {
    // The first "model name" line of /proc/cpuinfo; "unknown CPU" if the file cannot be read or
    // has no such line.
    QFile f(QStringLiteral("/proc/cpuinfo"));
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& l : f.readAll().split('\n'))
            if (l.startsWith("model name")) return QString::fromLatin1(l.mid(l.indexOf(':') + 1).trimmed());
    return QStringLiteral("unknown CPU");
}

void print(int reps, int tickReps) {
    // Each width starts at its header's length and grows to the widest cell in its column.
    int w0 = 6, w1 = 4, w2 = 5, w3 = 6;
    for (const Row& r : rows) {
        w0 = std::max<int>(w0, r.figure.size());
        w1 = std::max<int>(w1, r.path.size());
        w2 = std::max<int>(w2, r.value.size());
        w3 = std::max<int>(w3, r.target.size());
    }
    QTextStream out(stdout);
    const QString now = QDateTime::currentDateTime().toString(Qt::ISODate);
    // getloadavg fills the 1, 5 and 15 minute averages, and only the first is printed. The zeros
    // stay if the call fails.
    double load[3] = {0, 0, 0};
    ::getloadavg(load, 3);
    out << "qd_bench " << now << ", " << ::sysconf(_SC_NPROCESSORS_ONLN) << " CPUs, " << cpuModel()
        << ", load " << QString::number(load[0], 'f', 2) << "\n";
    out << "medians of " << reps << " idle waits, " << 10 * reps << " exchanges, " << tickReps
        << " ticks per row, " << reps << " starts\n\n";
    out << QStringLiteral("Figure").leftJustified(w0) << "  " << QStringLiteral("Path").leftJustified(w1)
        << "  " << QStringLiteral("Median").rightJustified(w2) << "  "
        << QStringLiteral("Target").leftJustified(w3) << "  Result\n";
    out << QString(w0 + w1 + w2 + w3 + 16, QLatin1Char('-')) << "\n";
    for (const Row& r : rows)
        out << r.figure.leftJustified(w0) << "  " << r.path.leftJustified(w1) << "  "
            << r.value.rightJustified(w2) << "  " << r.target.leftJustified(w3) << "  " << r.verdict << "\n";
    out << "\nWhere the tick time beyond the line goes (medians):\n";
    for (const QString& d : details)
        out << "  " << d << "\n";
    out << "\nLine time of one exchange = (request bytes + reply bytes + 3.5) x bits per char / baud + "
        << kTurnaroundMs
        << " ms turnaround:\n"
           "  what the simulator puts between the first request byte and the last reply byte "
           "(Bus::fromMaster\n"
           "  and Bus::respond; `qdtool sim` times the same from the request's arrival on the pty).\n"
           "Pure time of a tick = the line time of each of its exchanges + the panel's own pauses "
           "(Ac8Panel:\n"
           "  50 ms before its second read). Nothing else: no poll interval, no decoding, no painting.\n"
           "  The ratio is the measured pollOnce() over that, panel shown (offscreen).\n"
           "CPU is this process's (CLOCK_PROCESS_CPUTIME_ID) over a read of an address nobody has.\n"
           "Start-up: from starting `qdtool --demo` (QT_QPA_PLATFORM=offscreen, QD_STARTUP_PROBE=1) to its\n"
           "  \"shown\" line at the main window's first paint; the first start is left out.\n"
           "Memory: a fresh process with the main window on the demo bus and an Ac8Panel shown and polled.\n"
           "Over the pty the demo modules listen at 9600 only, so 115200 is measured in-process.\n"
           "Search: BusScanner over the demo bus, addresses 1-255 at 9600, in-process with real line "
           "timing,\n"
           "  once: the normal search and the quick one (silent address: line time + allowance, no pacing).\n"
           "Bus monitor: the window shown and following, 100,000 frames kept; one refresh is 80 new frames\n"
           "  (the oldest 80 leave) and the view's paint.\n"
           "Churn (--churn ROUNDS, alone): every panel class of the demo bus opened, shown, ticked once and\n"
           "  closed on an instant line, ROUNDS times over, an event loop turn after each close; opening is\n"
           "  create + show + one turn of events (painted), before the first tick; the first round is left "
           "out.\n"
           "Soak (--soak MINUTES, alone): both panels ticked in turn every 100 ms at 115200 in-process, "
           "each\n"
           "  recording to CSV with a trend window of four lines shown; memory growth is the highest "
           "resident\n"
           "  size after the first minute (half the run when shorter) minus the size then.\n";
}

} // namespace

int main(int argc, char** argv) {
    // Offscreen is set before any QApplication is built, here or in the memory-probe child, unless
    // the caller chose a platform.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    // Checked before this process builds its QApplication, because memoryProbe builds its own.
    for (int i = 1; i < argc; ++i)
        if (QByteArray(argv[i]) == "--memory-probe") return memoryProbe(argc, argv);

    QApplication app(argc, argv);
    int reps = 7, tickReps = 21;
    QString only;           // one part: virtual, pty, tcp, startup, memory, search or monitor
    double soakMinutes = 0; // > 0: the soak run alone
    int churnRounds = 0;    // > 0: the panel churn alone, that many rounds of every class
    QString tool = QStringLiteral(QD_TOOL_PATH);
    const QStringList args = app.arguments();
    // Later options override earlier ones: "--reps 5 --quick" ends with 3 and 5.
    for (int i = 1; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--quick")) {
            reps = 3;
            tickReps = 5;
        } else if (args[i] == QLatin1String("--reps") && i + 1 < args.size()) {
            // At least 1; tick rows get three times as many, so --reps 4 gives 12 ticks per row.
            reps = std::max(1, args[++i].toInt());
            tickReps = 3 * reps;
        } else if (args[i] == QLatin1String("--only") && i + 1 < args.size()) {
            only = args[++i];
        } else if (args[i] == QLatin1String("--qdtool") && i + 1 < args.size()) {
            tool = args[++i];
        } else if (args[i] == QLatin1String("--soak") && i + 1 < args.size() && args[i + 1].toDouble() > 0) {
            soakMinutes = args[++i].toDouble();
        } else if (args[i] == QLatin1String("--churn") && i + 1 < args.size() && args[i + 1].toInt() > 0) {
            churnRounds = args[++i].toInt();
        } else {
            std::fprintf(stderr, "usage: qd_bench [--quick | --reps N] [--only "
                                 "virtual|pty|tcp|startup|memory|search|monitor|panels] [--qdtool PATH]\n"
                                 "       qd_bench --soak MINUTES\n"
                                 "       qd_bench --churn ROUNDS\n");
            return 2;
        }
    }
    // Churn is checked before soak, so with both options only churn runs.
    if (churnRounds > 0) {
        churn(churnRounds);
        print(reps, tickReps);
        return 0;
    }
    if (soakMinutes > 0) {
        soak(soakMinutes);
        print(reps, tickReps);
        return 0;
    }
    // Falls back to a qdtool one directory above the bench binary, only when the given path is not
    // executable.
    if (!QFileInfo(tool).isExecutable()) {
        const QString beside = QCoreApplication::applicationDirPath() + QStringLiteral("/../qdtool");
        if (QFileInfo(beside).isExecutable()) tool = beside;
    }

    // An empty --only runs every part except "panels", which has to be asked for by name.
    auto wanted = [&](const char* part) { return only.isEmpty() || only == QLatin1String(part); };
    const bool haveTool = QFileInfo(tool).isExecutable();
    if (!haveTool)
        addInfo(QStringLiteral("pty and start-up figures"), tool, QStringLiteral("qdtool not found"));
    if (wanted("virtual")) virtualPort(reps, tickReps);
    if (haveTool && wanted("pty")) ptyPath(tool, reps, tickReps);
    if (haveTool && wanted("tcp")) tcpPath(tool, reps, tickReps);
    if (haveTool && wanted("startup")) {
        say(QStringLiteral("start-up"));
        startUp(tool, reps);
    }
    if (only == QLatin1String("panels")) everyPanel(reps); // not in the default run: several minutes
    if (wanted("search")) searchRows();
    if (wanted("monitor")) {
        say(QStringLiteral("bus monitor"));
        monitorRefresh(reps);
    }
    if (wanted("memory")) {
        say(QStringLiteral("memory"));
        memory(QCoreApplication::applicationFilePath());
    }
    // Printed even when parts were skipped; those appear only through their info rows.
    print(reps, tickReps);
    return 0;
}
