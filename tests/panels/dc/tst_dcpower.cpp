/*
 * Drives three DC power panels, DcPower3Panel, DcPower4Panel and DcPower8Panel, against simulated
 * modules and checks the requests sent, the decoded values, the counters and the prompts. PowerRig
 * adds a module at address 1 and seeds the selection with model and ranges; tests stop the poll
 * timer so pollOnce() is the only tick. takeRequests() and wire() hand over what was sent since
 * the last call, so tests drain them before the action under test. ScriptedPrompts records each
 * prompt and answers from its answers list, which decides whether a confirmation is cancelled or
 * let through.
 */
#include "core/Format.h"
#include "link/Guards.h"
#include "link/ModbusCrc.h"
#include "panels/dc/DcPower3Panel.h"
#include "panels/dc/DcPower4Panel.h"
#include "panels/dc/DcPowerPanels.h"
#include "panels/framework/Calibration.h"
#include "sim/DcPowerModules.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace qd;

namespace {
// Raw bytes from a hex string, so rows can spell frames as they appear on the wire.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
// The debug-box dump of a reply with its CRC: "01 CE 1A 06 " ...
QString dumpOf(const QByteArray& payload) {
    // Each byte is followed by a space, as the panels write the reply dumps these tests compare.
    return QString::fromLatin1(withCrc(payload).toHex(' ').toUpper()) + ' ';
}
// The text colour in a box's palette; verification shows a flagged value in red and any other in
// black.
QColor textColour(TestPanel& panel, const QString& box) {
    return panel.control(box)->palette().color(QPalette::Text);
}

// A DC power module at address 1 with the ranges the panel loads.
struct PowerRig : PanelRig {
    // The simulated module tests pin registers on and read back from; the cast relies on bus.add
    // creating a DcPowerModule for these model codes.
    sim::DcPowerModule* module = nullptr;
    // Defaults of 250 and 10; the DcPower3Panel tests pass 250 and 5.
    explicit PowerRig(const QString& model, quint16 v = 250, quint16 i = 10) {
        module = static_cast<sim::DcPowerModule*>(&bus.add(1, model));
        selected.modelCode = model;
        selected.voltageRange = v;
        selected.currentRange = i;
    }
};

// Every instantaneous register of the 8-channel module at a test point: voltages at 100 %, currents at
// 50 %, powers at 50 % of V × I.
void pinTestPoints(sim::DcPowerModule& m) {
    // Registers 0–7 are voltages, 8–15 currents and 16–23 powers; 10000 counts is the 100 % point
    // and 5000 the 50 % point.
    for (int c = 0; c < 8; ++c) {
        m.pin(c, 10000);
        m.pin(8 + c, 5000);
        m.pin(16 + c, 5000);
    }
}
} // namespace

class TestDcPower : public QObject {
    Q_OBJECT
private slots:
    // ---- DcPower3Panel ----

    void power3Decodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // Text1 = 250, Text2 = 5.
        QTest::newRow("voltage, sign bit stripped") << 0 << 0x9388 << "Text3(0)"
                                                    << "125";
        // 0x2710 = 10000 counts is the whole Text2 range, 5.
        QTest::newRow("current by Text2") << 5 << 0x2710 << "Text3(5)"
                                          << "5";
        // 0xFC18 is −1000: −1000 ÷ 10000 × 250 × 5 = −125.0000.
        QTest::newRow("power, negative") << 6 << 0xFC18 << "Text3(6)"
                                         << "-125.0000";
        // Registers 11 to 17 are two's complement and print a sign: one count is 250 ÷ 10000 =
        // 0.0250, and 0xFFFF on a current is −5 ÷ 10000 = −0.0005.
        QTest::newRow("signed voltage") << 11 << 0x0001 << "Text3(11)"
                                        << "+0.0250";
        QTest::newRow("signed current") << 12 << 0xFFFF << "Text3(12)"
                                        << "-0.0005";
        QTest::newRow("signed power") << 17 << 0x03E8 << "Text3(17)"
                                      << "+125.0000";
        // The frequency is 0x9388 = 37768 divided by 100, bit 15 kept as part of the value.
        QTest::newRow("frequency keeps bit 15") << 18 << 0x9388 << "Text3(18)"
                                                << "377.68";
        // Power factor is counts ÷ 10000: 0x1B9F = 7071, and 0xE461 is −7071 in two's complement.
        QTest::newRow("power factor") << 19 << 0x1B9F << "Text3(19)"
                                      << "+0.7071";
        QTest::newRow("power factor, negative") << 21 << 0xE461 << "Text3(21)"
                                                << "-0.7071";
    }
    void power3Decodes() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PowerRig rig("EB1001", 250, 5);
        rig.module->pin(reg, static_cast<quint16>(word));
        DcPower3Panel panel(rig.env);
        panel.pollTimer()->stop();
        rig.takeRequests();
        panel.pollOnce();
        // One tick is a single read of 0x16 = 22 registers from 0.
        QCOMPARE(rig.wire(), QStringList{"010300000016"});
        QCOMPARE(panel.textOf(box), text);
        // On this panel Label16 counts ticks.
        QCOMPARE(panel.textOf("Label16"), QString("1"));
    }

    // The simulated load shows 50 in Text3(18), a power factor just under one and a voltage
    // between 230 and 250.
    void power3ShowsTheLoad() {
        PowerRig rig("EB1001", 250, 5);
        DcPower3Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(18)"), QString("50"));
        QVERIFY(panel.textOf("Text3(19)").startsWith("+0.99"));
        QVERIFY(fmt::leadingNumber(panel.textOf("Text3(0)")) > 230);
        QVERIFY(fmt::leadingNumber(panel.textOf("Text3(0)")) < 250);
    }

    // A short reply adds one to LabErr while Label16 still counts the tick; the debug box gets the
    // error text and the values stay. Command9 resets both counters to 0, and LabErr is set to 4
    // first so the reset shows.
    void power3AShortReplyCountsOneError() {
        PowerRig rig("EB1001", 250, 5);
        DcPower3Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        const QString shown = panel.textOf("Text3(0)");
        rig.module->setFault(sim::Fault::Short, 1);
        panel.pollOnce();
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Label16"), QString("2")); // every tick
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        QCOMPARE(panel.textOf("Text3(0)"), shown);
        panel.setTextOf("LabErr", "4");
        clickOn(panel, "Command9");
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(panel.textOf("Label16"), QString("0"));
    }

    // Comfzjz sends CE 1A, a register code and a two-byte factor. A six-character entry goes out
    // as typed; a code button alone has the panel derive the factor from the last reading, and
    // nothing goes out when that reading is 0. Four characters or an unknown code are refused with
    // a prompt.
    void power3RegisterCalibration_data() {
        QTest::addColumn<QString>("button");  // register button pressed first, or empty
        QTest::addColumn<QString>("typed");   // then the box text, or empty
        QTest::addColumn<QByteArray>("data"); // after CE 1A; empty: nothing sent
        QTest::addColumn<QString>("left");    // the box afterwards
        // Afterwards the box keeps only the code: 6C4000 leaves 6c in lower case, while 7B3F12
        // leaves 7B.
        QTest::newRow("unity after the code") << ""
                                              << "6C4000" << hex("6C4000") << "6c";
        QTest::newRow("typed factor") << ""
                                      << "7B3F12" << hex("7B3F12") << "7B";
        // Com6C uses the 9500 counts pinned on register 0.
        QTest::newRow("measured 95 % of Ua") << "Com6C"
                                             << "" << hex("6C435E") << "6C";
        // Register 5 is pinned to 0, so Com7B has no reading to work from.
        QTest::newRow("Ic has no reading at the rating") << "Com7B"
                                                         << "" << QByteArray() << "7B";
        QTest::newRow("four characters") << ""
                                         << "6C40" << QByteArray() << "6C40";
        QTest::newRow("not a register") << ""
                                        << "6D4000" << QByteArray() << "6D4000";
    }
    void power3RegisterCalibration() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QByteArray, data);
        QFETCH(QString, left);
        PowerRig rig("EB1001", 250, 5);
        rig.module->pin(0, 9500);
        rig.module->pin(5, 0);
        ScriptedPrompts prompts;
        DcPower3Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        enterSetupMode(panel);
        QVERIFY(!panel.control("Comfzjz")->isEnabled());
        if (!button.isEmpty()) clickOn(panel, button);
        if (!typed.isEmpty()) panel.setTextOf("checkoutsendtxt", typed);
        // Comfzjz is forced on because rows without a button press never enable it.
        panel.control("Comfzjz")->setEnabled(true);
        rig.takeRequests();
        clickOn(panel, "Comfzjz");
        QCOMPARE(panel.textOf("checkoutsendtxt"), left);
        if (data.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QVERIFY(!prompts.shown.isEmpty());
            return;
        }
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("01CE1A") + data)});
        // The 6-byte reply leaves Labfhzj at 6.
        QCOMPARE(panel.textOf("Labfhzj"), QString("6"));
        QVERIFY(panel.textOf("Text4").startsWith("01 CE 1A "));
    }

    // Com78 puts 78 in the box, enables Comfzjz and disables ComPhaseAngle; Com40 appends 4000
    // once and a second press only prompts; ComN undoes the button and writes a note into the
    // debug box.
    void power3RegisterButtonsAndUnityFactor() {
        PowerRig rig("EB1001", 250, 5);
        ScriptedPrompts prompts;
        DcPower3Panel panel(rig.env);
        enterSetupMode(panel);
        QVERIFY(panel.control("ComPhaseAngle")->isEnabled());
        clickOn(panel, "Com78");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("78"));
        QVERIFY(panel.control("Comfzjz")->isEnabled());
        QVERIFY(!panel.control("ComPhaseAngle")->isEnabled());
        clickOn(panel, "Com40");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("784000"));
        clickOn(panel, "Com40");
        QCOMPARE(panel.textOf("checkoutsendtxt"), QString("784000"));
        QCOMPARE(prompts.lastText(), QString("文本框中字符有错或已经输入“4000”！"));
        QCOMPARE(prompts.shown.last().title, QString("输入提示！"));
        clickOn(panel, "ComN");
        QVERIFY(!panel.control("Comfzjz")->isEnabled());
        QVERIFY(panel.control("ComPhaseAngle")->isEnabled());
        QVERIFY(panel.textOf("Text4").startsWith("相位校准时需注意"));
    }

    // ComPhaseAngle sends CE 2A and three bytes: with all three power factors at 7071 these are 19
    // 18 18, the two-phase box zeroes the third, and with Check_Phase ticked the typed bytes go
    // out unchanged.
    void power3PhaseCalibration_data() {
        QTest::addColumn<bool>("twoPhase");
        QTest::addColumn<QString>("manual"); // typed bytes with "相位手动", or empty
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("0.7071 on all three") << false << "" << hex("191818");
        QTest::newRow("two-phase box") << true << "" << hex("191800");
        QTest::newRow("typed") << false << "1A1B1C" << hex("1A1B1C");
    }
    void power3PhaseCalibration() {
        QFETCH(bool, twoPhase);
        QFETCH(QString, manual);
        QFETCH(QByteArray, bytes);
        PowerRig rig("EB1001", 250, 5);
        for (int reg : {19, 20, 21})
            rig.module->pin(reg, 7071);
        DcPower3Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        enterSetupMode(panel);
        qobject_cast<QCheckBox*>(panel.control("CheTwoPhase"))->setChecked(twoPhase);
        if (!manual.isEmpty()) {
            qobject_cast<QCheckBox*>(panel.control("Check_Phase"))->setChecked(true);
            panel.setTextOf("checkoutsendtxt", manual);
        }
        rig.takeRequests();
        clickOn(panel, "ComPhaseAngle");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("01CE2A") + bytes)});
        QCOMPARE(panel.textOf("Labfhzj"), QString("6"));
    }

    // log is the echo written before the reply dump and length the count of reply bytes dumped.
    // The rated step sends CE 1A 31 although its echo reads 0A 37; the initial-phase step sends CE
    // 2A 18 18 18 with no cal tail and no echo.
    void power3CalibrationSteps_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("log");
        QTest::addColumn<int>("length");
        const QByteArray tail = cal::request(0x0A, 0x30).right(2);
        QTest::newRow("zero") << "comi" << hex("CE0A30") + tail << " 1 0A 30 =>" << 16;
        QTest::newRow("AC/DC zero") << "Comv" << hex("CE0A31") + tail << " 1 CE 0A 31 =>" << 22;
        QTest::newRow("rated, logged as 0A 37") << "comzbzj" << hex("CE1A31") + tail << " 1 0A 37 =>" << 16;
        QTest::newRow("initial phase") << "Command7" << hex("CE2A181818") << "" << 6;
    }
    void power3CalibrationSteps() {
        QFETCH(QString, button);
        QFETCH(QByteArray, request);
        QFETCH(QString, log);
        QFETCH(int, length);
        PowerRig rig("EB1001", 250, 5);
        ScriptedPrompts prompts;
        // Ok lets through any step that asks for confirmation first.
        prompts.answers = {Prompts::Answer::Ok};
        DcPower3Panel panel(rig.env);
        enterSetupMode(panel);
        rig.takeRequests();
        // Labfhzj starts at 3 so each step is seen to add its reply length rather than set it.
        panel.setTextOf("Labfhzj", "3");
        clickOn(panel, button);
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("01") + request)});
        const QString text = panel.textOf("Text4");
        QVERIFY2(text.startsWith(log + "01 "), qPrintable(text));
        QCOMPARE(text.mid(log.size()).split(' ', Qt::SkipEmptyParts).size(), length);
        // Each step adds its reply to the running total.
        QCOMPARE(panel.textOf("Labfhzj"), QString::number(3 + length));

        // A module that says nothing leaves the echo alone and the count as it was (checked on the quick
        // step; the others wait up to 10 s).
        if (button != "Command7") return;
        // A silent module leaves only the echo in the debug box and Labfhzj unchanged.
        rig.module->setFault(sim::Fault::Silence, 1);
        prompts.answers = {Prompts::Answer::Ok};
        panel.setTextOf("Text4", QString());
        clickOn(panel, button);
        QCOMPARE(panel.textOf("Text4"), log);
        QCOMPARE(panel.textOf("Labfhzj"), QString::number(3 + length));
    }

    // Command5 writes both ranges as two registers with function 0x10 at 0x0053, or at 0x00F3 with
    // extended search: 012C = 300 and 0014 = 20. A silent module is still written to but reports
    // failure; 70000 is refused before sending.
    void power3RangeWrite_data() {
        QTest::addColumn<QString>("v");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("request"); // empty: nothing sent
        QTest::addColumn<QString>("message");
        QTest::newRow("300 and 20") << "300" << false << false << "01100053000204012C0014"
                                    << "模块配置成功!";
        QTest::newRow("extended search") << "300" << true << false << "011000F3000204012C0014"
                                         << "模块配置成功!";
        QTest::newRow("module silent") << "300" << false << true << "01100053000204012C0014"
                                       << "模块配置失败!";
        QTest::newRow("70000") << "70000" << false << false << ""
                               << "数据超范围，应小于65536!";
    }
    void power3RangeWrite() {
        QFETCH(QString, v);
        QFETCH(bool, extended);
        QFETCH(bool, silent);
        QFETCH(QString, request);
        QFETCH(QString, message);
        PowerRig rig("EB1001", 250, 5);
        rig.selected.extendedSearch = extended ? 1 : 0;
        ScriptedPrompts prompts;
        DcPower3Panel panel(rig.env);
        enterSetupMode(panel);
        panel.setTextOf("Text1", v);
        panel.setTextOf("Text2", "20");
        if (silent) rig.module->setFault(sim::Fault::Silence, 1);
        rig.takeRequests();
        clickOn(panel, "Command5");
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList() : QStringList{request});
        QCOMPARE(prompts.lastText(), message);
        // The selection takes the ranges only once the module has taken them.
        const bool taken = message == "模块配置成功!";
        QCOMPARE(rig.selected.voltageRange, taken ? 300 : 250);
        QCOMPARE(rig.selected.currentRange, taken ? 20 : 5);
    }

    // Calibration controls are disabled while reading; set-up mode enables all except Comfzjz,
    // which waits for a code button. Set-up mode is refused while CheAutodata is ticked, and the
    // poll keeps running.
    void power3Modes() {
        PowerRig rig("EB1001", 250, 5);
        ScriptedPrompts prompts;
        DcPower3Panel panel(rig.env);
        const QStringList calibration{"comi",     "Comv",          "Comfzjz", "comzbzj",
                                      "Command7", "ComPhaseAngle", "FraOrder"};
        for (const QString& name : calibration)
            QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
        enterSetupMode(panel);
        for (const QString& name : calibration)
            QVERIFY2(panel.control(name)->isEnabled() == (name != "Comfzjz"), qPrintable(name));
        QVERIFY(!panel.control("CheAutodata")->isEnabled());
        enterReadMode(panel);
        for (const QString& name : calibration)
            QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
        clickOn(panel, "CheAutodata");
        enterSetupMode(panel);
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QVERIFY(panel.pollTimer()->isActive());
        QCOMPARE(panel.textOf("Label14"), QString("通讯错误次数："));
        QCOMPARE(panel.textOf("Label_Label16"), QString("收发:"));
    }

    // ---- DcPower4Panel ----

    void power4TickReadsBothBlocks() {
        // A tick reads 0x38 registers from 0, then 8 from 0x38; LabTX rises by one for each good
        // read.
        PowerRig rig("EC1001");
        DcPower4Panel panel(rig.env);
        panel.pollTimer()->stop();
        rig.takeRequests();
        panel.pollOnce();
        QCOMPARE(rig.wire(), (QStringList{"010300000038", "010300380008"}));
        QVERIFY(panel.lastTickGood());
        QCOMPARE(panel.textOf("LabTX"), QString("2"));
        // Channel 4 feeds back: its magnitude in the first block, its sign in the second.
        QVERIFY(panel.textOf("Text3(7)").startsWith("+8."));
        QVERIFY(panel.textOf("Text3(27)").startsWith("-8."));
        QVERIFY(panel.textOf("Text3(11)").startsWith("-2"));
        QVERIFY(panel.textOf("Text3(20)").startsWith("+2"));
        // Only the range and model writes put text into Label4.
        QCOMPARE(panel.textOf("Label4"), QString());
    }

    // With Text1 = 1 and Text2 = 1000 one count is 0.0001 on a voltage and 0.1 on a current or
    // power. Registers 0x00–0x0B fill Text3(0)–(11), the 32-bit pairs in 0x0C–0x1B fill
    // Text3(12)–(19), and 0x38–0x3F fill the signed boxes Text3(20)–(27).
    void power4Decodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<quint32>("value"); // a word, or two registers from 0x000C to 0x001B
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // Text1 = 1, Text2 = 1000.
        QTest::newRow("voltage 4") << 0x03 << quint32(0x7FFF) << "Text3(3)"
                                   << "+3.2767";
        QTest::newRow("current 1") << 0x04 << quint32(0xFFFF) << "Text3(4)"
                                   << "-0.1000";
        QTest::newRow("power 4") << 0x0B << quint32(0x0001) << "Text3(11)"
                                 << "+0.1000";
        QTest::newRow("forward energy 1") << 0x0C << quint32(0x0E10) << "Text3(12)"
                                          << "1.0000";
        // Energies here carry no sign: bit 31 is dropped and 3600 counts show 1.0000.
        QTest::newRow("reverse energy 4") << 0x1A << quint32(0x80000E10) << "Text3(19)"
                                          << "1.0000";
        // The second block is two's complement and printed with a sign: 0x8000 is −3.2768.
        QTest::newRow("signed voltage 1") << 0x38 << quint32(0x8000) << "Text3(20)"
                                          << "-3.2768";
        QTest::newRow("signed current 4") << 0x3F << quint32(0x0002) << "Text3(27)"
                                          << "+0.2000";
    }
    void power4Decodes() {
        QFETCH(int, reg);
        QFETCH(quint32, value);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PowerRig rig("EC1001");
        if (reg >= 0x0C && reg < 0x1C)
            rig.module->pinLong(reg, value);
        else
            rig.module->pin(reg, static_cast<quint16>(value));
        DcPower4Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1", "1");
        panel.setTextOf("Text2", "1000");
        panel.pollOnce();
        QCOMPARE(panel.textOf(box), text);
    }

    // Each read counts its own failure; the first block's data still feed the energies.
    void power4CountsEachFailedRead() {
        PanelRig rig;
        // A plain module with only registers 0x00–0x37 set, so the second read fails.
        auto& m = rig.plainModule("EC1001");
        for (int r = 0; r < 0x38; ++r)
            m.setRegister(r, 0x0E10);
        DcPower4Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1", "1");
        panel.setTextOf("Text2", "1000");
        panel.pollOnce(); // registers 0x0038-0x003F are missing: an exception reply
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        // 0x0E10 = 3600 counts is 0.36 of Text1 = 1.
        QCOMPARE(panel.textOf("Text3(0)"), QString("+0.3600"));
        // Two registers of 0x0E10 make 235933200 counts, and 235933200 ÷ 3600 = 65537.
        QCOMPARE(panel.textOf("Text3(13)"), QString("65537.0000")); // 0x0E100E10 counts
        // The second block's boxes stay empty after its failed read.
        QCOMPARE(panel.textOf("Text3(20)"), QString());
    }

    // Command8 writes Text1 and Text2 as two words to 0x0053; each must be a whole number from 0
    // to 65535, so 70000, 2.5 and an empty box are refused.
    void power4RangeWrite_data() {
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("i");
        QTest::addColumn<QByteArray>("data"); // empty: refused
        QTest::newRow("250 and 10") << "250"
                                    << "10" << hex("00FA000A");
        QTest::newRow("65535") << "65535"
                               << "0" << hex("FFFF0000");
        QTest::newRow("70000") << "70000"
                               << "10" << QByteArray();
        QTest::newRow("fraction") << "250"
                                  << "2.5" << QByteArray();
        QTest::newRow("empty") << ""
                               << "10" << QByteArray();
    }
    void power4RangeWrite() {
        QFETCH(QString, v);
        QFETCH(QString, i);
        QFETCH(QByteArray, data);
        PowerRig rig("EC1001");
        ScriptedPrompts prompts;
        DcPower4Panel panel(rig.env);
        enterSetupMode(panel);
        panel.setTextOf("Text1", v);
        panel.setTextOf("Text2", i);
        rig.takeRequests();
        clickOn(panel, "Command8");
        if (data.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("数据超范围，应小于65536!"));
            QCOMPARE(prompts.shown.last().title, QString("失败!"));
            QCOMPARE(panel.textOf("Label4"), QString());
            // A refusal leaves the poll stopped, as set-up mode left it.
            QVERIFY(!panel.pollTimer()->isActive());
            return;
        }
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("011000530002 04") + data)});
        QCOMPARE(panel.textOf("Label4"), QString("写入成功"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        QVERIFY(prompts.shown.isEmpty());
        // The module's voltage range is the first two data bytes: 00FA is 250.
        QCOMPARE(rig.module->voltageRange(),
                 quint16((static_cast<quint8>(data[0]) << 8) | static_cast<quint8>(data[1])));
        QCOMPARE(rig.selected.voltageRange, 250); // not stored here
        QVERIFY(panel.pollTimer()->isActive());   // restarted after the write
    }

    // Command5 writes 3131 to register 0x0057 with function 06 and the simulated module then
    // reports EC1011; a short reply turns Label4 to the failure text. It works outside set-up
    // mode.
    void power4ModelWrite() {
        PowerRig rig("EC1001");
        DcPower4Panel panel(rig.env);
        panel.pollTimer()->stop();
        rig.takeRequests();
        clickOn(panel, "Command5");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("010600573131"))});
        QCOMPARE(panel.textOf("Label4"), QString("写入成功"));
        QCOMPARE(rig.module->model(), QString("EC1011"));
        rig.module->setFault(sim::Fault::Short, 1);
        clickOn(panel, "Command5");
        QCOMPARE(panel.textOf("Label4"), QString("写入失败"));
    }

    // On this panel the mode options only stop and start the poll and enable Command11 and
    // Command12; the calibration buttons keep the same state in both modes.
    void power4ModesOnlySwitchThePollAndThePortToggle() {
        PowerRig rig("EC1001");
        DcPower4Panel panel(rig.env);
        QCOMPARE(panel.textOf("Option1"), QString("停止读数,开始设置"));
        QCOMPARE(panel.textOf("Option2"), QString("开始读数,停止设置"));
        const QStringList fixed{"comi", "Comv", "Comfzjz", "Command7", "Command10"};
        const QStringList usable{"comzbzj", "ComPhaseAngle", "Command4", "Command5", "Command8", "ComV1"};
        const auto check = [&] {
            for (const QString& name : fixed)
                QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
            for (const QString& name : usable)
                QVERIFY2(panel.control(name)->isEnabled(), qPrintable(name));
        };
        check();
        QVERIFY(!panel.control("Command11")->isEnabled());
        QVERIFY(!panel.control("Command12")->isEnabled());
        enterSetupMode(panel);
        check();
        QVERIFY(!panel.pollTimer()->isActive());
        QVERIFY(panel.control("Command11")->isEnabled());
        QVERIFY(panel.control("Command12")->isEnabled());

        // Closed, the port allows no reading; opened again, both ways back are there.
        clickOn(panel, "Command11");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(panel.textOf("Command11"), QString("打开串口"));
        QVERIFY(!panel.control("Command12")->isEnabled());
        QVERIFY(!panel.control("Option2")->isEnabled());
        clickOn(panel, "Command11");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(panel.textOf("Command11"), QString("关闭串口"));
        QVERIFY(panel.control("Command12")->isEnabled());

        // Command12 runs one tick by hand, both reads, without starting the timer.
        rig.takeRequests();
        clickOn(panel, "Command12");
        QCOMPARE(rig.wire(), (QStringList{"010300000038", "010300380008"}));
        QCOMPARE(panel.textOf("LabTX"), QString("2"));
        QVERIFY(!panel.pollTimer()->isActive());

        // Back in read mode the timer runs and both port buttons are disabled.
        enterReadMode(panel);
        check();
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(!panel.control("Command11")->isEnabled());
        QVERIFY(!panel.control("Command12")->isEnabled());
    }

    // ---- DcPower8Panel ----

    void power8TickReadsOneBlockAndCountsIt() {
        // One tick reads 0x38 registers from 0; a good tick empties Text4 and Text5 and shows the
        // selection's ranges in Text1 and Text2.
        PowerRig rig("EG1001");
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text4", "old");
        panel.setTextOf("Text5", "old");
        rig.takeRequests();
        panel.pollOnce();
        QCOMPARE(rig.wire(), QStringList{"010300000038"});
        QVERIFY(panel.lastTickGood());
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(panel.textOf("Text4"), QString());
        QCOMPARE(panel.textOf("Text5"), QString());
        // The simulated load: a little below the ranges, channels 4 and 7 feeding back.
        QVERIFY(panel.textOf("Text3(0)").startsWith("+2"));
        QVERIFY(panel.textOf("Text3(11)").startsWith("-8."));
        QVERIFY(panel.textOf("Text3(19)").startsWith("-"));
        QCOMPARE(panel.textOf("Text1"), QString("250"));
        QCOMPARE(panel.textOf("Text2"), QString("10"));
    }

    // Registers 0x00–0x07 fill Text3(0)–(7) as voltages, 0x08–0x0F currents and 0x10–0x17 powers,
    // all two's complement over 10000 counts.
    void power8Decodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("i");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("largest positive voltage") << 0x00 << 0x7FFF << "1"
                                                  << "1"
                                                  << "Text3(0)"
                                                  << "+3.2767";
        QTest::newRow("0x8000 is the largest negative") << 0x07 << 0x8000 << "1"
                                                        << "1"
                                                        << "Text3(7)"
                                                        << "-3.2768";
        // −1 count on a current of range 10 is −10 ÷ 10000 = −0.0010.
        QTest::newRow("0xFFFF is minus one count") << 0x08 << 0xFFFF << "1"
                                                   << "10"
                                                   << "Text3(8)"
                                                   << "-0.0010";
        // 0x1388 = 5000 counts is half of Text2 = 10, so +5.0000.
        QTest::newRow("current by Text2") << 0x0F << 0x1388 << "250"
                                          << "10"
                                          << "Text3(15)"
                                          << "+5.0000";
        // −1000 ÷ 10000 × 250 × 10 = −250.0000.
        QTest::newRow("power by Text1 x Text2") << 0x10 << 0xFC18 << "250"
                                                << "10"
                                                << "Text3(16)"
                                                << "-250.0000";
        // An empty Text1 scales power by 0, so 1000 counts show +0.0000.
        QTest::newRow("empty range shows zero") << 0x17 << 0x03E8 << ""
                                                << "10"
                                                << "Text3(23)"
                                                << "+0.0000";
    }
    void power8Decodes() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, v);
        QFETCH(QString, i);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PowerRig rig("EG1001");
        rig.module->pin(reg, static_cast<quint16>(word));
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1", v);
        panel.setTextOf("Text2", i);
        panel.pollOnce();
        QCOMPARE(panel.textOf(box), text);
    }

    // Energies are 32-bit pairs: 0x18–0x27 fill Text3(24)–(31) and 0x28–0x37 fill Text3(32)–(39),
    // printed without sign.
    void power8Energies_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<quint32>("count");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // Text1 = 1, Text2 = 1000: one count is 1 ÷ 3600 kWh.
        QTest::newRow("3600 counts are 1") << 0x18 << quint32(0x00000E10) << "Text3(24)"
                                           << "1.0000";
        // Bit 31 is dropped: 0x7FFFFFFF ÷ 3600 = 596523.2353.
        QTest::newRow("bit 31 dropped") << 0x36 << quint32(0xFFFFFFFF) << "Text3(39)"
                                        << "596523.2353";
        QTest::newRow("reverse of channel 1") << 0x28 << quint32(0x80000E10) << "Text3(32)"
                                              << "1.0000";
    }
    void power8Energies() {
        QFETCH(int, reg);
        QFETCH(quint32, count);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PowerRig rig("EG1001");
        rig.module->pinLong(reg, count);
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1", "1");
        panel.setTextOf("Text2", "1000");
        panel.pollOnce();
        QCOMPARE(panel.textOf(box), text);
    }

    // A reply of at least the block's length feeds the energies even when it is not shown; the energies
    // follow the range boxes on every tick, from the last data kept.
    void power8KeepsTheDataOfLongReplies() {
        PowerRig rig("EG1001");
        rig.module->pinLong(0x18, 0x0E10);
        rig.module->pin(0, 0x1388);
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1", "1");
        panel.setTextOf("Text2", "1000");
        // The first tick gets no reply, so the energies show the zero they start from.
        rig.module->setFault(sim::Fault::Silence, 1);
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(24)"), QString("0.0000")); // before any reply
        QCOMPARE(panel.textOf("LabErr"), QString("1"));

        // The long reply counts as an error and is not shown, but its data are kept for the
        // energies.
        rig.module->setFault(sim::Fault::Long, 1); // 118 bytes
        panel.pollOnce();
        QCOMPARE(panel.textOf("LabErr"), QString("2"));
        // LabTX stays 0 because neither tick was good.
        QCOMPARE(panel.textOf("LabTX"), QString("0"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        QCOMPARE(panel.textOf("Text3(0)"), QString()); // not shown
        QCOMPARE(panel.textOf("Text3(24)"), QString("1.0000"));

        // A short reply adds an error; doubling Text2 to 2000 doubles the energy from the kept
        // data to 2.0000.
        rig.module->setFault(sim::Fault::Short, 1);
        panel.setTextOf("Text2", "2000");
        panel.pollOnce();
        QCOMPARE(panel.textOf("LabErr"), QString("3"));
        QCOMPARE(panel.textOf("Text3(24)"), QString("2.0000"));
    }

    void power8CalibrationRequests_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("request"); // after the address, before the CRC
        QTest::addColumn<QString>("log");        // what precedes the reply dump
        QTest::addColumn<int>("length");         // reply bytes dumped
        QTest::addColumn<bool>("adds");          // Labfhzj grows instead of being set
        // tail is the last two bytes of cal::request(0x0A, 0x30), reused by each step; the phase
        // step takes only its last byte.
        const QByteArray tail = cal::request(0x0A, 0x30).right(2);
        QTest::newRow("zero 1") << "comi" << hex("CE0A30") + tail << " 1 0A 30 =>" << 26 << false;
        QTest::newRow("zero 2") << "Comv" << hex("CE0A31") + tail << " 1 CE 0A 31 =>" << 26 << false;
        // The rated steps send CE 1A 32 and CE 1A 33 and ask for confirmation first.
        QTest::newRow("rated 1") << "comzbzj" << hex("CE1A32") + tail << " 1 1A 32 =>" << 26 << true;
        QTest::newRow("rated 2") << "Command10" << hex("CE1A33") + tail << " 1 1A 33 =>" << 26 << true;
        QTest::newRow("phase value") << "Command7" << hex("CE1A3718") + tail.right(1) << "" << 8 << false;
    }
    void power8CalibrationRequests() {
        QFETCH(QString, button);
        QFETCH(QByteArray, request);
        QFETCH(QString, log);
        QFETCH(int, length);
        QFETCH(bool, adds);
        PowerRig rig("EG1001");
        ScriptedPrompts prompts;
        DcPower8Panel panel(rig.env);
        enterSetupMode(panel);
        panel.setTextOf("Labfhzj", "3");
        rig.takeRequests();
        // With no scripted answer the confirmation is cancelled and nothing goes out; Ok then lets
        // the second click through.
        if (adds) {
            clickOn(panel, button); // cancelled
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("你确定要校准额定值吗？按ENTER确认"));
            QCOMPARE(prompts.shown.last().title, QString("产品校准"));
            prompts.answers = {Prompts::Answer::Ok};
        }
        clickOn(panel, button);
        const QList<QByteArray> sent = rig.takeRequests();
        QCOMPARE(sent, QList<QByteArray>{withCrc(hex("01") + request)});
        const QString text = panel.textOf("Text4");
        QVERIFY2(text.startsWith(log + "01 CE"), qPrintable(text));
        QCOMPARE(text.mid(log.size()).split(' ', Qt::SkipEmptyParts).size(), length);
        // The zero and phase steps set Labfhzj to the dumped length; the rated steps add it to the
        // 3 set above.
        QCOMPARE(panel.textOf("Labfhzj"), QString::number(adds ? length + 3 : length));
    }

    // Comfzjz reads checkoutsendtxt as a decimal channel from 0 to 255: 6C reads as 6, while 256,
    // fractions, letters and an empty box are refused with a prompt and leave the debug box alone.
    void power8SingleChannel_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("channel"); // -1: refused
        QTest::newRow("a channel button's code") << "24" << 24;
        QTest::newRow("the default reads as 6") << "6C" << 6;
        QTest::newRow("255") << "255" << 255;
        QTest::newRow("256") << "256" << -1;
        QTest::newRow("fraction") << "1.5" << -1;
        QTest::newRow("no number") << "abc" << -1;
        QTest::newRow("empty") << "" << -1;
    }
    void power8SingleChannel() {
        QFETCH(QString, typed);
        QFETCH(int, channel);
        PowerRig rig("EG1001");
        ScriptedPrompts prompts;
        DcPower8Panel panel(rig.env);
        enterSetupMode(panel);
        panel.setTextOf("checkoutsendtxt", typed);
        panel.setTextOf("Text4", "before");
        rig.takeRequests();
        clickOn(panel, "Comfzjz");
        if (channel < 0) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("通道号应为0到255之间的整数！"));
            QCOMPARE(panel.textOf("Text4"), QString("before"));
            return;
        }
        // The request is 01 CE 1A, the channel byte and the last two bytes of cal::request(0x1A,
        // 0), with CRC.
        QByteArray request = hex("01CE1A");
        request.append(char(channel));
        request.append(cal::request(0x1A, 0).right(2));
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        // No echo: the five reply bytes, each after a space.
        const QByteArray reply = withCrc(request.left(3));
        QCOMPARE(panel.textOf("Text4"), ' ' + QString::fromLatin1(reply.toHex(' ').toUpper()));
        // Labfhzj shows the five reply bytes.
        QCOMPARE(panel.textOf("Labfhzj"), QString("5"));
    }

    // ComVn writes 2n and ComIn writes 2n − 1 into the box, as V1 = 2, V12 = 24, I1 = 1 and I12 =
    // 23 show; the buttons stay disabled until set-up mode.
    void power8ChannelButtonsWriteTheirCodes() {
        PowerRig rig("EG1001");
        DcPower8Panel panel(rig.env);
        QVERIFY(!panel.control("ComV1")->isEnabled());
        enterSetupMode(panel);
        const QList<std::pair<QString, QString>> cases = {{"ComV1", "2"}, {"ComV9", "18"},  {"ComV12", "24"},
                                                          {"ComI1", "1"}, {"ComI10", "19"}, {"ComI12", "23"}};
        for (const auto& [button, code] : cases) {
            clickOn(panel, button);
            QCOMPARE(panel.textOf("checkoutsendtxt"), code);
        }
        QCOMPARE(panel.textOf("ComV10"), QString("10"));
        QCOMPARE(panel.textOf("ComI9"), QString("I9"));
    }

    // ComPhaseAngle needs Check_Phase ticked, a channel from 0 to 191 and a phase from 0 to 255.
    // The channel byte is the channel plus 0x40, so 3 becomes 0x43 and 191 becomes 0xFF; the phase
    // goes as one byte, 24 as 0x18; one byte of guard::kCalibrationTail ends the data.
    void power8PhaseByChannel_data() {
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("phase");
        QTest::addColumn<QByteArray>("data"); // CE 2A and what follows; empty: nothing sent
        QTest::addColumn<QString>("message");
        const char tail2 = static_cast<char>(guard::kCalibrationTail[1]);
        QTest::newRow("typed phase") << true << "3"
                                     << "24" << hex("CE2A4318") + tail2 << "";
        QTest::newRow("highest channel") << true << "191"
                                         << "255" << hex("CE2AFFFF") + tail2 << "";
        QTest::newRow("not ticked") << false << "3"
                                    << "24" << QByteArray() << "本模块无功率因数，请勾选手动并输入相位值！";
        QTest::newRow("channel too high") << true << "192"
                                          << "24" << QByteArray() << "通道号应为0到191之间的整数！";
        QTest::newRow("phase too high") << true << "3"
                                        << "256" << QByteArray() << "相位值应为0到255之间的整数！";
        QTest::newRow("phase not a number") << true << "3"
                                            << "x" << QByteArray() << "相位值应为0到255之间的整数！";
    }
    void power8PhaseByChannel() {
        QFETCH(bool, manual);
        QFETCH(QString, channel);
        QFETCH(QString, phase);
        QFETCH(QByteArray, data);
        QFETCH(QString, message);
        PowerRig rig("EG1001");
        ScriptedPrompts prompts;
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        // Unticked, Check_Phase makes the panel refuse, since no power factor is read on this
        // module.
        qobject_cast<QCheckBox*>(panel.control("Check_Phase"))->setChecked(manual);
        panel.setTextOf("checkoutsendtxt", channel);
        panel.setTextOf("Txt_Phase", phase);
        rig.takeRequests();
        clickOn(panel, "ComPhaseAngle"); // usable while polling
        if (data.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), message);
            QCOMPARE(prompts.shown.last().title, QString("提示"));
            return;
        }
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("01") + data)});
        // The dump is a reply made of the request's first four bytes, then 04 05 and the CRC,
        // eight bytes in all as Labfhzj shows.
        QCOMPARE(panel.textOf("Text4"),
                 dumpOf(hex("01") + data.left(3) + QByteArray(1, char(4)) + QByteArray(1, char(5))));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
    }

    // Command5 shows an information prompt first, then writes Text7 to register 0x004E with
    // function 06; 0 makes the module unipolar, after which channel 4's current, which fed back,
    // reads +0.0000.
    void power8PolaritySwitch() {
        PowerRig rig("EG1001");
        ScriptedPrompts prompts;
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text7", "0");
        rig.takeRequests();
        clickOn(panel, "Command5");
        QCOMPARE(prompts.shown.first().text,
                 QString("量程切换在以下文本框中输入1时代表为正负极性测量；在文本框中输入0切换单极性测量！"));
        QCOMPARE(prompts.shown.first().title, QString("提示"));
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("0106004E0000"))});
        QCOMPARE(rig.module->polarity(), 0);
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel.textOf("Text4"), dumpOf(hex("0106004E0000")));
        // Unipolar: the channels that fed back read nothing.
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(11)"), QString("+0.0000"));

        prompts.shown.clear();
        rig.takeRequests();
        panel.setTextOf("Text7", "2");
        clickOn(panel, "Command5");
        // 2 is refused: nothing goes out, a second prompt follows the information one, and the
        // polarity stays 0.
        QVERIFY(rig.takeRequests().isEmpty());
        QCOMPARE(prompts.shown.size(), 2);
        QCOMPARE(rig.module->polarity(), 0);
    }

    // Command4 writes 0000 to 0x00E0 with function 0x10 and restarts the poll timer even in set-up
    // mode; the dump here has no spaces.
    void power8EnergyClearRestartsThePoll() {
        PowerRig rig("EG1001");
        DcPower8Panel panel(rig.env);
        enterSetupMode(panel);
        QVERIFY(!panel.pollTimer()->isActive());
        rig.takeRequests();
        clickOn(panel, "Command4");
        const QByteArray request = hex("011000E00001020000");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        QCOMPARE(rig.module->energyClears(), 1);
        QCOMPARE(panel.textOf("Text4"), QString::fromLatin1(withCrc(hex("011000E00001")).toHex().toUpper()));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        QVERIFY(panel.pollTimer()->isActive());
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(24)"), QString("0.0000")); // counting again from zero
    }

    // Set-up-only controls and the three verification frames start disabled, while comzbzj,
    // ComPhaseAngle, Command5, Command4 and CheAutodata are enabled on opening. ComVolt starts as
    // 0 with a trailing space and Comphase holds seven entries.
    void power8Modes() {
        PowerRig rig("EG1001");
        ScriptedPrompts prompts;
        DcPower8Panel panel(rig.env);
        const QStringList setupOnly{"comi", "Comv", "Comfzjz", "Command7", "Command10", "FraOrder"};
        const QStringList always{"comzbzj", "ComPhaseAngle", "Command5", "Command4", "CheAutodata"};
        for (const QString& name : setupOnly + QStringList{"Fravolt", "Fraline", "Fraphase"})
            QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
        for (const QString& name : always)
            QVERIFY2(panel.control(name)->isEnabled(), qPrintable(name));
        QCOMPARE(panel.textOf("ComVolt"), QString("0 "));
        QCOMPARE(panel.textOf("ComCurren"), QString("0"));
        QCOMPARE(qobject_cast<QComboBox*>(panel.control("Comphase"))->count(), 7);

        enterSetupMode(panel);
        QVERIFY(!panel.pollTimer()->isActive());
        for (const QString& name : setupOnly)
            QVERIFY2(panel.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(!panel.control("CheAutodata")->isEnabled());
        enterReadMode(panel);
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(!panel.control("comi")->isEnabled());

        clickOn(panel, "CheAutodata");
        for (const char* frame : {"Fravolt", "Fraline", "Fraphase"})
            QVERIFY(panel.control(frame)->isEnabled());
        // With CheAutodata ticked set-up mode is refused: the poll keeps running and comi stays
        // disabled.
        enterSetupMode(panel);
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QCOMPARE(prompts.shown.last().title, QString("提示！"));
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(!panel.control("comi")->isEnabled());
    }

    // Every channel at its test point passes: points 100 and 50, no flagged text, and powers of
    // 5000 ÷ 10000 × 250 × 10 = 1250.
    void power8VerificationPasses() {
        PowerRig rig("EG1001");
        pinTestPoints(*rig.module);
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        clickOn(panel, "CheAutodata");
        panel.pollOnce();
        QCOMPARE(panel.textOf("ComVolt"), QString("100"));
        QCOMPARE(panel.textOf("ComCurren"), QString("50"));
        QCOMPARE(panel.textOf("Text5"), QString());
        QCOMPARE(panel.textOf("Text3(0)"), QString("+250.0000"));
        QCOMPARE(panel.textOf("Text3(15)"), QString("+5.0000"));
        QCOMPARE(panel.textOf("Text3(23)"), QString("+1250.0000"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
    }

    // V2 at 10050 shows 251.25 and is flagged at 0.5 % off; I5 at 0xEC78 = −5000 passes on its
    // magnitude; I3 and P7 are flagged. Text5 names each failing channel and Text4 logs every
    // current.
    void power8VerificationNamesTheFailingChannels() {
        PowerRig rig("EG1001");
        pinTestPoints(*rig.module);
        rig.module->pin(1, 10050);      // V2 0.5 % high
        rig.module->pin(8 + 2, 5100);   // I3 at 51 %: still the 50 % point, 2 % off
        rig.module->pin(8 + 4, 0xEC78); // I5 -50 %: its magnitude is what counts
        rig.module->pin(16 + 6, 5200);  // P7 4 % high
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        clickOn(panel, "CheAutodata");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("超标+251.2500"));
        QCOMPARE(textColour(panel, "Text3(1)"), QColor(Qt::red));
        QCOMPARE(panel.textOf("Text3(10)"), QString("超标+5.1000"));
        QCOMPARE(panel.textOf("Text3(12)"), QString("-5.0000"));
        QCOMPARE(panel.textOf("Text3(22)"), QString("超标+1300.0000"));
        QCOMPARE(panel.textOf("Text5"), QString("2路电压超标 3路电流超标 7路 有功功率超标"));
        const QString log = panel.textOf("Text4");
        QVERIFY2(log.contains(" I1:+5.0000 I2:+5.0000 I3:超标+5.1000 I4:+5.0000 I5:-5.0000"),
                 qPrintable(log));
        QVERIFY(log.endsWith(" I8:+5.0000"));

        // Back to the normal display: a plus sign turns the box black again.
        clickOn(panel, "CheAutodata");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(1)"), QString("+251.2500"));
        QCOMPARE(textColour(panel, "Text3(1)"), QColor(Qt::black));
        QCOMPARE(panel.textOf("Text5"), QString());
    }

    // In verification an empty Text1 is written back as 1, and 10000 counts then show +1.0000.
    void power8VerificationTurnsAnEmptyRangeIntoOne() {
        PowerRig rig("EG1001");
        pinTestPoints(*rig.module);
        DcPower8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text1", "");
        clickOn(panel, "CheAutodata");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text1"), QString("1"));
        QCOMPARE(panel.textOf("Text3(0)"), QString("+1.0000"));
        QCOMPARE(panel.textOf("Text5"), QString());
    }
};

QTEST_MAIN(TestDcPower)
#include "tst_dcpower.moc"
