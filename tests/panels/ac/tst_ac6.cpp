/*
 * Drives Ac6Panel against a simulated six-channel module and checks it by its boxes, prompts and
 * the exact frames on the wire. The Rig puts an OddLengthModule at address 1 with ranges 250 and 5
 * and matching selections, and pinAll fixes its readings. openPanel stops the poll timer and
 * clears the start-up requests, so every test advances by pollOnce or clicks and rig.wire() holds
 * only the frames that step caused. The cases cover poll decoding, failed reads of the wrong
 * length, the verification mode, read and set-up modes, the calibration commands, phase
 * commissioning and a model rewrite, which is followed by a bus search and the panel that search
 * leads to.
 */
#include "core/ValueHelpers.h"
#include "panels/ac/Ac6Panel.h"
#include "panels/framework/PanelKind.h"
#include "shell/BusScanner.h"
#include "shell/PanelDispatch.h"
#include "sim/HarmonicModules.h"
#include "support/MeterRig.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPalette>
#include <QTimer>

using namespace qd;

namespace {
// A six-channel module whose read answers can be cut short or lengthened by whole bytes.
class OddLengthModule : public sim::Ac6Module {
public:
    using Ac6Module::Ac6Module;
    // A poll reads 7 registers, so its answer is 3 + 14 + 2 = 19 bytes: -1 gives 18, +1 gives 20
    // and -19 leaves nothing.
    int extraBytes = 0; // added to (or, negative, cut from) every read answer

    // Only function 3 reads are altered, so calibration and write replies keep their length. The
    // size check keeps request[1] in range for one-byte requests.
    QByteArray answer(const QByteArray& request, double seconds) override {
        QByteArray reply = Ac6Module::answer(request, seconds);
        if (request.size() > 1 && request[1] == 3) {
            if (extraBytes < 0) reply.chop(-extraBytes);
            if (extraBytes > 0) reply.append(QByteArray(extraBytes, '\0'));
        }
        return reply;
    }
};

struct Rig : PanelRig {
    OddLengthModule* module = nullptr;

    Rig() {
        // The cast holds because the module just added is an OddLengthModule; bus.add returns a
        // reference to the module it now owns.
        module =
            static_cast<OddLengthModule*>(&bus.add(std::make_unique<OddLengthModule>(1, "MQ28F1", 250, 5)));
        selected.modelCode = QStringLiteral("MQ28F1");
        selected.voltageRange = 250;
        selected.currentRange = 5;
    }
    // Every channel at the same fraction of its range (10000 = the whole range), 50 Hz.
    void pinAll(int counts) {
        // Registers 0 to 5 are the six channels. With 10000 as the whole range, 5000 puts channel
        // 1 at 125 and channel 4 at 2.5.
        for (int reg = 0; reg < 6; ++reg)
            module->pin(reg, static_cast<quint16>(counts));
        // Register 6 is the frequency, 5000 counts giving 50.
        module->pin(6, 5000);
    }
};

// Clearing the requests after construction leaves rig.wire() empty until the test acts.
std::unique_ptr<Ac6Panel> openPanel(Rig& rig) {
    auto panel = std::make_unique<Ac6Panel>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}

QString listText(TestPanel& panel, const QString& name) {
    return qobject_cast<QComboBox*>(panel.control(name))->currentText();
}

// Red text is how the panel marks a value that failed verification.
bool red(TestPanel& panel, const QString& box) {
    return panel.control(box)->palette().color(QPalette::Text) == QColor(Qt::red);
}
} // namespace

class TestAc6 : public QObject {
    Q_OBJECT
private slots:
    // ---- the poll ----

    void decodes_data() {
        // The value is the word over 10000 times the channel's range: channels 1 to 3 use Text1
        // (250), channels 4 to 6 use Text2 (5). 0x2710 is 10000, giving the full range.
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // Text1 250, Text2 5.
        QTest::newRow("channel 1 full range") << 0 << 0x2710 << "Text3(0)"
                                              << "250";
        QTest::newRow("channel 4 full range") << 3 << 0x2710 << "Text3(3)"
                                              << "5";
        // 0x9388 less bit 15 is 0x1388, or 5000, which is half of 250, giving 125.
        QTest::newRow("channel 2 ignores bit 15") << 1 << 0x9388 << "Text3(1)"
                                                  << "125";
        QTest::newRow("channel 6") << 5 << 0x1388 << "Text3(5)"
                                   << "2.5";
        // The frequency is the word over 100, bit 15 included: 0x1388 is 5000, giving 50, and
        // 0x9388 is 37768, giving 377.68.
        QTest::newRow("frequency") << 6 << 0x1388 << "Text3(6)"
                                   << "50";
        QTest::newRow("frequency keeps bit 15") << 6 << 0x9388 << "Text3(6)"
                                                << "377.68";
    }
    void decodes() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig;
        rig.module->pin(reg, static_cast<quint16>(word));
        auto panel = openPanel(rig);
        panel->pollOnce();
        // One poll is one read of 7 registers from 0.
        QCOMPARE(rig.wire(), QStringList{"010300000007"});
        QCOMPARE(panel->textOf(box), expected);
        // LabErr counts failed polls and Label16 counts all polls.
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QCOMPARE(panel->textOf("Label16"), QString("1"));
        QVERIFY(panel->lastTickGood());
    }

    void otherLengthsCountOneErrorAndChangeNothing_data() {
        QTest::addColumn<int>("extraBytes");
        QTest::newRow("18 bytes") << -1;
        QTest::newRow("20 bytes") << 1;
        QTest::newRow("nothing") << -19;
    }
    void otherLengthsCountOneErrorAndChangeNothing() {
        QFETCH(int, extraBytes);
        Rig rig;
        rig.pinAll(5000);
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(0)"), QString("125"));
        // Presetting Text5 shows that a failed poll clears it.
        panel->setTextOf("Text5", "old");

        // The new pins would read 150 on channel 1; the failed poll must leave 125 in place.
        rig.pinAll(6000);
        rig.module->extraBytes = extraBytes;
        panel->pollOnce();
        QVERIFY(!panel->lastTickGood());
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        QCOMPARE(panel->textOf("Text5"), QString());
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Label16"), QString("2")); // every poll counts
        QCOMPARE(panel->textOf("Text3(0)"), QString("125"));
        QCOMPARE(panel->textOf("Text3(3)"), QString("2.5"));

        // Command9 resets both counters to 0.
        clickOn(*panel, "Command9");
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QCOMPARE(panel->textOf("Label16"), QString("0"));
    }

    // The default MQ28F2 simulation gives every channel between half and the full range of its
    // group, and a frequency within 0.05 of 50.
    void simulatedModuleIsPlausible() {
        PanelRig rig;
        rig.bus.add(1, QStringLiteral("MQ28F2"));
        rig.selected.voltageRange = 250;
        rig.selected.currentRange = 5;
        auto panel = std::make_unique<Ac6Panel>(rig.env);
        panel->pollTimer()->stop();
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        for (int k = 0; k < 6; ++k) {
            const double range = k < 3 ? 250 : 5;
            const double value = panel->textOf(QStringLiteral("Text3(%1)").arg(k)).toDouble();
            QVERIFY2(value > 0.5 * range && value < range, qPrintable(QString::number(value)));
        }
        QVERIFY(std::abs(panel->textOf("Text3(6)").toDouble() - 50) < 0.05);
    }

    // ---- verification ----

    void verification_data() {
        // With CheAutodata ticked, a reading off half range beyond the allowed band gets 超标
        // appended and is named by phase in Text5. Exactly 5000 passes; 5017 (125.425, 0.34 %
        // over) and 5100 (2.55) are flagged. Only the channel 1 message has no leading space.
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("counts");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("text5");
        QTest::newRow("channel 1 at exactly R1 x 0.5") << 0 << 5000 << "Text3(0)"
                                                       << "125"
                                                       << "";
        QTest::newRow("channel 1 at R1 x 0.5017") << 0 << 5017 << "Text3(0)"
                                                  << "125.425超标"
                                                  << "A相电压超标";
        QTest::newRow("channel 3 at R1 x 0.5017") << 2 << 5017 << "Text3(2)"
                                                  << "125.425超标"
                                                  << " C相电压超标";
        QTest::newRow("channel 5 at R2 x 0.51") << 4 << 5100 << "Text3(4)"
                                                << "2.55超标"
                                                << " B相电流超标";
    }
    void verification() {
        QFETCH(int, reg);
        QFETCH(int, counts);
        QFETCH(QString, box);
        QFETCH(QString, text);
        QFETCH(QString, text5);
        Rig rig;
        rig.pinAll(5000);
        rig.module->pin(reg, static_cast<quint16>(counts));
        auto panel = openPanel(rig);
        // This panel has no Comphase control at all, and Fravolt stays disabled until verification
        // is ticked.
        QVERIFY(!panel->hasControl("Comphase"));
        QVERIFY(!panel->control("Fravolt")->isEnabled());
        // The two lists are checked before the poll and again after it.
        QCOMPARE(listText(*panel, "ComVolt"), QString("0 "));
        QCOMPARE(listText(*panel, "ComCurren"), QString("0"));
        clickOn(*panel, "CheAutodata");
        QVERIFY(panel->control("Fravolt")->isEnabled());
        QVERIFY(panel->control("Fraline")->isEnabled());

        panel->pollOnce();
        QCOMPARE(panel->textOf(box), text);
        QCOMPARE(panel->textOf("Text5"), text5);
        QCOMPARE(red(*panel, box), !text5.isEmpty());
        QCOMPARE(listText(*panel, "ComVolt"), QString("50"));
        QCOMPARE(listText(*panel, "ComCurren"), QString("50"));
        QCOMPARE(panel->textOf("Text3(6)"), QString("50")); // the frequency as always
        const QString log = panel->textOf("Text4");
        // A current fault also leaves a line in Text4 with the three phase currents; a voltage
        // fault leaves Text4 empty.
        if (text5.contains("电流超标"))
            QVERIFY2(log.endsWith(" A:2.5 B:2.55超标 C:2.5"), qPrintable(log));
        else
            QCOMPARE(log, QString());

        // Cleared, the plain decode comes back and repaints the values black.
        clickOn(*panel, "CheAutodata");
        QVERIFY(!panel->control("Fravolt")->isEnabled());
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text5"), QString());
        QVERIFY(!panel->textOf(box).endsWith("超标"));
        QVERIFY(!red(*panel, box));
    }

    // ---- modes ----

    void modesEnableTheCalibrationSet() {
        // Outside set-up mode every calibration control is disabled. Entering set-up stops the
        // poll timer. Com72 puts "72" in the command box and swaps Comfzjz on and ComPhaseAngle
        // off; ComN swaps them back and shows the phase note. Option2 returns to read mode and
        // restarts polling. While verification is ticked, set-up is refused with a prompt and
        // polling carries on.
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        const QStringList calibration = {"comi",          "Comv",     "Comfzjz", "comzbzj", "Command7",
                                         "ComPhaseAngle", "FraOrder", "Fravolt", "Fraline"};
        for (const QString& name : calibration)
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        QVERIFY(panel->control("CheAutodata")->isEnabled());
        QVERIFY(panel->control("Command8")->isEnabled());

        enterSetupMode(*panel);
        QVERIFY(!panel->pollTimer()->isActive());
        for (const char* name :
             {"Comv", "comi", "comzbzj", "Command7", "ComPhaseAngle", "FraOrder", "Command8"})
            QVERIFY2(panel->control(name)->isEnabled(), name);
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        QVERIFY(!panel->control("CheAutodata")->isEnabled());
        clickOn(*panel, "Com72");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("72"));
        QVERIFY(panel->control("Comfzjz")->isEnabled());
        QVERIFY(!panel->control("ComPhaseAngle")->isEnabled());
        clickOn(*panel, "ComN");
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        QVERIFY(panel->control("ComPhaseAngle")->isEnabled());
        QVERIFY(panel->textOf("Text4").startsWith("相位校准时需注意:"));

        clickOn(*panel, "Option2");
        QVERIFY(panel->pollTimer()->isActive());
        for (const char* name :
             {"Comv", "comi", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle", "FraOrder"})
            QVERIFY2(!panel->control(name)->isEnabled(), name);
        QVERIFY(panel->control("CheAutodata")->isEnabled());

        clickOn(*panel, "CheAutodata");
        enterSetupMode(*panel);
        QVERIFY(panel->isReadMode());
        QVERIFY(panel->pollTimer()->isActive());
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QCOMPARE(prompts.shown.last().title, QString("提示！"));
    }

    // ---- calibration ----

    void registerCodeRequests_data() {
        // Six typed hex digits go out unchanged after 01 CE 1A. Two digits select a channel whose
        // box is set against its group's range, so 237.5 of 250 and 4.75 of 5 (both 95 %) send the
        // same factor. A channel already at its full range sends nothing and prompts instead, as
        // does a three-digit entry. After a send the box keeps only the first two characters.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("unity factor keeps the case") << "7B4000" << QStringList{"01CE1A7B4000"} << "7B"
                                                     << "";
        QTest::newRow("typed factor") << "6C1234" << QStringList{"01CE1A6C1234"} << "6C"
                                      << "";
        // Channel 2 against the first range, channel 4 against the second (not the interleaved boxes).
        QTest::newRow("95 % on channel 2") << "6F" << QStringList{"01CE1A6F435E"} << "6F"
                                           << "";
        QTest::newRow("95 % on channel 4") << "75" << QStringList{"01CE1A75435E"} << "75"
                                           << "";
        QTest::newRow("channel 6 at its range") << "7B" << QStringList{} << "7B"
                                                << "满量程无需校正,在0.2级精度范围内";
        QTest::newRow("three characters") << "6C1" << QStringList{} << "6C1"
                                          << "请在校验值栏内输入准确的校验值！";
    }
    void registerCodeRequests() {
        QFETCH(QString, typed);
        QFETCH(QStringList, wire);
        QFETCH(QString, boxAfter);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Com6C");
        panel->setTextOf("Text3(1)", "237.5"); // 95 % of Text1
        panel->setTextOf("Text3(2)", "120");   // channel 3, which the interleaved layout would take for "6F"
        panel->setTextOf("Text3(3)", "4.75");  // 95 % of Text2
        panel->setTextOf("Text3(5)", "5");
        panel->setTextOf("checkoutsendtxt", typed);
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), wire);
        QCOMPARE(panel->textOf("checkoutsendtxt"), boxAfter);
        QCOMPARE(prompts.lastText(), message);
        if (!wire.isEmpty()) {
            // After a send Labfhzj shows 6, and the log starts with the sent bytes.
            QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
            QVERIFY(panel->textOf("Text4").startsWith(QString("01 CE 1A ") + typed.left(2).toUpper()));
        }
    }

    void lowSignalWithIgnoreSendsNothing() {
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ignore};
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Com6C");
        // With Ignore as the answer to the out-of-range prompt, the command is dropped rather than
        // sent.
        panel->setTextOf("Text3(0)", "50"); // 20 % of 250: the factor needs seven hex digits
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{});
        QCOMPARE(prompts.lastText(), kFactorOutOfRange);
    }

    void loggedSteps_data() {
        // Text4 and Labfhzj are preset so each row shows how the step treats them. Only the
        // initial phase step keeps "kept " ahead of its log. Every row overwrites the preset count
        // of 5, and for the rated value the new count is 21.
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("wire");
        QTest::addColumn<QString>("logStart");
        QTest::addColumn<QString>("count");
        QTest::newRow("zero") << "comi"
                              << "01CE0A303553"
                              << " 1 0A 30 =>01 CE 0A 30 "
                              << "16";
        QTest::newRow("AC/DC voltage zero") << "Comv"
                                            << "01CE0A313553"
                                            << " 1 CE 0A 31 =>01 CE 0A 31 "
                                            << "22";
        // The rated step logs the text the module's tool always showed, and adds its reply to the count.
        QTest::newRow("rated value") << "comzbzj"
                                     << "01CE1A313553"
                                     << " 1 0A 37 =>01 CE 1A 31 "
                                     << "21";
        QTest::newRow("initial phase") << "Command7"
                                       << "01CE2A181818"
                                       << "kept 01 CE 2A 18 "
                                       << "6";
    }
    void loggedSteps() {
        QFETCH(QString, button);
        QFETCH(QString, wire);
        QFETCH(QString, logStart);
        QFETCH(QString, count);
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        panel->setTextOf("Text4", "kept ");
        panel->setTextOf("Labfhzj", "5");
        clickOn(*panel, button);
        QCOMPARE(rig.wire(), QStringList{wire});
        QVERIFY2(panel->textOf("Text4").startsWith(logStart), qPrintable(panel->textOf("Text4")));
        QCOMPARE(panel->textOf("Labfhzj"), count);
        if (button == "comzbzj")
            QCOMPARE(prompts.shown.last().text, QString("你确定要校准额定值吗？按ENTER确认"));
    }

    void phaseCommissioning_data() {
        // Without Check_Phase the panel prompts and sends nothing. With it, exactly six typed hex
        // digits follow 01 CE 2A, and anything else prompts instead. The log of a send is six
        // tokens: the three header bytes and the three typed bytes.
        QTest::addColumn<bool>("manual");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("message");
        QTest::newRow("without 相位手动")
            << false << "1A1B1C" << QStringList{}
            << "本模块无功率因数测量值，相位调试请勾选“相位手动”并在调试命令发送框中输入6位十六"
               "进制数！";
        QTest::newRow("typed bytes") << true << "1A1B1C" << QStringList{"01CE2A1A1B1C"} << "";
        QTest::newRow("not three bytes")
            << true << "6C" << QStringList{} << "相位手动时请在调试命令发送框中输入6位十六进制数！";
    }
    void phaseCommissioning() {
        QFETCH(bool, manual);
        QFETCH(QString, typed);
        QFETCH(QStringList, wire);
        QFETCH(QString, message);
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        if (manual) clickOn(*panel, "Check_Phase");
        panel->setTextOf("checkoutsendtxt", typed);
        clickOn(*panel, "ComPhaseAngle");
        QCOMPARE(rig.wire(), wire);
        QCOMPARE(prompts.lastText(), message);
        if (!wire.isEmpty()) {
            QVERIFY(panel->textOf("Text4").startsWith("01 CE 2A 1A "));
            QCOMPARE(panel->textOf("Text4").split(' ', Qt::SkipEmptyParts).size(), 6);
            QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
        }
    }

    // ---- the model rewrite ----

    void meterModelRewrite() {
        // Command8 writes two registers at 0x0056 with Modbus function 0x10 and needs neither
        // set-up mode nor a confirmation. The search that follows probes only address 1, at the
        // selection's identity start, and must now report MQ17D2. The panel is destroyed before
        // the meter panel is built from that model, so only one panel uses the link.
        Rig rig;
        auto panel = openPanel(rig);
        clickOn(*panel, "Command8"); // read mode: no confirmation, no set-up needed
        QCOMPARE(rig.wire(), QStringList{"0110005600020431374432"});
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QVERIFY2(panel->textOf("Text4").startsWith("01 10 00 56 00 02 "), qPrintable(panel->textOf("Text4")));

        // A search now lists the module as MQ17D2, and Test opens the three-phase meter panel on it.
        BusScanner scanner(rig.link, 1, 1, rig.selected.identityStart(), false);
        QList<ScanHit> found;
        bool finished = false;
        connect(&scanner, &BusScanner::found, this, [&](const ScanHit& h) { found << h; });
        connect(&scanner, &BusScanner::finished, this, [&] { finished = true; });
        QVERIFY(scanner.start());
        QTRY_VERIFY(finished);
        QCOMPARE(found.size(), 1);
        const ScanHit hit = found.first();
        QCOMPARE(hit.model, QString("MQ17D2"));
        QCOMPARE(PanelDispatch::panelFor(hit.model), QString("Meter3Panel"));
        panel.reset();
        rig.selected.modelCode = hit.model;
        std::unique_ptr<TestPanel> meter(findPanelKind(PanelDispatch::panelFor(hit.model))->create(rig.env));
        meter->pollTimer()->stop();
        meter->pollOnce();
        QVERIFY(meter->lastTickGood());
        QCOMPARE(meter->textOf("LabErr"), QString("0"));
        QVERIFY(meter->textOf("Text3(0)").toDouble() > 200);
    }

    void meterModelRewriteWithoutAnAnswer() {
        // With a silent module the rewrite still goes out once. The count drops to 0 while Text4
        // keeps its text, since no reply was logged.
        Rig rig;
        rig.module->setFault(sim::Fault::Silence);
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        panel->setTextOf("Text4", "kept");
        panel->setTextOf("Labfhzj", "5");
        clickOn(*panel, "Command8");
        QCOMPARE(rig.wire(), QStringList{"0110005600020431374432"});
        QCOMPARE(panel->textOf("Labfhzj"), QString("0"));
        QCOMPARE(panel->textOf("Text4"), QString("kept"));
    }
};

QTEST_MAIN(TestAc6)
#include "tst_ac6.moc"
