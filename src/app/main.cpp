/*
 * Parses the command line once and routes to one of five runs: the windowed tool, a bus scan, a
 * live read, a verification, or the demo bus served on a pseudo-terminal or over TCP. Each run
 * builds its own application object first: QApplication where panels (widgets) are involved,
 * QCoreApplication otherwise. The help, version and error paths build one only to print. The
 * headless runs share headlessLink for a link on port 1 and traceFrames for --trace. Port
 * overrides go into PortMap before any run starts. Simulator runs turn signals into a quit through
 * a socket pair; read and verify poll a flag.
 */
#include "core/CalibrationRecord.h"
#include "core/SelectedModule.h"
#include "core/Verification.h"
#include "link/Endpoint.h"
#include "link/LineSettings.h"
#include "link/PortMap.h"
#include "link/QtSerialLink.h"
#include "link/TrafficTap.h"
#include "link/VirtualSerialLink.h"
#include "shell/CommandLine.h"
#include "shell/PanelFactory.h"
#include "shell/QtTranslations.h"
#include "shell/ReadCommand.h"
#include "shell/ScanCommand.h"
#include "shell/VerifyCommand.h"
#include "shell/frmComm.h"
#include "sim/Bus.h"
#include "sim/FeedPoint.h"
#include "sim/PtyServer.h"
#include "sim/SimClock.h"
#include "sim/TcpServer.h"

#include <QApplication>
#include <QHostAddress>
#include <QSocketNotifier>
#include <QTextStream>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#ifdef Q_OS_UNIX
#include <sys/socket.h>
#include <unistd.h>
#endif
#ifdef Q_OS_WIN
#include <io.h>
#endif

namespace {

// One stream per process, made on first use; every command writes through it, and Qt::endl flushes
// it after each line.
QTextStream& out() {
    static QTextStream s(stdout);
    return s;
}
QTextStream& err() {
    static QTextStream s(stderr);
    return s;
}

// Called after each application object exists, so the version line and anything else that asks the
// application for its name and version get these.
void setUpApp() {
    QCoreApplication::setApplicationName(QStringLiteral("qdtool"));
    QCoreApplication::setApplicationVersion(QStringLiteral(QD_VERSION));
}

// QD_STARTUP_PROBE set (benchmarks): print "shown" once the main window has painted, then quit.
class FirstPaintProbe : public QObject {
public:
    using QObject::QObject;
    // Only the first paint counts. The quit is queued so it runs after the paint in progress has
    // returned, and returning false lets the window paint as usual.
    bool eventFilter(QObject*, QEvent* e) override {
        if (e->type() == QEvent::Paint && !done_) {
            done_ = true;
            QMetaObject::invokeMethod(
                qApp,
                [] {
                    std::puts("shown");
                    std::fflush(stdout);
                    QCoreApplication::quit();
                },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    bool done_ = false;
};

// Decides whether a scan draws its progress line: on a pipe or a file stderr is not a terminal and
// only the rows appear.
bool stderrIsTerminal() {
#ifdef Q_OS_WIN
    return _isatty(_fileno(stderr)) != 0;
#else
    return ::isatty(STDERR_FILENO) != 0;
#endif
}

// The demo bus answers with the timing of a real line; QD_SIM_CLOCK stops its modules' clock.
std::unique_ptr<qd::sim::Bus> demoBus() {
    // The clock setting is read from the environment before Bus::demo() builds the modules.
    qd::sim::SimClock::fixFromEnvironment();
    auto bus = qd::sim::Bus::demo();
    bus->setTimeScale(1.0);
    return bus;
}

// The record starts listening before any window exists, so the first module-changing request a
// panel sends is already recorded.
int runGui(int argc, char** argv, const qd::CommandLine& cl) {
    QApplication app(argc, argv);
    setUpApp();
    qd::installQtTranslations();
    // Every request that changes a module is recorded from here on (unless switched off in "工具(&T)").
    qd::CalibrationRecord::instance().start();
    // Closing the last window does not end the run; only quitRequested does. It is queued, so the
    // emitting window finishes its handler before the loop stops.
    app.setQuitOnLastWindowClosed(false);
    std::unique_ptr<qd::sim::Bus> bus;
    qd::SerialLink* link = nullptr;
    if (cl.demo) {
        bus = demoBus();
        // The virtual link is bound to port 1 of the demo bus, the same port the serial link is
        // given in the other branch.
        link = new qd::VirtualSerialLink(bus.get(), 1);
        // The highest address on the demo bus becomes the proposed end of a search, so a demo scan
        // reaches every module. For example, modules at 1 to 8 propose "8".
        int highest = 0;
        for (const auto& m : bus->modules())
            highest = qMax(highest, m->address());
        qd::SelectedModule::instance().proposedSearchEnd = QString::number(highest);
    } else {
        link = new qd::QtSerialLink;
        link->setCommPort(1);
    }
    qd::frmComm window(link);
    QObject::connect(&window, &qd::frmComm::quitRequested, &app, &QCoreApplication::quit,
                     Qt::QueuedConnection);
    // Set only by benchmarks. The probe is a child of the window, so it is deleted with it.
    if (qEnvironmentVariableIsSet("QD_STARTUP_PROBE"))
        window.installEventFilter(new FirstPaintProbe(&window));
    window.start();
    return app.exec();
}

// --trace: every frame on stderr as it passes, one line each; standard output stays as it is.
void traceFrames(const qd::CommandLine& cl) {
    if (!cl.trace) return;
    qd::TrafficTap::addListener([](const qd::FrameEvent& e) { err() << qd::traceLine(e) << Qt::endl; });
}

// The link of the commands without windows: port 1, on the demo bus or the given device.
std::unique_ptr<qd::SerialLink> headlessLink(const qd::CommandLine& cl, std::unique_ptr<qd::sim::Bus>& bus) {
    // Three cases, in order. --demo builds the demo bus and hands it back through bus; each caller
    // declares bus before the link, so the bus is destroyed after it. A device that
    // Endpoint::parse accepts makes a network link. Anything else is a serial device mapped onto
    // port 1. Port and line settings are applied last; on failure the link's own error is printed
    // and null comes back, which callers turn into exit code 2.
    std::unique_ptr<qd::SerialLink> link;
    if (cl.demo) {
        bus = demoBus();
        link = std::make_unique<qd::VirtualSerialLink>(bus.get(), 1);
    } else if (const auto endpoint = qd::Endpoint::parse(cl.device)) {
        auto network = std::make_unique<qd::QtSerialLink>();
        network->setEndpoint(*endpoint);
        link = std::move(network);
    } else {
        // An empty device keeps whatever mapping port 1 already has, for example one given with
        // the port options in main.
        if (!cl.device.isEmpty()) qd::PortMap::instance().setOverride(1, cl.device);
        link = std::make_unique<qd::QtSerialLink>();
    }
    if (!link->setCommPort(1) || !link->setSettings(cl.settings)) {
        err() << link->errorString() << Qt::endl;
        return nullptr;
    }
    return link;
}

int runScan(int argc, char** argv, const qd::CommandLine& cl) {
    QCoreApplication app(argc, argv);
    setUpApp();
    std::unique_ptr<qd::sim::Bus> bus;
    auto link = headlessLink(cl, bus);
    if (!link) return 2;
    traceFrames(cl);
    // The scan's return value is the process exit code. --trace also switches progress off, so
    // trace lines on stderr are not mixed with the progress line.
    return qd::runScan(*link,
                       {.from = cl.from,
                        .to = cl.to,
                        .extended = cl.extended,
                        .battery = cl.battery,
                        .quick = cl.quick,
                        .turnaroundMs = cl.turnaround,
                        // A progress line on a terminal only, so pipes and scripts read the rows alone.
                        .progress = stderrIsTerminal() && !cl.trace},
                       out(), err());
}

// Set only from the signal handlers. That is why it is a volatile sig_atomic_t, the one type a
// handler may write with defined behaviour.
volatile std::sig_atomic_t stopSignal = 0;
void onStopSignal(int) {
    stopSignal = 1;
}

// Panels are widgets; the commands without windows build and poll them without showing anything.
void offscreenUnlessTold() {
    // An explicit QT_QPA_PLATFORM, even one naming a real display, is left alone.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Ctrl+C and SIGTERM end the run at the next point the command asks.
std::function<bool()> stopOnInterrupt() {
    // Replaces the handlers for the whole process. From here on Ctrl+C only sets the flag, so the
    // command must call the returned function to stop at all.
    std::signal(SIGINT, onStopSignal);
    std::signal(SIGTERM, onStopSignal);
    return [] { return stopSignal != 0; };
}

int runRead(int argc, char** argv, const qd::CommandLine& cl) {
    offscreenUnlessTold();
    QApplication app(argc, argv);
    setUpApp();
    std::unique_ptr<qd::sim::Bus> bus;
    auto link = headlessLink(cl, bus);
    if (!link) return 2;
    traceFrames(cl);
    qd::ReadOptions options;
    options.address = cl.address;
    options.model = cl.model;
    options.ticks = cl.ticks;
    options.extended = cl.extended;
    options.battery = cl.battery;
    // QD_SIM_CLOCK stops the run-time box on any path, so a read through a server in front of a stopped
    // simulator prints what the demo bus prints.
    qd::sim::SimClock::fixFromEnvironment();
    // stillClock is true exactly when the environment fixed a clock reading. The call above
    // matters for the device and network paths, since only --demo has called it by now.
    options.stillClock = qd::sim::SimClock::fixedReading().has_value();
    options.csv = cl.csv;
    // Without a CSV file no handler is installed, so Ctrl+C keeps its default action and ends the
    // process at once.
    if (!cl.csv.isEmpty()) {
        // The run ends after the tick in progress, so the CSV ends with a whole row.
        options.stopRequested = stopOnInterrupt();
    }
    return qd::runRead(*link, options, out(), err());
}

// Unlike read, verify always installs the stop handlers. On the demo bus it also sets apply for
// the module at the chosen address. With no module there, or away from the demo, apply stays
// unset.
int runVerify(int argc, char** argv, const qd::CommandLine& cl) {
    offscreenUnlessTold();
    QApplication app(argc, argv);
    setUpApp();
    std::unique_ptr<qd::sim::Bus> bus;
    auto link = headlessLink(cl, bus);
    if (!link) return 2;
    traceFrames(cl);
    qd::VerifyOptions options{.address = cl.address,
                              .model = cl.model,
                              .points = cl.points,
                              .accuracyClass = cl.tolerance,
                              .ofReading = cl.ofReading,
                              .ticks = cl.pointTicks,
                              .serial = cl.serial,
                              .operatorName = cl.operatorName,
                              .reference = cl.reference,
                              .report = cl.report,
                              .json = cl.json,
                              .toolVersion = QStringLiteral(QD_VERSION)};
    // The demo stands in for a source: the module is fed each point before it is taken.
    if (bus)
        if (qd::sim::Module* module = bus->module(cl.address))
            options.apply = [module](const qd::Point& point) {
                // A point with several values feeds the module once per value, in the point's
                // order, before the capture starts.
                for (const qd::PointValue& v : point.values)
                    qd::sim::feedPoint(*module, v.kind, v.value, v.percent);
            };
    options.stopRequested = stopOnInterrupt();
    return qd::runVerify(*link, options, out(), err());
}

#ifdef Q_OS_UNIX
// Both ends start invalid; stopOnSignals fills them. The handler only writes one byte, one of the
// few things a signal handler may do, and the read end wakes the event loop.
int signalPipe[2] = {-1, -1};
void onSignal(int) {
    const char c = 1;
    // The byte's value does not matter: any readable byte fires the notifier.
    [[maybe_unused]] auto n = ::write(signalPipe[1], &c, 1);
}
#endif

// Stops the event loop on SIGINT and SIGTERM.
void stopOnSignals(QCoreApplication& app);

// sim --tcp [HOST:]PORT: the demo bus behind a serial server or a Modbus TCP gateway.
int runSimTcp(QCoreApplication& app, const qd::CommandLine& cl) {
    // The port is whatever follows the last colon. So "[::1]:5020" splits at the final colon and
    // loses its brackets, giving host ::1. "5020" alone or ":5020" listen on 127.0.0.1.
    QString host = QStringLiteral("127.0.0.1");
    QString portText = cl.tcp;
    const qsizetype colon = cl.tcp.lastIndexOf(QLatin1Char(':'));
    if (colon >= 0) {
        host = cl.tcp.left(colon);
        portText = cl.tcp.mid(colon + 1);
        if (host.startsWith(QLatin1Char('[')) && host.endsWith(QLatin1Char(']')))
            host = host.mid(1, host.size() - 2);
        if (host.isEmpty()) host = QStringLiteral("127.0.0.1");
    }
    bool ok = false;
    const uint port = portText.toUInt(&ok);
    const QHostAddress address(host == QLatin1String("localhost") ? QStringLiteral("127.0.0.1") : host);
    // toUInt accepts unsigned digits only, so a negative or non-numeric port fails ok. Port 0
    // passes; the URL printed below uses server.port(), the port actually bound.
    if (!ok || port > 65535 || address.isNull()) {
        err() << "--tcp wants [HOST:]PORT with an IP address and a port from 0 to 65535, got: " << cl.tcp
              << Qt::endl;
        return 2;
    }
    auto bus = demoBus();
    // cl.gateway chooses between a Modbus TCP gateway and RTU frames carried over TCP. The
    // endpoint printed below names the same kind.
    qd::sim::TcpServer server(*bus, *qd::LineSettings::parse(cl.settings), cl.gateway);
    QObject::connect(&server, &qd::sim::TcpServer::refused, [](const QString& peer) {
        err() << "refused " << peer << ": one client at a time" << Qt::endl;
    });
    QString why;
    if (!server.listen(address, static_cast<quint16>(port), &why)) {
        err() << "cannot listen on " << cl.tcp << ": " << why << Qt::endl;
        return 2;
    }
    stopOnSignals(app);
    const qd::Endpoint served{cl.gateway ? qd::Endpoint::Kind::ModbusTcp : qd::Endpoint::Kind::RtuOverTcp,
                              address.toString(), server.port()};
    out() << "Serving the demo bus (" << bus->modules().size() << " modules, addresses 1-"
          << bus->modules().size() << ") at " << served.url() << " ("
          << (cl.gateway ? "Modbus TCP gateway" : "serial server, RTU over TCP") << ") with " << cl.settings
          << "; Ctrl+C stops." << Qt::endl;
    return app.exec();
}

// --tcp takes over entirely. Otherwise the bus is served on a pseudo-terminal, and the link path
// and device path are both printed. stop() runs after the loop returns; a signal ends the loop
// through stopOnSignals instead of killing the process.
int runSim(int argc, char** argv, const qd::CommandLine& cl) {
    QCoreApplication app(argc, argv);
    setUpApp();
    if (!cl.tcp.isEmpty()) return runSimTcp(app, cl);
    auto bus = demoBus();
    qd::sim::PtyServer server(*bus, *qd::LineSettings::parse(cl.settings));
    QString why;
    if (!server.start(cl.ptyPath, &why)) {
        err() << why << Qt::endl;
        return 2;
    }
    stopOnSignals(app);
    out() << "Serving the demo bus (" << bus->modules().size() << " modules, addresses 1-"
          << bus->modules().size() << ") at " << cl.ptyPath << " -> " << server.devicePath() << " with "
          << cl.settings << "; Ctrl+C stops." << Qt::endl;
    const int rc = app.exec();
    server.stop();
    return rc;
}

// If the socket pair cannot be made, no handlers are installed and the signals keep their default
// action. The notifier is a child of the application, so it lives as long as the loop it quits.
// Off Unix nothing is installed.
void stopOnSignals(QCoreApplication& app) {
#ifdef Q_OS_UNIX
    // SIGINT/SIGTERM end the event loop through a pipe, so the link is removed on the way out.
    if (::socketpair(AF_UNIX, SOCK_STREAM, 0, signalPipe) != 0) return;
    auto* stopper = new QSocketNotifier(signalPipe[0], QSocketNotifier::Read, &app);
    QObject::connect(stopper, &QSocketNotifier::activated, &app, &QCoreApplication::quit);
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
#else
    Q_UNUSED(app);
#endif
}

} // namespace

// Arguments are decoded with the local 8-bit encoding. An error, --help or --version wins over any
// mode. --version is checked first, so with --help as well only the version prints. An error
// prints itself, a blank line and the help of the named mode, with exit code 2. Port overrides are
// set before dispatch so every mode sees them. Gui falls out of the switch into runGui.
int main(int argc, char** argv) {
    QStringList args;
    for (int i = 0; i < argc; ++i)
        args << QString::fromLocal8Bit(argv[i]);
    const qd::CommandLine cl = qd::CommandLine::parse(args);
    if (!cl.error.isEmpty() || cl.help || cl.version) {
        QCoreApplication app(argc, argv);
        setUpApp();
        if (cl.version) {
            out() << QCoreApplication::applicationName() << ' ' << QCoreApplication::applicationVersion()
                  << Qt::endl;
            return 0;
        }
        if (cl.help) {
            out() << qd::CommandLine::helpText(cl.mode);
            return 0;
        }
        err() << cl.error << Qt::endl << Qt::endl << qd::CommandLine::helpText(cl.mode);
        return 2;
    }
    for (auto it = cl.ports.cbegin(); it != cl.ports.cend(); ++it)
        qd::PortMap::instance().setOverride(it.key(), it.value());
    switch (cl.mode) {
    case qd::CommandLine::Mode::Scan:
        return runScan(argc, argv, cl);
    case qd::CommandLine::Mode::Sim:
        return runSim(argc, argv, cl);
    case qd::CommandLine::Mode::Read:
        return runRead(argc, argv, cl);
    case qd::CommandLine::Mode::Verify:
        return runVerify(argc, argv, cl);
    case qd::CommandLine::Mode::Gui:
        break;
    }
    return runGui(argc, argv, cl);
}
