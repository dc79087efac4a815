/*
 * Tests the AC panels end to end against a simulated Modbus bus. It covers the word-decoding
 * helpers, the two-block read of each poll tick, and how failed reads are counted and logged. It
 * also checks the calibration, energy-clear and phase write frames with their logs, and which
 * controls each mode enables. Each test builds a PanelRig with a simulated module at bus address 1
 * and opens a panel on its env. It then compares the frames collected by takeRequests and the
 * texts of named controls. Prompts are answered from ScriptedPrompts, which also records what was
 * shown.
 */
#include "link/ModbusCrc.h"
#include "panels/ac/AcPanels.h"
#include "panels/framework/Calibration.h"
#include "panels/framework/shared/AcEncodings.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QtTest>

using namespace qd;

namespace {
// Words of an Ac8 block A, all zero unless given.
void setWords(sim::Module& m, int start, const QList<int>& words) {
    // Writes words[k] into register start + k. Registers past the end of the list are left as they
    // were.
    for (int k = 0; k < words.size(); ++k)
        m.setRegister(start + k, static_cast<quint16>(words[k]));
}
} // namespace

class TestAcPanels : public QObject {
    Q_OBJECT
private slots:
    void encodings_data() {
        QTest::addColumn<QString>("got");
        QTest::addColumn<QString>("expected");
        // The top bit is masked off, so 0x8000 is a count of 0.
        QTest::newRow("0x8000 magnitude") << ac::magnitude(0x80, 0x00, 250) << "0";
        // 0x1388 is 5000 counts, and 5000 × 10000 / 10000 = 5000.
        QTest::newRow("0x9388 same as 0x1388") << ac::magnitude(0x93, 0x88, 10000) << "5000";
        // 0x2710 is 10000 counts, which reads as the full range: 10000 × 250 / 10000 = 250.
        QTest::newRow("0x2710 at R0 250") << ac::magnitude(0x27, 0x10, 250) << "250";
        QTest::newRow("empty range box") << ac::magnitude(0x27, 0x10, 0) << "0";
        // A signed value with four decimals and the range 250 × 5: 10000 counts gives +1250.0000.
        QTest::newRow("power +") << ac::signedScaled(0x27, 0x10, 250 * 5) << "+1250.0000";
        // 0xD8F0 read as a signed 16-bit word is -10000, which gives -1250.0000.
        QTest::newRow("power -") << ac::signedScaled(0xD8, 0xF0, 250 * 5) << "-1250.0000";
        QTest::newRow("0xFFFF is -1 count") << ac::signedScaled(0xFF, 0xFF, 1) << "-0.0001";
        // 0x1B9E is 7070, and with range 1 that is 7070 / 10000 = +0.7070.
        QTest::newRow("power factor") << ac::signedScaled(0x1B, 0x9E, 1) << "+0.7070";
        // The four bytes form 0x0012D687 = 1234567, printed in thousandths as 1234.5670.
        QTest::newRow("energy") << ac::energy(0x00, 0x12, 0xD6, 0x87) << "1234.5670";
        QTest::newRow("energy -1") << ac::energy(0xFF, 0xFF, 0xFF, 0xFF) << "-0.0010";
        // 0x1388 is 5000 hundredths, which is 50.
        QTest::newRow("frequency") << ac::hundredths(0x13, 0x88) << "50";
        // With the top bit cleared, 0x9389 becomes 0x1389 = 5001 hundredths, which is 50.01.
        QTest::newRow("masked hundredths") << ac::maskedHundredths(0x93, 0x89) << "50.01";
    }
    void encodings() {
        QFETCH(QString, got);
        QFETCH(QString, expected);
        QCOMPARE(got, expected);
    }

    void pollTickDecodesAndCounts() {
        PanelRig rig;
        auto& m = rig.plainModule("AH1001");
        // The selected ranges become the initial range-box texts, which is checked at 290.
        rig.selected.voltageRange = 250;
        rig.selected.currentRange = 5;
        QList<int> a(0x1C, 0);
        a[0] = 0x2710;  // channel 1: R0
        a[4] = 0x2710;  // channel 5: R1
        a[8] = 0x1388;  // AD1 50 Hz
        a[10] = 0xD8F0; // power 1
        a[16] = 0x1B9E; // cos 1
        setWords(m, 0, a);
        QList<int> b(0x18, 0);
        // b[0] and b[1] form the energy value 0x0012D687, which shows as 1234.5670 in Text3(35).
        b[0] = 0x0012;
        b[1] = 0xD687;
        // An all-ones energy pair reads as -1, which shows as -0.0010 in Text3(43).
        b[12] = 0xFFFF;
        b[13] = 0xFFFF;
        setWords(m, 0x1C, b);
        Ac8Panel panel(rig.env);
        panel.pollTimer()->stop();
        QCOMPARE(panel.textOf("Text1(0)"), QString("250"));
        // Discards the frames sent while the panel was being built, so only this tick's frames are
        // compared.
        rig.takeRequests();
        panel.pollOnce();
        // Two Modbus read-holding-register frames go to address 1: block A is 0x1C words from 0,
        // and block B is 0x18 words from 0x1C.
        QCOMPARE(rig.takeRequests(), (QList<QByteArray>{withCrc(QByteArray::fromHex("0103 0000 001C")),
                                                        withCrc(QByteArray::fromHex("0103 001C 0018"))}));
        // Text3(n) holds channel n. Channel 1 at full scale shows the voltage range 250, and
        // channel 5 at full scale shows the current range 5.
        QCOMPARE(panel.textOf("Text3(1)"), QString("250"));
        QCOMPARE(panel.textOf("Text3(5)"), QString("5"));
        QCOMPARE(panel.textOf("Text3(9)"), QString("50"));
        QCOMPARE(panel.textOf("Text3(11)"), QString("-1250.0000"));
        QCOMPARE(panel.textOf("Text3(19)"), QString("+0.7070"));
        QCOMPARE(panel.textOf("Text3(35)"), QString("1234.5670"));
        QCOMPARE(panel.textOf("Text3(43)"), QString("-0.0010"));
        QCOMPARE(panel.textOf("Text3(0)"), QString("根据产品标签在量程框中输入实际量程值"));
        // The tick's two answered reads show 2 in LabTX, and no failures show 0 in LabErr.
        QCOMPARE(panel.textOf("LabTX"), QString("2"));
        QCOMPARE(panel.textOf("LabErr"), QString("0"));

        // An emptied range box zeroes its group on the next tick.
        panel.setTextOf("Text1(0)", "");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("0"));

        // Check2 regroups: channel 2 on R1, channel 5 on R0.
        panel.setTextOf("Text1(0)", "250");
        // Channel 2 goes to full scale so that its change of range group after Check2 is visible.
        m.setRegister(1, 0x2710);
        clickOn(panel, "Check2");
        QCOMPARE(panel.textOf("Label3(0)"), QString("1,5路量程"));
        panel.pollOnce();
        // Channel 2 now reads against the current range 5, and channel 5 against the voltage range
        // 250.
        QCOMPARE(panel.textOf("Text3(2)"), QString("5"));
        QCOMPARE(panel.textOf("Text3(5)"), QString("250"));
    }

    void failedReadsKeepValuesAndBlockBStillGoes_data() {
        QTest::addColumn<int>("fault");
        QTest::newRow("one byte too many") << int(sim::Fault::Long);
        QTest::newRow("one byte short") << int(sim::Fault::Short);
        QTest::newRow("exception") << int(sim::Fault::Exception);
        QTest::newRow("silence") << int(sim::Fault::Silence);
    }
    void failedReadsKeepValuesAndBlockBStillGoes() {
        QFETCH(int, fault);
        PanelRig rig;
        auto& m = rig.plainModule("AH1001");
        // Both blocks are filled with a nonzero word so that the first tick gives a nonzero
        // baseline.
        setWords(m, 0, QList<int>(0x1C + 0x18, 0x0100));
        Ac8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        const QString before = panel.textOf("Text3(1)");
        // A good read would now change Text3(1), so keeping the old text shows that the failed
        // read was not applied.
        m.setRegister(0, 0x2710);
        // The fault applies to one reply, which is block A's, so block B still gets an answer.
        m.setFault(static_cast<sim::Fault>(fault), 1);
        rig.takeRequests();
        panel.pollOnce();
        // The failed block A does not stop the tick from sending block B.
        QCOMPARE(rig.takeRequests().size(), 2);
        QCOMPARE(panel.textOf("Text3(1)"), before);
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        // LabTX goes from 2 to 3 across the two ticks, because the second tick had one failed
        // read.
        QCOMPARE(panel.textOf("LabTX"), QString("3"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        QVERIFY(!panel.lastTickGood());
    }

    void ac14EmptiesTheLogBeforeBlockB() {
        PanelRig rig;
        auto& m = rig.plainModule("AN1001");
        setWords(m, 0, QList<int>(0x32, 0));
        // 0xD8F0 is -10000 counts, which on current range 5 should show -5.0000 in Text3(35).
        m.setRegister(0x31, 0xD8F0); // D14 on R1
        Ac14Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1(1)", "5");
        m.setFault(sim::Fault::Silence, 1); // block A fails, block B answers
        panel.pollOnce();
        // Text4 is empty even though block A failed, so the log was cleared before block B was
        // read.
        QCOMPARE(panel.textOf("Text4"), QString());
        QCOMPARE(panel.textOf("Text3(35)"), QString("-5.0000"));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
    }

    void channelCalibration_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<int>("channel"); // -1: nothing sent
        // Channels 0 to 24 are sent and 25 is refused. Text that is not a number, such as "F8", is
        // sent as channel 0. 2.5 rounds to the even 2.
        QTest::newRow("24") << "24" << 24;
        QTest::newRow("25") << "25" << -1;
        QTest::newRow("F8 reads as 0") << "F8" << 0;
        QTest::newRow("-1") << "-1" << -1;
        QTest::newRow("2.5 to even") << "2.5" << 2;
    }
    void channelCalibration() {
        QFETCH(QString, box);
        QFETCH(int, channel);
        PanelRig rig;
        rig.bus.add(1, "AW1001");
        Ac24Panel panel(rig.env);
        // Calibration controls are disabled in read mode (see 436), so setup mode has to come
        // first.
        enterSetupMode(panel);
        rig.takeRequests();
        panel.setTextOf("checkoutsendtxt", box);
        clickOn(panel, "Comfzjz");
        const auto sent = rig.takeRequests();
        if (channel < 0) {
            QVERIFY(sent.isEmpty());
            QCOMPARE(panel.textOf("Text4"), QString());
            return;
        }
        // The frame is address 01, CE, 1A, the channel byte, and the last two bytes of
        // cal::request(0x1A, 0), followed by the CRC.
        QCOMPARE(sent,
                 QList<QByteArray>{withCrc(QByteArray::fromHex("01CE1A") + QByteArray(1, char(channel)) +
                                           cal::request(0x1A, 0).right(2))});
        QVERIFY(panel.textOf("Text4").startsWith(" 1 1A  =>" + box));
        // Labfhzj reads 5 after this single command. In the rated test its value matches the
        // number of bytes dumped.
        QCOMPARE(panel.textOf("Labfhzj"), QString("5"));
    }

    void ratedCalibrationConfirmsLogsAndMarks() {
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        ScriptedPrompts prompts;
        Ac8Panel panel(rig.env);
        enterSetupMode(panel);
        rig.takeRequests();
        // Cancelling the confirmation sends nothing, but the prompt's title, text and icon are
        // still recorded and checked.
        prompts.answers = {qd::Prompts::Answer::Cancel};
        clickOn(panel, "comzbzj");
        QVERIFY(rig.takeRequests().isEmpty());
        QCOMPARE(prompts.shown.last().title, QString("产品校准"));
        QCOMPARE(prompts.shown.last().text, QString("你确定要校准额定值吗？按ENTER确认"));
        QCOMPARE(prompts.shown.last().icon, qd::Prompts::Icon::Warning);

        prompts.answers = {qd::Prompts::Answer::Ok};
        clickOn(panel, "comzbzj");
        // Once confirmed, the frame is address byte 1 followed by cal::request(0x1A, 0x31), with
        // its CRC.
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(QByteArray(1, 1) + cal::request(0x1A, 0x31))});
        const QString log = panel.textOf("Text4");
        QVERIFY(log.startsWith(" 101 CE 1A 31 " + cal::tailHex() + " =>01 CE 1A 31 "));
        // 48 bytes dumped, the channel marker after the 25th.
        QCOMPARE(log.count(' ') >= 48, true);
        const int marker = log.indexOf(" 2路=>");
        QVERIFY(marker > 0);
        // Counts the bytes between the first "=>" and the channel marker, which must be exactly
        // 25.
        QCOMPARE(log.mid(log.indexOf("=>") + 2, marker - log.indexOf("=>") - 2)
                     .split(' ', Qt::SkipEmptyParts)
                     .size(),
                 25);
        QCOMPARE(panel.textOf("Labfhzj"), QString("48"));
        prompts.answers = {qd::Prompts::Answer::Ok};
        clickOn(panel, "comzbzj");
        // A second rated calibration adds another 48 to Labfhzj rather than replacing it.
        QCOMPARE(panel.textOf("Labfhzj"), QString("96")); // added
    }

    void energyClearIsEnabledInReadModeAndSendsTheWrite() {
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        ScriptedPrompts prompts;
        prompts.answers = {qd::Prompts::Answer::Ok};
        Ac8Panel panel(rig.env);
        QVERIFY(panel.isReadMode());
        // The energy clear is usable in read mode, while the calibration and order controls are
        // not.
        QVERIFY(!panel.control("Comfzjz")->isEnabled());
        QVERIFY(!panel.control("FraOrder")->isEnabled());
        rig.takeRequests();
        clickOn(panel, "Command5");
        // Command5 sends a Modbus write-single-register frame (function 06) that writes 0 to
        // register 0x00DF.
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(QByteArray::fromHex("010600DF0000"))});
        // The log shows the sent frame, then after "=>" the reply bytes, ending with the two CRC
        // bytes in upper-case hex, each followed by a space.
        QCOMPARE(panel.textOf("Text4"),
                 QString(" 101 06 00 DF 00 00 =>01 06 00 DF 00 00 ") +
                     withCrc(QByteArray::fromHex("010600DF0000")).right(2).toHex(' ').toUpper() + " ");
    }

    void phaseValueIsRefusedOutsideAByte_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("byte"); // -1: refused
        // Only whole numbers from 0 to 255 are written. Values outside that range are refused with
        // one prompt and no frame.
        QTest::newRow("20") << "20" << 20;
        QTest::newRow("255") << "255" << 255;
        QTest::newRow("256") << "256" << -1;
        QTest::newRow("-1") << "-1" << -1;
    }
    void phaseValueIsRefusedOutsideAByte() {
        QFETCH(QString, typed);
        QFETCH(int, byte);
        PanelRig rig;
        rig.bus.add(1, "AW1001");
        ScriptedPrompts prompts;
        Ac24Panel panel(rig.env);
        enterSetupMode(panel);
        // The log is seeded with "kept " so the test can show that the write appends to the log
        // instead of replacing it.
        panel.setTextOf("Text4", "kept ");
        panel.setTextOf("Txt_Phase", typed);
        rig.takeRequests();
        clickOn(panel, "Command7");
        const auto sent = rig.takeRequests();
        if (byte < 0) {
            QVERIFY(sent.isEmpty());
            QCOMPARE(prompts.shown.size(), 1);
            return;
        }
        QCOMPARE(sent.size(), 1);
        // Bytes 2 to 5 of the frame are 1A 37, then the value byte, then 0x53.
        QCOMPARE(sent[0].mid(2, 4),
                 QByteArray::fromHex("1A37") + QByteArray(1, char(byte)) + QByteArray(1, 0x53));
        QVERIFY(panel.textOf("Text4").startsWith("kept 01 CE 1A 37 "));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
    }

    void modesFollowTheirLists() {
        PanelRig rig;
        rig.bus.add(1, "AN1001");
        Ac14Panel panel(rig.env);
        // Command4 stays disabled after loading, even though the panel starts in read mode.
        QVERIFY(!panel.control("Command4")->isEnabled()); // left disabled at load
        enterSetupMode(panel);
        // Entering setup mode stops polling, and going back to read mode restarts it at 490.
        QVERIFY(!panel.pollTimer()->isActive());
        QVERIFY(panel.control("comi")->isEnabled());
        QVERIFY(!panel.control("Command4")->isEnabled());
        QVERIFY(!panel.control("Comv")->isEnabled());
        enterReadMode(panel);
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(panel.control("Command4")->isEnabled());
        QVERIFY(!panel.control("comi")->isEnabled());
    }

    void sendPeriodAndClock() {
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        ScriptedPrompts prompts;
        Ac8Panel panel(rig.env);
        auto* check1 = qobject_cast<QCheckBox*>(panel.control("Check1"));
        panel.setTextOf("Text6", "500");
        check1->click();
        // Checking Check1 applies the Text6 period to the poll timer. Unchecking it puts the box
        // back to 100 and the timer back to 100.
        QCOMPARE(panel.pollTimer()->interval(), 500);
        check1->click();
        QCOMPARE(panel.textOf("Text6"), QString("100"));
        QCOMPARE(panel.pollTimer()->interval(), 100);
        // An empty box, text that is not a number, 10, a negative value and a fraction are all
        // refused. Each one shows one prompt and leaves Check1 unchecked, which makes the 5
        // prompts counted at 513.
        for (const char* bad : {"", "abc", "10", "-5", "12.5"}) {
            panel.setTextOf("Text6", bad);
            check1->click();
            QCOMPARE(panel.pollTimer()->interval(), 100);
            QVERIFY(!check1->isChecked());
        }
        QCOMPARE(prompts.shown.size(), 5);
        QCOMPARE(panel.textOf("Label20"), QString("0:00:00"));
    }

    void portToggle() {
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        Ac8Panel panel(rig.env);
        enterSetupMode(panel);
        // In setup mode Command4 closes the open port. Its caption then switches to the opposite
        // action, and a second click reopens the port.
        clickOn(panel, "Command4");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(panel.textOf("Command4"), QString("打开串口"));
        clickOn(panel, "Command4");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(panel.textOf("Command4"), QString("关闭串口"));
    }

    void closedDuringALongCalibrationWait() {
        PanelRig rig;
        auto& m = rig.bus.add(1, "AH1001");
        // No count is given here, unlike the single-reply faults elsewhere, so the module stays
        // silent for the whole calibration wait.
        m.setFault(sim::Fault::Silence); // the 16 s wait runs out only if nobody ends it
        ScriptedPrompts prompts;
        prompts.answers = {qd::Prompts::Answer::Ok};
        // A QPointer turns null once the panel object is deleted, which 548 waits for.
        QPointer<Ac8Panel> panel = new Ac8Panel(rig.env);
        panel->show();
        enterSetupMode(*panel);
        // The close ends the wait: the click returns before a timer of 1.9 s started with it runs out.
        RunsOut afterClose;
        // Fires 100 ms into the click's wait. It starts a 1.9 s deadline and closes the panel, so
        // the click must return before the deadline runs out.
        QTimer::singleShot(100, panel, [&] {
            afterClose.start(1900);
            panel->close();
        });
        clickOn(*panel, "comzbzj");
        QVERIFY(!afterClose.ranOut());
        // The main window must be enabled again after the panel closes mid-wait.
        QVERIFY(rig.mainWindow.isEnabled());
        QTRY_VERIFY(panel.isNull()); // deleted once its handler returned
        rig.takeRequests();
        // Half a second without any frame shows that closing also stopped the poll timer.
        QTest::qWait(500);
        QVERIFY(rig.takeRequests().isEmpty()); // no further poll
    }

    void clickDuringATickWaitsForIt() {
        // With real line timing a tick takes long enough for the click timed at 30 ms to land
        // during it.
        PanelRig rig(1.0); // real line timing: a tick takes a while
        rig.bus.add(1, "AH1001");
        ScriptedPrompts prompts;
        prompts.answers = {qd::Prompts::Answer::Ok};
        Ac8Panel panel(rig.env);
        panel.pollTimer()->stop();
        rig.takeRequests();
        QTimer::singleShot(30, &panel, [&] { clickOn(panel, "Command5"); });
        panel.pollOnce();
        // Three frames in total: the tick's two reads plus the energy-clear write.
        QTRY_COMPARE(rig.bus.requests().size(), 3);
        // No overlap attempts and the write coming last show that the click waited for the tick to
        // finish before using the link.
        QCOMPARE(rig.link.overlapAttempts(), 0);
        QCOMPARE(rig.bus.requests().last(), withCrc(QByteArray::fromHex("010600DF0000")));
    }
};

QTEST_MAIN(TestAcPanels)
#include "tst_acpanels.moc"
