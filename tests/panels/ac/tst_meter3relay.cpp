/*
 * Drives Meter3RelayPanel against a MeterRig whose three-phase relay meter answers on a test bus,
 * checking requests on the wire, decoded boxes, counters and prompts. Each tick reads four
 * register blocks, and a Command10 pulse is queued to go out with the next tick rather than at
 * once. The tests cover decoding and its failure paths, the auto-verify freeze, settings and range
 * writes, energy clear, register-code and phase calibration, the network label and the serial-port
 * toggle. openPanel stops the poll timer and discards the traffic made while the panel was built,
 * so every test drives polls itself with pollOnce.
 */
#include "panels/ac/MeterPanels.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QLabel>
#include <QTimer>

using namespace qd;
using Layout = sim::MeterModule::Layout;

namespace {
// Model code XX9999 with the ThreePhaseRelay register layout; tests that need another model code
// overwrite selected.modelCode.
struct Rig : MeterRig {
    Rig() : MeterRig(QStringLiteral("XX9999"), Layout::ThreePhaseRelay) {}
};

std::unique_ptr<Meter3RelayPanel> openPanel(Rig& rig) {
    auto panel = std::make_unique<Meter3RelayPanel>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}
} // namespace

class TestMeter3Relay : public QObject {
    Q_OBJECT
private slots:
    void decodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // The rows fit a 250 V, 5 A range: 0x03E8 = 1000 gives 1000 × 250 × 5 / 10000 = 125 W and
        // three times that for the total, 0xFC18 = −1000 gives −125, and voltage drops bit 15 so
        // 0x9388 reads 5000 → 125 V. Energies do scale here: 0x0E10 = 3600 counts give 3600 × 250
        // × 5 / 3600 / 1000 = 1.2500, and a count of 1 gives 0.0003.
        QTest::newRow("Pa negative") << 6 << QList<int>{0xFC18} << "Text3(6)" << "-125.0000";
        QTest::newRow("Pa positive") << 6 << QList<int>{0x03E8} << "Text3(6)" << "+125.0000";
        QTest::newRow("total power x3") << 12 << QList<int>{0x03E8} << "Text3(12)" << "+375.0000";
        QTest::newRow("ratio") << 9 << QList<int>{0xE475} << "Text3(9)" << "-0.7051";
        QTest::newRow("voltage bit 15 ignored") << 0 << QList<int>{0x9388} << "Text3(0)" << "125";
        QTest::newRow("frequency") << 15 << QList<int>{5001} << "Text3(15)" << "50.01";
        QTest::newRow("energy bit 31 ignored") << 0x10 << QList<int>{0x8000, 0x0001} << "Text3(16)" << "0.0003";
        QTest::newRow("energy count") << 0x16 << QList<int>{0x8000, 0x0E10} << "Text3(19)" << "1.2500";
        // Block B starts at 0x1F with line voltage in box 20 (4000 → 100). The second frequency at
        // 0x2F is in tenths with bit 15 dropped (0x81F5 → 501 → 50.1), and the relay state at
        // 0x130 likewise shows 0x8003 as 3.
        QTest::newRow("line voltage") << 0x1F << QList<int>{4000} << "Text3(20)" << "100";
        QTest::newRow("second frequency tenths") << 0x2F << QList<int>{0x81F5} << "Text3(23)" << "50.1";
        QTest::newRow("relay state") << 0x130 << QList<int>{0x8003} << "Text7(4)" << "3";
    }
    void decodes() {
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig;
        for (int k = 0; k < words.size(); ++k)
            rig.meter->pin(reg + k, static_cast<quint16>(words[k]));
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(panel->textOf(box), expected);
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
    }

    // One tick reads 24 registers from 0, 3 from 0x1F, 1 from 0x2F and 5 from 0x12C, and one tick
    // leaves Label16 at 2.
    void tickReadsFourBlocksAndCountsTwice() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{"010300000018", "0103001F0003", "0103002F0001", "0103012C0005"}));
        QCOMPARE(panel->textOf("Label16"), QString("2"));
    }

    // A block-A reply one byte too long (53 expected: 3 header bytes, 48 data, 2 CRC) counts one
    // error and leaves the instant boxes alone, yet the energy box shows 1.2500 from that reply's
    // energy words.
    void longReplyCountsOneErrorAndKeepsItsEnergies() {
        Rig rig;
        rig.meter->pin(0x10, 0x0000);
        rig.meter->pin(0x11, 0x0E10);
        auto panel = openPanel(rig);
        panel->setTextOf("Text3(0)", "kept");
        rig.meter->setFault(sim::Fault::Long, 1); // 54 bytes to block A
        panel->pollOnce();
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Text3(0)"), QString("kept"));
        QCOMPARE(panel->textOf("Text3(16)"), QString("1.2500"));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        // Later failures recompute the counters from those data with the ranges of now.
        panel->setTextOf("Text1", "500");
        rig.meter->setFault(sim::Fault::Silence, 1);
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(16)"), QString("2.5000"));
        QCOMPARE(panel->textOf("LabErr"), QString("2"));
    }

    // The silenced tick counts a single error, Label16 still reaches 2, and the block-B
    // line-voltage box keeps its text.
    void blocksBtoDFailSilently() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Text3(20)", "kept");
        rig.meter->setFault(sim::Fault::Silence, 4);
        panel->pollOnce();
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Label16"), QString("2"));
        QCOMPARE(panel->textOf("Text3(20)"), QString("kept"));
    }

    // Command10 only queues the value. The function-06 write to 0x130 goes out during the next
    // tick, is logged in Text4 and sets Labfhzj to the 8-byte echo, and the tick after that sends
    // no write. 300 goes out as 012C and 65535 as FFFF, while the 62580 row expects FF00.
    void pulseGoesOutWithTheNextTick_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("word");
        QTest::newRow("62580 is FF 00") << "62580" << "FF00";
        QTest::newRow("300") << "300" << "012C";
        QTest::newRow("0") << "0" << "0000";
        QTest::newRow("65535") << "65535" << "FFFF";
    }
    void pulseGoesOutWithTheNextTick() {
        QFETCH(QString, value);
        QFETCH(QString, word);
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Txtmc", value);
        clickOn(*panel, "Command10");
        QVERIFY(rig.wire().isEmpty());
        panel->pollOnce();
        const QStringList writes = MeterRig::withFunction(rig.wire(), "06");
        QCOMPARE(writes, QStringList{"01060130" + word});
        QVERIFY(panel->textOf("Text4").startsWith(" 01 06 01 30 " + word.left(2) + " " + word.mid(2)));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        panel->pollOnce();
        QVERIFY(MeterRig::withFunction(rig.wire(), "06").isEmpty());
    }

    // Values above 65535, negatives, fractions and text each raise one prompt and queue nothing
    // for the next tick.
    void pulseValueRefused_data() {
        QTest::addColumn<QString>("value");
        QTest::newRow("too big") << "65536";
        QTest::newRow("negative") << "-1";
        QTest::newRow("fraction") << "20.5";
        QTest::newRow("text") << "abc";
    }
    void pulseValueRefused() {
        QFETCH(QString, value);
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Txtmc", value);
        clickOn(*panel, "Command10");
        QCOMPARE(prompts.shown.size(), 1);
        panel->pollOnce();
        QVERIFY(MeterRig::withFunction(rig.wire(), "06").isEmpty());
    }

    // After CheAutodata is clicked, block-A instant values freeze (voltage stays 100, frequency
    // 50) while the rest keep updating: 2 × 3600 counts → 2.5000, line voltage 8000 → 200, second
    // frequency 600 → 60, relay state 2.
    void autoVerifyFreezesTheInstantValuesOnly() {
        Rig rig;
        rig.meter->pin(0, 4000);
        rig.meter->pin(15, 5000);
        rig.meter->pin(0x10, 0);
        rig.meter->pin(0x11, 0x0E10);
        rig.meter->pin(0x1F, 4000);
        rig.meter->pin(0x130, 1);
        auto panel = openPanel(rig);
        panel->pollOnce();
        qobject_cast<QCheckBox*>(panel->control("CheAutodata"))->click();
        rig.meter->pin(0, 8000);
        rig.meter->pin(15, 6000);
        rig.meter->pin(0x11, 2 * 0x0E10);
        rig.meter->pin(0x1F, 8000);
        rig.meter->pin(0x2F, 600);
        rig.meter->pin(0x130, 2);
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(0)"), QString("100"));
        QCOMPARE(panel->textOf("Text3(15)"), QString("50"));
        QCOMPARE(panel->textOf("Text3(16)"), QString("2.5000"));
        QCOMPARE(panel->textOf("Text3(20)"), QString("200"));
        QCOMPARE(panel->textOf("Text3(23)"), QString("60"));
        QCOMPARE(panel->textOf("Text7(4)"), QString("2"));
    }

    // Command8 writes Text7(0)–Text7(3) one register each at 0x12C–0x12F with function 06, 12.0
    // going out as 000C. All four writes are sent even though the first reply is an exception;
    // Labfhzj ends at 5, the length of the final exception reply.
    void settingsWritesGoOutAfterAnExceptionReply() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Text4", "before");
        panel->setTextOf("Text7(0)", "2");
        panel->setTextOf("Text7(1)", "12.0");
        panel->setTextOf("Text7(2)", "255");
        panel->setTextOf("Text7(3)", "9"); // the module refuses this function with an exception
        rig.meter->setFault(sim::Fault::Exception, 1);
        clickOn(*panel, "Command8");
        QCOMPARE(rig.wire(), (QStringList{"0106012C0002", "0106012D000C", "0106012E00FF", "0106012F0009"}));
        QCOMPARE(panel->textOf("Labfhzj"), QString("5"));
        // The first reply was an exception: the box keeps its text, the later good replies are appended.
        const QString text = panel->textOf("Text4");
        QVERIFY2(text.startsWith("before 01 06 01 2D 00 0C "), qPrintable(text));
        QVERIFY(text.contains(" 01 06 01 2E 00 FF "));
        QVERIFY(!text.contains("2F"));
    }

    // A value that is not a whole number from 0 to 255, including an empty box, shows one prompt
    // before the first write, so nothing reaches the wire.
    void settingsRefusedBeforeAnyWrite_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("byte too big") << 3 << "256";
        QTest::newRow("negative") << 0 << "-1";
        QTest::newRow("fraction") << 2 << "80.4";
        QTest::newRow("empty") << 1 << "";
    }
    void settingsRefusedBeforeAnyWrite() {
        QFETCH(int, box);
        QFETCH(QString, text);
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf(QString("Text7(%1)").arg(box), text);
        clickOn(*panel, "Command8");
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(rig.wire().isEmpty());
    }

    // An empty request means nothing is sent. The selected device's voltage range changes only
    // when the module answers. A current of 65536 and a negative voltage are refused with
    // different prompts.
    void rangeWrite_data() {
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("i");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("storedV");
        QTest::newRow("written") << "300" << "10" << false << false << "0110005300020401 2C000A" << "模块配置成功!"
                                 << 300;
        QTest::newRow("extended register") << "300" << "10" << true << false << "011000F300020401 2C000A"
                                           << "模块配置成功!" << 300;
        QTest::newRow("no answer: not stored") << "300" << "10" << false << true << "0110005300020401 2C000A"
                                               << "模块配置失败!" << 250;
        QTest::newRow("too big") << "250" << "65536" << false << false << "" << "数据超范围，应小于65536!" << 250;
        QTest::newRow("negative") << "-5" << "5" << false << false << "" << "量程应为0到65535之间的整数!" << 250;
    }
    void rangeWrite() {
        QFETCH(QString, v);
        QFETCH(QString, i);
        QFETCH(bool, extended);
        QFETCH(bool, silent);
        QFETCH(QString, request);
        QFETCH(QString, message);
        QFETCH(int, storedV);
        ScriptedPrompts prompts;
        Rig rig;
        rig.selected.extendedSearch = extended ? 1 : 0;
        auto panel = openPanel(rig);
        panel->setTextOf("Text1", v);
        panel->setTextOf("Text2", i);
        if (silent) rig.meter->setFault(sim::Fault::Silence, 1);
        clickOn(*panel, "Command5");
        // Expected requests are written with a space for readability and compacted here before
        // comparison.
        request.remove(' ');
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList{} : QStringList{request});
        QCOMPARE(prompts.lastText(), message);
        QCOMPARE(rig.selected.voltageRange, storedV);
    }

    void energyClear() {
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Command4");
        // Same one-register write of 0000 to 0x0080, compacted the same way; Text4 holds twelve
        // hex characters, the six awaited bytes.
        QCOMPARE(rig.wire(), QStringList{"0110008000010200 00"}.replaceInStrings(" ", ""));
        QCOMPARE(rig.meter->energyClears(), 1);
        // The module answers with the eight bytes of a write; the box shows the first six.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel->textOf("Text4").size(), 12);
        QVERIFY(panel->textOf("Text4").startsWith("01100080"));
        // Polling runs again afterwards.
        QVERIFY(panel->pollTimer()->isActive());
    }

    // Rows type into checkoutsendtxt and put the measurement in both voltage box Text3(0) and
    // current box Text3(5). For a bare code the factor is 16384 × range / measured, cut to an
    // integer: 237.5 of 250 V or 4.75 of 5 A both give 17246 = 0x435E. Six characters are sent
    // upper-cased; the box keeps only the code, in lower case on the unity row. 250.1 of 250 is
    // within tolerance, so nothing is sent.
    void registerCodeCalibration_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("95 % of the range") << "6C" << "237.5" << "01CE1A6C435E" << "6C" << "";
        QTest::newRow("Ic from the current box") << "7B" << "4.75" << "01CE1A7B435E" << "7B" << "";
        QTest::newRow("unity factor") << "6C4000" << "1" << "01CE1A6C4000" << "6c" << "";
        QTest::newRow("typed factor") << "72a1B2" << "1" << "01CE1A72A1B2" << "72" << "";
        QTest::newRow("within 0.07 %") << "6C" << "250.1" << "" << "6C" << "满量程无需校正,在0.2级精度范围内";
        QTest::newRow("length 4") << "6C40" << "1" << "" << "6C40" << "请在校验值栏内输入准确的校验值！";
        QTest::newRow("not a code") << "99" << "1" << "" << "99" << "请在校验值栏内输入准确的校验值！";
        QTest::newRow("not hex") << "6CXYZW" << "1" << "" << "6CXYZW" << "请在校验值栏内输入准确的校验值！";
    }
    void registerCodeCalibration() {
        QFETCH(QString, typed);
        QFETCH(QString, measured);
        QFETCH(QString, request);
        QFETCH(QString, boxAfter);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Com6C"); // enables Comfzjz
        panel->setTextOf("Text3(0)", measured);
        panel->setTextOf("Text3(5)", measured);
        panel->setTextOf("checkoutsendtxt", typed);
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList{} : QStringList{request});
        QCOMPARE(panel->textOf("checkoutsendtxt"), boxAfter);
        QCOMPARE(prompts.lastText(), message);
        if (!request.isEmpty()) {
            QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
            QVERIFY(panel->textOf("Text4").startsWith("01 CE 1A "));
        }
    }

    // A factor that needs more than six hex digits is refused; fewer get their leading zero.
    void factorWidth_data() {
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("message");
        // The factor 16384 × range / measured must fit four hex digits. 62.5 of 250 gives exactly
        // 65536 and is refused; 62.6 gives 65431 = 0xFF97 with the low-signal warning; 1250 gives
        // 3276.8, cut to 3276 = 0x0CCC, with the high-signal warning. A 1e300 range is refused as
        // well.
        QTest::newRow("50 of 250: sixteen times too small before") << "50"
                                                                   << "250"
                                                                   << ""
                                                                   << "校正系数超出范围，请确认输入信号是否正确！";
        QTest::newRow("62.5 of 250: exactly four times") << "62.5"
                                                         << "250"
                                                         << ""
                                                         << "校正系数超出范围，请确认输入信号是否正确！";
        QTest::newRow("62.6 of 250: just fits") << "62.6"
                                                << "250"
                                                << "01CE1A6CFF97"
                                                << "请确认输入信号是否正确？信号值偏低！";
        QTest::newRow("1250 of 250: CC CC before") << "1250"
                                                   << "250"
                                                   << "01CE1A6C0CCC"
                                                   << "请确认输入信号是否正确？信号值偏高！";
        QTest::newRow("range 1e300") << "250"
                                     << "1e300"
                                     << ""
                                     << "校正系数超出范围，请确认输入信号是否正确！";
    }
    void factorWidth() {
        QFETCH(QString, measured);
        QFETCH(QString, range);
        QFETCH(QString, request);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        // Ignore answers the low- or high-signal warning, so the request still goes out when the
        // factor fits.
        prompts.answers = {Prompts::Answer::Ignore};
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Com6C");
        panel->setTextOf("Text1", range);
        panel->setTextOf("Text3(0)", measured);
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList{} : QStringList{request});
        QCOMPARE(prompts.lastText(), message);
    }

    // Text3(9)–Text3(11) hold the phase ratios. Near 45° the panel sends three phase bytes: 0.7071
    // → 19 18 18 (25 24 24) and 0.7080 → 15 14 14; with CheTwoPhase the third byte is 00. With
    // Check_Phase ticked the typed bytes are trimmed and upper-cased instead. Short manual text, a
    // ratio far from 45° or one of ±1e10 sends nothing and shows exactly one prompt.
    void phaseCalibration_data() {
        QTest::addColumn<QString>("pf");
        QTest::addColumn<bool>("twoPhase");
        QTest::addColumn<QString>("manual");
        QTest::addColumn<QString>("request");
        QTest::newRow("45 degrees: 25 24 24") << "+0.7071" << false << "" << "01CE2A191818";
        QTest::newRow("0.7080: 21 20 20") << "+0.7080" << false << "" << "01CE2A151414";
        QTest::newRow("two phases") << "+0.7071" << true << "" << "01CE2A191800";
        QTest::newRow("manual") << "+0.7071" << false << " 1a1B1C " << "01CE2A1A1B1C";
        QTest::newRow("manual too short") << "+0.7071" << false << "1A1B" << "";
        QTest::newRow("far from 45 degrees") << "+0.1000" << false << "" << "";
        QTest::newRow("power factor 1e10") << "1e10" << false << "" << "";
        QTest::newRow("power factor -1e10") << "-1e10" << false << "" << "";
    }
    void phaseCalibration() {
        QFETCH(QString, pf);
        QFETCH(bool, twoPhase);
        QFETCH(QString, manual);
        QFETCH(QString, request);
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        for (int k = 9; k <= 11; ++k)
            panel->setTextOf(QString("Text3(%1)").arg(k), pf);
        qobject_cast<QCheckBox*>(panel->control("CheTwoPhase"))->setChecked(twoPhase);
        if (!manual.isEmpty()) {
            qobject_cast<QCheckBox*>(panel->control("Check_Phase"))->setChecked(true);
            panel->setTextOf("checkoutsendtxt", manual);
        }
        clickOn(*panel, "ComPhaseAngle");
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList{} : QStringList{request});
        QCOMPARE(prompts.shown.size(), request.isEmpty() ? 1 : 0);
        if (!request.isEmpty()) QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
    }

    // Each button sends a fixed frame and Labfhzj ends at the reply length: 16, 22 and 16 bytes
    // for the zero, second zero and rated replies and 6 for the phase frame. Cancelling the rated
    // confirmation leaves wire, log and count untouched.
    void calibrationCommands_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("logStart");
        QTest::addColumn<QString>("count");
        QTest::newRow("zero") << "comi" << true << "01CE0A303553" << " 1 CE 0A 30 35 53 =>01 CE 0A 30 04 05 " << "16";
        QTest::newRow("second zero") << "Comv" << true << "01CE0A313553" << " 1 CE 0A 31 35 53 =>01 CE" << "22";
        QTest::newRow("rated") << "comzbzj" << true << "01CE1A313553" << " 1 CE 1A 31 35 53 =>01 CE" << "16";
        QTest::newRow("rated cancelled") << "comzbzj" << false << "" << "" << "0";
        QTest::newRow("initial phase") << "Command7" << true << "01CE2A181818" << "01 CE 2A 18 " << "6";
    }
    void calibrationCommands() {
        QFETCH(QString, button);
        QFETCH(bool, ok);
        QFETCH(QString, request);
        QFETCH(QString, logStart);
        QFETCH(QString, count);
        ScriptedPrompts prompts;
        prompts.answers = {ok ? Prompts::Answer::Ok : Prompts::Answer::Cancel};
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        // Text4 is emptied so each row's expected log prefix starts the box.
        panel->setTextOf("Text4", "");
        clickOn(*panel, button);
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList{} : QStringList{request});
        QVERIFY2(panel->textOf("Text4").startsWith(logStart), qPrintable(panel->textOf("Text4")));
        QCOMPARE(panel->textOf("Labfhzj"), count);
    }

    // Comfzjz is disabled in read mode. In setup mode ComN and Com78 switch which of phase and
    // register-code calibration is enabled, and Com40 appends 4000 only once.
    void channelButtonsAndPhaseButton() {
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        enterSetupMode(*panel);
        clickOn(*panel, "ComN");
        QVERIFY(panel->textOf("Text4").startsWith("相位校准时需注意:"));
        QVERIFY(panel->control("ComPhaseAngle")->isEnabled());
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        clickOn(*panel, "Com78");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("78"));
        QVERIFY(panel->control("Comfzjz")->isEnabled());
        QVERIFY(!panel->control("ComPhaseAngle")->isEnabled());
        clickOn(*panel, "Com40");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("784000"));
        clickOn(*panel, "Com40");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("784000"));
        QCOMPARE(prompts.lastText(), QString("文本框中字符有错或已经输入“4000”！"));
    }

    // Label25 shows the non-network text for a model code it does not list, the empty code
    // included, and is hidden for MQ46E1.
    void networkLabel_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("shown");
        QTest::newRow("unlisted") << "XX9999" << true;
        QTest::newRow("empty code") << "" << true;
        QTest::newRow("MQ46E1") << "MQ46E1" << false;
    }
    void networkLabel() {
        QFETCH(QString, model);
        QFETCH(bool, shown);
        Rig rig;
        rig.selected.modelCode = model;
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(!panel->control("Label25")->isHidden(), shown);
        if (shown) QCOMPARE(panel->textOf("Label25"), QString("非网络版程序"));
    }

    // Command11 is usable only in setup mode, where it closes the port and relabels itself to open
    // it. Switching back to read mode through Option2 reopens the port and restores the close
    // label.
    void portToggleOnlyInSetupModeAndReadModeReopens() {
        Rig rig;
        auto panel = openPanel(rig);
        QVERIFY(!panel->control("Command11")->isEnabled());
        enterSetupMode(*panel);
        clickOn(*panel, "Command11");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(panel->textOf("Command11"), QString("打开串口"));
        qobject_cast<QRadioButton*>(panel->control("Option2"))->click();
        QVERIFY(rig.link.portOpen());
        QCOMPARE(panel->textOf("Command11"), QString("关闭串口"));
    }
};

QTEST_MAIN(TestMeter3Relay)
#include "tst_meter3relay.moc"
