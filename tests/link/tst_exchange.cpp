#include "link/ExchangeFrame.h"
#include "link/ModbusCrc.h"
#include "link/VirtualSerialLink.h"
#include "sim/Bus.h"

#include <QElapsedTimer>
#include <QTimer>
#include <QtTest>
#include <ctime>

using namespace qd;

class TestExchange : public QObject {
    Q_OBJECT
    sim::Bus* bus = nullptr;
    VirtualSerialLink* link = nullptr;
    const QByteArray identity = QByteArray::fromHex("01030050 0008");

    Reply ask(double seconds) { return exchangeOnce(*link, identity, {.expect = 21, .timeout = seconds}); }

private slots:
    void init() {
        bus = new sim::Bus(this);
        bus->setTimeScale(0);
        bus->add(1, QStringLiteral("AH1001"));
        link = new VirtualSerialLink(bus, 1, this);
        QVERIFY(link->setPortOpen(true));
    }
    void cleanup() {
        delete link;
        delete bus;
    }

    void crc_data() {
        QTest::addColumn<QByteArray>("payload");
        QTest::addColumn<QByteArray>("wire");
        QTest::newRow("read 8") << QByteArray::fromHex("010300000008") << QByteArray::fromHex("440C");
        QTest::newRow("write 0x81") << QByteArray::fromHex("010600810001") << QByteArray::fromHex("1822");
        QTest::newRow("identity of 5") << QByteArray::fromHex("050300500008") << QByteArray::fromHex("4599");
    }
    void crc() {
        QFETCH(QByteArray, payload);
        QFETCH(QByteArray, wire);
        QCOMPARE(withCrc(payload).right(2), wire);
        const auto pair = ModbusCrc(payload);
        QCOMPARE(pair[1], static_cast<std::uint8_t>(wire[0])); // low byte first on the wire
    }

    void endsAsSoonAsTheReplyIsThere() {
        bus->setTimeScale(1.0); // real line timing at 9600 baud: about 40 ms for this exchange
        QElapsedTimer t;
        t.start();
        const Reply reply = ask(2.0);
        QCOMPARE(reply.outcome, Outcome::Complete);
        QCOMPARE(reply.size(), 21);
        QVERIFY2(t.elapsed() < 200, qPrintable(QString::number(t.elapsed())));
        QCOMPARE(bus->requests().last(), withCrc(identity));
    }

    void silentModuleEndsAtTheDeadlineWithoutBurningCpu() {
        bus->module(1)->setFault(sim::Fault::Silence);
        QElapsedTimer t;
        t.start();
        const std::clock_t cpu0 = std::clock();
        const Reply reply = ask(0.5);
        const double cpuMs = 1000.0 * (std::clock() - cpu0) / CLOCKS_PER_SEC;
        QCOMPARE(reply.outcome, Outcome::TimedOut);
        QVERIFY(reply.bytes.isEmpty());
        QVERIFY(t.elapsed() >= 490 && t.elapsed() < 800);
        QVERIFY2(cpuMs < 50, qPrintable(QString::number(cpuMs)));
    }

    void faultsFailTheLengthTest_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<int>("size");
        QTest::newRow("stray byte") << int(sim::Fault::StrayByte) << 22;
        QTest::newRow("long") << int(sim::Fault::Long) << 22;
        QTest::newRow("short") << int(sim::Fault::Short) << 11;
        QTest::newRow("exception") << int(sim::Fault::Exception) << 5;
    }
    void faultsFailTheLengthTest() {
        QFETCH(int, fault);
        QFETCH(int, size);
        bus->module(1)->setFault(static_cast<sim::Fault>(fault), 1);
        QCOMPARE(ask(0.3).size(), size);
        QCOMPARE(ask(0.3).size(), 21); // the fault was once only
    }

    void lateBytesAreDiscardedByTheNextExchange() {
        bus->setLateMs(150);
        bus->module(1)->setFault(sim::Fault::Late, 1);
        QVERIFY(ask(0.05).bytes.isEmpty());
        QTest::qWait(200); // the late reply lands in the input buffer
        QCOMPARE(link->inBufferCount(), 21);
        bus->module(1)->setFault(sim::Fault::Silence, 1);
        QVERIFY(ask(0.05).bytes.isEmpty()); // not the stale bytes
    }

    void deviceVanishingEndsTheWaitAtOnce() {
        bus->module(1)->setFault(sim::Fault::Silence);
        QTimer::singleShot(50, link, [this] { link->unplug(); });
        QSignalSpy lost(link, &SerialLink::deviceLost);
        QElapsedTimer t;
        t.start();
        const Reply vanished = ask(5.0);
        QCOMPARE(vanished.outcome, Outcome::DeviceLost);
        QVERIFY(vanished.bytes.isEmpty());
        QVERIFY(t.elapsed() < 1000);
        QCOMPARE(lost.count(), 1);
        QVERIFY(!link->portOpen());
        // Closed port: nothing is sent, no wait.
        t.restart();
        const Reply closed = ask(5.0);
        QCOMPARE(closed.outcome, Outcome::Refused);
        QVERIFY(closed.bytes.isEmpty());
        QVERIFY(t.elapsed() < 50);
        QVERIFY(!link->setPortOpen(true)); // still unplugged
        link->plugIn();
        bus->module(1)->setFault(sim::Fault::None);
        QVERIFY(link->setPortOpen(true));
        QCOMPARE(ask(0.3).size(), 21);
    }

    void secondExchangeDuringAWaitIsRefused() {
        bus->module(1)->setFault(sim::Fault::Silence, 1);
        Reply inner{.bytes = "untouched", .outcome = Outcome::Complete};
        QTimer::singleShot(20, link, [&] { inner = ask(0.3); });
        QCOMPARE(ask(0.2).outcome, Outcome::TimedOut);
        QCOMPARE(inner.outcome, Outcome::Refused);
        QVERIFY(inner.bytes.isEmpty());
        QCOMPARE(link->overlapAttempts(), 1);
        QCOMPARE(bus->requests().size(), 1);
    }

    void unsupportedSettingsAreRefused_data() {
        QTest::addColumn<QString>("settings");
        QTest::addColumn<bool>("ok");
        QTest::newRow("plain") << "19200,e,8,1" << true;
        QTest::newRow("two stop bits") << "9600,n,8,2" << true;
        QTest::newRow("four data bits") << "9600,n,4,1" << false;
        QTest::newRow("one and a half") << "9600,n,8,1.5" << false;
        QTest::newRow("garbage") << "fast" << false;
    }
    void unsupportedSettingsAreRefused() {
        QFETCH(QString, settings);
        QFETCH(bool, ok);
        QCOMPARE(link->setSettings(settings), ok);
        if (!ok) QVERIFY(!link->errorString().isEmpty());
        QCOMPARE(link->settings() == settings, ok);
        QVERIFY(!link->setHandshaking(3));
    }
};

QTEST_MAIN(TestExchange)
#include "tst_exchange.moc"
