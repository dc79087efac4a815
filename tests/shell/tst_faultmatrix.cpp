// Every kind of line fault against the three kinds of exchange the tool makes: a scan step, a poll tick
// and a calibration command. What the user sees is asserted, and that no stale byte reaches a later decode.
#include "core/Format.h"
#include "link/ModbusCrc.h"
#include "panels/ac/AcPanels.h"
#include "panels/framework/Calibration.h"
#include "shell/BusScanner.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"
#include "support/Waits.h"

#include <QSignalSpy>
#include <QtTest>

using namespace qd;
using sim::Fault;

namespace {
void addFaults() {
    QTest::addColumn<int>("fault");
    QTest::newRow("silence") << int(Fault::Silence);
    QTest::newRow("short") << int(Fault::Short);
    QTest::newRow("long") << int(Fault::Long);
    QTest::newRow("stray leading byte") << int(Fault::StrayByte);
    QTest::newRow("exception") << int(Fault::Exception);
    QTest::newRow("late") << int(Fault::Late);
}

// Scans [from, to] to the end; the addresses listed.
QList<int> scan(PanelRig& rig, int from, int to) {
    BusScanner scanner(rig.link, from, to, 0x0050, false);
    QList<int> found;
    QObject::connect(&scanner, &BusScanner::found, [&](const ScanHit& hit) { found << hit.address; });
    QSignalSpy finished(&scanner, &BusScanner::finished);
    if (!scanner.start()) return {-1};
    if (!finished.wait(20000)) {
        QTest::qFail(
            qPrintable(QStringLiteral("the scan of %1-%2 did not finish within 20 s").arg(from).arg(to)),
            __FILE__, __LINE__);
        return {-2};
    }
    return found;
}
} // namespace

class TestFaultMatrix : public QObject {
    Q_OBJECT
private slots:
    void scanStep_data() { addFaults(); }
    void scanStep() {
        QFETCH(int, fault);
        PanelRig rig;
        rig.bus.setLateMs(350); // after its own 0.3 s wait, inside the next address's
        rig.bus.add(1, "AH1001").setFault(static_cast<Fault>(fault), 1);
        rig.bus.add(3, "AQ1001");
        // The faulty address is skipped without a word; the next module is still listed correctly.
        QCOMPARE(scan(rig, 1, 3), QList<int>{3});
        // A second scan finds both: nothing of the fault is left in the buffer.
        QTest::qWait(400);
        QCOMPARE(scan(rig, 1, 3), (QList<int>{1, 3}));
    }

    void scanProbeDueDuringAWaitFollowsAtOnce() {
        PanelRig rig;
        rig.bus.add(9, "AH1001"); // answers nobody probed here
        BusScanner scanner(rig.link, 1, 6, 0x0050, false);
        // Each silent probe waits 0.3 s, three ticks of the scan's 100 ms timer. The probe that fell due
        // meanwhile follows at once, not on a later tick: before a 50 ms timer started as the wait ended.
        QTimer sinceWait;
        sinceWait.setSingleShot(true);
        sinceWait.setTimerType(Qt::PreciseTimer);
        int probes = 0;
        QList<int> lateAfter;
        connect(&rig.link, &SerialLink::exchangeFinished, &sinceWait, [&] { sinceWait.start(50); });
        connect(&sinceWait, &QTimer::timeout, this, [&] { lateAfter << probes; });
        connect(&scanner, &BusScanner::probing, this, [&] {
            ++probes;
            sinceWait.stop();
        });
        connect(&scanner, &BusScanner::finished, &sinceWait, &QTimer::stop);
        QSignalSpy finished(&scanner, &BusScanner::finished);
        QVERIFY(scanner.start());
        QVERIFY2(finished.wait(20000), "the scan of 1-6 did not finish within 20 s");
        QCOMPARE(finished.first().first().toBool(), false);
        QCOMPARE(probes, 6);
        QCOMPARE(lateAfter, QList<int>{}); // the probes after which the next one waited for a tick
        QCOMPARE(rig.bus.requests().size(), 6);
    }

    void scanWhenTheDeviceVanishesAndComesBack() {
        PanelRig rig;
        rig.bus.add(1, "AH1001").setFault(Fault::Silence, 1);
        rig.bus.add(2, "AQ1001");
        // The first probe goes out at 100 ms; the adapter is pulled during its wait.
        QTimer::singleShot(200, &rig.link, [&] { rig.link.unplug(); });
        QCOMPARE(scan(rig, 1, 2), QList<int>{});
        // The wait ended with the device; the rest failed without a request.
        QCOMPARE(rig.bus.requests().size(), 1);
        QVERIFY(!rig.link.portOpen());
        BusScanner again(rig.link, 1, 2, 0x0050, false);
        QVERIFY(!again.start()); // still gone: the scan cannot open the port
        rig.link.plugIn();
        QCOMPARE(scan(rig, 1, 2), (QList<int>{1, 2}));
    }

    void pollTick_data() { addFaults(); }
    void pollTick() {
        QFETCH(int, fault);
        PanelRig rig;
        rig.bus.setLateMs(1200); // after the tick's 1 s wait
        auto& m = rig.plainModule("AH1001");
        for (int r = 0; r < 0x34; ++r)
            m.setRegister(r, 0x0100);
        rig.selected.voltageRange = 250;
        Ac8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("6.4"));
        m.setRegister(0, 0x0200);
        m.setFault(static_cast<Fault>(fault), 1);
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("6.4")); // kept
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        QTest::qWait(fault == int(Fault::Late) ? 400 : 0);
        // The next tick decodes fresh values, not what arrived late.
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("12.8"));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("LabTX"), QString("5"));
    }

    void pollTickWhenTheDeviceVanishesAndComesBack() {
        PanelRig rig;
        auto& m = rig.bus.add(1, "AH1001");
        m.setFault(Fault::Silence);
        Ac8Panel panel(rig.env);
        panel.pollTimer()->stop();
        QTimer::singleShot(100, &rig.link, [&] { rig.link.unplug(); });
        panel.pollOnce();
        QCOMPARE(panel.textOf("LabErr"), QString("2")); // both reads of the tick failed
        QCOMPARE(panel.textOf("Text4"), QString("Error! 电量读取通讯错误 "));
        QCOMPARE(rig.bus.requests().size(), 1); // the second, on the closed port, never went out
        // A closed port fails at once: back before a timer of the tick's own 1 s deadline, started first.
        QVERIFY(returnedWithin(1000, [&] { panel.pollOnce(); }));
        QCOMPARE(panel.textOf("LabErr"), QString("4")); // both reads failed again
        QCOMPARE(rig.bus.requests().size(), 1);
        // Plugged back in, the port toggle opens it again and polling recovers.
        rig.link.plugIn();
        m.setFault(Fault::None);
        enterSetupMode(panel);
        QCOMPARE(panel.textOf("Command4"), QString("打开串口")); // the toggle follows the port
        clickOn(panel, "Command4");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(panel.textOf("Command4"), QString("关闭串口"));
        enterReadMode(panel);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QVERIFY(panel.lastTickGood());
    }

    void calibrationCommand_data() { addFaults(); }
    void calibrationCommand() {
        QFETCH(int, fault);
        PanelRig rig;
        rig.bus.setLateMs(400);
        auto& m = rig.bus.add(1, "AH1001");
        const QByteArray request = withCrc(QByteArray(1, 1) + cal::request(0x1A, 0x30));
        const QByteArray good = m.answer(request, 0);
        QCOMPARE(good.size(), 30);
        Ac8Panel panel(rig.env);
        enterSetupMode(panel);
        const QString echo = " 1 CE 1A 30 " + cal::tailHex() + " =>";

        m.setFault(static_cast<Fault>(fault), 1);
        // A faulty answer leaves the command waiting its full 16 s; end that wait early.
        QTimer::singleShot(300, &rig.link, [&] { rig.link.abortWait(); });
        clickOn(panel, "Comv");
        QByteArray reply;
        switch (static_cast<Fault>(fault)) {
        case Fault::Short:
            reply = good.left(15);
            break;
        case Fault::Long:
            reply = good + QByteArray(1, '\0');
            break;
        case Fault::StrayByte:
            reply = QByteArray(1, '\xFF') + good;
            break;
        case Fault::Exception:
            reply = withCrc(QByteArray::fromHex("01CE04"));
            break;
        default:
            break;
        }
        // Whatever arrived is counted and dumped up to the awaited 30 bytes; nothing at all leaves the echo.
        QCOMPARE(panel.textOf("Text4"), echo + fmt::dumpBytes(reply, 30));
        QCOMPARE(panel.textOf("Labfhzj"), QString::number(reply.size()));

        QTest::qWait(fault == int(Fault::Late) ? 500 : 0);
        clickOn(panel, "Comv");
        QCOMPARE(panel.textOf("Text4"), echo + fmt::dumpBytes(good, 30));
        QCOMPARE(panel.textOf("Labfhzj"), QString("30"));
    }

    void calibrationWhenTheDeviceVanishes() {
        PanelRig rig;
        rig.bus.add(1, "AH1001").setFault(Fault::Silence);
        Ac8Panel panel(rig.env);
        enterSetupMode(panel);
        QTimer::singleShot(100, &rig.link, [&] { rig.link.unplug(); });
        // A 16 s wait, ended by the device going: back long before half of it.
        QVERIFY(returnedWithin(8000, [&] { clickOn(panel, "Comv"); }));
        QVERIFY(panel.textOf("Text4").endsWith(" =>"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("0"));
        QVERIFY(!rig.link.portOpen());
    }
};

QTEST_MAIN(TestFaultMatrix)
#include "tst_faultmatrix.moc"
