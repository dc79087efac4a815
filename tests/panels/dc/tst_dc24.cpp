/*
 * Exercises two 24-channel DC panels against simulated modules at address 1: Dc24Panel with model
 * DX1001 and Dc24APanel with model DW1001. The read tests pin registers, poll once and compare the
 * decoded texts. The calibration tests select Option1 for setup mode, fill the channel box or a
 * manual correction, and click a command. They then compare the single request sent, the log in
 * Text4 and the byte count in Labfhzj. ScriptedPrompts records every message box the panel shows
 * and supplies its answers, so refusals and confirmations are checked without a user.
 */
#include "link/ModbusCrc.h"
#include "panels/dc/Dc24APanel.h"
#include "panels/dc/Dc24Panel.h"
#include "panels/framework/Calibration.h"
#include "sim/DcModules.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace qd;

namespace {
// QByteArray::fromHex skips any spaces in the literal.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
void select(TestPanel& panel, const QString& option) {
    qobject_cast<QAbstractButton*>(panel.control(option))->click();
}
// A failing QVERIFY2 returns only from this helper. The calling test goes on, but it is still
// reported as failed.
void click(TestPanel& panel, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(panel.control(name));
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isEnabled(), qPrintable(name + " disabled"));
    button->click();
}
// The model is a parameter, because DX1001 and DW1001 are paired with different panels.
sim::DcModule& dcModule(PanelRig& rig, const QString& model) {
    return static_cast<sim::DcModule&>(rig.bus.add(1, model));
}
} // namespace

class TestDc24 : public QObject {
    Q_OBJECT
private slots:
    // One read of 24 registers from 0x0000 fills every box: Text3(k) shows register k − 1 as
    // counts / 10000 × range. So 5000 / 10000 × 250 = 125, and 10000 / 10000 × 20 = 20.
    void tickDecodesBothHalves() {
        PanelRig rig;
        auto& m = dcModule(rig, "DX1001");
        m.pin(0, 0x9388);  // sign bit ignored: 5000 counts
        m.pin(23, 0x2710); // full range of the second half
        rig.selected.voltageRange = 250;
        rig.selected.currentRange = 20;
        Dc24Panel panel(rig.env);
        panel.pollTimer()->stop();
        rig.takeRequests();
        panel.pollOnce();
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("0103 0000 0018"))});
        QCOMPARE(panel.textOf("Text3(1)"), QString("125"));
        QCOMPARE(panel.textOf("Text3(24)"), QString("20"));
        // LabTX counts the one reply that was taken.
        QCOMPARE(panel.textOf("LabTX"), QString("1"));

        // Only an exact reply is decoded.
        panel.setTextOf("Text1(0)", "500");
        // Text1(0) now overrides the voltage range, but the fault makes the reply too long and it
        // is rejected. Text3(1) keeps 125, and Text4 gets the communication error.
        m.setFault(sim::Fault::Long, 1);
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("125"));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        // The next clean poll uses the typed 500, giving 5000 / 10000 × 500 = 250, and Text4 is
        // cleared.
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("250"));
        QCOMPARE(panel.textOf("Text4"), QString());
    }

    // The single-channel correction from the value on screen against the range.
    void singleChannelCorrection_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("shown");   // in Text3(channel), when it has a box
        QTest::addColumn<bool>("manual");     // Check_Phase "手动"
        QTest::addColumn<QString>("typed");   // Txt_Phase
        QTest::addColumn<QByteArray>("data"); // after 01 CE; empty: nothing sent
        QTest::addColumn<QString>("message"); // shown instead of sending
        // A reading above the range sends code channel + 24 and the excess: 10012 gives 0x1B = 27
        // and 12. A reading below sends code channel and the shortfall: 9990 gives 3 and 10.
        QTest::newRow("reading high") << "3"
                                      << "10012" << false << "" << hex("1A1B000C") << "";
        QTest::newRow("reading low") << "3"
                                     << "9990" << false << "" << hex("1A03000A") << "";
        // Channel 5 with 9000 sends code 5 and value 0.
        QTest::newRow("channel 5 automatic") << "5"
                                             << "9000" << false << "" << hex("1A050000") << "";
        // The difference is rounded once, half to even: 12.6 becomes 13 and 12.5 becomes 12.
        QTest::newRow("fraction rounds once") << "3"
                                              << "10012.6" << false << "" << hex("1A1B000D") << "";
        QTest::newRow("half to even") << "3"
                                      << "10012.5" << false << "" << hex("1A1B000C") << "";
        // 255.4 rounds to 255 and goes out as 00 FF under code 2 + 24 = 0x1A.
        QTest::newRow("low byte 255 stays") << "2"
                                            << "10255.4" << false << "" << hex("1A1A00FF") << "";
        // Channel 14 is measured against the current range: 20000 − 19000 = 1000 = 0x03E8.
        QTest::newRow("second half") << "14"
                                     << "19000" << false << "" << hex("1A0E03E8") << "";
        // 75535 − 10000 = 65535 is the largest correction that is sent. One more gets the
        // out-of-range prompt and nothing is sent.
        QTest::newRow("65535") << "3"
                               << "75535" << false << "" << hex("1A1BFFFF") << "";
        QTest::newRow("65536 refused")
            << "3"
            << "75536" << false << "" << QByteArray() << "修正值超出范围，应小于65536！";
        // For channel 25 only a manual value is sent: code 0x19 and 300 = 0x012C.
        QTest::newRow("25 automatic") << "25"
                                      << "" << false << "" << QByteArray() << "请勾选手动并输入修正值";
        QTest::newRow("25 manual") << "25"
                                   << "" << true << "300" << hex("1A19012C") << "";
        // In manual mode the typed value goes under code channel, whatever is on screen.
        QTest::newRow("3 manual") << "3"
                                  << "10012" << true << "7" << hex("1A030007") << "";
        QTest::newRow("manual 65536 refused")
            << "3"
            << "" << true << "65536" << QByteArray() << "修正值应为0到65535之间的整数！";
        // Channel 49 is dropped with no prompt. Channels 0 and 2.5 get the channel-number prompt.
        QTest::newRow("49 silent") << "49"
                                   << "" << true << "1" << QByteArray() << "";
        QTest::newRow("0 refused") << "0"
                                   << "" << true << "1" << QByteArray()
                                   << "单路校准路号应为1到48之间的整数！";
        QTest::newRow("fraction refused")
            << "2.5"
            << "" << true << "1" << QByteArray() << "单路校准路号应为1到48之间的整数！";
    }
    void singleChannelCorrection() {
        QFETCH(QString, channel);
        QFETCH(QString, shown);
        QFETCH(bool, manual);
        QFETCH(QString, typed);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        PanelRig rig;
        dcModule(rig, "DX1001");
        rig.selected.voltageRange = 10000;
        rig.selected.currentRange = 20000;
        ScriptedPrompts prompts;
        Dc24Panel panel(rig.env);
        select(panel, "Option1");
        panel.setTextOf("checkoutsendtxt", channel);
        // The channel box and its reading share one number, so row "3" fills Text3(3).
        if (!shown.isEmpty()) panel.setTextOf("Text3(" + channel + ")", shown);
        qobject_cast<QCheckBox*>(panel.control("Check_Phase"))->setChecked(manual);
        panel.setTextOf("Txt_Phase", typed);
        panel.setTextOf("Labfhzj", "3");
        rig.takeRequests();
        click(panel, "Comfzjz");
        const auto sent = rig.takeRequests();
        // The expected message is the text of the last prompt, or empty when no prompt was shown.
        QCOMPARE(prompts.shown.isEmpty() ? QString() : prompts.shown.last().text, message);
        if (data.isEmpty()) {
            QVERIFY(sent.isEmpty());
            return;
        }
        const QByteArray request = hex("01CE") + data;
        QCOMPARE(sent, QList<QByteArray>{withCrc(request)});
        // The log names the channel in words and then the reply, which starts with 01 CE 1A.
        QVERIFY2(panel.textOf("Text4").startsWith(" 1 1A  =>第" + channel + "路返回:01 CE 1A "),
                 qPrintable(panel.textOf("Text4")));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8")); // 5 added
    }

    void correctionBytes() {
        // Automatic mode: the three cases of the code byte and the 16-bit correction.
        const auto high = Dc24Panel::automaticCorrection(3, 10000, 10012);
        // The arguments are channel, range and reading, and the result carries the code byte and
        // the 16-bit value.
        QVERIFY(high && high->code == 27 && high->value == 12);
        const auto low = Dc24Panel::automaticCorrection(3, 10000, 9990);
        QVERIFY(low && low->code == 3 && low->value == 10);
        const auto fixed = Dc24Panel::automaticCorrection(21, 10000, 1);
        QVERIFY(fixed && fixed->code == 21 && fixed->value == 0);
        // No result is returned when the rounded difference does not fit in 16 bits: 65535.5
        // rounds half to even to 65536.
        QVERIFY(!Dc24Panel::automaticCorrection(3, 0, 65535.5));
    }

    void dc24Commands_data() {
        // comi and Comv send without asking and set Labfhzj to the bytes received. comzbzj and
        // Command10 ask once for confirmation and add their bytes to the 3 already there: 3 + 18 =
        // 21 and 3 + 48 = 51.
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QByteArray>("code");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("received");
        QTest::addColumn<QString>("count"); // Labfhzj after, from 3
        QTest::newRow("zero") << "comi" << false << hex("0A30") << " 0A 30 =>" << 18 << "18";
        QTest::newRow("rated 2 initial") << "Comv" << false << hex("1A34") << " CE 1A 34 =>" << 5 << "5";
        QTest::newRow("rated 1") << "comzbzj" << true << hex("1A32") << " 1A 32 =>" << 18 << "21";
        QTest::newRow("rated 2") << "Command10" << true << hex("1A33") << " 1A 33 =>" << 48 << "51";
    }
    void dc24Commands() {
        QFETCH(QString, button);
        QFETCH(bool, confirm);
        QFETCH(QByteArray, code);
        QFETCH(QString, log);
        QFETCH(int, received);
        QFETCH(QString, count);
        PanelRig rig;
        dcModule(rig, "DX1001");
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        Dc24Panel panel(rig.env);
        select(panel, "Option1");
        panel.setTextOf("Labfhzj", "3");
        rig.takeRequests();
        click(panel, button);
        // Each request is 01 CE, the two command bytes, and the last two bytes of cal::request(0,
        // 0).
        const QByteArray request = hex("01CE") + code + cal::request(0, 0).right(2);
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        QCOMPARE(prompts.shown.size(), confirm ? 1 : 0);
        const QString text = panel.textOf("Text4");
        QVERIFY2(text.startsWith(" 1" + log + "01 CE "), qPrintable(text));
        // The reply after "=>" is split on spaces, so the number of hex bytes logged must equal
        // the bytes received.
        QCOMPARE(text.mid(text.indexOf("=>") + 2).split(' ', Qt::SkipEmptyParts).size(), received);
        QCOMPARE(panel.textOf("Labfhzj"), count);
    }

    void unansweredCommandLeavesItsEchoAlone_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("echo");
        // Each waits its whole time: 5 s, 13 s, 13 s.
        QTest::newRow("rated 2") << "DX1001"
                                 << "Command10"
                                 << " 1 1A 33 =>";
        QTest::newRow("single channel") << "DX1001"
                                        << "Comfzjz"
                                        << " 1 1A  =>第1路返回:";
        // DW1001 goes with Dc24APanel, whose Command10 covers the rated correction for channels 11
        // to 20.
        QTest::newRow("rated 11-20, DW") << "DW1001"
                                         << "Command10"
                                         << " 1 1A 33 =>";
    }
    void unansweredCommandLeavesItsEchoAlone() {
        QFETCH(QString, model);
        QFETCH(QString, button);
        QFETCH(QString, echo);
        PanelRig rig;
        auto& m = dcModule(rig, model);
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        // The panel is held as a TestPanel, so one test body drives either panel type.
        std::unique_ptr<TestPanel> panel;
        if (model.startsWith("DX"))
            panel = std::make_unique<Dc24Panel>(rig.env);
        else
            panel = std::make_unique<Dc24APanel>(rig.env);
        select(*panel, "Option1");
        m.setFault(sim::Fault::Silence, 1);
        rig.takeRequests();
        click(*panel, button);
        QCOMPARE(rig.takeRequests().size(), 1);
        QCOMPARE(panel->textOf("Text4"), echo);
        QCOMPARE(panel->textOf("Labfhzj"), QString("0"));
    }

    // On this panel, setup mode stops polling and enables only the calibration controls. Command7,
    // ComPhaseAngle, Fravolt and Fraline stay disabled.
    void dc24Modes() {
        PanelRig rig;
        dcModule(rig, "DX1001");
        Dc24Panel panel(rig.env);
        const QStringList calibration{"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "FraOrder"};
        for (const QString& name :
             calibration + QStringList{"Command7", "ComPhaseAngle", "Fravolt", "Fraline"})
            QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
        select(panel, "Option1");
        QVERIFY(!panel.pollTimer()->isActive());
        for (const QString& name : calibration)
            QVERIFY2(panel.control(name)->isEnabled(), qPrintable(name));
        for (const char* name : {"Command7", "ComPhaseAngle", "Fravolt", "Fraline"})
            QVERIFY2(!panel.control(name)->isEnabled(), name);
        // ComI12 puts 24 into the channel box and ComV9 puts 9, so current buttons sit 12 channels
        // after voltage buttons.
        click(panel, "ComI12");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("24"));
        click(panel, "ComV9");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("9"));
        // Option2 returns to read mode: polling restarts and comi is disabled again.
        select(panel, "Option2");
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(!panel.control("comi")->isEnabled());
    }

    // ---- Dc24APanel ----

    void totalVoltageAndTwentyChannels() {
        // Text3(1) shows the total voltage against the voltage range, and Text3(2) to Text3(21)
        // show 20 channels against the current range. So 5000 / 10000 × 200 = 100, 10000 / 10000 ×
        // 5 = 5, and 5000 / 10000 × 5 = 2.5. Boxes 22 to 25 are blanked and hidden.
        PanelRig rig;
        auto& m = dcModule(rig, "DW1001");
        m.pin(0, 5000);
        m.pin(1, 0x2710);
        m.pin(20, 0x1388);
        rig.selected.voltageRange = 200;
        rig.selected.currentRange = 5;
        Dc24APanel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("100"));
        QCOMPARE(panel.textOf("Text3(2)"), QString("5"));
        QCOMPARE(panel.textOf("Text3(21)"), QString("2.5"));
        QCOMPARE(panel.textOf("Label_Text3(1)"), QString("总电压:"));
        QCOMPARE(panel.textOf("Label_Text3(21)"), QString("20路:"));
        for (int k = 22; k <= 25; ++k) {
            QCOMPARE(panel.textOf(QString("Text3(%1)").arg(k)), QString());
            QVERIFY(panel.control(QString("Text3(%1)").arg(k))->isHidden());
        }
        // The two rated-correction buttons are relabelled for channels 1-10 and 11-20.
        QCOMPARE(panel.textOf("comzbzj"), QString("额定值校正1-10"));
        QCOMPARE(panel.textOf("Command10"), QString("额定值校正11-20"));
    }

    void channelCalibrationStopsBelow25_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("sent");
        // Channel 24 is the last one sent on this panel. Channel 25 sends nothing and logs
        // nothing.
        QTest::newRow("24") << "24" << true;
        QTest::newRow("25") << "25" << false;
    }
    void channelCalibrationStopsBelow25() {
        QFETCH(QString, channel);
        QFETCH(bool, sent);
        PanelRig rig;
        dcModule(rig, "DW1001");
        Dc24APanel panel(rig.env);
        select(panel, "Option1");
        panel.setTextOf("checkoutsendtxt", channel);
        rig.takeRequests();
        click(panel, "Comfzjz");
        if (!sent) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(panel.textOf("Text4"), QString());
            return;
        }
        // 24 = 0x18 is the code byte. The log puts the channel number right before the reply, with
        // no text around it.
        const QByteArray request = hex("01CE1A18") + cal::request(0, 0).right(2);
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        QVERIFY2(panel.textOf("Text4").startsWith(" 1 1A  =>2401 CE 1A "), qPrintable(panel.textOf("Text4")));
        QCOMPARE(panel.textOf("Labfhzj"), QString("5"));
    }

    // On this panel Command7 is enabled in setup mode and ComPhaseAngle is not. Comv logs command
    // bytes 0A 31 and receives 38 bytes. comzbzj adds another 38, making 76.
    void dc24ACommands() {
        PanelRig rig;
        dcModule(rig, "DW1001");
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        Dc24APanel panel(rig.env);
        select(panel, "Option1");
        QVERIFY(panel.control("Command7")->isEnabled());
        QVERIFY(!panel.control("ComPhaseAngle")->isEnabled());
        click(panel, "Comv");
        QVERIFY(panel.textOf("Text4").startsWith(" 1 CE 0A 31 =>"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("38"));
        click(panel, "comzbzj");
        QCOMPARE(panel.textOf("Labfhzj"), QString("76"));
        rig.takeRequests();
        panel.setTextOf("Txt_Phase", "30");
        // Command7 sends the phase from Txt_Phase as one byte, 30 = 0x1E, then the last byte of
        // cal::request(0, 0). Labfhzj is then set to 8 rather than added to.
        click(panel, "Command7");
        QCOMPARE(rig.takeRequests(),
                 QList<QByteArray>{withCrc(hex("01CE1A371E") + cal::request(0, 0).right(1))});
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
    }

    void rangeWrite_data() {
        // Command5 uses function 16 to write Text1(0) and Text1(1) as two registers, 250 = 0x00FA
        // and 6 = 0x0006. It writes at 0x0053, or at 0x00F3 when extendedSearch is set. Exactly
        // one prompt reports the outcome.
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("answers");
        QTest::addColumn<QString>("current");
        QTest::addColumn<QByteArray>("request"); // empty: nothing sent
        QTest::addColumn<QString>("message");
        QTest::newRow("written") << false << true << "6" << hex("0110005300020400FA0006") << "模块配置成功!";
        QTest::newRow("extended search")
            << true << true << "6" << hex("011000F300020400FA0006") << "模块配置成功!";
        // A silent module still receives the request, but the failure prompt follows.
        QTest::newRow("no answer") << false << false << "6" << hex("0110005300020400FA0006")
                                   << "模块配置失败!";
        // A current of 65536 is refused before anything is sent.
        QTest::newRow("65536") << false << true << "65536" << QByteArray() << "数据超范围，应小于65536!";
    }
    void rangeWrite() {
        QFETCH(bool, extended);
        QFETCH(bool, answers);
        QFETCH(QString, current);
        QFETCH(QByteArray, request);
        QFETCH(QString, message);
        PanelRig rig;
        auto& m = dcModule(rig, "DW1001");
        rig.selected.voltageRange = 200;
        rig.selected.currentRange = 5;
        rig.selected.extendedSearch = extended ? 1 : 0;
        ScriptedPrompts prompts;
        Dc24APanel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1(0)", "250");
        panel.setTextOf("Text1(1)", current);
        if (!answers) m.setFault(sim::Fault::Silence, 1);
        rig.takeRequests();
        click(panel, "Command5");
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, message);
        // The prompt title follows the outcome shown in its text.
        QCOMPARE(prompts.shown[0].title, QString(message.contains("成功") ? "成功!" : "失败!"));
        if (request.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
        } else {
            QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        }
        // The selection takes the ranges only once the module has them.
        const bool taken = answers && !request.isEmpty();
        QCOMPARE(rig.selected.voltageRange, taken ? 250 : 200);
        QCOMPARE(rig.selected.currentRange, taken ? 6 : 5);
        // The module's own voltage range is read back only when the module answered.
        if (answers) QCOMPARE(int(m.voltageRange()), taken ? 250 : 200);
    }
};

// QTEST_MAIN runs the slots. The moc include is needed because the Q_OBJECT class is declared in
// this .cpp.
QTEST_MAIN(TestDc24)
#include "tst_dc24.moc"
