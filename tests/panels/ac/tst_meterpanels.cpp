/*
 * Qt Test cases that drive the AC meter panels against a simulated meter held in a MeterRig. Each
 * case builds the rig with a model and register layout, opens a panel and stops its poll timer,
 * then runs ticks with pollOnce or commands with clickOn. It checks the request frames on
 * rig.wire() and the text of named controls. Registers pinned with pin and faults set with
 * setFault shape the meter's answers. AutoVerify's point and angle choice and the phase-byte
 * helpers are also called directly, and ScriptedPrompts records every prompt a panel shows so
 * cases can count or read them.
 */
#include "core/ValueHelpers.h"
#include "link/ModbusCrc.h"
#include "panels/ac/MeterPanels.h"
#include "panels/framework/AutoVerify.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QComboBox>
#include <QPointer>
#include <QTimer>

using namespace qd;
using Layout = sim::MeterModule::Layout;

namespace {
// Opens a panel of type P on the rig and stops its poll timer, so ticks happen only when a case
// calls pollOnce. It then drops the requests the rig has recorded so far, so later wire() checks
// see only the frames the case itself causes.
template <typename P> std::unique_ptr<P> openPanel(MeterRig& rig) {
    auto panel = std::make_unique<P>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}

// A line meter answering exactly at the 50 % voltage and current points, 30 degrees.
void pinTestPoint(sim::MeterModule& m, int voltage) {
    // Registers 0, 2 and 4 carry the voltage and 1, 3 and 5 the current, so each phase's pair sits
    // side by side. With 5000 standing for the 50 % point, a 400 V form shows 200 V and a 50 A
    // form shows 25 A.
    for (int reg : {0, 2, 4})
        m.pin(reg, static_cast<quint16>(voltage));
    for (int reg : {1, 3, 5})
        m.pin(reg, 5000);
    m.pin(6, 2165); // 3 V I × 0.5 × 0.5 × 0.866
    m.pin(7, 1250);
    // 8660 is the power factor 0.866 that the angle choice maps to the 30 degree item.
    m.pin(8, 8660);
    m.pin(9, 50000);
    for (int reg : {14, 15, 16})
        m.pin(reg, 2165);
}
} // namespace

// Each slot takes a named panel through one behaviour. Rows in the matching _data slot pick the
// meter model, layout and inputs, so one slot body covers several panels or boundary values.
class TestMeterPanels : public QObject {
    Q_OBJECT
private slots:
    // A tick is good only when its block A (and every other block) came back whole.
    void tickGoodOnlyWhenEveryBlockCame_data() {
        // The panel kind is passed by name and built through findPanelKind, so one body covers all
        // four meter kinds. Each kind gets the same four fault rows.
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("layout");
        QTest::addColumn<int>("fault");
        QTest::addColumn<bool>("good");
        const struct {
            const char* panel;
            const char* model;
            Layout layout;
        } meters[] = {{"Meter3RelayPanel", "XX9999", Layout::ThreePhaseRelay},
                      {"MeterLinePanel", "MQ35C2", Layout::LineNormal},
                      {"Meter3Panel", "MQ28D1", Layout::ThreePhase},
                      {"Meter1RelayPanel", "MA1001", Layout::SinglePhase}};
        for (const auto& m : meters) {
            const auto row = [&](const char* what, sim::Fault fault, bool good) {
                QTest::addRow("%s %s", m.panel, what)
                    << m.panel << m.model << int(m.layout) << int(fault) << good;
            };
            row("answers", sim::Fault::None, true);
            row("silent", sim::Fault::Silence, false);
            row("one byte too many", sim::Fault::Long, false);
            row("cut short", sim::Fault::Short, false);
        }
    }
    void tickGoodOnlyWhenEveryBlockCame() {
        QFETCH(QString, panel);
        QFETCH(QString, model);
        QFETCH(int, layout);
        QFETCH(int, fault);
        QFETCH(bool, good);
        MeterRig rig(model, static_cast<Layout>(layout));
        // The panel is built by name from the row. Unlike openPanel, no requests are dropped here,
        // since this case only reads the tick result and labels.
        std::unique_ptr<TestPanel> p(findPanelKind(panel)->create(rig.env));
        p->pollTimer()->stop();
        rig.meter->setFault(static_cast<sim::Fault>(fault));
        // A silent, long or short answer marks the tick bad, raises LabErr to "1" and writes the
        // error text into Text4. A whole answer leaves Text4 empty.
        p->pollOnce();
        QCOMPARE(p->lastTickGood(), good);
        QCOMPARE(p->textOf("LabErr"), QString(good ? "0" : "1"));
        QCOMPARE(p->textOf("Text4"), QString(good ? "" : "Error! 通讯错误 "));
        // The next whole answer makes the tick good again.
        rig.meter->setFault(sim::Fault::None);
        p->pollOnce();
        QVERIFY(p->lastTickGood());
    }

    void testPointChoice_data() {
        QTest::addColumn<bool>("voltage");
        QTest::addColumn<QString>("ratio");
        QTest::addColumn<int>("item");
        // The ratio strings keep a leading space. The rows pin the boundaries: 0.4983 still picks
        // the 50 % item 1, and both 0.05 and 0 pick item 3.
        QTest::newRow("U .5") << true << " .5" << 1;
        QTest::newRow("U .4x") << true << " .4983" << 1;
        QTest::newRow("U .15") << true << " .15" << 2;
        QTest::newRow("U .95") << true << " .95" << 0;
        QTest::newRow("U 1") << true << " 1" << 0;
        QTest::newRow("U 1.02") << true << " 1.02" << 0;
        QTest::newRow("U .05") << true << " .05" << 3;
        QTest::newRow("U 0") << true << " 0" << 3;
        // For current, 0.6812 still picks item 1 and 0.115 still picks item 4 with 0.1. Ratios
        // such as 0.3 and 0 fit no point and give item 6.
        QTest::newRow("I .7") << false << " .7" << 1;
        QTest::newRow("I .68") << false << " .6812" << 1;
        QTest::newRow("I .5") << false << " .5" << 2;
        QTest::newRow("I .2") << false << " .2" << 3;
        QTest::newRow("I .1") << false << " .1" << 4;
        QTest::newRow("I .115") << false << " .115" << 4;
        QTest::newRow("I .05") << false << " .05" << 5;
        QTest::newRow("I .045") << false << " .045" << 5;
        QTest::newRow("I .99") << false << " .99" << 0;
        QTest::newRow("I 1") << false << " 1" << 0;
        QTest::newRow("I .3") << false << " .3" << 6;
        QTest::newRow("I 0") << false << " 0" << 6;
    }
    void testPointChoice() {
        QFETCH(bool, voltage);
        QFETCH(QString, ratio);
        QFETCH(int, item);
        QCOMPARE(voltage ? AutoVerify::voltageItem(ratio) : AutoVerify::currentItem(ratio), item);
    }

    void angleChoice_data() {
        QTest::addColumn<QString>("pf");
        QTest::addColumn<bool>("reactiveNegative");
        QTest::addColumn<int>("item");
        QTest::addColumn<double>("sin");
        // The sign of the power factor and whether reactive power is negative pick the quadrant.
        // For example, +0.7071 gives item 2 at 45 degrees, or item 6 at 315 degrees when reactive
        // is negative, and -0.7071 gives 135 or 225 degrees. A factor such as 0.3 fits no angle,
        // giving item -1 and sin 0.
        QTest::newRow("unity") << "+1.0000" << false << 0 << 0.0;
        QTest::newRow("30") << "+0.8660" << false << 1 << 0.5;
        QTest::newRow("45") << "+0.7071" << false << 2 << 0.7071;
        QTest::newRow("315") << "+0.7071" << true << 6 << -0.7071;
        QTest::newRow("135") << "-0.7071" << false << 4 << 0.7071;
        QTest::newRow("225") << "-0.7071" << true << 5 << -0.7071;
        QTest::newRow("none") << "+0.3000" << false << -1 << 0.0;
    }
    void angleChoice() {
        QFETCH(QString, pf);
        QFETCH(bool, reactiveNegative);
        QFETCH(int, item);
        QFETCH(double, sin);
        const auto a = AutoVerify::angle(pf, reactiveNegative);
        QCOMPARE(a.item, item);
        QCOMPARE(a.sin, sin);
    }

    void phaseRules() {
        // With the same factor on all three phases, the first phase still gets 25 and the other
        // two 24. Those are the bytes 19 18 18 that Meter3Panel later sends.
        const auto bytes = qd::threePhaseBytes(0.7071, 0.7071, 0.7071);
        QCOMPARE(bytes[0], 25);
        QCOMPARE(bytes[1], 24);
        QCOMPARE(bytes[2], 24);
        // A factor only 0.0009 above 0.7071 moves the byte from 24 to 20, while 0.7000 moves the
        // single-phase byte up to 56.
        QCOMPARE(qd::phaseByte(0.7080), 20);
        QCOMPARE(meter::singlePhaseByte(0.7071), 24);
        QCOMPARE(meter::singlePhaseByte(0.7080), 20);
        QCOMPARE(meter::singlePhaseByte(0.7000), 56);
        // No byte far from 45 degrees, and no cast of a number no int holds.
        QCOMPARE(meter::singlePhaseByte(1e10), -2);
        QCOMPARE(meter::singlePhaseByte(-1e10), 258);
    }

    void singlePhaseFarFromFortyFiveSendsNothing_data() {
        QTest::addColumn<QString>("pf");
        QTest::newRow("1e10") << "1e10";
        QTest::newRow("-1e10") << "-1e10";
        QTest::newRow("0.1") << "+0.1000";
    }
    // Each row's factor, including the plain 0.1, leads the single-phase panel to show the range
    // prompt and send no frame at all.
    void singlePhaseFarFromFortyFiveSendsNothing() {
        QFETCH(QString, pf);
        ScriptedPrompts prompts;
        MeterRig rig("MA1001", Layout::SinglePhase);
        auto panel = openPanel<Meter1RelayPanel>(rig);
        enterSetupMode(*panel);
        // ComN is clicked before the factor is typed, as in the phase-angle rows of
        // singlePhaseNineByteRequests.
        clickOn(*panel, "ComN");
        panel->setTextOf("Text3(4)", pf);
        clickOn(*panel, "ComPhaseAngle");
        QVERIFY(rig.wire().isEmpty());
        QCOMPARE(prompts.lastText(), QString("相位值应为0到255之间的整数！"));
    }

    // The requests that do not begin with the address wait like any other: a close ends the wait and
    // the panel goes once the handler has returned.
    void closedDuringARawRequest_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("layout");
        QTest::addColumn<QString>("button");
        QTest::newRow("line meter reset") << "MeterLinePanel"
                                          << "MQ35C1" << int(Layout::LineInterleaved) << "Command8";
        QTest::newRow("single-phase initial phase") << "Meter1RelayPanel"
                                                    << "MA1001" << int(Layout::SinglePhase) << "Command7";
    }
    // With the meter silent, the clicked request can end only by timing out or by the close. The
    // QPointer turns null once the panel is deleted.
    void closedDuringARawRequest() {
        QFETCH(QString, panel);
        QFETCH(QString, model);
        QFETCH(int, layout);
        QFETCH(QString, button);
        MeterRig rig(model, static_cast<Layout>(layout));
        rig.meter->setFault(sim::Fault::Silence);
        QPointer<TestPanel> p(findPanelKind(panel)->create(rig.env));
        p->pollTimer()->stop();
        enterSetupMode(*p);
        // The close ends the wait (0.5 s or 1 s): the click returns before a timer of 200 ms started
        // with it runs out.
        RunsOut afterClose;
        // The single shot is parented to the panel, so it is dropped if the panel is already gone.
        // It fires 100 ms into the click's wait, and the 200 ms RunsOut only ends by 300 ms, well
        // before either wait time would expire.
        QTimer::singleShot(100, p, [&] {
            afterClose.start(200);
            p->close();
        });
        clickOn(*p, button);
        QVERIFY(!afterClose.ranOut());
        // QTRY_VERIFY keeps the event loop running until the panel's deletion has taken effect
        // after the handler returned.
        QTRY_VERIFY(p.isNull());
    }

    // ---- MeterLinePanel ----

    void verification_data() {
        QTest::addColumn<int>("voltage");
        QTest::addColumn<QString>("textA");
        QTest::addColumn<QString>("text5");
        // With a 400 V form, 5000 gives exactly 200. 5017 gives 400 × 0.5017 = 200.68, which is
        // past tolerance, so all three phase voltages are flagged.
        QTest::newRow("exactly V x 0.5") << 5000 << "200"
                                         << "";
        QTest::newRow("V x 0.5017") << 5017 << "200.68超标"
                                    << "A相 B相 C相电压超标";
    }
    void verification() {
        QFETCH(int, voltage);
        QFETCH(QString, textA);
        QFETCH(QString, text5);
        // The last two rig arguments are the form values 400 and 50 that the 50 % points scale
        // against.
        MeterRig rig("MQ35C1", Layout::LineInterleaved, 400, 50);
        pinTestPoint(*rig.meter, voltage);
        rig.meter->pin(3, 5000);
        auto panel = openPanel<MeterLinePanel>(rig);
        // Fravolt stays disabled until the CheAutodata box is checked.
        QVERIFY(!panel->control("Fravolt")->isEnabled());
        qobject_cast<QCheckBox*>(panel->control("CheAutodata"))->click();
        QVERIFY(panel->control("Fravolt")->isEnabled());
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(1)"), textA);
        QCOMPARE(panel->textOf("Text3(2)"), QString("25"));
        QCOMPARE(qobject_cast<QComboBox*>(panel->control("ComVolt"))->currentText(), QString("50"));
        QCOMPARE(qobject_cast<QComboBox*>(panel->control("ComCurren"))->currentText(), QString("50"));
        QCOMPARE(qobject_cast<QComboBox*>(panel->control("Comphase"))->currentText(), QString("30"));
        // 3 × 200 V × 25 A × 0.866 = 12990, the total power at the 30 degree point.
        QCOMPARE(panel->textOf("Text3(7)"), QString("+12990.0000"));
        QCOMPARE(panel->textOf("Text3(10)"), QString("50"));
        QCOMPARE(panel->textOf("Text5"), text5);
        const QColor colour = panel->control("Text3(1)")->palette().color(QPalette::Text);
        // Text3(1) turns red exactly when some voltage is flagged, that is, when Text5 is not
        // empty.
        QCOMPARE(colour == QColor(Qt::red), !text5.isEmpty());
    }

    void verificationCurrentFailureIsLogged() {
        MeterRig rig("MQ35C1", Layout::LineInterleaved, 400, 50);
        pinTestPoint(*rig.meter, 5000);
        rig.meter->pin(3, 5100); // 51 %: the 50 % point, 0.5 A out of 0.08 A tolerance
        auto panel = openPanel<MeterLinePanel>(rig);
        qobject_cast<QCheckBox*>(panel->control("CheAutodata"))->click();
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text5"), QString(" B相电流超标"));
        const QString log = panel->textOf("Text4");
        // The log names each phase's current and marks only B, at 25.5 A, as out of tolerance.
        QVERIFY2(log.endsWith(" A:25 B:25.5超标 C:25"), qPrintable(log));
    }

    // The reset frame begins with FE, not the address 01. Only that one frame goes out.
    void lineMeterResetBeginsWithFE() {
        MeterRig rig("MQ35C1", Layout::LineInterleaved, 400, 50);
        auto panel = openPanel<MeterLinePanel>(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Command8");
        QCOMPARE(rig.wire(), QStringList{"FE00011000820001020000"});
        QCOMPARE(panel->textOf("Labfhzj"), QString("8")); // the module answers its reset
        // openPanel stopped the timer, so the command itself must restart polling afterwards.
        QVERIFY(panel->pollTimer()->isActive());
    }

    void lineMeterNormalDecodeAndCodes() {
        ScriptedPrompts prompts;
        MeterRig rig("MQ35C2", Layout::LineNormal, 400, 50);
        rig.meter->pin(0, 5000);
        auto panel = openPanel<MeterLinePanel>(rig);
        // Text1 shows the 400 given to the rig, not the value of any selection.
        QCOMPARE(panel->textOf("Text1"), QString("400")); // form value, not the selection's
        panel->pollOnce();
        // Register 0 at 5000 is the 50 % point of 400 V, so 200 shows.
        QCOMPARE(panel->textOf("Text3(0)"), QString("200"));
        QCOMPARE(panel->textOf("Label16"), QString("1"));
        // Dropping the tick's read request leaves only the code frame for the wire check.
        rig.takeRequests();
        enterSetupMode(*panel);
        // This panel keeps the phase-angle button disabled even in setup mode.
        QVERIFY(!panel->control("ComPhaseAngle")->isEnabled());
        clickOn(*panel, "Com6F");
        panel->setTextOf("Text3(3)", "380");
        clickOn(*panel, "Comfzjz");
        // 400 / 380 × 2^22 = 0x435E50
        QCOMPARE(rig.wire(), QStringList{"01CE1A6F435E"});
    }

    // ---- Meter3Panel ----

    void threePhaseMeterDecodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        QTest::newRow("frequency") << 6 << QList<int>{5000} << "Text3(6)"
                                   << "50";
        // 0xFC18 read as signed is -1000, and 0x03E8 in the next row is +1000. Both map to
        // ±125.0000, that is, 0.125 per unit.
        QTest::newRow("Pa") << 7 << QList<int>{0xFC18} << "Text3(7)"
                            << "-125.0000";
        QTest::newRow("QA") << 0x18 << QList<int>{0x03E8} << "Text3(20)"
                            << "+125.0000";
        // This row and the -kVarH row decode to the same 1.2500, although their first words differ
        // only in the top bit.
        QTest::newRow("+kWHA") << 0x1E << QList<int>{0x8000, 0x0E10} << "Text3(23)"
                               << "1.2500";
        QTest::newRow("-kVarH") << 0x16 << QList<int>{0x0000, 0x0E10} << "Text3(19)"
                                << "1.2500";
    }
    void threePhaseMeterDecodes() {
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        MeterRig rig("MQ28D1", Layout::ThreePhase);
        for (int k = 0; k < words.size(); ++k)
            rig.meter->pin(reg + k, static_cast<quint16>(words[k]));
        auto panel = openPanel<Meter3Panel>(rig);
        panel->pollOnce();
        // A tick sends one Modbus read of 0x24 registers starting at register 0, whatever was
        // pinned.
        QCOMPARE(rig.wire(), QStringList{"010300000024"});
        QCOMPARE(panel->textOf(box), expected);
    }

    void threePhaseMeterCommands() {
        MeterRig rig("MQ28D1", Layout::ThreePhase);
        auto panel = openPanel<Meter3Panel>(rig);
        clickOn(*panel, "Command8");
        // Command8 writes two registers at 0x56 with four data bytes. The log in Text4 starts with
        // the same frame split into spaced byte pairs.
        QCOMPARE(rig.wire(), QStringList{"0110005600020432384633"});
        QVERIFY(panel->textOf("Text4").startsWith(" 01 10 00 56 00 02"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // The module reads MQ28F3 afterwards, in its identity block as the search reads it.
        QCOMPARE(rig.meter->model(), QString("MQ28F3"));
        // The read asks for 8 registers at 0x50. The model text then starts after the 3 header
        // bytes plus 5 registers, at byte 3 + 2 × 5 = 13.
        const QByteArray identity = rig.meter->answer(withCrc(QByteArray::fromHex("010300500008")), 0);
        QCOMPARE(identity.mid(3 + 2 * 5, 6), QByteArray("MQ28F3"));
        enterSetupMode(*panel);
        for (int k = 10; k <= 12; ++k)
            panel->setTextOf(QString("Text3(%1)").arg(k), "+0.7071");
        clickOn(*panel, "ComPhaseAngle");
        // Three boxes at 0.7071 give the bytes 25, 24 and 24 from phaseRules, sent as 19 18 18.
        QCOMPARE(rig.wire(), QStringList{"01CE2A191818"});
    }

    // ---- Meter1RelayPanel ----

    void singlePhaseNineByteRequests_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("pf");
        QTest::addColumn<QString>("manual");
        QTest::addColumn<QString>("request");
        // Every request is nine bytes, and only the seventh byte, the phase byte, changes between
        // rows. It is 0x18 = 24 for 0.7071, the same as for the initial phase sent with an empty
        // factor, and 0x38 = 56 for 0.7000.
        QTest::newRow("initial phase") << "Command7"
                                       << ""
                                       << ""
                                       << "01CE1A406AB7185353";
        QTest::newRow("phase at 0.7071") << "ComPhaseAngle"
                                         << "+0.7071"
                                         << ""
                                         << "01CE1A406AB7185353";
        QTest::newRow("phase at 0.7000") << "ComPhaseAngle"
                                         << "+0.7000"
                                         << ""
                                         << "01CE1A406AB7385353";
        // With Check_Phase checked, the typed hex 2a replaces the computed byte, giving 2A.
        QTest::newRow("manual phase") << "ComPhaseAngle"
                                      << "+0.7071"
                                      << "2a"
                                      << "01CE1A406AB72A5353";
    }
    void singlePhaseNineByteRequests() {
        QFETCH(QString, button);
        QFETCH(QString, pf);
        QFETCH(QString, manual);
        QFETCH(QString, request);
        MeterRig rig("MA1001", Layout::SinglePhase);
        auto panel = openPanel<Meter1RelayPanel>(rig);
        enterSetupMode(*panel);
        if (button == "ComPhaseAngle") clickOn(*panel, "ComN");
        panel->setTextOf("Text3(4)", pf);
        if (!manual.isEmpty()) {
            qobject_cast<QCheckBox*>(panel->control("Check_Phase"))->setChecked(true);
            panel->setTextOf("checkoutsendtxt", manual);
        }
        clickOn(*panel, button);
        const QList<QByteArray> sent = rig.takeRequests();
        QCOMPARE(sent.size(), 1);
        QCOMPARE(QString::fromLatin1(sent[0].toHex().toUpper()), request);
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    void singlePhaseSettingsMixWidths() {
        MeterRig rig("MA1001", Layout::SinglePhase);
        auto panel = openPanel<Meter1RelayPanel>(rig);
        // Command8 stays disabled until setup mode is entered.
        QVERIFY(!panel->control("Command8")->isEnabled());
        enterSetupMode(*panel);
        panel->setTextOf("Text7(0)", "1");
        panel->setTextOf("Text7(1)", "1200");
        panel->setTextOf("Text7(2)", "300");
        panel->setTextOf("Text7(3)", "5");
        panel->setTextOf("Text7(5)", "100");
        clickOn(*panel, "Command8");
        // Box k is written to register 0x12C + k, except that box 5 goes to 0x131. Box 4 is left
        // unset and no frame for 0x130 appears. Each value goes out as a full 16-bit word, for
        // example 1200 as 04B0.
        QCOMPARE(rig.wire(), (QStringList{"0106012C0001", "0106012D04B0", "0106012E012C", "0106012F0005",
                                          "010601310064"}));
    }

    void singlePhaseSettingsRefused_data() {
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        // The limits differ by box: box 1 takes up to 16 bits but box 5 only a byte, although box
        // 5 is also written as a word. Box 3 must be a whole number. Each refusal shows exactly
        // one prompt and sends nothing.
        QTest::newRow("threshold over 16 bits") << 1 << "65536";
        QTest::newRow("hysteresis over a byte") << 5 << "256";
        QTest::newRow("function fraction") << 3 << "1.5";
    }
    void singlePhaseSettingsRefused() {
        QFETCH(int, box);
        QFETCH(QString, text);
        ScriptedPrompts prompts;
        MeterRig rig("MA1001", Layout::SinglePhase);
        auto panel = openPanel<Meter1RelayPanel>(rig);
        enterSetupMode(*panel);
        panel->setTextOf(QString("Text7(%1)").arg(box), text);
        clickOn(*panel, "Command8");
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(rig.wire().isEmpty());
    }

    void singlePhaseCodes_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // The byte after 1A is the button's own code, 75 or 6C. Buttons for other phases, which
        // have no box on this panel, send nothing and show one prompt.
        QTest::newRow("U from the voltage box") << "Com75"
                                                << "01CE1A75435E";
        QTest::newRow("I from the current box") << "Com6C"
                                                << "01CE1A6C435E";
        QTest::newRow("Ub has no box") << "Com6F"
                                       << "";
        QTest::newRow("Ic has no box") << "Com7B"
                                       << "";
    }
    void singlePhaseCodes() {
        QFETCH(QString, button);
        QFETCH(QString, request);
        ScriptedPrompts prompts;
        MeterRig rig("MA1001", Layout::SinglePhase);
        auto panel = openPanel<Meter1RelayPanel>(rig);
        enterSetupMode(*panel);
        panel->setTextOf("Text3(0)", "237.5");
        panel->setTextOf("Text3(1)", "4.75");
        clickOn(*panel, button);
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), request.isEmpty() ? QStringList{} : QStringList{request});
        QCOMPARE(prompts.shown.size(), request.isEmpty() ? 1 : 0);
    }

    void singlePhaseTick() {
        MeterRig rig("MA1001", Layout::SinglePhase);
        // Register 0x0E at 1000 decodes to +125.0000 at 0.125 per unit, and register 0x131 feeds
        // box Text7(5), as in the settings write.
        rig.meter->pin(0x0E, 0x03E8);
        rig.meter->pin(0x131, 7);
        auto panel = openPanel<Meter1RelayPanel>(rig);
        panel->setTextOf("Txtmc", "300");
        clickOn(*panel, "Command5");
        panel->pollOnce();
        // A tick reads 0x16 registers from 0 and 6 from 0x12C. The Command5 write of 300 (0x12C)
        // to register 0x130 goes out after those reads, although it was clicked before the poll.
        QCOMPARE(rig.wire(), (QStringList{"010300000016", "0103012C0006", "01060130012C"}));
        QCOMPARE(panel->textOf("Text3(10)"), QString("+125.0000"));
        QCOMPARE(panel->textOf("Text7(5)"), QString("7"));
        // Label16 reads "1" once the tick has completed.
        QCOMPARE(panel->textOf("Label16"), QString("1"));
    }
};

// QTEST_MAIN supplies main, building the application object and running every private slot of the
// class in order.
QTEST_MAIN(TestMeterPanels)
#include "tst_meterpanels.moc"
