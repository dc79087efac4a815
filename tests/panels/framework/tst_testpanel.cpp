/*
 * Qt Test suite that drives the TestPanel framework through a minimal probe panel and checks the
 * value helpers the panels use. Each test builds a PanelRig, whose simulated module and link stand
 * in for the bus, and builds a ProbePanel on its env. Where a test creates a ScriptedPrompts, that
 * object records every message box the panel shows and supplies scripted answers for it. The panel
 * tests cover deferred commands running after the poll reads, refusal of set-up mode while
 * auto-verify runs, accessible and keyboard mode switching, the counter and clock, and the
 * matching and logging of calibration replies. The helper tests cover VItoverifyhex, factorBytes,
 * phaseByte, threePhaseBytes, fuhao and hextobyte.
 */
#include "core/ValueHelpers.h"
#include "link/ModbusCrc.h"
#include "panels/framework/TestPanel.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QAccessible>
#include <QCheckBox>
#include <QGroupBox>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>
#include <limits>

using namespace qd;

namespace {
// A bare panel: one read, two deferred commands and the auto-verify box.
class ProbePanel : public TestPanel {
public:
    // Names of the callbacks in the order they actually ran; the tests compare this list against
    // the expected order.
    QStringList ran;
    explicit ProbePanel(const PanelEnv& env)
        : TestPanel(env, QStringLiteral("ProbePanel"), QStringLiteral("probe")) {
        // One poll read of a single register at address 0; its decoder only records that it ran.
        PollRead read;
        read.start = 0;
        read.count = 1;
        read.decode = [this](const QByteArray&, bool) { ran << "read"; };
        setReads({read});
        // Deferred commands are registered under these names, which runInNextTick later uses to
        // queue them.
        addDeferred("first", [this] { ran << "first"; });
        addDeferred("second", [this] { ran << "second"; });
        auto* frame = addCommandFrame("FraAuto", "auto");
        // The auto-verify box that the AutoVerify guard checks; tests tick it to make set-up mode
        // refusable.
        addCheckBox(frame, "CheAutodata", "执行自动检验数据");
        load();
    }
    using TestPanel::runCalibration;
    using TestPanel::runInNextTick;
};

// A logged calibration step of `request` (after the address) awaiting `expected` bytes.
CalibrationStep probeStep(const char* requestHex, int expected) {
    CalibrationStep step;
    step.request = QByteArray::fromHex(requestHex);
    step.expected = expected;
    // A short wait, so a silent module ends the step quickly; one test lengthens it to 5 to cut
    // the wait off early.
    step.timeout = 0.2;
    // The panel shows this echo with the module address in front, so Text4 starts with " 1 probe
    // =>".
    step.log = QStringLiteral(" probe =>");
    step.addCount = false;
    return step;
}

// Registering at static initialisation makes the skeleton ready before any test builds the panel:
// the sent count goes to Label16, Command9 carries the reset caption, and the auto-verify guard is
// on.
const QString kProbe = registerPanel({
    .name = QStringLiteral("ProbePanel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new ProbePanel(env); },
});
} // namespace

// Each slot builds its own rig, prompts and panel, so no state carries from one test to the next.
class TestTestPanel : public QObject {
    Q_OBJECT
private slots:
    // Three requests, one of them a duplicate, are traced here. A single poll runs the read first,
    // then each queued command once, in registration order (first, second) and not in request
    // order. The second poll runs only the read, which shows that the queue empties after one
    // tick.
    void deferredCommandsRunAfterTheReadsInTheirOrder() {
        PanelRig rig;
        // Register 0 holds a value, so the read gets a reply on each poll.
        rig.plainModule("MQ28D1").setRegister(0, 1);
        ProbePanel panel(rig.env);
        panel.runInNextTick("second");
        panel.runInNextTick("first");
        panel.runInNextTick("second"); // at most once per tick
        panel.pollOnce();
        QCOMPARE(panel.ran, (QStringList{"read", "first", "second"}));
        panel.pollOnce();
        QCOMPARE(panel.ran.size(), 4);
        // The counter has reached 2 because both polls were counted.
        QCOMPARE(panel.textOf("Label16"), QString("2")); // this panel counts in Label16
    }

    // With auto-verify ticked, clicking the set-up option is refused. The panel stays in read
    // mode, polling goes on, and exactly one prompt explains why.
    void setupModeIsRefusedWhileAutoVerifyRuns() {
        PanelRig rig;
        rig.plainModule("MQ28D1");
        ScriptedPrompts prompts;
        ProbePanel panel(rig.env);
        qobject_cast<QCheckBox*>(panel.control("CheAutodata"))->setChecked(true);
        qobject_cast<QRadioButton*>(panel.control("Option1"))->click();
        QVERIFY(panel.isReadMode());
        QVERIFY(panel.pollTimer()->isActive());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QString("请先停止'自动检验数据'再进行调试！"));
        QCOMPARE(prompts.shown[0].title, QString("提示！"));
    }

    // An assistive tool's "toggle" or "press" of a mode option, and the keyboard, act as its click: the
    // window never shows a mode the panel is not in, and set-up stays refused while auto-verify runs.
    void modeOptionsByAccessibilityAndKeyboard_data() {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("autoVerify");
        QTest::addColumn<bool>("setUp"); // the panel ends in set-up mode
        QTest::newRow("toggle") << "toggle" << false << true;
        QTest::newRow("press") << "press" << false << true;
        QTest::newRow("space key") << "space" << false << true;
        // This is the only row with auto-verify running, so it is the only one that expects a
        // prompt and no set-up mode.
        QTest::newRow("toggle while auto-verify runs") << "toggle" << true << false;
    }
    void modeOptionsByAccessibilityAndKeyboard() {
        QFETCH(QString, how);
        QFETCH(bool, autoVerify);
        QFETCH(bool, setUp);
        PanelRig rig;
        rig.plainModule("MQ28D1");
        ScriptedPrompts prompts;
        ProbePanel panel(rig.env);
        panel.show();
        qobject_cast<QCheckBox*>(panel.control("CheAutodata"))->setChecked(autoVerify);
        auto* option1 = qobject_cast<QRadioButton*>(panel.control("Option1"));
        auto* option2 = qobject_cast<QRadioButton*>(panel.control("Option2"));
        // Before acting, the lambda checks that the option is exposed as a radio button whose
        // accessible name matches its visible text.
        auto act = [&](QRadioButton* option, const QString& action) {
            QAccessibleInterface* a = QAccessible::queryAccessibleInterface(option);
            QVERIFY(a && a->actionInterface());
            QCOMPARE(a->role(), QAccessible::RadioButton);
            QCOMPARE(a->text(QAccessible::Name), option->text());
            a->actionInterface()->doAction(action);
        };
        if (how == "toggle")
            act(option1, QAccessibleActionInterface::toggleAction());
        else if (how == "press")
            act(option1, QAccessibleActionInterface::pressAction());
        else
            QTest::keyClick(option1, Qt::Key_Space);
        // The checked state, the panel's mode and the poll timer must all agree with one another;
        // polling stops in set-up mode.
        QCOMPARE(option1->isChecked(), setUp);
        QCOMPARE(panel.isReadMode(), !setUp);
        QCOMPARE(panel.pollTimer()->isActive(), !setUp);
        QCOMPARE(prompts.shown.size(), autoVerify ? 1 : 0);
        // A refused switch leaves nothing to switch back from.
        if (!setUp) return;
        // And back, the same way.
        if (how == "toggle" || how == "press")
            act(option2, how == "toggle" ? QAccessibleActionInterface::toggleAction()
                                         : QAccessibleActionInterface::pressAction());
        else
            QTest::keyClick(option2, Qt::Key_Space);
        QVERIFY(panel.isReadMode());
        QVERIFY(panel.pollTimer()->isActive());
        // Toggling the option already chosen changes nothing.
        act(option2, QAccessibleActionInterface::toggleAction());
        QVERIFY(option2->isChecked());
        QVERIFY(panel.pollTimer()->isActive());
    }

    // The first poll succeeds. Silencing module 1 makes the second poll fail, which LabErr counts.
    // Command9 then clears both the error count and the sent count, and the Label20 clock shows
    // one elapsed second within 2.5 s.
    void counterResetAndClock() {
        PanelRig rig;
        rig.plainModule("MQ28D1").setRegister(0, 1);
        ProbePanel panel(rig.env);
        QCOMPARE(panel.textOf("Command9"), QString("清零计数"));
        QCOMPARE(panel.textOf("Option1"), QString("停止读数,开始调试"));
        panel.pollOnce();
        rig.bus.module(1)->setFault(sim::Fault::Silence, 1);
        panel.pollOnce();
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        qobject_cast<QAbstractButton*>(panel.control("Command9"))->click();
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(panel.textOf("Label16"), QString("0"));
        QTRY_COMPARE_WITH_TIMEOUT(panel.textOf("Label20"), QString(" 0: 0: 1"), 2500);
    }

    // Replies keyed by the whole request: the longest matching prefix wins, so requests that differ only
    // after the code get replies of their own; a silent module leaves the echo line alone.
    void calibrationRepliesByPrefix_data() {
        QTest::addColumn<QString>("request");
        QTest::addColumn<int>("expected");
        QTest::addColumn<QString>("log"); // after " 1 probe =>"
        QTest::addColumn<QString>("count");
        // Matches the group-and-code reply (0x1A, 0x32), so 16 bytes come back.
        QTest::newRow("group and code")
            << "CE1A323553" << 16 << "01 CE 1A 32 04 05 06 07 08 09 0A 0B 0C 0D 88 A3 "
            << "16";
        // The full-request reply (359) beats the shorter prefix CE1A3135 (8) because the longer
        // match wins.
        QTest::newRow("plain rated step") << "CE1A313553" << 359 << "01 CE 1A 31 04 "
                                          << "359";
        // Differs from the full request after the code, so only the CE1A3135 prefix matches.
        QTest::newRow("channel 7 after the code") << "CE1A313507" << 8 << "01 CE 1A 31 04 05 "
                                                  << "8";
        // Group 0x0A with code 0x30 is set to 0 bytes: the module stays silent, the count is 0 and
        // the echo stands alone.
        QTest::newRow("silent prefix") << "CE0A303553" << 16 << ""
                                       << "0";
        // No reply is configured for this request, yet a reply of the step's expected length still
        // comes back.
        QTest::newRow("unknown request") << "CE7A013553" << 8 << "01 CE 7A 01 04 05 "
                                         << "8";
    }
    void calibrationRepliesByPrefix() {
        QFETCH(QString, request);
        QFETCH(int, expected);
        QFETCH(QString, log);
        QFETCH(QString, count);
        PanelRig rig;
        auto& m = rig.plainModule("MQ28D1");
        // Replies can be keyed by group and code, by a whole request, or by a prefix; the rows
        // above exercise each kind.
        m.setCalibrationReply(0x1A, 0x32, 16);
        m.setCalibrationReply(QByteArray::fromHex("CE1A313553"), 359);
        m.setCalibrationReply(QByteArray::fromHex("CE1A3135"), 8);
        m.setCalibrationReply(0x0A, 0x30, 0);
        ProbePanel panel(rig.env);
        panel.runCalibration(probeStep(request.toLatin1(), expected));
        // Labfhzj shows how many reply bytes arrived.
        QCOMPARE(panel.textOf("Labfhzj"), count);
        const QString text = panel.textOf("Text4");
        // Only the first 15 characters of the log are compared because the rows list just the
        // start of longer replies; a silent row is compared whole.
        QVERIFY2(text.startsWith(" 1 probe =>" + log.left(15)), qPrintable(text));
        if (count == "0") QCOMPARE(text, " 1 probe =>" + log);
    }

    void oneRequestAnsweredWithLengthsInTurn() {
        PanelRig rig;
        auto& m = rig.plainModule("MQ28D1");
        // Lengths are given out in turn: 6, then 0 (silence), then 22. The fourth request gets 22
        // again, so the last length repeats.
        m.setCalibrationReplies(QByteArray::fromHex("CE0A31"), {6, 0, 22});
        ProbePanel panel(rig.env);
        QStringList counts, logs;
        for (int expected : {6, 22, 22, 22}) {
            // The count is reset before each step so that each value read back comes from one step
            // only.
            panel.setTextOf("Labfhzj", "0");
            panel.runCalibration(probeStep("CE0A313553", expected));
            counts << panel.textOf("Labfhzj");
            // These six characters are enough to tell whether any reply bytes followed the echo.
            logs << panel.textOf("Text4").mid(QString(" 1 probe =>").size(), 6);
        }
        QCOMPARE(counts, (QStringList{"6", "0", "22", "22"}));
        QCOMPARE(logs, (QStringList{"01 CE ", "", "01 CE ", "01 CE "}));
    }

    void noReplyTextOnlyWhenTheModuleHadItsTime() {
        PanelRig rig;
        rig.plainModule("MQ28D1").setFault(sim::Fault::Silence);
        ProbePanel panel(rig.env);
        // A wait cut short is not a silent module: the echo stays alone, even where the step has a
        // text for silence.
        QTimer::singleShot(50, &rig.link, [&] { rig.link.abortWait(); });
        CalibrationStep step = probeStep("CE0A303553", 16);
        step.timeout = 5;
        step.silenceAppend = QStringLiteral("无返回");
        panel.runCalibration(step);
        QCOMPARE(panel.textOf("Text4"), QString(" 1 probe =>"));
        // A silent module: the step's text follows the echo.
        step.timeout = 0.2;
        panel.runCalibration(step);
        QCOMPARE(panel.textOf("Text4"), QString(" 1 probe =>无返回"));
        // A step with a text of its own for silence shows that instead.
        step = probeStep("CE0A303553", 16);
        // A step that has a silenceText replaces the whole of Text4 with it, instead of appending
        // to the echo.
        step.silenceText = QStringLiteral("数据无返回,请确认输入信号是否正常");
        panel.runCalibration(step);
        QCOMPARE(panel.textOf("Text4"), step.silenceText);
    }

    void vitoverifyhex_data() {
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("rated");
        QTest::addColumn<QList<int>>("answers"); // Prompts::Answer values, in order
        QTest::addColumn<QString>("result");
        QTest::addColumn<int>("boxes");
        // An exact match needs no correction and returns "0", with one box.
        QTest::newRow("exactly rated: no correction") << "250"
                                                      << "250" << QList<int>{} << "0" << 1;
        // The factor is 0x400000 × rated/measured, truncated: 4194304 / 0.95 = 4415056.8, which
        // gives 4415056 = 0x435E50. It lies within range, so no box is shown.
        QTest::newRow("95 percent") << "237.5"
                                    << "250" << QList<int>{} << "435E50" << 0;
        // Even 0.05 percent off still returns "0" with one box, like the exact case.
        QTest::newRow("0.05 percent off") << "250.125"
                                          << "250" << QList<int>{} << "0" << 1;
        // 0x400000 × 250/200 = 0x500000. The deviation asks a question, and Ignore accepts the
        // factor.
        QTest::newRow("low, ignored") << "200"
                                      << "250" << QList<int>{int(Prompts::Answer::Ignore)} << "500000" << 1;
        QTest::newRow("high, aborted") << "300"
                                       << "250" << QList<int>{int(Prompts::Answer::Abort)} << "0" << 1;
        // Retry asks again, which makes two boxes; the following Ignore then accepts the same
        // factor.
        QTest::newRow("low, retried, ignored")
            << "200"
            << "250" << QList<int>{int(Prompts::Answer::Retry), int(Prompts::Answer::Ignore)} << "500000"
            << 2;
        QTest::newRow("zero measured") << "0"
                                       << "250" << QList<int>{} << "0" << 1;
        QTest::newRow("zero rating") << "250"
                                     << "" << QList<int>{} << "0" << 1;
        // 5 × 0x400000 = 0x1400000, a seven-digit factor that factorBytes refuses.
        QTest::newRow("measured 50 of 250, ignored: seven digits")
            << "50"
            << "250" << QList<int>{int(Prompts::Answer::Ignore)} << "1400000" << 1;
        // 0x400000 / 5 = 838860.8, truncated to 0xCCCCC, which has five digits.
        QTest::newRow("measured 1250 of 250, ignored: five digits")
            << "1250"
            << "250" << QList<int>{int(Prompts::Answer::Ignore)} << "CCCCC" << 1;
    }
    void vitoverifyhex() {
        QFETCH(QString, measured);
        QFETCH(QString, rated);
        QFETCH(QList<int>, answers);
        QFETCH(QString, result);
        QFETCH(int, boxes);
        ScriptedPrompts prompts;
        // Answers are queued in order, one for each question the helper asks.
        for (int a : answers)
            prompts.answers << static_cast<Prompts::Answer>(a);
        // The parent passed is nullptr, so only the returned text and the prompts captured by
        // ScriptedPrompts are checked.
        QCOMPARE(VItoverifyhex(nullptr, measured, rated), result);
        QCOMPARE(prompts.shown.size(), boxes);
    }

    // No integer holds these factors: refused with a message instead of an undefined cast.
    void vitoverifyhexOutOfRange_data() {
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("rated");
        QTest::newRow("rating 1e300") << "250"
                                      << "1e300";
        QTest::newRow("measured 1e-300") << "1e-300"
                                         << "250";
        // "1e400" overflows a double, so the ratio is infinite or undefined.
        QTest::newRow("rating beyond a double") << "250"
                                                << "1e400";
        QTest::newRow("both beyond a double") << "1e400"
                                              << "1e400";
    }
    void vitoverifyhexOutOfRange() {
        QFETCH(QString, measured);
        QFETCH(QString, rated);
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ignore};
        // Even with Ignore scripted, an out-of-range factor gives "0" and the range message.
        QCOMPARE(VItoverifyhex(nullptr, measured, rated), QString("0"));
        QCOMPARE(prompts.lastText(), kFactorOutOfRange);
    }

    // A factor goes out in its six-digit form, cut to the panel's width; more than six digits never fit.
    void factorWidths_data() {
        QTest::addColumn<QString>("factor");
        QTest::addColumn<int>("digits");
        QTest::addColumn<QString>("bytes"); // empty: refused
        // Two bytes from the factor's six-digit form are cut to its first four digits.
        QTest::newRow("unity, four digits") << "400000" << 4 << "4000";
        QTest::newRow("unity, six digits") << "400000" << 6 << "400000";
        QTest::newRow("95 percent") << "435E50" << 4 << "435E";
        // "CCCCC" is padded to "0CCCCC" first, so the cut keeps the leading zero.
        QTest::newRow("five digits get their zero") << "CCCCC" << 4 << "0CCC";
        QTest::newRow("five digits, six wide") << "CCCCC" << 6 << "0CCCCC";
        QTest::newRow("seven digits") << "1400000" << 4 << "";
        QTest::newRow("seven digits, six wide") << "1400000" << 6 << "";
        // "FF" pads to "0000FF". Four digits keep only "0000", and an all-zero result is refused.
        QTest::newRow("all zero bytes") << "FF" << 4 << "";
        QTest::newRow("small, six wide") << "FF" << 6 << "0000FF";
        // A factor that is not valid hex is refused rather than partly converted.
        QTest::newRow("not hex") << "4G0000" << 4 << "";
    }
    void factorWidths() {
        QFETCH(QString, factor);
        QFETCH(int, digits);
        QFETCH(QString, bytes);
        const auto out = factorBytes(factor, digits);
        // An empty bytes column in a row means the factor is refused, so no value is returned.
        QCOMPARE(out.has_value(), !bytes.isEmpty());
        if (out) QCOMPARE(QString::fromLatin1(out->toHex().toUpper()), bytes);
    }

    void phaseBytes_data() {
        QTest::addColumn<double>("pf");
        QTest::addColumn<int>("byte");
        QTest::newRow("neutral") << 0.7071 << 24;
        QTest::newRow("0.7080") << 0.7080 << 20;
        // An odd intermediate value of 23 rounds down to the even byte 22.
        QTest::newRow("odd goes down") << 0.707325 << 22; // R = 1: p = 23
        // Values above the neutral point wrap past 0 and come back from the top of the range.
        QTest::newRow("far above wraps") << 0.7200 << 222;
        // Far from 45 degrees there is no byte; A's + 1 must not bring one back.
        QTest::newRow("0.1 is above 0..255") << 0.1 << 258;
        QTest::newRow("1e10 is below 0..255") << 1e10 << -2;
        QTest::newRow("-1e10 is above 0..255") << -1e10 << 258;
        QTest::newRow("infinity") << std::numeric_limits<double>::infinity() << -2;
        QTest::newRow("not a number") << std::numeric_limits<double>::quiet_NaN() << -2;
    }
    void phaseBytes() {
        QFETCH(double, pf);
        QFETCH(int, byte);
        QCOMPARE(phaseByte(pf), byte);
        // Only whether the first byte lies inside 0..255 is compared, because channel A may differ
        // from phaseByte by one.
        const int a = threePhaseBytes(pf, pf, pf)[0];
        QCOMPARE(a >= 0 && a <= 255, byte >= 0 && byte <= 255);
    }

    void signAndMagnitudeHelpers() {
        // The sign comes from the top bit of the first byte: 9C gives "-", 7F gives "+". An empty
        // string also gives "-".
        QCOMPARE(fuhao("9C"), QString("-"));
        QCOMPARE(fuhao("7F"), QString("+"));
        QCOMPARE(fuhao(""), QString("-"));
        // hextobyte clears the top bit: 9C becomes 1C, F0 becomes 70, and 7F is left unchanged.
        QCOMPARE(hextobyte("9C"), QString("1C"));
        QCOMPARE(hextobyte("F0"), QString("70"));
        QCOMPARE(hextobyte("7F"), QString("7F"));
        // 0x9C40 as sign and magnitude over 10 shows -723.2
        QCOMPARE(fuhao("9C") + QString::number((hextobyte("9C") + "40").toInt(nullptr, 16) / 10.0),
                 QString("-723.2"));
    }
};

// QTEST_MAIN supplies main(). The moc include that follows is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestTestPanel)
#include "tst_testpanel.moc"
