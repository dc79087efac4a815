/*
 * Drives the AC power-module panels against a simulated PowerModule and checks both the requests
 * they send and what their controls show. PowerRig puts the module at address 1, copies its model
 * and ranges into the selection, and opens a panel by name with its poll timer stopped, so every
 * tick comes from an explicit pollOnce. Registers are preset with pin and faults are injected on
 * the module. wire() drains the requests sent since its last call, so each check sees only the
 * traffic of the steps just before it. Word decoding on its own is covered through
 * PowerPanel::decodeWord.
 */
#include "panels/ac/Power12Common.h"
#include "sim/PowerModules.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QTimer>

using namespace qd;
using Layout = sim::PowerModule::Layout;

namespace {
// A power module at address 1 and the panel PanelDispatch opens for its model code.
struct PowerRig : PanelRig {
    // Refers to the module handed to bus.add as a unique_ptr, so the bus holds it and this pointer
    // is only good while the rig's bus lives.
    sim::PowerModule* module = nullptr;
    // Owns the panel built by open; each open replaces it.
    std::unique_ptr<TestPanel> panel;

    // The static_cast matches the type just built. The selection gets the same model and ranges,
    // so panels that take their ranges from the selection show the module's own values.
    PowerRig(const QString& model, Layout layout, quint16 v, quint16 i) {
        module = static_cast<sim::PowerModule*>(
            &bus.add(std::make_unique<sim::PowerModule>(1, model, v, i, layout)));
        selected.modelCode = model;
        selected.voltageRange = v;
        selected.currentRange = i;
    }
    TestPanel& open(const QString& panelName) {
        // reset destroys any panel from an earlier open before the new one takes its place.
        panel.reset(findPanelKind(panelName)->create(env));
        // Stopping the timer and then draining keeps the traffic deterministic: requests sent
        // while the panel was built are discarded, and later ones come only from pollOnce or
        // clicks.
        panel->pollTimer()->stop();
        takeRequests();
        return *panel;
    }
    // Requests since the last call, without their CRC, as upper-case hex.
    QStringList wire() {
        QStringList out;
        // chopped(2) drops the two CRC bytes, so a read of 75 registers from 0 at address 1
        // appears as "01030000004B".
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
    // Writes to consecutive registers from reg. The cast keeps the low 16 bits, so callers pass a
    // negative word as its unsigned form, e.g. 0x10000 − 5000.
    void pin(int reg, QList<int> words) {
        for (int k = 0; k < words.size(); ++k)
            module->pin(reg + k, static_cast<quint16>(words[k]));
    }
};

// Verification marks out-of-range boxes by colour, read here from the palette's Text role.
QColor textColour(TestPanel& panel, const QString& box) {
    return panel.control(box)->palette().color(QPalette::Text);
}

// Clicks only when unchecked, so the box always ends checked and its click handler runs at most
// once.
void tick(QCheckBox* box) {
    if (!box->isChecked()) box->click();
}
} // namespace

class TestPowerPanels : public QObject {
    Q_OBJECT
private slots:
    // Each row gives a decoder, a first word (split at the call into high and low byte), a second
    // word that only the energy decoders use, and the text expected at 250 V and 10 A.
    void encodings_data() {
        QTest::addColumn<int>("enc");
        QTest::addColumn<int>("w1");
        QTest::addColumn<int>("w2");
        QTest::addColumn<QString>("text");
        using E = PowerPanel::Enc;
        // V 250, I 10 throughout.
        QTest::newRow("power +") << int(E::SignedPower) << 0x2710 << 0 << "+2500.0000";
        // 0x2710 is 10000, and 10000 ÷ 10000 × 250 × 10 = +2500.0000. 0xD8F0 read as signed 16
        // bits is −10000, which gives −2500.0000.
        QTest::newRow("power -") << int(E::SignedPower) << 0xD8F0 << 0 << "-2500.0000";
        // 0x8000 read as signed is −32768, and −32768 ÷ 10000 = −3.2768.
        QTest::newRow("ratio 8000") << int(E::SignedRatio) << 0x8000 << 0 << "-3.2768";
        // Current drops bit 15. 0x8FA0 and 0x0FA0 both give 4000 ÷ 10000 × 10 A = 4, and 0x9234
        // and 0x1234 both give 4660, shown as 4.66.
        QTest::newRow("current 8FA0") << int(E::Current) << 0x8FA0 << 0 << "4";
        QTest::newRow("current 0FA0") << int(E::Current) << 0x0FA0 << 0 << "4";
        QTest::newRow("current 9234") << int(E::Current) << 0x9234 << 0 << "4.66";
        QTest::newRow("current 1234") << int(E::Current) << 0x1234 << 0 << "4.66";
        // Energy joins the two words with bit 31 dropped. 0x3840 = 14400 counts, and 14400 × 250 ×
        // 10 ÷ 3.6e6 = 10.0000 kWh; 45 counts give 0.03125, shown as 0.0313.
        QTest::newRow("power energy bit 31") << int(E::PowerEnergy) << 0x8000 << 0x3840 << "10.0000";
        QTest::newRow("power energy 45") << int(E::PowerEnergy) << 0 << 45 << "0.0313";
        // The expected text equals 2147483647 ÷ 1000 with four decimals.
        QTest::newRow("plain energy all ones") << int(E::PlainEnergy) << 0xFFFF << 0xFFFF << "2147483.6470";
        // 0x9388 is 37768. Masked, bit 15 goes and 0x1388 = 5000 hundredths give 50; unmasked, the
        // word shows as 377.68.
        QTest::newRow("masked hundredths") << int(E::MaskedHundredths) << 0x9388 << 0 << "50";
        QTest::newRow("hundredths") << int(E::Hundredths) << 0x9388 << 0 << "377.68";
        // 0x8FA0 masked is 4000. Group power gives 4000 ÷ 10000 × 250 × 10 × 3 = 3000, and the
        // masked ratio gives 4000 ÷ 10000 = 0.4.
        QTest::newRow("group power") << int(E::GroupPower) << 0x8FA0 << 0 << "3000";
        QTest::newRow("masked ratio") << int(E::MaskedRatio) << 0x8FA0 << 0 << "0.4";
        // 0xF060 is −4000 when signed. As hundredths of a degree that is −40.00, and as a voltage
        // it is −4000 ÷ 10000 × 250 V = −100.0000.
        QTest::newRow("angle -") << int(E::SignedAngle) << 0xF060 << 0 << "-40.00";
        QTest::newRow("angle +") << int(E::SignedAngle) << 0x0FA0 << 0 << "+40.00";
        QTest::newRow("signed voltage -") << int(E::SignedVoltage) << 0xF060 << 0 << "-100.0000";
        // Only the low value picks the text. 1 and 2 give the two sequence texts, with bit 15 of
        // 0x8002 ignored; 0 and 3 both fall to 无信号.
        QTest::newRow("sequence 1") << int(E::PhaseSequence) << 1 << 0 << "正序";
        QTest::newRow("sequence 2") << int(E::PhaseSequence) << 0x8002 << 0 << "错序";
        QTest::newRow("sequence 0") << int(E::PhaseSequence) << 0 << 0 << "无信号";
        QTest::newRow("sequence 3") << int(E::PhaseSequence) << 3 << 0 << "无信号";
        // 0x8005 with bit 15 cleared leaves 5.
        QTest::newRow("switch inputs") << int(E::MaskedInteger) << 0x8005 << 0 << "5";
    }
    void encodings() {
        QFETCH(int, enc);
        QFETCH(int, w1);
        QFETCH(int, w2);
        QFETCH(QString, text);
        // The last two arguments are the voltage range 250 and the current range 10.
        QCOMPARE(PowerPanel::decodeWord(static_cast<PowerPanel::Enc>(enc), w1 >> 8, w1 & 0xFF, w2, 250, 10),
                 text);
    }

    // ---- Power12MPanel ----

    void multiReadsAndDecodes() {
        // On this panel a register shows in the box with its number: P1 at 0x0F in Text3(15), COS1
        // at 0x1B in Text3(27), KWH1 at 0x33 in Text3(51) and F at 0x01 in Text3(1).
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        rig.pin(0x0F, {0x2710, 0xD8F0}); // P1, P2
        rig.pin(0x1B, {0x8000});         // COS1
        rig.pin(0x03, {0x8FA0, 0x0FA0}); // I1, I2
        rig.pin(0x33, {0x8000, 0x3840}); // KWH1
        rig.pin(0x01, {0x9388});         // F, bit 15 ignored
        TestPanel& panel = rig.open("Power12MPanel");
        // Text1 and Text2 show the selection's ranges, 250 and 10.
        QCOMPARE(panel.textOf("Text1"), QString("250"));
        QCOMPARE(panel.textOf("Text2"), QString("10"));
        // A reply string placed in the debug box before the tick, so the test can see that a good
        // poll leaves it.
        panel.setTextOf("Text4", "01 06 00 E8 00 0F ");
        panel.pollOnce();
        // One read per tick: address 01, function 03, start 0000, count 0x4B = 75 registers.
        QCOMPARE(rig.wire(), QStringList{"01030000004B"});
        QCOMPARE(panel.textOf("Text3(15)"), QString("+2500.0000"));
        QCOMPARE(panel.textOf("Text3(16)"), QString("-2500.0000"));
        QCOMPARE(panel.textOf("Text3(27)"), QString("-3.2768"));
        // I1 and I2 differ only in bit 15, which Current ignores.
        QCOMPARE(panel.textOf("Text3(3)"), panel.textOf("Text3(4)"));
        QCOMPARE(panel.textOf("Text3(51)"), QString("10.0000"));
        QCOMPARE(panel.textOf("Text3(1)"), QString("50"));
        // LabTX counts good ticks.
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
        QCOMPARE(panel.textOf("Label_Text3(51)"), QString("KWH1:"));
        QCOMPARE(panel.textOf("Label_Text3(62)"), QString("kWH12:"));
        // A command's reply stays in the debug box across good ticks.
        QCOMPARE(panel.textOf("Text4"), QString("01 06 00 E8 00 0F "));

        // The next reply comes back one byte too long, so the whole tick is rejected. The new P1
        // word is not shown, LabErr rises and LabTX stays at 1.
        rig.module->setFault(sim::Fault::Long, 1);
        rig.pin(0x0F, {0x0001});
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
        QCOMPARE(panel.textOf("Text3(15)"), QString("+2500.0000"));
        // Command9 zeroes both counters.
        clickOn(panel, "Command9");
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(panel.textOf("LabTX"), QString("0"));
    }

    void multiLoadAndModes() {
        ScriptedPrompts prompts;
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        TestPanel& panel = rig.open("Power12MPanel");
        // On opening, the code box holds 6C, the phase box 24, and the three verification combos
        // start at 0.
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("6C"));
        QCOMPARE(panel.textOf("Txt_Phase"), QString("24"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComVolt"))->currentText(), QString("0 "));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComCurren"))->currentText(), QString("0"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("Comphase"))->currentText(), QString("0 "));
        // In read mode the calibration controls are locked, while energy clear, both relays, the
        // range switch and auto-check stay usable.
        for (const char* name : {"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7",
                                 "ComPhaseAngle", "FraOrder", "Fravolt", "Fraline", "Fraphase"})
            QVERIFY2(!panel.control(name)->isEnabled(), name);
        for (const char* name : {"Command4", "Command8", "Command11", "Command5", "CheAutodata"})
            QVERIFY2(panel.control(name)->isEnabled(), name);
        auto* autodata = qobject_cast<QCheckBox*>(panel.control("CheAutodata"));
        // Checking auto-check opens the verification frames.
        tick(autodata);
        QVERIFY(panel.control("Fraline")->isEnabled());
        // Setup is refused while auto-check runs: a prompt explains why and the panel stays in
        // read mode.
        enterSetupMode(panel);
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QVERIFY(panel.isReadMode());
        // Unchecking auto-check locks the frames again; setup mode is then entered and opens the
        // calibration controls.
        autodata->click();
        QVERIFY(!panel.control("Fraline")->isEnabled());
        enterSetupMode(panel);
        QVERIFY(!panel.isReadMode());
        for (const char* name : {"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7",
                                 "ComPhaseAngle", "FraOrder", "Command4", "Command8", "Command5"})
            QVERIFY2(panel.control(name)->isEnabled(), name);
        // Auto-check stays locked while the panel is in setup mode.
        QVERIFY(!autodata->isEnabled());
        // Channel buttons write a code rather than their caption: ComV12 writes 24, and ComI10
        // writes 19 while its caption reads 10.
        clickOn(panel, "ComV12");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("24"));
        clickOn(panel, "ComI10");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("19"));
        QCOMPARE(panel.textOf("ComI10"), QString("10"));
    }

    void multiRelays() {
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        TestPanel& panel = rig.open("Power12MPanel");
        // Each click only marks a relay request; nothing goes out before the next tick.
        clickOn(panel, "Command8");
        clickOn(panel, "Command11");
        QVERIFY(rig.wire().isEmpty()); // the clicks only ask
        // After the read, function 06 writes 0x000F to 0x00E8 for relay 1 and to 0x00E9 for relay
        // 2. A second click later sends 0x0000 to release the relay.
        panel.pollOnce();
        // Both relays in one tick, relay 1 first.
        QCOMPARE(rig.wire(), (QStringList{"01030000004B", "010600E8000F", "010600E9000F"}));
        // Once the module has answered, each caption flips to the opposite action.
        QCOMPARE(panel.textOf("Command8"), QString("继电器1分"));
        QCOMPARE(panel.textOf("Command11"), QString("继电器2分"));
        QVERIFY(rig.module->relayClosed(1) && rig.module->relayClosed(2));
        // Text4 holds the last reply, which is relay 2's.
        QVERIFY(panel.textOf("Text4").startsWith("01 06 00 E9 00 0F "));
        // Labfhzj shows 8, the length of a register-write reply.
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        clickOn(panel, "Command8");
        panel.pollOnce();
        // Only relay 1 was clicked again, so only its release goes out.
        QCOMPARE(rig.wire(), (QStringList{"01030000004B", "010600E80000"}));
        QCOMPARE(panel.textOf("Command8"), QString("继电器1合"));
        QVERIFY(!rig.module->relayClosed(1));
    }

    void multiRelaysSilentKeepCaptions() {
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        TestPanel& panel = rig.open("Power12MPanel");
        clickOn(panel, "Command11");
        // The poll read fails too; the relay still goes out after it.
        rig.module->setFault(sim::Fault::Silence, 2);
        panel.pollOnce();
        QCOMPARE(rig.wire(), (QStringList{"01030000004B", "010600E9000F"}));
        // With no answer the caption keeps its old text and the reply length shows 0.
        QCOMPARE(panel.textOf("Command11"), QString("继电器2合"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("0"));
        // Still pending in set mode until polling resumes.
        clickOn(panel, "Command8");
        // Entering setup stops polling, so Command8's pending request is not sent.
        enterSetupMode(panel);
        QVERIFY(rig.wire().isEmpty());
    }

    void multiRangeSwitch() {
        ScriptedPrompts prompts;
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        TestPanel& panel = rig.open("Power12MPanel");
        // Each press types a value into Text7 and clicks Command5, which writes the value to
        // register 0x4F.
        const auto press = [&](const QString& value) {
            panel.setTextOf("Text7", value);
            clickOn(panel, "Command5");
        };
        // The first press shows the range-switch help. Value 1 selects the small range and Text2
        // drops from 10 to 2.
        press("1");
        QCOMPARE(prompts.shown.last().title, QString("调试错误提示"));
        QVERIFY(prompts.lastText().startsWith("量程切换在以下文本框中输入1时代表切换为小电流测量"));
        QCOMPARE(panel.textOf("Text2"), QString("2"));
        // A repeated 1 sets the small range again instead of scaling the already small value, so
        // Text2 does not go from 2 to 0.4.
        press("1");
        QCOMPARE(panel.textOf("Text2"), QString("2")); // once, not 0.4
        // 0 restores 10. 2 is still written to the module, but only 1 changes Text2.
        press("0");
        QCOMPARE(panel.textOf("Text2"), QString("10"));
        press("2");
        QCOMPARE(panel.textOf("Text2"), QString("10"));
        QCOMPARE(rig.wire(), (QStringList{"0106004F0001", "0106004F0001", "0106004F0000", "0106004F0002"}));
        // The module keeps the last value written to it.
        QCOMPARE(rig.module->smallCurrent(), 2);
        QVERIFY(panel.textOf("Text4").contains("01 06 00 4F 00 02 "));
        // Not a byte: nothing goes out.
        press("256");
        QCOMPARE(prompts.lastText(), QString("量程切换值应为0到255之间的整数！"));
        press("1.5");
        QVERIFY(rig.wire().isEmpty());
        // Without the module's answer the range stays.
        rig.module->setFault(sim::Fault::Silence, 1);
        press("1");
        QCOMPARE(panel.textOf("Text2"), QString("10"));
    }

    void multiEnergyClear() {
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        TestPanel& panel = rig.open("Power12MPanel");
        // Setup mode stops the poll timer.
        enterSetupMode(panel);
        QVERIFY(!panel.pollTimer()->isActive());
        // Energy clear is a function 10 write of one register, 0x00E0, with data 0000. It goes out
        // even while polling is stopped.
        clickOn(panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"011000E00001020000"});
        QCOMPARE(rig.module->energyClears(), 1);
        QVERIFY(panel.textOf("Text4").startsWith("011000E00001"));
        // The reply is logged as hex without separators, unlike the relay replies.
        QVERIFY(!panel.textOf("Text4").contains(' '));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        QVERIFY(panel.pollTimer()->isActive()); // started again, set mode or not
    }

    void multiRegisterCalibration_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("left");
        QTest::addColumn<QString>("message");
        // The request carries the code as one byte and then the same two bytes in every good row.
        // A lower-case 6c stays in the box as typed, while 6C4000 and 751234 are cut back to their
        // two-character code.
        QTest::newRow("6c at 95 %") << "6c"
                                    << "01CE1A6C3553"
                                    << "6c"
                                    << "";
        QTest::newRow("6C4000") << "6C4000"
                                << "01CE1A6C3553"
                                << "6C"
                                << "";
        QTest::newRow("75 typed factor") << "751234"
                                         << "01CE1A753553"
                                         << "75"
                                         << "";
        // Code 10, a bare 6F and any three-character text are each refused with their own prompt
        // and send nothing.
        QTest::newRow("channel 10") << "10"
                                    << ""
                                    << "10"
                                    << "请在校验值栏内输入准确的校验值！";
        QTest::newRow("6f bare") << "6F"
                                 << ""
                                 << "6F"
                                 << "单相模块没有该通道的测量值，请用U或I通道校正！";
        QTest::newRow("three characters") << "6C4"
                                          << ""
                                          << "6C4"
                                          << "请在校验值栏内输入准确的校验值！";
    }
    void multiRegisterCalibration() {
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        QFETCH(QString, left);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        // 9500 of a full 10000 is 95 %, and 9500 ÷ 10000 × 250 V = 237.5.
        rig.pin(0x02, {9500}); // 95 % of the voltage range
        TestPanel& panel = rig.open("Power12MPanel");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(2)"), QString("237.5"));
        // Drains the poll read so that wire() sees only the calibration request.
        rig.takeRequests();
        enterSetupMode(panel);
        panel.setTextOf("checkoutsendtxt", typed);
        clickOn(panel, "Comfzjz");
        QCOMPARE(rig.wire(), sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(panel.textOf("checkoutsendtxt"), left);
        QCOMPARE(prompts.lastText(), message);
        if (!sent.isEmpty()) QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
    }

    void multiPhaseCommissioning_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("pf");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("message");
        const QString refused = "相位值应为0到255之间的整数！";
        const QString channels = "请在调试命令发送框中输入1到12之间的通道号！";
        // The frame is CE 2A, then 0x40 plus the channel, then a phase byte, so channel 1 gives
        // 0x41 and channel 12 gives 0x4C. With Check_Phase ticked the phase byte is Txt_Phase
        // itself (30 = 0x1E); otherwise it is computed from the channel's power factor. The row
        // names give the negative results, which are refused.
        QTest::newRow("0.7080") << "1" << 7080 << "24" << false << "01CE2A41EA53"
                                << "";
        QTest::newRow("0.7071 gives -24") << "1" << 7071 << "24" << false << "" << refused;
        QTest::newRow("0.7200 on 12") << "12" << 7200 << "24" << false << "01CE2A4C2053"
                                      << "";
        QTest::newRow("0.7000 gives -56") << "2" << 7000 << "24" << false << "" << refused;
        QTest::newRow("manual") << "3" << 7071 << "30" << true << "01CE2A431E53"
                                << "";
        QTest::newRow("phase not a byte") << "1" << 7080 << "300" << true << "" << refused;
        // The channel must be a decimal number from 1 to 12, so 0, 13 and a code such as 6C are
        // refused.
        QTest::newRow("channel 13") << "13" << 7080 << "24" << false << "" << channels;
        QTest::newRow("channel 0") << "0" << 7080 << "24" << false << "" << channels;
        QTest::newRow("a code, not a channel") << "6C" << 7080 << "24" << false << "" << channels;
    }
    void multiPhaseCommissioning() {
        QFETCH(QString, channel);
        QFETCH(int, pf);
        QFETCH(QString, phase);
        QFETCH(bool, manual);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        // Every COS register gets the same factor, so whichever channel is typed reads pf.
        for (int n = 0; n < 12; ++n)
            rig.pin(0x1B + n, {pf});
        TestPanel& panel = rig.open("Power12MPanel");
        panel.pollOnce();
        rig.takeRequests();
        enterSetupMode(panel);
        panel.setTextOf("checkoutsendtxt", channel);
        panel.setTextOf("Txt_Phase", phase);
        // Check_Phase switches from the computed phase to the typed one.
        if (manual) qobject_cast<QCheckBox*>(panel.control("Check_Phase"))->click();
        clickOn(panel, "ComPhaseAngle");
        QCOMPARE(rig.wire(), sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(prompts.lastText(), message);
        if (!sent.isEmpty()) {
            QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
            QVERIFY(panel.textOf("Text4").startsWith("01 CE 2A "));
        }
    }

    void multiPlainCalibrations() {
        ScriptedPrompts prompts;
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        TestPanel& panel = rig.open("Power12MPanel");
        enterSetupMode(panel);
        clickOn(panel, "comi");
        // Zero calibration sends CE 0A 30, logs the request before the reply in Text4, and gets a
        // 38-byte reply.
        QCOMPARE(rig.wire(), QStringList{"01CE0A303553"});
        QVERIFY(panel.textOf("Text4").startsWith(" 1 0A 30 =>01 CE 0A 30 "));
        QCOMPARE(panel.textOf("Labfhzj"), QString("38"));
        // A Cancel answer stops the rated-value step before anything is sent.
        prompts.answers = {Prompts::Answer::Cancel};
        clickOn(panel, "comzbzj");
        QVERIFY(rig.wire().isEmpty());
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(panel, "Command10");
        // With an Ok answer, Command10 sends CE 1A 33.
        QCOMPARE(rig.wire(), QStringList{"01CE1A333553"});
        QCOMPARE(prompts.lastText(), QString("你确定要校准额定值吗？按ENTER确认"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("76")); // added to the zero step's 38
        clickOn(panel, "Command7");
        QCOMPARE(rig.wire(), QStringList{"01CE1A371853"});
    }

    void multiVerification_data() {
        QTest::addColumn<int>("i5");
        QTest::addColumn<QString>("text5");
        // Every channel sits at 100 % voltage, 50 % current and 30 degrees; the second row moves
        // only I5, up by 0.2 %.
        QTest::newRow("every channel at its point") << 5000 << "";
        QTest::newRow("I5 0.2 % off") << 5020 << " I5电流超标";
    }
    void multiVerification() {
        QFETCH(int, i5);
        QFETCH(QString, text5);
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        // 100 % voltage, 50 % current, 30 degrees on every channel.
        rig.pin(0x02, {10000});
        // For each channel, current words start at 0x03, active power at 0x0F, factor at 0x1B and
        // a fourth set at 0x27. 4330 ÷ 10000 × 2500 = 1082.5 W, and 8660 stands for 0.866, the
        // cosine of 30°.
        for (int n = 0; n < 12; ++n) {
            rig.pin(0x03 + n, {5000});
            rig.pin(0x0F + n, {4330});
            rig.pin(0x1B + n, {8660});
            rig.pin(0x27 + n, {2500});
        }
        // I5 is the fifth current register, 0x03 + 4.
        rig.pin(0x07, {i5});
        TestPanel& panel = rig.open("Power12MPanel");
        // The check's result replaces any earlier text in Text5, and is empty when nothing is out
        // of range.
        panel.setTextOf("Text5", "old");
        tick(qobject_cast<QCheckBox*>(panel.control("CheAutodata")));
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text5"), text5);
        // The combos show the test point the readings matched.
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComVolt"))->currentText(), QString("100"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComCurren"))->currentText(), QString("50"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("Comphase"))->currentText(), QString("30"));
        QCOMPARE(panel.textOf("Text3(15)"), QString("+1082.5000"));
        if (text5.isEmpty()) {
            QCOMPARE(textColour(panel, "Text3(7)"), QColor(Qt::black));
            return;
        }
        // The out-of-range box gets a marker appended and turns red, and the summary in Text4
        // names it: 5020 ÷ 10000 × 10 A = 5.02 against 5.
        QCOMPARE(panel.textOf("Text3(7)"), QString("5.02超标"));
        QCOMPARE(textColour(panel, "Text3(7)"), QColor(Qt::red));
        QVERIFY2(panel.textOf("Text4").endsWith(" I5:5.02超标"), qPrintable(panel.textOf("Text4")));
        // The next good decode turns the box black again.
        rig.pin(0x07, {5000});
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text5"), QString());
        QCOMPARE(textColour(panel, "Text3(7)"), QColor(Qt::black));
    }

    void multiVerificationPowerAndFactor() {
        PowerRig rig("PM1001", Layout::Multi12, 250, 10);
        rig.pin(0x02, {10000});
        // Full scale on every channel with factor 1, so the 0-degree point applies.
        for (int n = 0; n < 12; ++n) {
            rig.pin(0x03 + n, {10000});
            rig.pin(0x0F + n, {10000});
            rig.pin(0x1B + n, {10000});
            rig.pin(0x27 + n, {0});
        }
        rig.pin(0x0F + 2, {9950});        // P3 0.5 % low: 12.5 W off, 7.5 W allowed
        rig.pin(0x1B + 3, {0x2710 - 40}); // COS4 0.996: still the 0 degree point, outside 0.35 %
        TestPanel& panel = rig.open("Power12MPanel");
        tick(qobject_cast<QCheckBox*>(panel.control("CheAutodata")));
        panel.pollOnce();
        // Both failures are listed in channel order, each with its own text.
        QCOMPARE(panel.textOf("Text5"), QString(" P3有功功率超标 COS4功率因数超标"));
        // P3 is register 0x11, shown in Text3(17), and 9950 ÷ 10000 × 2500 = 2487.5.
        QCOMPARE(panel.textOf("Text3(17)"), QString("+2487.5000超标"));
    }

    // ---- Power12Panel ----

    void singleVoltageReadsAndDefaults() {
        PowerRig rig("PK1001", Layout::Single12, 250, 10);
        rig.pin(0x00, {0x8000 | 5000}); // V: bit 15 ignored
        rig.pin(0x26, {0, 1440});       // KWH1: 1440 counts of 220 × 30 ÷ 3.6e6 kWh
        TestPanel& panel = rig.open("Power12Panel");
        // The form's ranges, not the selection's.
        QCOMPARE(panel.textOf("Text1"), QString("220"));
        QCOMPARE(panel.textOf("Text2"), QString("30"));
        QVERIFY(!panel.hasControl("Txt_Phase"));
        panel.setTextOf("Text5", "电压超标");
        panel.pollOnce();
        // One read of 0x3E = 62 registers.
        QCOMPARE(rig.wire(), QStringList{"01030000003E"});
        // 5000 ÷ 10000 × 220 V = 110.
        QCOMPARE(panel.textOf("Text3(0)"), QString("110"));
        // 1440 × 220 × 30 ÷ 3.6e6 = 2.64 kWh.
        QCOMPARE(panel.textOf("Text3(38)"), QString("2.6400"));
        QCOMPARE(panel.textOf("Text5"), QString()); // emptied by every tick
        // A range box without a number counts as 0.
        panel.setTextOf("Text1", "abc");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(0)"), QString("0"));
    }

    void singleVoltageCommands() {
        ScriptedPrompts prompts;
        PowerRig rig("PK1001", Layout::Single12, 220, 30);
        TestPanel& panel = rig.open("Power12Panel");
        // On this panel energy clear writes to 0x0090 rather than 0x00E0.
        clickOn(panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"011000900001020000"});
        QCOMPARE(rig.module->energyClears(), 1);
        // Stopping the timer here lets the later check show that the reset starts it again.
        panel.pollTimer()->stop();
        clickOn(panel, "Command8");
        // Command8 is a function 10 write of 0000 to 0x0082, which the module counts as a reset.
        QCOMPARE(rig.wire(), QStringList{"011000820001020000"});
        QCOMPARE(rig.module->resets(), 1);
        QVERIFY(panel.textOf("Text4").startsWith("01 10 00 82 00 01 "));
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(prompts.shown.isEmpty()); // no confirmation on either
    }

    void singleVoltageCodeButtons() {
        ScriptedPrompts prompts;
        PowerRig rig("PK1001", Layout::Single12, 220, 30);
        TestPanel& panel = rig.open("Power12Panel");
        // Both code-dependent buttons start locked, and setup mode alone does not unlock them.
        QVERIFY(!panel.control("Comfzjz")->isEnabled());
        QVERIFY(!panel.control("ComPhaseAngle")->isEnabled());
        enterSetupMode(panel);
        QVERIFY(!panel.control("Comfzjz")->isEnabled());
        QVERIFY(!panel.control("ComPhaseAngle")->isEnabled());
        // ComN unlocks phase calibration and puts a note on full-scale input in Text4.
        clickOn(panel, "ComN");
        QVERIFY(panel.control("ComPhaseAngle")->isEnabled());
        QVERIFY(panel.textOf("Text4").startsWith("相位校准时需注意:电压电流信号必须输入满量程值"));
        // Choosing a code unlocks value calibration and locks phase calibration again.
        clickOn(panel, "Com6C");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("6C"));
        QVERIFY(panel.control("Comfzjz")->isEnabled());
        QVERIFY(!panel.control("ComPhaseAngle")->isEnabled());
        // Com40 appends 4000 once. A second press finds it already there, shows a prompt and
        // leaves the text alone.
        clickOn(panel, "Com40");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("6C4000"));
        clickOn(panel, "Com40");
        QCOMPARE(prompts.lastText(), QString("文本框中字符有错或已经输入“4000”！"));
        QCOMPARE(prompts.shown.last().title, QString("输入提示！"));
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("6C4000"));
        // This panel sends the typed characters as bytes, 6C 40 00, and then trims the box back to
        // the code.
        clickOn(panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{"01CE1A6C4000"});
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("6C"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        // The code buttons write codes the calibration takes.
        const QStringList codes = {"Com6C", "Com6F", "Com72", "Com75", "Com78", "Com7B"};
        for (const QString& b : codes) {
            clickOn(panel, b);
            // Each button writes the part of its name after "Com".
            QCOMPARE(panel.textOf("checkoutsendtxt"), b.mid(3));
        }
        // Text3(4) is set to 28.5, 95 % of the 30 A form range, before the 7B calibration. That
        // request's last two bytes differ from those sent for 6C4000.
        panel.setTextOf("Text3(4)", "28.5"); // Ic at 95 %
        clickOn(panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{"01CE1A7B435E"});
        clickOn(panel, "Command7");
        QCOMPARE(rig.wire(), QStringList{"01CE2A181818"});
    }

    void singleVoltagePhase_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // In auto mode the three bytes come from COS1–COS3, all 7071, and are 19 18 18. With
        // Check_Phase ticked, six typed hex digits go out as three bytes, and a non-hex digit
        // sends nothing.
        QTest::newRow("from COS1-COS3") << false << "6C"
                                        << "01CE2A191818";
        QTest::newRow("typed bytes") << true << "1A1B1C"
                                     << "01CE2A1A1B1C";
        QTest::newRow("typed bytes not hex") << true << "1A1B1G"
                                             << "";
    }
    void singleVoltagePhase() {
        QFETCH(bool, manual);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        ScriptedPrompts prompts;
        PowerRig rig("PK1001", Layout::Single12, 220, 30);
        // COS1–COS3 sit at 0x1A–0x1C on this layout.
        for (int n = 0; n < 3; ++n)
            rig.pin(0x1A + n, {7071});
        TestPanel& panel = rig.open("Power12Panel");
        panel.pollOnce();
        rig.takeRequests();
        enterSetupMode(panel);
        clickOn(panel, "ComN");
        panel.setTextOf("checkoutsendtxt", typed);
        if (manual) qobject_cast<QCheckBox*>(panel.control("Check_Phase"))->click();
        clickOn(panel, "ComPhaseAngle");
        QCOMPARE(rig.wire(), sent.isEmpty() ? QStringList{} : QStringList{sent});
        if (!sent.isEmpty()) {
            QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
            QCOMPARE(panel.textOf("Text4").size(), 8 * 3); // the whole 8-byte reply
        }
    }

    void singleVoltageVerification() {
        PowerRig rig("PK1001", Layout::Single12, 220, 30);
        // 50 % voltage, 20 % current, 60 degrees (lagging: this module has no reactive power).
        rig.pin(0x00, {5000});
        // For each channel, current starts at 0x02, active power at 0x0E and factor at 0x1A; 5000
        // stands for 0.5, the cosine of 60°.
        for (int n = 0; n < 12; ++n) {
            rig.pin(0x02 + n, {2000});
            rig.pin(0x0E + n, {500});
            rig.pin(0x1A + n, {5000});
        }
        rig.pin(0x02 + 11, {2015}); // I12 at 20.15 %: 0.045 A off, 0.048 A allowed
        TestPanel& panel = rig.open("Power12Panel");
        tick(qobject_cast<QCheckBox*>(panel.control("CheAutodata")));
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text5"), QString());
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComVolt"))->currentText(), QString("50"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComCurren"))->currentText(), QString("20"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("Comphase"))->currentText(), QString("60"));
        rig.pin(0x00, {5020}); // 0.2 % of V too high
        panel.pollOnce();
        // On this panel Text5 names the voltage without a channel, and 5020 ÷ 10000 × 220 = 110.44
        // is marked.
        QCOMPARE(panel.textOf("Text5"), QString("电压超标"));
        QCOMPARE(panel.textOf("Text3(0)"), QString("110.44超标"));
    }

    // ---- Power12BPanel ----

    void twelveVoltagesReadsAndCommands() {
        ScriptedPrompts prompts;
        // Here 0x9388 masked gives 50 Hz, 8000 ÷ 10000 × 250 = 200 V, and 4500 × 250 × 32 ÷ 3.6e6
        // = 10 kWh.
        PowerRig rig("PN1001", Layout::Voltages12, 250, 32);
        rig.pin(0x00, {0x9388});       // F
        rig.pin(0x0C, {8000});         // V12
        rig.pin(0x31, {0x0000, 4500}); // KWH1: 4500 counts of 250 × 32 ÷ 3.6e6 kWh
        TestPanel& panel = rig.open("Power12BPanel");
        QCOMPARE(panel.textOf("Text2"), QString("32"));
        panel.pollOnce();
        // One read of 0x49 = 73 registers.
        QCOMPARE(rig.wire(), QStringList{"010300000049"});
        QCOMPARE(panel.textOf("Text3(0)"), QString("50"));
        QCOMPARE(panel.textOf("Text3(12)"), QString("200"));
        QCOMPARE(panel.textOf("Text3(49)"), QString("10.0000"));
        QCOMPARE(panel.textOf("Label_Text3(12)"), QString("V12:"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("ComCurren"))->count(), 7);

        enterSetupMode(panel);
        // Setup mode leaves the verification frames and phase calibration locked on this panel.
        for (const char* name : {"Fravolt", "Fraline", "Fraphase", "ComPhaseAngle"})
            QVERIFY2(!panel.control(name)->isEnabled(), name);
        clickOn(panel, "ComI12");
        // ComI12 writes 23, and Comfzjz sends it as the byte 0x17, so the box is read as a decimal
        // number.
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("23"));
        clickOn(panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{"01CE1A173553"});
        QVERIFY(panel.textOf("Text4").startsWith(" 1 1A  =>23"));
        // The reply here is 5 bytes long.
        QCOMPARE(panel.textOf("Labfhzj"), QString("5"));
        // 25 sends nothing, so only Command7's request, with phase value 0x14 = 20, reaches the
        // wire.
        panel.setTextOf("checkoutsendtxt", "25");
        clickOn(panel, "Comfzjz");
        clickOn(panel, "Command7");
        QCOMPARE(rig.wire(), QStringList{"01CE1A371453"}); // 25 sent nothing; phase value 20
        // Energy clear is the same 0x00E0 write as on the 12M panel, with no prompt.
        clickOn(panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"011000E00001020000"});
        QVERIFY(prompts.shown.isEmpty());
    }

    void twelveVoltagesHidesDebugArea() {
        PowerRig rig("PN1002", Layout::Voltages12, 250, 32);
        TestPanel& panel = rig.open("Power12BPanel");
        // show() is needed so that isVisible reflects each toggle.
        panel.show();
        QVERIFY(panel.control("Text4")->isVisible());
        // Each click of Command5 toggles the debug box and swaps its caption.
        clickOn(panel, "Command5");
        QVERIFY(!panel.control("Text4")->isVisible());
        QCOMPARE(panel.textOf("Command5"), QString("打开调试窗口"));
        clickOn(panel, "Command5");
        QVERIFY(panel.control("Text4")->isVisible());
        QCOMPARE(panel.textOf("Command5"), QString("隐藏调试窗口"));
    }

    // ---- Power7Panel ----

    void sevenReadsAndButtons() {
        PowerRig rig("PG1001", Layout::Seven, 250, 5);
        rig.pin(0x0E, {0x9388});  // the frequency keeps bit 15
        rig.pin(0x32, {0, 2880}); // reverse energy of channel 1: 2880 × 250 × 5 ÷ 3.6e6 kWh
        TestPanel& panel = rig.open("Power7Panel");
        QCOMPARE(panel.textOf("Text1"), QString("250"));
        // The poll interval is 100 ms even though the period box reads 200.
        QCOMPARE(panel.pollTimer()->interval(), 100);
        QCOMPARE(panel.textOf("Text6"), QString("200")); // the send-period box as on every panel
        panel.pollOnce();
        // One read of 0x40 = 64 registers.
        QCOMPARE(rig.wire(), QStringList{"010300000040"});
        // Left unmasked, 0x9388 = 37768 shows as 377.68 in Text3(15).
        QCOMPARE(panel.textOf("Text3(15)"), QString("377.68"));
        // 2880 × 250 × 5 ÷ 3.6e6 = 1.0000 kWh.
        QCOMPARE(panel.textOf("Text3(44)"), QString("1.0000"));
        QCOMPARE(panel.textOf("Label_Text3(44)"), QString("-kWh1:"));
        QVERIFY(!panel.hasControl("Fraphase"));
        QVERIFY(qobject_cast<QComboBox*>(panel.control("ComVolt"))->count() == 0);
        // The phase-loop button only works in setup mode.
        QVERIFY(!panel.control("Command5")->isEnabled());
        enterSetupMode(panel);
        QVERIFY(panel.control("Command5")->isEnabled());
        QVERIFY(!panel.control("Comv")->isEnabled());
        // Captions and written codes differ from the button names: ComV8 is captioned I1 and
        // writes 8, and ComI3 is captioned C1 and writes 1.
        const QList<std::tuple<QString, QString, QString>> buttons = {
            {"ComV7", "V7", "7"},  {"ComV8", "I1", "8"}, {"ComV12", "I5", "12"}, {"ComI1", "I6", "13"},
            {"ComI2", "I7", "14"}, {"ComI3", "C1", "1"}, {"ComI9", "C7", "7"},   {"ComI12", "24", "24"}};
        for (const auto& [name, caption, writes] : buttons) {
            QCOMPARE(panel.textOf(name), caption);
            clickOn(panel, name);
            QCOMPARE(panel.textOf("checkoutsendtxt"), writes);
        }
        clickOn(panel, "comi");
        QCOMPARE(rig.wire(), QStringList{"01CE0A303553"});
        // comi's reply is 42 bytes here, against 38 on the 12-channel panel.
        QCOMPARE(panel.textOf("Labfhzj"), QString("42"));
        QCOMPARE(panel.textOf("comzbzj"), QString("额定值校正1-7"));
    }

    void sevenPhase_data() {
        QTest::addColumn<QString>("channel");
        QTest::addColumn<int>("pf");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("message");
        const QString sixty = "请输入电压电流的满量程,相位角在60度时调试校准！";
        // The frame is CE 2A, then 0x40 plus the channel, then a phase byte: channel 1 at +0.5045
        // gives F8, and channel 7 at +0.5100 gives 12. The row names give the negative results,
        // which are refused.
        QTest::newRow("+0.5045") << "1" << 5045 << "01CE2A41F853"
                                 << "";
        QTest::newRow("+0.5054 gives -2") << "1" << 5054 << ""
                                          << "相位值应为0到255之间的整数！";
        QTest::newRow("+0.5100 on 7") << "7" << 5100 << "01CE2A471253"
                                      << "";
        QTest::newRow("+0.4955 gives -46") << "1" << 4955 << ""
                                           << "相位值应为0到255之间的整数！";
        // A factor away from 0.5, or a negative one such as 0x10000 − 5000, gets the 60-degree
        // prompt instead.
        QTest::newRow("not at 60 degrees") << "2" << 6000 << "" << sixty;
        QTest::newRow("negative") << "2" << 0x10000 - 5000 << "" << sixty;
        // Only channels 1 to 7 are accepted.
        QTest::newRow("channel 8") << "8" << 5000 << ""
                                   << "请在调试命令发送框中输入1到7之间的通道号！";
    }
    void sevenPhase() {
        QFETCH(QString, channel);
        QFETCH(int, pf);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        PowerRig rig("PG1001", Layout::Seven, 250, 5);
        // COS1–COS7 sit at 0x16–0x1C.
        for (int n = 0; n < 7; ++n)
            rig.pin(0x16 + n, {pf});
        TestPanel& panel = rig.open("Power7Panel");
        panel.pollOnce();
        rig.takeRequests();
        enterSetupMode(panel);
        panel.setTextOf("checkoutsendtxt", channel);
        clickOn(panel, "ComPhaseAngle");
        QCOMPARE(rig.wire(), sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(prompts.lastText(), message);
        // Refusals come up under a title other than QD.
        if (!message.isEmpty()) QVERIFY(prompts.shown.last().title != QString("QD"));
        // The CE 2A reply is 6 bytes long.
        if (!sent.isEmpty()) QCOMPARE(panel.textOf("Labfhzj"), QString("6"));
    }

    void sevenPhaseLoop() {
        ScriptedPrompts prompts;
        PowerRig rig("PG1001", Layout::Seven, 250, 5);
        // One factor for each of channels 1–7; channel 4's 5054 gives a negative phase.
        const QList<int> pfs = {5000, 4955, 5045, 5054, 5000, 5000, 5000};
        for (int n = 0; n < 7; ++n)
            rig.pin(0x16 + n, {pfs[n]});
        TestPanel& panel = rig.open("Power7Panel");
        panel.pollOnce();
        rig.takeRequests();
        enterSetupMode(panel);
        // Command5 runs phase calibration over channels 1–7 in one go.
        clickOn(panel, "Command5");
        // Channel 4 gives -2 and is left out; the others go on.
        QCOMPARE(rig.wire(), (QStringList{"01CE2A411653", "01CE2A422A53", "01CE2A43F853", "01CE2A451653",
                                          "01CE2A461653", "01CE2A471653"}));
        // The skipped channel raises the only prompt, which ends with the channel number.
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(prompts.lastText().endsWith("4"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("6")); // the module answers CE 2A with 6 bytes
    }

    void sevenPhaseLoopEndsWithThePanel() {
        PowerRig rig("PG1001", Layout::Seven, 250, 5);
        for (int n = 0; n < 7; ++n)
            rig.pin(0x16 + n, {5000});
        TestPanel& panel = rig.open("Power7Panel");
        panel.pollOnce();
        rig.takeRequests();
        enterSetupMode(panel);
        // Each channel waits 1 s for 8 bytes (the module answers 6), then pauses 1 s: closed in the second
        // pause.
        QTimer::singleShot(3500, &panel, [&panel] { panel.close(); });
        // The close is armed before the click because the loop runs inside clickOn, and only
        // channels 1 and 2 get out before it ends.
        clickOn(panel, "Command5");
        QCOMPARE(rig.wire().size(), 2);
    }

    void sevenRangeWrite_data() {
        QTest::addColumn<QString>("v");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("stored");
        // 400/5 goes out as a function 10 write of two registers from 0x0053: 0x0190 = 400 and
        // 0x0005 = 5.
        QTest::newRow("400/5") << "400" << false << "0110005300020401900005"
                               << "模块配置成功!" << 400;
        // 65536 is refused before sending, and the selection keeps 250.
        QTest::newRow("65536") << "65536" << false << ""
                               << "数据超范围，应小于65536!" << 250;
        // With no answer the request still goes out, a failure message shows and the selection is
        // not updated.
        QTest::newRow("silent module") << "400" << true << "0110005300020401900005"
                                       << "模块配置失败!" << 250;
    }
    void sevenRangeWrite() {
        QFETCH(QString, v);
        QFETCH(bool, silent);
        QFETCH(QString, sent);
        QFETCH(QString, message);
        QFETCH(int, stored);
        ScriptedPrompts prompts;
        PowerRig rig("PG1001", Layout::Seven, 250, 5);
        TestPanel& panel = rig.open("Power7Panel");
        panel.setTextOf("Text1", v);
        panel.setTextOf("Text2", "5");
        panel.setTextOf("Labfhzj", "7");
        if (silent) rig.module->setFault(sim::Fault::Silence, 1);
        clickOn(panel, "Command8");
        QCOMPARE(panel.textOf("Labfhzj"), QString("7")); // reported by its message boxes only
        QCOMPARE(rig.wire(), sent.isEmpty() ? QStringList{} : QStringList{sent});
        QCOMPARE(prompts.lastText(), message);
        // The selection's voltage range follows the module only after a confirmed write.
        QCOMPARE(rig.selected.voltageRange, stored);
        if (!silent && !sent.isEmpty()) QCOMPARE(rig.module->voltageRange(), quint16(400));
    }

    // ---- Power12APanel ----

    void extendedFrequencyAndVoltageByModel_data() {
        // Frequency and voltage swap registers by model: PL1002 has voltage at 0 and frequency at
        // 1, PL1001 the other way round. A selected code that is neither leaves both boxes at
        // their opening text.
        QTest::addColumn<QString>("selectedModel");
        QTest::addColumn<QString>("moduleModel");
        QTest::addColumn<QString>("f");
        QTest::addColumn<QString>("v");
        QTest::newRow("PL1001") << "PL1001"
                                << "PL1001"
                                << "50"
                                << "200";
        QTest::newRow("PL1002") << "PL1002"
                                << "PL1002"
                                << "50"
                                << "200";
        QTest::newRow("other code") << "PL1003"
                                    << "PL1001"
                                    << "10001.90"
                                    << "10001.90";
    }
    void extendedFrequencyAndVoltageByModel() {
        QFETCH(QString, selectedModel);
        QFETCH(QString, moduleModel);
        QFETCH(QString, f);
        QFETCH(QString, v);
        PowerRig rig(moduleModel, Layout::Extended12, 250, 10);
        const bool voltageFirst = moduleModel == "PL1002";
        rig.pin(voltageFirst ? 1 : 0, {0x8000 | 5000}); // 50 Hz, bit 15 ignored
        rig.pin(voltageFirst ? 0 : 1, {8000});          // 200 V
        // Decoding follows the selected code, not the module's own.
        rig.selected.modelCode = selectedModel;
        TestPanel& panel = rig.open("Power12APanel");
        // Both boxes show 10001.90 before any tick.
        QCOMPARE(panel.textOf("Text3(0)"), QString("10001.90"));
        QCOMPARE(panel.textOf("Text3(1)"), QString("10001.90"));
        QCOMPARE(panel.textOf("Text6"), QString("200"));
        panel.pollOnce();
        // Two reads per tick: 0x6E = 110 registers from 0, then 0x34 = 52 from 0x6E.
        QCOMPARE(rig.wire(), (QStringList{"01030000006E", "0103006E0034"}));
        QCOMPARE(panel.textOf("Text3(0)"), f);
        QCOMPARE(panel.textOf("Text3(1)"), v);
    }

    void extendedReadLengthsAndCounters() {
        PowerRig rig("PL1001", Layout::Extended12, 250, 10);
        // I1 and KWH1 fall in read A, while Q1 at 0x86 and I1扩展 at 0x9E fall in read B.
        rig.pin(0x02, {5000});           // I1
        rig.pin(0x26, {0xFFFF, 0xFFFF}); // KWH1
        rig.pin(0x86, {0x2710});         // Q1
        rig.pin(0x9E, {0x9234});         // I1扩展
        TestPanel& panel = rig.open("Power12APanel");
        // One byte too many to both reads: read A must be exact, read B takes its first bytes.
        rig.module->setFault(sim::Fault::Long, 2);
        panel.pollOnce();
        // Read A is dropped whole, so its boxes stay empty.
        QCOMPARE(panel.textOf("Text3(2)"), QString());
        QCOMPARE(panel.textOf("Text3(38)"), QString());
        QCOMPARE(panel.textOf("Text3(86)"), QString("+2500.0000"));
        QCOMPARE(panel.textOf("Text3(110)"), QString("4.66"));
        QCOMPARE(panel.textOf("Label_Text3(110)"), QString("I1扩展:"));
        // LabErr takes the failed read A and Labtx1, which counts good A reads, stays 0; LabTX
        // still counts the tick.
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Labtx1"), QString("0"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        panel.pollOnce();
        // 5000 ÷ 10000 × 10 A = 5.
        QCOMPARE(panel.textOf("Text3(2)"), QString("5"));
        QCOMPARE(panel.textOf("Text3(38)"), QString("2147483.6470"));
        QCOMPARE(panel.textOf("Labtx1"), QString("1"));
        QCOMPARE(panel.textOf("LabTX"), QString("2"));
        QCOMPARE(panel.textOf("Label_Text3(50)"), QString("-KWH1:"));
        QCOMPARE(panel.textOf("Label_Text3(73)"), QString("KVarh12:"));
        QCOMPARE(panel.textOf("Label_Text3(85)"), QString("-KVarh12:"));
        // Command9 zeroes Labtx1 as well.
        clickOn(panel, "Command9");
        for (const char* counter : {"LabErr", "LabTX", "Labtx1"})
            QCOMPARE(panel.textOf(counter), QString("0"));
    }

    void extendedCommands() {
        ScriptedPrompts prompts;
        PowerRig rig("PL1001", Layout::Extended12, 250, 10);
        TestPanel& panel = rig.open("Power12APanel");
        // The code box opens at 0.
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("0"));
        for (const char* name : {"Command7", "Command11", "Command12", "Comfzjz", "comzbzj", "Command10",
                                 "ComPhaseAngle", "comi", "Comv", "Command13"})
            QVERIFY2(!panel.control(name)->isEnabled(), name);
        // This panel clears energy with a function 06 write of 0000 to 0x00DF, and logs the reply
        // without spaces.
        clickOn(panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"010600DF0000"});
        QCOMPARE(rig.module->energyClears(), 1);
        QVERIFY(!panel.textOf("Text4").contains(' '));
        clickOn(panel, "Command8");
        QCOMPARE(rig.wire(), QStringList{"011000820001020000"});
        // The range switch writes to 0x4F and sets Text2 to 2, as on the 12M panel.
        panel.setTextOf("Text7", "1");
        clickOn(panel, "Command5");
        QCOMPARE(rig.wire(), QStringList{"0106004F0001"});
        QCOMPARE(panel.textOf("Text2"), QString("2"));

        enterSetupMode(panel);
        for (const char* name : {"Command7", "Command11", "Command12", "Comfzjz", "comzbzj", "Command10",
                                 "ComPhaseAngle", "Command13", "Command16", "ComI12"})
            QVERIFY2(panel.control(name)->isEnabled(), name);
        // Zero and voltage calibration stay locked even in setup mode.
        QVERIFY(!panel.control("comi")->isEnabled());
        QVERIFY(!panel.control("Comv")->isEnabled());
        clickOn(panel, "ComI12");
        // On this panel ComI12 writes 11.
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("11"));
        panel.setTextOf("Text4", "kept ");
        clickOn(panel, "Command7");
        QCOMPARE(rig.wire(), QStringList{"01CE550400"});
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        // No log line: the dump of all 8 bytes follows what the box held.
        QVERIFY(panel.textOf("Text4").startsWith("kept 01 CE 55 04 "));
        QCOMPARE(panel.textOf("Text4").size(), 5 + 3 * 8);
    }

    void group55Steps_data() {
        QTest::addColumn<QString>("panelName");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("sent");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("dumped");
        // Each row gives a button, its request, the log text before the reply, and the reply
        // length in bytes. The all-phase step replies with 160 bytes on the extended panel and 144
        // on the groups panel.
        QTest::newRow("A phase") << "Power12APanel"
                                 << "comzbzj"
                                 << "01CE550100"
                                 << " 1 01 ce 55 01 00=>" << 4;
        // The log texts carry their own "01" after the address, with or without a blank between.
        QTest::newRow("B phase") << "Power12APanel"
                                 << "Command10"
                                 << "01CE550101"
                                 << " 101 ce 55 01 01=>" << 4;
        QTest::newRow("C phase") << "Power12CPanel"
                                 << "Command12"
                                 << "01CE550102"
                                 << " 101 ce  55 01 02=>" << 4;
        QTest::newRow("all A") << "Power12APanel"
                               << "Command11"
                               << "01CEAA55AA"
                               << " 101 ce aa 55 aa=>" << 160;
        QTest::newRow("all C") << "Power12CPanel"
                               << "Command11"
                               << "01CEAA55AA"
                               << " 1 ce aa 55 aa=>" << 144;
        QTest::newRow("I1 extended") << "Power12APanel"
                                     << "Command13"
                                     << "01CE550203"
                                     << " 101 ce  55 02 03=>" << 4;
        QTest::newRow("I3 extended") << "Power12CPanel"
                                     << "Command15"
                                     << "01CE55020B"
                                     << " 101 ce  55 02 0b=>" << 4;
        QTest::newRow("I4 extended") << "Power12APanel"
                                     << "Command16"
                                     << "01CE55020F"
                                     << " 101 ce  55 02  0f=>" << 4;
    }
    void group55Steps() {
        QFETCH(QString, panelName);
        QFETCH(QString, button);
        QFETCH(QString, sent);
        QFETCH(QString, log);
        QFETCH(int, dumped);
        ScriptedPrompts prompts;
        // Power12CPanel is paired with a groups-layout PR1001 module; the others get an extended
        // PL1001.
        const bool groups = panelName == "Power12CPanel";
        PowerRig rig(groups ? "PR1001" : "PL1001", groups ? Layout::Groups12 : Layout::Extended12, 250, 10);
        TestPanel& panel = rig.open(panelName);
        enterSetupMode(panel);
        // A Cancel answer stops the step before anything is sent.
        prompts.answers = {Prompts::Answer::Cancel};
        clickOn(panel, button);
        QVERIFY(rig.wire().isEmpty());
        clickOn(panel, button); // an empty script cancels too
        QVERIFY(rig.wire().isEmpty());
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(panel, button);
        QCOMPARE(rig.wire(), QStringList{sent});
        // Every step shows the same confirmation text.
        QCOMPARE(prompts.lastText(), QString("你确定要校准额定值吗？按ENTER确认"));
        const QString text = panel.textOf("Text4");
        QVERIFY2(text.startsWith(log), qPrintable(text));
        // After the log, the dump takes three characters, "XX ", per reply byte.
        QCOMPARE(text.mid(log.size()).size(), 3 * dumped);
        // The dump starts with the address byte and CE.
        QVERIFY(text.mid(log.size()).startsWith(sent.left(2) + " CE "));
    }

    void group55Channel_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("sent");
        // Comfzjz sends CE 55 02 with the typed channel as one byte from 0 to 15 (15 is 0F). 16,
        // negatives and non-numbers send nothing and leave Text4 alone. ComPhaseAngle sends CE 55
        // 03 with its channel.
        QTest::newRow("channel 15") << "Comfzjz"
                                    << "15"
                                    << "01CE55020F";
        QTest::newRow("channel 0") << "Comfzjz"
                                   << "0"
                                   << "01CE550200";
        QTest::newRow("channel 16") << "Comfzjz"
                                    << "16"
                                    << "";
        QTest::newRow("negative") << "Comfzjz"
                                  << "-1"
                                  << "";
        QTest::newRow("not a number") << "Comfzjz"
                                      << "abc"
                                      << "";
        QTest::newRow("phase 4") << "ComPhaseAngle"
                                 << "4"
                                 << "01CE550304";
    }
    void group55Channel() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, sent);
        PowerRig rig("PL1001", Layout::Extended12, 250, 10);
        TestPanel& panel = rig.open("Power12APanel");
        enterSetupMode(panel);
        panel.setTextOf("checkoutsendtxt", typed);
        panel.setTextOf("Text4", "before");
        clickOn(panel, button);
        QCOMPARE(rig.wire(), sent.isEmpty() ? QStringList{} : QStringList{sent});
        if (sent.isEmpty()) {
            QCOMPARE(panel.textOf("Text4"), QString("before"));
            return;
        }
        // The log shows the third request byte, e.g. 02 from 01CE55020F, and the channel in
        // decimal, so a typed 0 prints as 0.
        const QString log = QString(" 1 ce 55 %1 => %2").arg(sent.mid(6, 2), QString::number(typed.toInt()));
        QVERIFY2(panel.textOf("Text4").startsWith(log), qPrintable(panel.textOf("Text4")));
        QCOMPARE(panel.textOf("Text4").mid(log.size()).left(6), QString("01 CE "));
        // Followed by a 4-byte reply.
        QCOMPARE(panel.textOf("Text4").size(), log.size() + 3 * 4);
    }

    void group55ChannelSilence() {
        PowerRig rig("PL1001", Layout::Extended12, 250, 10);
        TestPanel& panel = rig.open("Power12APanel");
        enterSetupMode(panel);
        // With the box at its default 0, Comfzjz sends channel 0, and that request goes
        // unanswered.
        rig.module->setFault(sim::Fault::Silence, 1);
        clickOn(panel, "Comfzjz");
        // The no-data text replaces Text4, and the reply length goes to 0.
        QCOMPARE(panel.textOf("Text4"), QString("数据无返回,请确认输入信号是否正常"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("0"));
    }

    // ---- Power12CPanel ----

    void groupsDecodes() {
        PowerRig rig("PR1001", Layout::Groups12, 250, 10);
        // The value 2 in register 0 decodes as a phase sequence into Text3(0).
        rig.pin(0x00, {2});
        rig.pin(0x11, {0x8FA0});          // P1: bit 15 ignored, × 3
        rig.pin(0x19, {0x8FA0});          // COS1
        rig.pin(0x65, {0xF060});          // UAB
        rig.pin(0xC9, {0x0FA0});          // current sum of group 1, scaled by V
        rig.pin(0x100, {0xF060, 0x0FA0}); // angles
        TestPanel& panel = rig.open("Power12CPanel");
        panel.pollOnce();
        // Three reads per tick: 0x68 = 104 registers from 0, 0x65 = 101 from 0x68, and 0x12 = 18
        // from 0x100.
        QCOMPARE(rig.wire(), (QStringList{"010300000068", "010300680065", "010301000012"}));
        QCOMPARE(panel.textOf("Text3(0)"), QString("错序"));
        // 0x8FA0 masked is 4000, which gives 4000 ÷ 10000 × 2500 × 3 = 3000 in Text3(17) and the
        // ratio 0.4 in Text3(25).
        QCOMPARE(panel.textOf("Text3(17)"), QString("3000"));
        QCOMPARE(panel.textOf("Text3(25)"), QString("0.4"));
        // UAB's −4000 gives −100.0000 in Text3(85), and the group-1 sum gives +100.0000 in
        // Text3(137), both scaled by 250 V.
        QCOMPARE(panel.textOf("Text3(85)"), QString("-100.0000"));
        QCOMPARE(panel.textOf("Text3(137)"), QString("+100.0000"));
        // The two angle words from read C show as −40.00 and +40.00.
        QCOMPARE(panel.textOf("Text3(141)"), QString("-40.00"));
        QCOMPARE(panel.textOf("Text3(142)"), QString("+40.00"));
        QCOMPARE(panel.textOf("Labtx1"), QString("1"));
        QCOMPARE(panel.textOf("LabTX"), QString("1")); // read C counts nowhere
        // Captions sampled across all three reads, covering phases, groups, energies and angles.
        const QStringList labels = {"Label_Text3(5)",   "Label_Text3(16)",  "Label_Text3(36)",
                                    "Label_Text3(37)",  "Label_Text3(60)",  "Label_Text3(88)",
                                    "Label_Text3(135)", "Label_Text3(144)", "Label_Text3(155)"};
        const QStringList captions = {"IA1:",   "IC4:",      "KWH4:",         "KVarh1:",      "PC4:",
                                      "KWHA1:", "-KVarhC4:", "A1相电流角度:", "C4相电流角度:"};
        for (int k = 0; k < labels.size(); ++k)
            QCOMPARE(panel.textOf(labels[k]), captions[k]);
    }

    void groupsReadAFailsTheOthersGoOn() {
        PowerRig rig("PR1001", Layout::Groups12, 250, 10);
        TestPanel& panel = rig.open("Power12CPanel");
        // Only the first read is faulted, and reads B and C still go out in the same tick.
        rig.module->setFault(sim::Fault::Exception, 1);
        panel.pollOnce();
        QCOMPARE(rig.wire().size(), 3);
        // The failed read A raises LabErr and leaves Labtx1 at 0, while LabTX still counts the
        // tick.
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Labtx1"), QString("0"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
        // Read A's boxes stay empty, while read C's angles are filled.
        QCOMPARE(panel.textOf("Text3(0)"), QString());
        QVERIFY(!panel.textOf("Text3(141)").isEmpty());
        // The error text stays: the later good reads do not clear the debug box.
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
    }

    void groupsCommands() {
        PowerRig rig("PR1001", Layout::Groups12, 250, 10);
        TestPanel& panel = rig.open("Power12CPanel");
        // This panel has no range-switch button.
        QVERIFY(!panel.hasControl("Command5"));
        clickOn(panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"011000E00001020000"});
        QCOMPARE(rig.module->energyClears(), 1);
        enterSetupMode(panel);
        // Here Command7 resets all values: it sends CE 55 03 00 and gets an 80-byte reply.
        QCOMPARE(panel.textOf("Command7"), QString("所有值置初始值"));
        clickOn(panel, "Command7");
        QCOMPARE(rig.wire(), QStringList{"01CE550300"});
        QCOMPARE(panel.textOf("Labfhzj"), QString("80"));
        // Reset is the same as on the other panels, a function 10 write of 0000 to 0x0082.
        clickOn(panel, "Command8");
        QCOMPARE(rig.wire(), QStringList{"011000820001020000"});
        QCOMPARE(rig.module->resets(), 1);
    }
};

QTEST_MAIN(TestPowerPanels)
#include "tst_powerpanels.moc"
