// The bus through a serial server (RTU over TCP) and a Modbus TCP gateway, on the loopback interface:
// the simulated bus served over TCP, a relay in between that splits, holds, delays, drops and closes,
// and what each fault gives the exchange, the bytes on the wire, a panel and the monitor.
#include "link/ExchangeFrame.h"
#include "link/ModbusCrc.h"
#include "link/QtSerialLink.h"
#include "link/TcpTransport.h"
#include "link/TrafficTap.h"
#include "panels/ac/AcPanels.h"
#include "panels/framework/PanelKind.h"
#include "shell/ReadCommand.h"
#include "shell/frmComm.h"
#include "shell/frmMonitor.h"
#include "shell/frmProper.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"
#include "sim/SimClock.h"
#include "sim/TcpServer.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TopLevel.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QStandardPaths>
#include <QTreeWidget>

#include <QPlainTextEdit>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>
#include <ctime>
#include <memory>

using namespace qd;
// Not "Kind": value boxes have a Kind of their own in namespace qd.
using LinkKind = Endpoint::Kind;

namespace {

// Between the tool and the server: passes requests on, and does to the replies what it is told.
class Relay : public QObject {
public:
    enum class Mode { Pass, Split, HoldForNext, Delay, Swallow, CloseOnRequest };

    explicit Relay(quint16 upstream) : upstream_(upstream) {
        listener_.listen(QHostAddress::LocalHost, 0);
        connect(&listener_, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket* s = listener_.nextPendingConnection()) {
                ++connections;
                closeNow();
                if (down_) down_->deleteLater();
                down_ = s;
                up_ = new QTcpSocket(s);
                up_->connectToHost(QHostAddress::LocalHost, upstream_);
                connect(s, &QTcpSocket::readyRead, this, [this, s] { fromTool(s); });
                connect(up_, &QTcpSocket::readyRead, this, [this, up = up_, s] { fromServer(up, s); });
            }
        });
    }
    quint16 port() const { return listener_.serverPort(); }
    // The server drops the tool's connection now (between exchanges).
    void closeNow() {
        if (up_) up_->abort();
        if (down_) down_->abort();
    }

    Mode mode = Mode::Pass;
    int delayMs = 0;
    int connections = 0;
    QByteArray fromToolBytes; // everything the tool sent, as it went on the wire

private:
    void fromTool(QTcpSocket* s) {
        const QByteArray bytes = s->readAll();
        fromToolBytes += bytes;
        if (mode == Mode::CloseOnRequest) {
            // The request goes on, the connection goes down before the reply.
            closeNow();
            return;
        }
        if (up_->state() != QAbstractSocket::ConnectedState) up_->waitForConnected(1000);
        up_->write(bytes);
    }
    void fromServer(QTcpSocket* up, QTcpSocket* s) {
        const QByteArray bytes = up->readAll();
        QPointer<QTcpSocket> to(s);
        switch (mode) {
        case Mode::Pass:
        case Mode::CloseOnRequest:
            s->write(bytes);
            break;
        case Mode::Split:
            for (int i = 0; i < bytes.size(); ++i)
                QTimer::singleShot(i, this, [to, b = bytes.mid(i, 1)] {
                    if (to) to->write(b), to->flush();
                });
            break;
        case Mode::HoldForNext:
            // This reply waits and goes out glued to the next one.
            if (held_.isEmpty()) {
                held_ = bytes;
            } else {
                s->write(held_ + bytes);
                held_.clear();
            }
            break;
        case Mode::Delay:
            QTimer::singleShot(delayMs, this, [to, bytes] {
                if (to) to->write(bytes);
            });
            break;
        case Mode::Swallow:
            break;
        }
    }

    quint16 upstream_;
    QTcpServer listener_;
    QPointer<QTcpSocket> down_;
    QPointer<QTcpSocket> up_;
    QByteArray held_;
};

const QByteArray kIdentity = QByteArray::fromHex("010300500008");

// A bus served over TCP, a relay in front of it, and a link to the relay.
struct NetRig {
    sim::Bus bus;
    sim::TcpServer server;
    Relay relay;
    QtSerialLink link;

    explicit NetRig(LinkKind kind, double timeScale = 0)
        : server(bus, *LineSettings::parse("9600,n,8,1"), kind == LinkKind::ModbusTcp),
          relay(listen(server)) {
        bus.setTimeScale(timeScale);
        bus.add(1, "AH1001");
        bus.add(2, "AQ1001");
        link.setEndpoint({kind, QStringLiteral("127.0.0.1"), relay.port()});
        link.setCommPort(1);
    }
    static quint16 listen(sim::TcpServer& s) {
        s.listen(QHostAddress::LocalHost, 0);
        return s.port();
    }
    Reply ask(const QByteArray& payload = kIdentity, double timeout = 0.5, int expect = 21) {
        return exchangeOnce(link, payload, {.expect = expect, .timeout = timeout});
    }
    QByteArray answer(const QByteArray& payload = kIdentity) {
        double delay = 0;
        sim::Bus other;
        other.add(1, "AH1001");
        other.add(2, "AQ1001");
        return other.respond(withCrc(payload), *LineSettings::parse("9600,n,8,1"), &delay);
    }
};

void addKinds() {
    QTest::addColumn<int>("kind");
    QTest::newRow("tcp (serial server)") << int(LinkKind::RtuOverTcp);
    QTest::newRow("mbtcp (gateway)") << int(LinkKind::ModbusTcp);
}

// The demo modules' live values (the two-read power module answers its identity read with them) stand
// still, so two runs read the same.
QProcessEnvironment fixedClock() {
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("QD_SIM_CLOCK"), QStringLiteral("1000"));
    return env;
}

quint16 closedPort() {
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    const quint16 p = s.serverPort();
    s.close();
    return p;
}

} // namespace

class TestNetwork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // "串口通讯设置" chooses the gateway with host and port; the title, the search dialog and the scan
    // window show host:port; the scan finds the modules through it. The next time the dialog offers the
    // host and port last used, while the link itself started on the serial port.
    void settingsDialogChoosesANetworkServer() {
        ScriptedPrompts prompts;
        frmProper::openNetworkStore()->remove(QString());
        sim::Bus bus;
        bus.setTimeScale(0);
        bus.add(3, "AH1001");
        sim::TcpServer server(bus, *LineSettings::parse("9600,n,8,1"), true);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        const QString where = QStringLiteral("127.0.0.1:%1").arg(server.port());
        {
            auto* link = new QtSerialLink;
            link->setCommPort(1);
            QPointer<frmComm> window = new frmComm(link);
            window->start();
            window->Command2_Click();
            QWidget* settings = topLevel(QStringLiteral("frmProper"));
            QVERIFY(settings);
            auto* type = child<QComboBox>(settings, "cboConnection");
            QCOMPARE(type->currentText(), QStringLiteral("串口"));
            QCOMPARE(type->itemText(1), QStringLiteral("网络串口服务器(TCP透传)"));
            QCOMPARE(type->itemText(2), QStringLiteral("Modbus TCP网关"));
            QVERIFY(!child<QLineEdit>(settings, "txtHost")->isEnabled());
            type->setCurrentIndex(2);
            child<QLineEdit>(settings, "txtHost")->setText(QStringLiteral("127.0.0.1"));
            child<QLineEdit>(settings, "txtNetPort")->setText(QString::number(server.port()));
            QTest::mouseClick(child<QPushButton>(settings, "cmdOK"), Qt::LeftButton);
            QVERIFY(prompts.shown.isEmpty());
            QCOMPARE(link->endpoint().url(), QStringLiteral("mbtcp://") + where);
            QVERIFY(window->windowTitle().endsWith(where));
            QWidget* search = topLevel(QStringLiteral("frmSearch"));
            QCOMPARE(child<QLabel>(search, "Label2(2)")->text(), where);
            child<QLineEdit>(search, "Text2")->setText(QStringLiteral("2"));
            child<QLineEdit>(search, "Text1")->setText(QStringLiteral("4"));
            QTest::mouseClick(child<QPushButton>(search, "OK"), Qt::LeftButton);
            QTRY_COMPARE_WITH_TIMEOUT(window->list()->topLevelItemCount(), 1, 10000);
            QCOMPARE(window->list()->topLevelItem(0)->text(1), QStringLiteral("AH1001"));
            delete window;
        }
        QCOMPARE(frmProper::openNetworkStore()->value("Port").toString(), QString::number(server.port()));
        // A new run: the link is on the serial port, the dialog offers the last server.
        QtSerialLink fresh;
        QVERIFY(!fresh.endpoint().network());
        QPointer<frmProper> dialog = new frmProper(fresh);
        QCOMPARE(child<QComboBox>(dialog, "cboConnection")->currentIndex(), 0);
        QCOMPARE(child<QLineEdit>(dialog, "txtNetPort")->text(), QString::number(server.port()));
        QCOMPARE(child<QLineEdit>(dialog, "txtHost")->text(), QStringLiteral("127.0.0.1"));
        // A port that is no port is refused and the dialog stays.
        child<QComboBox>(dialog, "cboConnection")->setCurrentIndex(1);
        child<QLineEdit>(dialog, "txtNetPort")->setText(QStringLiteral("70000"));
        QTest::mouseClick(child<QPushButton>(dialog, "cmdOK"), Qt::LeftButton);
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(!fresh.endpoint().network());
        delete dialog;
    }

    void endpointTexts() {
        QCOMPARE(Endpoint::parse("tcp://127.0.0.1:5020")->hostPort(), QString("127.0.0.1:5020"));
        QCOMPARE(int(Endpoint::parse("mbtcp://gw:502")->kind), int(LinkKind::ModbusTcp));
        QCOMPARE(Endpoint::parse("tcp://[::1]:7")->url(), QString("tcp://[::1]:7"));
        QString why;
        QVERIFY(!Endpoint::parse("tcp://127.0.0.1:0", &why));
        QVERIFY(why.contains("HOST:PORT"));
        QVERIFY(!Endpoint::parse("tcp://127.0.0.1", &why));
        why.clear();
        QVERIFY(!Endpoint::parse("/dev/ttyUSB0", &why));
        QVERIFY(why.isEmpty()); // a device path, not a bad endpoint
    }

    // A reply cut into single bytes is whole once its length is there; the bytes are those of the line.
    void wholeReplies_data() {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("mode");
        QTest::newRow("tcp, as it comes") << int(LinkKind::RtuOverTcp) << int(Relay::Mode::Pass);
        QTest::newRow("tcp, single bytes") << int(LinkKind::RtuOverTcp) << int(Relay::Mode::Split);
        QTest::newRow("mbtcp, as it comes") << int(LinkKind::ModbusTcp) << int(Relay::Mode::Pass);
        QTest::newRow("mbtcp, single bytes") << int(LinkKind::ModbusTcp) << int(Relay::Mode::Split);
    }
    void wholeReplies() {
        QFETCH(int, kind);
        QFETCH(int, mode);
        NetRig rig(static_cast<LinkKind>(kind));
        rig.relay.mode = static_cast<Relay::Mode>(mode);
        QVERIFY(rig.link.setPortOpen(true));
        const Reply r = rig.ask();
        QCOMPARE(r.outcome, Outcome::Complete);
        QCOMPARE(r.bytes, rig.answer()); // RTU form, CRC included, whichever way it came
        QCOMPARE(rig.bus.requests(), QList<QByteArray>{withCrc(kIdentity)});
    }

    // What goes on the wire: the RTU frame as it is, or an MBAP header with the PDU and no CRC.
    void wireBytes() {
        NetRig tcp(LinkKind::RtuOverTcp);
        QVERIFY(tcp.link.setPortOpen(true));
        QCOMPARE(tcp.ask().outcome, Outcome::Complete);
        QCOMPARE(tcp.relay.fromToolBytes, withCrc(kIdentity));

        NetRig gw(LinkKind::ModbusTcp);
        QVERIFY(gw.link.setPortOpen(true));
        QCOMPARE(gw.ask().outcome, Outcome::Complete);
        QCOMPARE(gw.ask(QByteArray::fromHex("020300500008")).outcome, Outcome::Complete);
        QCOMPARE(gw.relay.fromToolBytes.toHex(), QByteArray("000100000006010300500008"
                                                            "000200000006020300500008"));
        // The gateway put the CRC on the line.
        QCOMPARE(gw.bus.requests().first(), withCrc(kIdentity));
    }

    // A gateway reply that was late and came in two pieces, the first before the next request and the
    // rest after it: the stale frame is dropped whole and the next reply read as it is, not a piece of
    // the stale one taken for a header.
    void staleGatewayReplySplitAcrossTheNextRequest() {
        QTcpServer gateway;
        QVERIFY(gateway.listen(QHostAddress::LocalHost, 0));
        TcpTransport net;
        net.setEndpoint({LinkKind::ModbusTcp, QStringLiteral("127.0.0.1"), gateway.serverPort()});
        QVERIFY(net.open(nullptr));
        QTRY_VERIFY(gateway.hasPendingConnections());
        std::unique_ptr<QTcpSocket> server(gateway.nextPendingConnection());
        const QByteArray request = withCrc(kIdentity);
        // Transactions 1 and 2, each answered with two registers of its own.
        const QByteArray reply1 = QByteArray::fromHex("00010000000701030411112222");
        const QByteArray reply2 = QByteArray::fromHex("00020000000701030433334444");

        QVERIFY(net.send(request, true, nullptr));
        QTRY_COMPARE(server->bytesAvailable(), qint64(12));
        server->readAll();
        server->write(reply1.left(5));
        server->flush();
        QTest::qWait(50);
        net.drop(); // the first exchange gave up; the next one starts
        QVERIFY(net.send(request, true, nullptr));
        QTRY_COMPARE(server->bytesAvailable(), qint64(12));
        server->write(reply1.mid(5) + reply2);
        server->flush();
        QTRY_COMPARE(net.waiting(), qint64(9));
        QCOMPARE(net.take(), withCrc(QByteArray::fromHex("01030433334444")));
    }

    // The nine-byte calibration step carries its CRC inside and none at the end: it goes as it is.
    void crcInsideRequestGoesAsItIs() {
        NetRig gw(LinkKind::ModbusTcp);
        gw.bus.add(5, "EM1001");
        QVERIFY(gw.link.setPortOpen(true));
        const QByteArray nine = withCrc(QByteArray::fromHex("05CE1A01")) + QByteArray::fromHex("123456");
        QCOMPARE(nine.size(), 9);
        const Reply r = exchangeOnce(gw.link, nine, {.expect = 8, .timeout = 0.5, .crc = Crc::AsGiven});
        QCOMPARE(r.outcome, Outcome::Complete);
        QCOMPARE(r.bytes, withCrc(QByteArray::fromHex("05CE1A011234")));
        QCOMPARE(gw.relay.fromToolBytes.mid(7), nine.mid(1)); // the PDU: everything after the address
        QCOMPARE(gw.bus.requests().last(), nine);
    }

    void refusedOrUnknownHostIsAPortError_data() {
        QTest::addColumn<QString>("host");
        QTest::addColumn<QString>("reason");
        QTest::newRow("refused") << "127.0.0.1" << QStringLiteral("连接被拒绝");
        QTest::newRow("unknown host") << "no-such-host.invalid" << QStringLiteral("找不到主机");
    }
    void refusedOrUnknownHostIsAPortError() {
        QFETCH(QString, host);
        QFETCH(QString, reason);
        const quint16 port = closedPort();
        QtSerialLink link;
        link.setEndpoint({LinkKind::RtuOverTcp, host, port});
        QVERIFY(!link.setPortOpen(true));
        QVERIFY(!link.portOpen());
        QVERIFY2(link.errorString().contains(QStringLiteral("%1:%2").arg(host).arg(port)),
                 qPrintable(link.errorString()));
        QVERIFY2(link.errorString().contains(reason), qPrintable(link.errorString()));
    }

    // The server closes during the wait: that exchange fails like a vanished device, the port stays
    // open; the next request within a second does not connect again, the one after reconnects and says so.
    void closedMidExchange_data() { addKinds(); }
    void closedMidExchange() {
        QFETCH(int, kind);
        NetRig rig(static_cast<LinkKind>(kind));
        QVERIFY(rig.link.setPortOpen(true));
        QSignalSpy restored(&rig.link, &SerialLink::restored);
        rig.relay.mode = Relay::Mode::CloseOnRequest;
        const std::clock_t cpu0 = std::clock();
        const Reply lost = rig.ask(kIdentity, 5.0);
        QCOMPARE(lost.outcome, Outcome::DeviceLost); // at once, not at the 5 s deadline
        QVERIFY(rig.link.portOpen());
        rig.relay.mode = Relay::Mode::Pass;
        QCOMPARE(rig.ask().outcome, Outcome::DeviceLost); // too soon: no new attempt
        QCOMPARE(rig.relay.connections, 1);
        QTest::qWait(TcpTransport::kReconnectMs + 50);
        const Reply back = rig.ask();
        QCOMPARE(back.outcome, Outcome::Complete);
        QCOMPARE(back.bytes, rig.answer());
        QCOMPARE(rig.relay.connections, 2);
        QCOMPARE(restored.size(), 1);
        QVERIFY(restored.first().first().toString().contains(
            QStringLiteral("127.0.0.1:%1").arg(rig.relay.port())));
        // Nothing spun while it waited.
        const double cpuMs = 1000.0 * (std::clock() - cpu0) / CLOCKS_PER_SEC;
        QVERIFY2(cpuMs < 100, qPrintable(QString::number(cpuMs)));
    }

    // An idle connection dropped by the server between exchanges: the next request reconnects unseen.
    void idleDropReconnectsTransparently_data() { addKinds(); }
    void idleDropReconnectsTransparently() {
        QFETCH(int, kind);
        NetRig rig(static_cast<LinkKind>(kind));
        QVERIFY(rig.link.setPortOpen(true));
        QCOMPARE(rig.ask().outcome, Outcome::Complete);
        QTest::qWait(TcpTransport::kReconnectMs + 50);
        rig.relay.closeNow();
        const Reply r = rig.ask();
        QCOMPARE(r.outcome, Outcome::Complete);
        QCOMPARE(r.bytes, rig.answer());
        QCOMPARE(rig.relay.connections, 2);
    }

    // A reply after the deadline is a timeout; it is never taken as the next reply.
    void lateReplyNeverTakenAsTheNext_data() { addKinds(); }
    void lateReplyNeverTakenAsTheNext() {
        QFETCH(int, kind);
        NetRig rig(static_cast<LinkKind>(kind));
        QVERIFY(rig.link.setPortOpen(true));
        rig.relay.mode = Relay::Mode::Delay;
        rig.relay.delayMs = 400;
        const Reply slow = rig.ask(kIdentity, 0.2);
        QCOMPARE(slow.outcome, Outcome::TimedOut);
        QVERIFY(slow.bytes.isEmpty());
        const QByteArray second = QByteArray::fromHex("020300500008");
        Reply next;
        if (kind == int(LinkKind::ModbusTcp)) {
            // It arrives in the first moments of the next exchange: another transaction's reply is
            // dropped and the right one ends the exchange.
            QTest::qWait(150);
            next = rig.ask(second, 1.0);
        } else {
            // The line cannot tell whose bytes they are: they wait, and go before the next request.
            QTRY_COMPARE(rig.link.inBufferCount(), 21);
            next = rig.ask(second, 1.0);
        }
        QCOMPARE(next.outcome, Outcome::Complete);
        QCOMPARE(next.bytes, rig.answer(second));
        // Once it is over, the next exchange gets its own reply whatever the path.
        QTest::qWait(500);
        rig.relay.mode = Relay::Mode::Pass;
        const Reply clean = rig.ask(second);
        QCOMPARE(clean.outcome, Outcome::Complete);
        QCOMPARE(clean.bytes, rig.answer(second));
    }

    // A reply held back and glued to the next one.
    void gluedReplies_data() { addKinds(); }
    void gluedReplies() {
        QFETCH(int, kind);
        NetRig rig(static_cast<LinkKind>(kind));
        QVERIFY(rig.link.setPortOpen(true));
        rig.relay.mode = Relay::Mode::HoldForNext;
        QCOMPARE(rig.ask(kIdentity, 0.2).outcome, Outcome::TimedOut);
        const QByteArray second = QByteArray::fromHex("020300500008");
        const Reply glued = rig.ask(second);
        if (kind == int(LinkKind::ModbusTcp)) {
            QCOMPARE(glued.outcome, Outcome::Complete);
            QCOMPARE(glued.bytes, rig.answer(second)); // the length field cut it; the stale one went
        } else {
            QCOMPARE(glued.bytes,
                     rig.answer(kIdentity) + rig.answer(second)); // longer: fails the length test
        }
        rig.relay.mode = Relay::Mode::Pass;
        QCOMPARE(rig.ask(second).bytes, rig.answer(second));
    }

    // No reply at all: the wait sleeps until its deadline.
    void silentWaitKeepsTheCpuIdle_data() { addKinds(); }
    void silentWaitKeepsTheCpuIdle() {
        QFETCH(int, kind);
        NetRig rig(static_cast<LinkKind>(kind));
        QVERIFY(rig.link.setPortOpen(true));
        rig.relay.mode = Relay::Mode::Swallow;
        const std::clock_t cpu0 = std::clock();
        const Reply r = rig.ask(kIdentity, 0.5);
        const double cpuMs = 1000.0 * (std::clock() - cpu0) / CLOCKS_PER_SEC;
        QCOMPARE(r.outcome, Outcome::TimedOut);
        QVERIFY(r.bytes.isEmpty());
        QVERIFY2(cpuMs < 50, qPrintable(QString::number(cpuMs)));
    }

    // The gateway's "target failed to respond" is a silent module, and the trace says which.
    void gatewayExceptionIsASilentModule() {
        NetRig gw(LinkKind::ModbusTcp);
        QVERIFY(gw.link.setPortOpen(true));
        QStringList trace;
        const int id = TrafficTap::addListener([&](const FrameEvent& e) { trace << traceLine(e); });
        const Reply r = gw.ask(QByteArray::fromHex("090300500008"), 0.3);
        TrafficTap::removeListener(id);
        QCOMPARE(r.outcome, Outcome::TimedOut);
        QVERIFY(r.bytes.isEmpty());
        QCOMPARE(trace.size(), 2);
        QVERIFY2(trace[0].endsWith(frameHex(withCrc(QByteArray::fromHex("090300500008"))) + " [MBAP]"),
                 qPrintable(trace[0]));
        QVERIFY2(trace[1].endsWith(QStringLiteral(
                     "← [MBAP] (0/21, no reply, gateway exception 0B, target failed to respond)")),
                 qPrintable(trace[1]));
    }

    // A second client is accepted and closed at once; the first one goes on.
    void oneClientAtATime() {
        NetRig rig(LinkKind::RtuOverTcp);
        QSignalSpy refused(&rig.server, &sim::TcpServer::refused);
        QVERIFY(rig.link.setPortOpen(true));
        QCOMPARE(rig.ask().outcome, Outcome::Complete); // the relay's connection is the one served
        QTcpSocket second;
        second.connectToHost(QHostAddress::LocalHost, rig.server.port());
        QTRY_COMPARE(refused.size(), 1);
        QTRY_COMPARE(second.state(), QAbstractSocket::UnconnectedState);
        const Reply r = rig.ask();
        QCOMPARE(r.bytes, rig.answer());
    }

    // A panel over tcp:// shows its polled values and the monitor lists the frames.
    void panelOverTcpAndTheMonitor() {
        PanelRig base; // the selection and main window a panel needs
        sim::Bus& bus = base.bus;
        auto& m = bus.add(std::make_unique<sim::Module>(1, QStringLiteral("AH1001"), 250, 5));
        QList<int> words(0x34, 0);
        words[0] = 0x2710; // channel 1 at its full range
        for (int k = 0; k < words.size(); ++k)
            m.setRegister(k, static_cast<quint16>(words[k]));
        sim::TcpServer server(bus, *LineSettings::parse("9600,n,8,1"), false);
        QVERIFY(server.listen(QHostAddress::LocalHost, 0));
        QtSerialLink link;
        link.setEndpoint({LinkKind::RtuOverTcp, QStringLiteral("127.0.0.1"), server.port()});
        QCOMPARE(link.portText(), QStringLiteral("127.0.0.1:%1").arg(server.port()));
        QVERIFY(link.setPortOpen(true));
        base.env.link = &link;
        base.selected.voltageRange = 250;
        frmMonitor monitor;
        Ac8Panel panel(base.env);
        panel.pollTimer()->stop();
        bus.clearRequests();
        panel.pollOnce();
        QVERIFY(panel.lastTickGood());
        QCOMPARE(panel.textOf("Text3(1)"), QString("250"));
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(bus.requests(), (QList<QByteArray>{withCrc(QByteArray::fromHex("0103 0000 001C")),
                                                    withCrc(QByteArray::fromHex("0103 001C 0018"))}));
        TrafficModel* model = monitor.model();
        QTRY_COMPARE(model->rowCount(), 4);
        QCOMPARE(model->data(model->index(0, TrafficModel::Bytes), Qt::DisplayRole).toString(),
                 frameHex(withCrc(QByteArray::fromHex("0103 0000 001C"))));
        QCOMPARE(model->data(model->index(1, TrafficModel::Outcome), Qt::DisplayRole).toString(),
                 QStringLiteral("完整"));
        QCOMPARE(model->data(model->index(1, TrafficModel::Source), Qt::DisplayRole).toString(),
                 QStringLiteral("Ac8Panel"));

        // The server drops the connection: the tick counts an error; a later one reconnects and says so.
        server.dropClient();
        QTest::qWait(TcpTransport::kReconnectMs + 50);
        panel.pollOnce();
        QVERIFY(panel.lastTickGood());
        QVERIFY2(panel.findChild<QPlainTextEdit*>("Text4")->toPlainText().contains(
                     QStringLiteral("网络连接已恢复: 127.0.0.1:%1").arg(server.port())),
                 qPrintable(panel.findChild<QPlainTextEdit*>("Text4")->toPlainText()));
    }

    // A panel closed while its port is still connecting goes at once: the close ends the connect attempt
    // as it ends a wait for a reply, and the attempt says it was called off, not that it ran out.
    void closingDuringAConnectAttempt() {
#ifndef Q_OS_LINUX
        QSKIP("a connect that stalls on the loopback interface needs Linux's listen backlog");
#else
        // A server that never accepts, with its queue full: a further connect gets no answer.
        QTcpServer full;
        full.setListenBacklogSize(0);
        QVERIFY(full.listen(QHostAddress::LocalHost, 0));
        full.pauseAccepting();
        std::vector<std::unique_ptr<QTcpSocket>> queued;
        bool stalled = false;
        while (!stalled && queued.size() < 8) {
            queued.push_back(std::make_unique<QTcpSocket>());
            queued.back()->connectToHost(QHostAddress::LocalHost, full.serverPort());
            stalled = !queued.back()->waitForConnected(300);
        }
        if (!stalled)
            QSKIP("this system answered every connect to a full listener; none could be made to stall");
        queued.pop_back();

        PanelRig base;
        base.bus.add(1, QStringLiteral("MA1001"));
        QtSerialLink link;
        link.setEndpoint({LinkKind::RtuOverTcp, QStringLiteral("127.0.0.1"), full.serverPort()});
        base.env.link = &link;
        QPointer<TestPanel> panel(findPanelKind(QStringLiteral("Meter1RelayPanel"))->create(base.env));
        panel->pollTimer()->stop();
        panel->show();
        // "电量清零" opens the closed port first; the close comes while that connect waits.
        QTimer::singleShot(0, panel,
                           [panel] { qobject_cast<QPushButton*>(panel->control("Command4"))->click(); });
        QTimer::singleShot(300, panel, [panel] { panel->close(); });
        QTRY_VERIFY_WITH_TIMEOUT(panel.isNull(), 10000);
        QVERIFY(!link.portOpen());
        QVERIFY2(link.errorString().contains(QStringLiteral("连接已中止")), qPrintable(link.errorString()));
#endif
    }

    // Every demo address read over both paths gives the JSON it gives over the in-process bus.
    void everyDemoAddressReadsTheSame() {
        sim::SimClock::fix(1000);
        auto stillClock = qScopeGuard([] { sim::SimClock::release(); });
        // The last one, the 54-cell battery monitor, is left out: its panel opens in 24-cell mode, whose
        // read that module refuses with an exception.
        const int count = static_cast<int>(sim::demoModelCodes().indexOf(QStringLiteral("BT1054")));
        auto readAll = [&](SerialLink& link) {
            QStringList json;
            for (int address = 1; address <= count; ++address) {
                QString out, err;
                QTextStream o(&out), e(&err);
                ReadOptions options;
                options.address = address;
                // The run-time box stands still too: a read that takes a second longer over TCP (a slow
                // machine) would otherwise show another time.
                options.stillClock = true;
                const QString model = sim::demoModelCodes()[address - 1];
                options.extended = model == QLatin1String("MH1001");
                options.battery = model.startsWith(QLatin1String("BT"));
                const int rc = runRead(link, options, o, e);
                o.flush();
                json << QStringLiteral("%1 rc %2 %3").arg(address).arg(rc).arg(out);
            }
            return json;
        };
        auto demoBus = [] {
            auto bus = sim::Bus::demo();
            bus->setTimeScale(0);
            return bus;
        };
        auto local = demoBus();
        VirtualSerialLink virtualLink(local.get(), 1);
        const QStringList expected = readAll(virtualLink);
        for (const QString& read : expected)
            QVERIFY2(read.contains(QStringLiteral(" rc 0 ")), qPrintable(read.left(20)));
        QCOMPARE(expected.size(), count);
        QVERIFY(expected.first().contains(QStringLiteral("\"controls\"")));
        for (LinkKind kind : {LinkKind::RtuOverTcp, LinkKind::ModbusTcp}) {
            auto bus = demoBus();
            sim::TcpServer server(*bus, *LineSettings::parse("9600,n,8,1"), kind == LinkKind::ModbusTcp);
            QVERIFY(server.listen(QHostAddress::LocalHost, 0));
            QtSerialLink link;
            link.setEndpoint({kind, QStringLiteral("127.0.0.1"), server.port()});
            const QStringList got = readAll(link);
            for (int i = 0; i < count; ++i)
                QCOMPARE(got[i], expected[i]);
        }
    }

    // The command line: scan over both paths prints what the demo scan prints.
    void scanPrintsWhatTheDemoPrints_data() {
        QTest::addColumn<bool>("gateway");
        QTest::newRow("tcp") << false;
        QTest::newRow("mbtcp") << true;
    }
    void scanPrintsWhatTheDemoPrints() {
        QFETCH(bool, gateway);
        QProcess sim;
        sim.setProcessEnvironment(fixedClock());
        QStringList simArgs{"sim", "--tcp", "127.0.0.1:0"};
        if (gateway) simArgs << "--gateway";
        sim.start(QStringLiteral(QD_TOOL_PATH), simArgs);
        QVERIFY(sim.waitForReadyRead(10000));
        const QString banner = QString::fromUtf8(sim.readLine());
        const auto match =
            QRegularExpression(QStringLiteral("(mbtcp|tcp)://127\\.0\\.0\\.1:(\\d+)")).match(banner);
        QVERIFY2(match.hasMatch(), qPrintable(banner));
        QCOMPARE(match.captured(1), QString(gateway ? "mbtcp" : "tcp"));
        const QString device = match.captured(0);
        auto stopSim = qScopeGuard([&] {
            sim.terminate();
            sim.waitForFinished(5000);
        });

        auto run = [](const QStringList& args, int* rc, QString* err = nullptr) {
            QProcess p;
            p.setProcessEnvironment(fixedClock());
            p.start(QStringLiteral(QD_TOOL_PATH), args);
            p.waitForFinished(60000);
            *rc = p.exitCode();
            if (err) *err = QString::fromUtf8(p.readAllStandardError());
            return p.readAllStandardOutput();
        };
        // Every address of the demo bus and a silent one at each end.
        QByteArray net, demo;
        for (const QStringList& range : {QStringList{"--from", "0", "--to", "45"}}) {
            int rcNet = -1, rcDemo = -1;
            net += run(QStringList{"scan", "--device", device} + range, &rcNet);
            demo += run(QStringList{"scan", "--demo"} + range, &rcDemo);
            QCOMPARE(rcNet, 0);
            QCOMPARE(rcDemo, 0);
        }
        QVERIFY(demo.count('\n') > 40);
        QCOMPARE(net, demo);

        // Nobody listening: the port error of the command, naming host and port.
        QString err;
        int rc = -1;
        const quint16 port = closedPort();
        run({"scan", "--device", QStringLiteral("%1://127.0.0.1:%2").arg(match.captured(1)).arg(port), "--to",
             "1"},
            &rc, &err);
        QCOMPARE(rc, 2);
        QVERIFY2(err.contains(QStringLiteral("127.0.0.1:%1").arg(port)), qPrintable(err));
    }
};

QTEST_MAIN(TestNetwork)
#include "tst_network.moc"
