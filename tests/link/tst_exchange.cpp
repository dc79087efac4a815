#include "link/ExchangeFrame.h"
#include "link/ModbusCrc.h"
#include "link/VirtualSerialLink.h"
#include "sim/Bus.h"
#include "support/Waits.h"

#include <QAbstractEventDispatcher>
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
        Reply reply;
        // A 30 s deadline: the exchange is back long before half of it, with the whole reply.
        QVERIFY(returnedWithin(15000, [&] { reply = ask(30.0); }));
        QCOMPARE(reply.outcome, Outcome::Complete);
        QCOMPARE(reply.size(), 21);
        QCOMPARE(bus->requests().last(), withCrc(identity));
    }

    void silentModuleEndsAtTheDeadlineWithoutBurningCpu() {
        bus->module(1)->setFault(sim::Fault::Silence);
        int wakeUps = 0;
        QObject counting; // the count stops with this scope, also when a check below fails
        connect(QAbstractEventDispatcher::instance(), &QAbstractEventDispatcher::awake, &counting,
                [&] { ++wakeUps; });
        const std::clock_t cpu0 = std::clock();
        Reply reply;
        // Not before its deadline: a timer of 450 ms, started first, fires during the 0.5 s wait.
        QVERIFY(!returnedWithin(450, [&] { reply = ask(0.5); }));
        const double cpuMs = 1000.0 * (std::clock() - cpu0) / CLOCKS_PER_SEC;
        QCOMPARE(reply.outcome, Outcome::TimedOut);
        QVERIFY(reply.bytes.isEmpty());
        // Waiting sleeps. The event loop wakes for the two timers and little else; a loop that polls
        // wakes thousands of times, however little CPU a loaded machine leaves it.
        QVERIFY2(wakeUps < 20, qPrintable(QString::number(wakeUps)));
        // The process's own CPU time, which load elsewhere does not raise: a sleeping wait spends well
        // under a millisecond of it (the bench's figure), a spin on an idle machine the whole wait.
        QVERIFY2(cpuMs < 50, qPrintable(QString::number(cpuMs)));
    }

    // What arrived is handed over as it came: the caller judges the length. The good reply is the
    // module's identity block; "before" and "after" are bytes around it, "keep" how much of it arrives.
    void faultsFailTheLengthTest_data() {
        QTest::addColumn<int>("fault");
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<int>("keep");
        QTest::addColumn<QByteArray>("after");
        QTest::addColumn<int>("outcome");
        QTest::newRow("stray byte") << int(sim::Fault::StrayByte) << QByteArray::fromHex("FF") << 21
                                    << QByteArray() << int(Outcome::Complete);
        QTest::newRow("long") << int(sim::Fault::Long) << QByteArray() << 21 << QByteArray::fromHex("00")
                              << int(Outcome::Complete);
        QTest::newRow("short") << int(sim::Fault::Short) << QByteArray() << 11 << QByteArray()
                               << int(Outcome::TimedOut);
        // Exception 04 to function 03, CRC 40 F3.
        QTest::newRow("exception") << int(sim::Fault::Exception) << QByteArray::fromHex("01830440F3") << 0
                                   << QByteArray() << int(Outcome::TimedOut);
    }
    void faultsFailTheLengthTest() {
        QFETCH(int, fault);
        QFETCH(QByteArray, before);
        QFETCH(int, keep);
        QFETCH(QByteArray, after);
        QFETCH(int, outcome);
        const Reply good = ask(0.3);
        QCOMPARE(good.outcome, Outcome::Complete);
        QCOMPARE(good.bytes.left(3), QByteArray::fromHex("010310"));
        QCOMPARE(good.bytes.right(2), withCrc(good.bytes.chopped(2)).right(2));
        bus->module(1)->setFault(static_cast<sim::Fault>(fault), 1);
        const Reply faulty = ask(0.3);
        QCOMPARE(int(faulty.outcome), outcome);
        QCOMPARE(faulty.bytes.toHex(' '), (before + good.bytes.left(keep) + after).toHex(' '));
        const Reply again = ask(0.3); // the fault was once only
        QCOMPARE(again.outcome, Outcome::Complete);
        QCOMPARE(again.bytes, good.bytes);
    }

    void lateBytesAreDiscardedByTheNextExchange() {
        bus->setLateMs(150);
        bus->module(1)->setFault(sim::Fault::Late, 1);
        QVERIFY(ask(0.05).bytes.isEmpty());
        QTRY_COMPARE(link->inBufferCount(), 21); // the late reply lands in the input buffer
        bus->module(1)->setFault(sim::Fault::Silence, 1);
        QVERIFY(ask(0.05).bytes.isEmpty()); // not the stale bytes
    }

    void deviceVanishingEndsTheWaitAtOnce() {
        bus->module(1)->setFault(sim::Fault::Silence);
        QTimer::singleShot(50, link, [this] { link->unplug(); });
        QSignalSpy lost(link, &SerialLink::deviceLost);
        Reply vanished;
        // The wait ends when the device goes, long before its 30 s deadline.
        QVERIFY(returnedWithin(15000, [&] { vanished = ask(30.0); }));
        QCOMPARE(vanished.outcome, Outcome::DeviceLost);
        QVERIFY(vanished.bytes.isEmpty());
        QCOMPARE(lost.count(), 1);
        QVERIFY(!link->portOpen());
        // Closed port: nothing is sent, no wait (no event loop runs at all).
        const int sent = bus->requests().size();
        Reply closed;
        QVERIFY(!loopRanDuring([&] { closed = ask(30.0); }));
        QCOMPARE(closed.outcome, Outcome::Refused);
        QVERIFY(closed.bytes.isEmpty());
        QCOMPARE(bus->requests().size(), sent);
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
