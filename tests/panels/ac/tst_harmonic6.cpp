/*
 * Drives Harmonic6Panel against a simulated MQ28H1 harmonic module on a test bus and checks what
 * reaches the wire, the boxes, the counters and the prompts. Rig adds an OddLengthModule to the
 * bus and copies its ranges into the selected device. openPanel stops the panel's own timer and
 * drops the requests made while it was built, so each test drives polls itself with pollOnce and
 * sees only its own traffic. The tests cover the 38-register poll decode, replies of the wrong
 * length, the demo module's physics, read and setup modes, calibration requests, energy clear and
 * range write. ScriptedPrompts records each message box shown and supplies the scripted answers.
 */
#include "core/ValueHelpers.h"
#include "panels/ac/Harmonic6Panel.h"
#include "sim/HarmonicModules.h"
#include "sim/SimClock.h"
#include "support/MeterRig.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPalette>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>

using namespace qd;

namespace {
// A harmonic module whose read answers can be cut short or lengthened by whole bytes.
class OddLengthModule : public sim::HarmonicModule {
public:
    using HarmonicModule::HarmonicModule;
    int extraBytes = 0; // added to (or, negative, cut from) every read answer

    // Only read replies are altered, recognised by function byte 3 at index 1 of the request;
    // calibration and write requests pass through unchanged. Chopping removes bytes from the end,
    // so −81 empties the 81-byte reply to the poll entirely.
    QByteArray answer(const QByteArray& request, double seconds) override {
        QByteArray reply = HarmonicModule::answer(request, seconds);
        if (request.size() > 1 && request[1] == 3) {
            if (extraBytes < 0) reply.chop(-extraBytes);
            if (extraBytes > 0) reply.append(QByteArray(extraBytes, '\0'));
        }
        return reply;
    }
};

// Puts one module at bus address 1 with the given voltage and current ranges and makes the
// selected device agree, so decoded values scale by the same ranges the rows expect.
struct Rig : PanelRig {
    OddLengthModule* module = nullptr;

    explicit Rig(quint16 v = 250, quint16 i = 5) {
        // The reference returned by bus.add is cast back to OddLengthModule, the type just
        // created, so tests can pin registers and change extraBytes on the module the bus now
        // holds.
        module =
            static_cast<OddLengthModule*>(&bus.add(std::make_unique<OddLengthModule>(1, "MQ28H1", v, i)));
        selected.modelCode = QStringLiteral("MQ28H1");
        selected.voltageRange = v;
        selected.currentRange = i;
    }
    // Pins consecutive registers from reg, so a two-word energy is given high word first: {0x0012,
    // 0xD687} at 0x18 reads as 0x0012D687 = 1234567.
    void pin(int reg, const QList<int>& words) {
        for (int k = 0; k < words.size(); ++k)
            module->pin(reg + k, static_cast<quint16>(words[k]));
    }
};

// Stops the poll timer so polls happen only on pollOnce, and takes the requests sent while the
// panel was built so that rig.wire() later holds just what the test triggered.
std::unique_ptr<Harmonic6Panel> openPanel(Rig& rig) {
    auto panel = std::make_unique<Harmonic6Panel>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}

QColor textColour(TestPanel& panel, const QString& box) {
    return panel.control(box)->palette().color(QPalette::Text);
}

// Expected wire text for a payload: address 01 followed by the payload bytes in upper-case hex,
// the form rig.wire() reports.
QString request(const QByteArray& payloadAfterAddress) {
    return QStringLiteral("01") + QString::fromLatin1(payloadAfterAddress.toHex().toUpper());
}

// Parses box Text3(n) as a number; a leading '+' still parses, so '+366.6300' gives 366.63.
double number(TestPanel& panel, int box) {
    return panel.textOf(QStringLiteral("Text3(%1)").arg(box)).toDouble();
}
} // namespace

class TestHarmonic6 : public QObject {
    Q_OBJECT
private slots:
    // ---- the poll ----

    void decodes_data() {
        // Each row pins words at reg and expects one box's text, with V = 220 and I = 5. The rows
        // fit instantaneous words being signed fractions of 10000 of the range product: 0x0D05 =
        // 3333 gives 3333 × 220 × 5 / 10000 = 366.63 per phase, three times that for the total,
        // and 0xFC18 = −1000 gives −330 for total reactive power. Frequency is the word / 100 and
        // keeps bit 15 (0x9388 = 37768 → 377.68), while voltage masks it (0x1388 = 5000 → 110).
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // V = 220, I = 5.
        QTest::newRow("phase power") << 0x09 << QList<int>{0x0D05} << "Text3(9)"
                                     << "+366.6300";
        QTest::newRow("total power x3") << 0x0F << QList<int>{0x0D05} << "Text3(15)"
                                        << "+1099.8900";
        QTest::newRow("total reactive negative") << 0x10 << QList<int>{0xFC18} << "Text3(16)"
                                                 << "-330.0000";
        QTest::newRow("frequency") << 0x06 << QList<int>{0x1388} << "Text3(6)"
                                   << "50";
        QTest::newRow("frequency keeps bit 15") << 0x07 << QList<int>{0x9388} << "Text3(7)"
                                                << "377.68";
        QTest::newRow("voltage ignores bit 15") << 0x00 << QList<int>{0x9388} << "Text3(0)"
                                                << "110";
        QTest::newRow("current") << 0x05 << QList<int>{0x2710} << "Text3(5)"
                                 << "5";
        QTest::newRow("power factor negative") << 0x0D << QList<int>{0xE475} << "Text3(13)"
                                               << "-0.7051";
        QTest::newRow("total power factor") << 0x11 << QList<int>{0x2710} << "Text3(17)"
                                            << "+1.0000";
        // Energies are two words, high first, shown as the count / 1000 with no range factor. Bit
        // 31 (0x8000 in the high word) is dropped, so {0x8000, 0x0001} is 1 → 0.0010 and {0x0012,
        // 0xD687} is 1234567 → 1234.5670.
        QTest::newRow("energy bit 31 ignored") << 0x12 << QList<int>{0x8000, 0x0001} << "Text3(18)"
                                               << "0.0010";
        QTest::newRow("energy without range factor") << 0x18 << QList<int>{0x0012, 0xD687} << "Text3(21)"
                                                     << "1234.5670";
        // Registers 0x1A–0x1C feed reactive boxes 22–24 and 0x1D–0x1F apparent boxes 25–27, scaled
        // like active power: 1000 × 220 × 5 / 10000 = 110.
        QTest::newRow("reactive power C") << 0x1C << QList<int>{0x03E8} << "Text3(24)"
                                          << "+110.0000";
        QTest::newRow("apparent power negative") << 0x1D << QList<int>{0xFC18} << "Text3(25)"
                                                 << "-110.0000";
        // The phase energies follow as word pairs at 0x20, 0x22 and 0x24 into boxes 28–30.
        QTest::newRow("phase C energy") << 0x24 << QList<int>{0x0000, 0x03E8} << "Text3(30)"
                                        << "1.0000";
    }
    void decodes() {
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig(220, 5);
        rig.pin(reg, words);
        auto panel = openPanel(rig);
        panel->pollOnce();
        // One poll is a single read of 0x26 = 38 registers from address 0, whatever register the
        // row pins. LabErr counts failed polls and Label16 counts every poll, so one good poll
        // leaves 0 and 1.
        QCOMPARE(rig.wire(), QStringList{"010300000026"});
        QCOMPARE(panel->textOf(box), expected);
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QCOMPARE(panel->textOf("Label16"), QString("1"));
        QVERIFY(panel->lastTickGood());
    }

    // Five boxes are turned red first; a good decode must reset the text colour for voltage,
    // frequency and non-negative power, while the negative power from 0xFC18 in box 10 and energy
    // box 18 keep the red set here.
    void goodDecodeTurnsPlainAndPositiveBoxesBlack() {
        Rig rig;
        rig.pin(0x09, {0x03E8});
        rig.pin(0x0A, {0xFC18});
        auto panel = openPanel(rig);
        for (const char* box : {"Text3(0)", "Text3(6)", "Text3(9)", "Text3(10)", "Text3(18)"}) {
            QPalette red = panel->control(box)->palette();
            red.setColor(QPalette::Text, Qt::red);
            panel->control(box)->setPalette(red);
        }
        panel->pollOnce();
        QCOMPARE(textColour(*panel, "Text3(0)"), QColor(Qt::black));
        QCOMPARE(textColour(*panel, "Text3(6)"), QColor(Qt::black));
        QCOMPARE(textColour(*panel, "Text3(9)"), QColor(Qt::black));
        QCOMPARE(textColour(*panel, "Text3(10)"), QColor(Qt::red)); // a negative power keeps its colour
        QCOMPARE(textColour(*panel, "Text3(18)"), QColor(Qt::red));
    }

    // The 38-register read answers 81 bytes (address, function, byte count, 76 data bytes, two CRC
    // bytes), so −1 and +1 give 80 and 82 bytes and −81 leaves nothing.
    void otherLengthsCountOneErrorAndChangeNothing_data() {
        QTest::addColumn<int>("extraBytes");
        QTest::newRow("80 bytes") << -1;
        QTest::newRow("82 bytes") << 1;
        QTest::newRow("nothing") << -81;
    }
    void otherLengthsCountOneErrorAndChangeNothing() {
        QFETCH(int, extraBytes);
        Rig rig;
        // A first good poll sets the baseline: 5000 × 250 / 10000 = 125 V and energy 1000 →
        // 1.0000.
        rig.pin(0x00, {5000});
        rig.pin(0x12, {0x0000, 0x03E8});
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(0)"), QString("125"));
        panel->setTextOf("Text5", "old");

        // A good poll would now show 150 V and 2.0000; the bad-length reply must leave 125 and
        // 1.0000 in place.
        rig.pin(0x00, {6000});
        rig.pin(0x12, {0x0000, 0x07D0});
        rig.module->extraBytes = extraBytes;
        panel->pollOnce();
        QVERIFY(!panel->lastTickGood());
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        // The failed poll clears Text5, set to 'old' above.
        QCOMPARE(panel->textOf("Text5"), QString());
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Label16"), QString("2")); // every poll counts
        QCOMPARE(panel->textOf("Text3(0)"), QString("125"));
        QCOMPARE(panel->textOf("Text3(18)"), QString("1.0000"));

        // Command9 resets both the error count and the poll count to zero.
        clickOn(*panel, "Command9");
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QCOMPARE(panel->textOf("Label16"), QString("0"));
    }

    // The demo module: values a real module under load would show.
    void simulatedModuleIsPlausible() {
        // Fixes the simulated clock at 600 s so energies are reproducible; the scope guard
        // releases it even when a failing check returns from the test early.
        sim::SimClock::fix(600);
        auto stillClock = qScopeGuard([] { sim::SimClock::release(); });
        PanelRig rig;
        // Uses the plain simulated module rather than Rig, so values come from the simulation and
        // not from pinned registers.
        rig.bus.add(1, QStringLiteral("MQ28H1"));
        rig.selected.voltageRange = 250;
        rig.selected.currentRange = 5;
        auto panel = std::make_unique<Harmonic6Panel>(rig.env);
        panel->pollTimer()->stop();
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        double sumP = 0;
        double sumQ = 0;
        double sumS = 0;
        // For phase p, boxes p, 3+p, 6+p, 9+p, 12+p, 22+p and 25+p hold voltage, current,
        // frequency, active power, power factor, reactive power and apparent power.
        for (int p = 0; p < 3; ++p) {
            const double volts = number(*panel, p);
            const double amps = number(*panel, 3 + p);
            const double hz = number(*panel, 6 + p);
            const double active = number(*panel, 9 + p);
            const double pf = number(*panel, 12 + p);
            const double reactive = number(*panel, 22 + p);
            const double apparent = number(*panel, 25 + p);
            // Voltage must lie between 80 % and 100 % of the 250 V range, current between 50 % and
            // 100 % of 5 A, frequency within 0.05 Hz of 50 and power factor between 0.8 and 1.
            QVERIFY2(volts > 0.8 * 250 && volts < 250, qPrintable(QString::number(volts)));
            QVERIFY2(amps > 0.5 * 5 && amps < 5, qPrintable(QString::number(amps)));
            QVERIFY2(std::abs(hz - 50) < 0.05, qPrintable(QString::number(hz)));
            QVERIFY2(pf > 0.8 && pf < 1.0, qPrintable(QString::number(pf)));
            // Apparent power is the voltage times the current; the harmonics make it a little more than
            // active and reactive power together, and the power factor is the true one.
            QVERIFY(std::abs(apparent - volts * amps) < 0.01 * apparent);
            QVERIFY(apparent > std::hypot(active, reactive));
            QVERIFY(apparent < 1.01 * std::hypot(active, reactive));
            QVERIFY(std::abs(pf - active / apparent) < 0.001);
            sumP += active;
            sumQ += reactive;
            sumS += apparent;
        }
        // Box 15 must equal the summed active powers and box 16 the summed reactive powers within
        // 1, and box 17 the ratio of summed active to summed apparent power. Total energy in box
        // 18 must equal the phase energies in boxes 28–30.
        QVERIFY(std::abs(number(*panel, 15) - sumP) < 1.0);
        QVERIFY(std::abs(number(*panel, 16) - sumQ) < 1.0);
        QVERIFY(std::abs(number(*panel, 17) - sumP / sumS) < 0.001);
        const double phaseEnergies = number(*panel, 28) + number(*panel, 29) + number(*panel, 30);
        QVERIFY(std::abs(number(*panel, 18) - phaseEnergies) < 0.01);
        QVERIFY(number(*panel, 18) > number(*panel, 20)); // far more forward than reverse energy

        // Energy grows with the simulated clock at the steady load, 1706.7 W (the three phases' voltage,
        // fundamental current and angle, of 250 V x 5 A): from 1523962 Wh at 600 s to 1525669 Wh an hour
        // later. It clears on Command4.
        const double before = number(*panel, 18);
        QCOMPARE(panel->textOf("Text3(18)"), QString("1523.9620"));
        sim::SimClock::advance(3600);
        panel->pollOnce();
        QVERIFY2(number(*panel, 18) > before, qPrintable(panel->textOf("Text3(18)")));
        QCOMPARE(panel->textOf("Text3(18)"), QString("1525.6690"));
        // Command4 clears the module's energies, but the boxes show the cleared total and phase A
        // energy only after one more poll.
        clickOn(*panel, "Command4");
        panel->pollOnce();
        QVERIFY2(number(*panel, 18) < 0.01, qPrintable(panel->textOf("Text3(18)")));
        QVERIFY2(number(*panel, 28) < 0.01, qPrintable(panel->textOf("Text3(28)")));
    }

    // ---- modes ----

    void modesEnableTheCalibrationSet() {
        // In read mode the whole calibration set is disabled while auto-verify, energy clear and
        // range write stay usable. This panel builds no Comv and no Check_Phase control at all.
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        const QStringList calibration = {"comi",     "Comfzjz",       "comzbzj",
                                         "Command7", "ComPhaseAngle", "FraOrder"};
        for (const QString& name : calibration)
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        QVERIFY(panel->control("CheAutodata")->isEnabled());
        QVERIFY(panel->control("Command4")->isEnabled());
        QVERIFY(panel->control("Command5")->isEnabled());
        QVERIFY(!panel->hasControl("Comv"));
        QVERIFY(!panel->hasControl("Check_Phase"));

        // Entering setup mode stops polling and enables rated calibration, the phase button,
        // FraOrder and the two shared commands. comi and Command7 are never enabled by a mode,
        // Comfzjz waits for a channel button, and CheAutodata is disabled.
        enterSetupMode(*panel);
        QVERIFY(!panel->pollTimer()->isActive());
        for (const char* name : {"comzbzj", "ComPhaseAngle", "FraOrder", "Command4", "Command5"})
            QVERIFY2(panel->control(name)->isEnabled(), name);
        // Built, but no mode enables them.
        for (const char* name : {"comi", "Command7", "Comfzjz", "CheAutodata"})
            QVERIFY2(!panel->control(name)->isEnabled(), name);

        // Channel buttons pick between the two calibration paths. Com78 writes its code into
        // checkoutsendtxt and enables register-code calibration (Comfzjz) while disabling the
        // phase button. ComN does the opposite and puts the phase-calibration note in Text4.
        clickOn(*panel, "Com78");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("78"));
        QVERIFY(panel->control("Comfzjz")->isEnabled());
        QVERIFY(!panel->control("ComPhaseAngle")->isEnabled());
        clickOn(*panel, "ComN");
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        QVERIFY(panel->control("ComPhaseAngle")->isEnabled());
        QVERIFY(panel->textOf("Text4").startsWith("相位校准时需注意:电压电流信号必须输入满量程值"));
        clickOn(*panel, "ComPhaseAngle");
        QCOMPARE(rig.wire(), QStringList{}); // it has no action

        // Option2 returns to read mode, restarts polling and disables the calibration set again;
        // no prompt appears anywhere in the sequence.
        clickOn(*panel, "Option2");
        QVERIFY(panel->pollTimer()->isActive());
        for (const QString& name : calibration)
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        QVERIFY(panel->control("CheAutodata")->isEnabled());
        QVERIFY(prompts.shown.isEmpty());
    }

    // With CheAutodata ticked, entering setup mode is refused with a prompt: the panel stays in
    // read mode, keeps polling and leaves calibration disabled.
    void setModeIsRefusedWhileAutoVerifyIsTicked() {
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollTimer()->start();
        clickOn(*panel, "CheAutodata");
        enterSetupMode(*panel);
        QVERIFY(panel->isReadMode());
        QVERIFY(panel->pollTimer()->isActive());
        QVERIFY(!panel->control("comzbzj")->isEnabled());
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QCOMPARE(prompts.shown.last().title, QString("提示！"));
        // Ticked, it changes nothing else: the poll decodes as before.
        panel->pollTimer()->stop();
        rig.pin(0x00, {5000});
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(0)"), QString("125"));
    }

    // ---- calibration ----

    void registerCodeRequests_data() {
        // Each row types into checkoutsendtxt after Com6C and expects the wire, the box text
        // afterwards and the last prompt. Six characters are a two-digit code plus a four-digit
        // hex factor, sent upper-cased; the box keeps the code as typed. A bare code takes its
        // factor from the measurement: for 72 the phase C voltage box reads 237.5 against 250 V,
        // and 16384 × 250 / 237.5 ≈ 17246 = 0x435E, 0x4000 being the unity factor.
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("boxAfter");
        QTest::addColumn<QString>("message");
        QTest::newRow("typed factor") << "6C1234" << QStringList{"01CE1A6C1234"} << "6C"
                                      << "";
        QTest::newRow("unity factor keeps the case") << "7B4000" << QStringList{"01CE1A7B4000"} << "7B"
                                                     << "";
        QTest::newRow("unity factor, lower case") << "6f4000" << QStringList{"01CE1A6F4000"} << "6f"
                                                  << "";
        QTest::newRow("95 % of the rating") << "72" << QStringList{"01CE1A72435E"} << "72"
                                            << "";
        // Four characters, a code this module does not know, or a non-hex factor send nothing,
        // leave the box as typed and show the same prompt.
        QTest::newRow("four characters") << "6C12" << QStringList{} << "6C12"
                                         << "请在校验值栏内输入准确的校验值！";
        QTest::newRow("not a code of this module") << "12" << QStringList{} << "12"
                                                   << "请在校验值栏内输入准确的校验值！";
        QTest::newRow("factor not hex") << "6C12G4" << QStringList{} << "6C12G4"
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
        panel->setTextOf("Text3(2)", "237.5"); // phase C voltage at 95 % of 250
        panel->setTextOf("checkoutsendtxt", typed);
        // Labfhzj is preset to 99 so a refusal can be seen leaving it alone, while a sent request
        // replaces it with the 6-byte reply length.
        panel->setTextOf("Labfhzj", "99");
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), wire);
        QCOMPARE(panel->textOf("checkoutsendtxt"), boxAfter);
        QCOMPARE(prompts.lastText(), message);
        if (!wire.isEmpty()) {
            QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
            // The reply is logged in Text4 as six space-separated bytes.
            QCOMPARE(panel->textOf("Text4").split(' ', Qt::SkipEmptyParts).size(), 6);
        } else {
            QCOMPARE(panel->textOf("Labfhzj"), QString("99"));
        }
    }

    // A current of 1 against 5 A first raises the low-signal warning; answering Ignore goes on to
    // the factor, 16384 × 5 / 1 = 81920, above 0xFFFF. That factor is refused, so two prompts
    // appear and no request is sent.
    void lowSignalWithIgnoreSendsNothing() {
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ignore};
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Com75");
        panel->setTextOf("Text3(3)", "1"); // 20 % of 5 A: the factor needs seven hex digits
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{});
        QCOMPARE(prompts.shown.size(), 2);
        QCOMPARE(prompts.shown[0].text, QString("请确认输入信号是否正确？信号值偏低！"));
        QCOMPARE(prompts.shown[1].text, kFactorOutOfRange);
    }

    // Com40 appends the unity factor 4000 to the code only once; a second press leaves the text
    // unchanged and shows an input prompt.
    void unityFactorButton() {
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Com6C");
        clickOn(*panel, "Com40");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("6C4000"));
        clickOn(*panel, "Com40");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("6C4000"));
        QCOMPARE(prompts.lastText(), QString("文本框中字符有错或已经输入“4000”！"));
        QCOMPARE(prompts.shown.last().title, QString("输入提示！"));
    }

    // Rated calibration asks for confirmation first: the scripted Cancel sends nothing, and the Ok
    // on the second click sends the request.
    void ratedValueCalibration() {
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Cancel, Prompts::Answer::Ok};
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        panel->setTextOf("Labfhzj", "4");
        clickOn(*panel, "comzbzj");
        QCOMPARE(rig.wire(), QStringList{});
        QCOMPARE(prompts.lastText(), QString("你确定要校准额定值吗？按ENTER确认"));
        QCOMPARE(prompts.shown.last().title, QString("产品校准"));

        clickOn(*panel, "comzbzj");
        QCOMPARE(rig.wire(), QStringList{request(cal::request(0x1A, 0x31))});
        const QString log = panel->textOf("Text4");
        // Text4 logs the code pair and then the reply, 60 bytes in all. Labfhzj, preset to 4,
        // becomes 4 + 60 = 64.
        QVERIFY2(log.startsWith(" 1 1A 31 =>01 CE 1A 31 "), qPrintable(log));
        QCOMPARE(log.mid(QString(" 1 1A 31 =>").size()).split(' ', Qt::SkipEmptyParts).size(), 60);
        QCOMPARE(panel->textOf("Labfhzj"), QString("64")); // the rated step adds its reply
    }

    void zeroAndInitialPhaseAreBuilt() {
        // No mode enables them; what they would send is still the module's.
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        // Both buttons are enabled by hand. comi sends the zero request and sets Labfhzj to 16.
        // Command7 sends the fixed phase bytes 18 18 18, appends its reply to whatever Text4 held
        // and sets Labfhzj to 6 instead of adding to 16.
        panel->control("comi")->setEnabled(true);
        panel->control("Command7")->setEnabled(true);
        clickOn(*panel, "comi");
        QCOMPARE(rig.wire(), QStringList{request(cal::request(0x0A, 0x30))});
        QVERIFY(panel->textOf("Text4").startsWith(" 1 0A 30 =>"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("16"));
        panel->setTextOf("Text4", "kept ");
        clickOn(*panel, "Command7");
        QCOMPARE(rig.wire(), QStringList{"01CE2A181818"});
        QVERIFY2(panel->textOf("Text4").startsWith("kept 01 CE 2A 18 "), qPrintable(panel->textOf("Text4")));
        QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
    }

    // ---- commands of both modes ----

    void energyClear() {
        // The expected request writes one register, 0x0080, with byte count 2 and value 0000.
        Rig rig;
        auto panel = openPanel(rig);
        enterSetupMode(*panel);
        clickOn(*panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"01100080000102"
                                         "0000"});
        QCOMPARE(rig.module->energyClears(), 1);
        // The module answers with the eight bytes of a write; the box shows the six awaited.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel->textOf("Text4"), QString("011000800001"));
        QVERIFY(panel->pollTimer()->isActive()); // started again, in set mode too
    }

    void rangeWrite_data() {
        QTest::addColumn<int>("extended");
        QTest::addColumn<bool>("silent");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("voltageAfter");
        QTest::newRow("register 0x0053") << 0 << false << "模块配置成功!" << 300;
        QTest::newRow("extended: register 0x00F3") << 1 << false << "模块配置成功!" << 300;
        QTest::newRow("silent module") << 0 << true << "模块配置失败!" << 250;
    }
    // Command5 writes Text1 and Text2 as two registers, 300 = 0x012C and 10 = 0x000A, at 0x0053,
    // or at 0x00F3 when the selected device has extendedSearch set. Only an answer stores the new
    // voltage range in the selected device; a silent module leaves 250 and brings the failure
    // prompt.
    void rangeWrite() {
        QFETCH(int, extended);
        QFETCH(bool, silent);
        QFETCH(QString, message);
        QFETCH(int, voltageAfter);
        ScriptedPrompts prompts;
        Rig rig;
        rig.selected.extendedSearch = extended;
        auto panel = openPanel(rig);
        panel->setTextOf("Text1", "300");
        panel->setTextOf("Text2", "10");
        panel->setTextOf("Labfhzj", "3");
        if (silent) rig.module->setFault(sim::Fault::Silence);
        clickOn(*panel, "Command5");
        QCOMPARE(rig.wire(), QStringList{extended ? "011000F3000204012C000A"
                                                  : "0110005300020401"
                                                    "2C000A"});
        QCOMPARE(prompts.lastText(), message);
        QCOMPARE(rig.selected.voltageRange, voltageAfter);
        QCOMPARE(panel->textOf("Labfhzj"), QString("3")); // this panel leaves the count alone
        if (!silent) QCOMPARE(rig.module->voltageRange(), quint16(300));
    }

    // 65536 does not fit a 16-bit register, so it is refused before anything is sent.
    void rangeWriteRefusesRangesFrom65536() {
        ScriptedPrompts prompts;
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Text1", "65536");
        clickOn(*panel, "Command5");
        QCOMPARE(rig.wire(), QStringList{});
        QCOMPARE(prompts.lastText(), QString("数据超范围，应小于65536!"));
        QCOMPARE(prompts.shown.last().title, QString("失败!"));
    }
};

QTEST_MAIN(TestHarmonic6)
#include "tst_harmonic6.moc"
