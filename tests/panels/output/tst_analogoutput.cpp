/*
 * Tests the analog output panel against a simulated Modbus output module on a rig bus. The tests
 * check on-screen text, enabled buttons, prompt boxes and the exact request frames sent. Module
 * can ignore chosen requests or answer the calibration start like an ordinary write. Answers
 * scripts the input boxes and records each default they offer. Rig puts one Module on the bus and
 * selects its model code. Most tests open the panel through openPanel, which stops the poll timer,
 * so bus traffic happens only inside an explicit pollOnce or a click; clicks that defer a request
 * send nothing until the next tick, where they follow the two block reads.
 */
#include "core/Format.h"
#include "link/Guards.h"
#include "link/ModbusCrc.h"
#include "panels/output/AnalogOutputPanel.h"
#include "sim/OutputModules.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QTimer>
#include <QtTest>
#include <functional>

using namespace qd;
using Icon = Prompts::Icon;
using Buttons = Prompts::Buttons;
using Answer = Prompts::Answer;

namespace {

// The module, silent to requests the test names (by function and start register).
class Module : public sim::OutputModule {
public:
    using OutputModule::OutputModule;
    // Pairs of (function code, start register) that get no reply; for example {3, 0x0000} makes
    // the block A read fail and {0x10, 0x0057} makes the range write go unanswered.
    QList<QPair<int, int>> silentTo;
    bool plainWriteAnswers = false; // the calibration start answered like any other write
    // Reads the function code from byte 1 and the start register big-endian from bytes 2 and 3, so
    // "01030027000B" gives fn 3 and start 0x0027. The silence check comes first, so it beats
    // plainWriteAnswers; an empty QByteArray is what the panel sees as no answer.
    QByteArray answer(const QByteArray& request, double seconds) override {
        const int fn = static_cast<quint8>(request[1]);
        const int start = (static_cast<quint8>(request[2]) << 8) | static_cast<quint8>(request[3]);
        if (silentTo.contains(QPair<int, int>{fn, start})) return {};
        // Uses sim::Module's generic answer instead of OutputModule's own, so the calibration
        // start gets an ordinary write echo; calibrationStartPlainAnswer expects 8 reply bytes
        // here instead of 16.
        if (plainWriteAnswers) return sim::Module::answer(request, seconds);
        return OutputModule::answer(request, seconds);
    }
};

// Input boxes answered from the script, with the default each one offered; `onInput` runs as a box
// opens (a user closing the panel meanwhile).
class Answers : public ScriptedPrompts {
public:
    // The default text of every input box, in the order the boxes opened; tests compare the whole
    // list to see what the panel proposes next, such as "2" after output 1 was handled.
    QStringList defaults;
    std::function<void()> onInput;
    // Records the default and runs the hook before the scripted answer is taken, so a hook that
    // closes the panel acts while the box counts as open. Once the scripted inputs run out, the
    // tests treat the box as cancelled.
    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override {
        defaults << defaultText;
        if (onInput) onInput();
        return ScriptedPrompts::input(parent, prompt, title, defaultText);
    }
    // Texts of every shown box, input prompts included, in the order shown.
    QStringList texts() const {
        QStringList out;
        for (const Shown& s : shown)
            out << s.text;
        return out;
    }
    // The message boxes alone (input boxes have no icon and OK/Cancel).
    QList<Shown> messages() const {
        QList<Shown> out;
        // Input boxes are recognised by having no icon together with OK/Cancel; every other shown
        // box counts as a message.
        for (const Shown& s : shown)
            if (!(s.icon == Icon::None && s.buttons == Buttons::OkCancel)) out << s;
        return out;
    }
};

// One Module on the bus, with its model code also set as the selection the panel reads when it
// opens.
struct Rig : PanelRig {
    Module* module = nullptr;
    explicit Rig(const QString& model = "YA1001") {
        // The static_cast holds because the reference bus.add gives back is to the Module made on
        // this line.
        module = static_cast<Module*>(&bus.add(std::make_unique<Module>(1, model, 10, 20)));
        selected.modelCode = model;
    }
};

// A panel that polls only when the test says so.
std::unique_ptr<AnalogOutputPanel> openPanel(Rig& rig) {
    // Built with the rig environment, so it talks to rig.bus through rig.link and shows its boxes
    // through the scripted prompts of the test.
    auto panel = std::make_unique<AnalogOutputPanel>(rig.env);
    // With the timer stopped, a tick happens only through pollOnce, which keeps the wire list of
    // each test exact.
    panel->pollTimer()->stop();
    // Drops whatever the panel sent while it was being built, so rig.wire() starts empty.
    rig.takeRequests();
    return panel;
}

// Read (fn 3) of 10 registers from 0x0000, the ten set values shown in Text3(0)..Text3(9).
const QString kBlockA = "01030000000A";
// Read of 11 registers from 0x0027: the mode word shown in Text3(10), then the ten calibration
// values in Text3(11)..Text3(20), which calibration writes address from 0x0028 for output 1.
const QString kBlockB = "01030027000B";

// A reply as the panel shows it: " HH" per byte, CRC included.
QString spaced(const QByteArray& withoutCrc) {
    QString out;
    // withCrc appends the two CRC bytes, so the six-byte echo "011000280001" becomes eight " HH"
    // groups.
    for (char b : withCrc(withoutCrc))
        out += ' ' + fmt::hex2(static_cast<quint8>(b));
    return out;
}
QString spaced(const QString& hexWithoutCrc) {
    return spaced(QByteArray::fromHex(hexWithoutCrc.toLatin1()));
}
// Ten times the same word, as the synchronous writes send it.
QString tenTimes(const QString& word) {
    // Forty hex digits, or 20 bytes, which matches the byte count 0x14 in the ten-register writes.
    return word.repeated(10);
}

bool enabled(TestPanel& panel, const QString& name) {
    return panel.control(name)->isEnabled();
}
QList<bool> calibrationButtons(TestPanel& panel) {
    // In order: automatic calibration (Command5), manual calibration (Command4) and the
    // synchronous calibration-value write (Command7).
    return {enabled(panel, "Command5"), enabled(panel, "Command4"), enabled(panel, "Command7")};
}

// Counters cleared: the calibration start may be asked for, and a module in calibration mode then
// opens the three calibration buttons.
void enterCalibration(Rig& rig, TestPanel& panel) {
    // The key goes into the module before the click, so the poll that follows reads it in block B.
    rig.module->setRegister(sim::OutputModule::kModeWord, guard::kOutputCalibrationKey);
    // Command9 clears the counters. This also enables the calibration start (Command11) and makes
    // a read key able to open the calibration buttons.
    clickOn(panel, "Command9");
    panel.pollOnce();
    // Drops the poll's block reads, so later wire checks see only what the calibration dialogue
    // sends.
    rig.takeRequests();
}

} // namespace

class TestAnalogOutput : public QObject {
    Q_OBJECT
private slots:
    void opensWithTheModelsRange_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("text2");
        // Each model code selects a range item in Combo1 and a full-scale default in Text2; the
        // YA1004 item is spelled "4-20MA" in the combo, unlike the message texts.
        QTest::newRow("YA1001") << "YA1001"
                                << "0-10V"
                                << "10000";
        QTest::newRow("YA1002") << "YA1002"
                                << "0-20mA"
                                << "20000";
        QTest::newRow("YA1003") << "YA1003"
                                << "0-5V"
                                << "5000";
        QTest::newRow("YA1004") << "YA1004"
                                << "4-20MA"
                                << "20000";
    }
    // Built directly, not through openPanel, so both timers are still running as they are on a
    // real open.
    void opensWithTheModelsRange() {
        QFETCH(QString, model);
        QFETCH(QString, range);
        QFETCH(QString, text2);
        Rig rig(model);
        Answers answers;
        AnalogOutputPanel panel(rig.env);
        // The panel polls every 200 ms from the start.
        QVERIFY(panel.pollTimer()->isActive());
        QCOMPARE(panel.pollTimer()->interval(), 200);
        QVERIFY(panel.clockTimer()->isActive());
        QCOMPARE(panel.textOf("Label20"), QString("0:00:00"));
        QCOMPARE(panel.textOf("Combo1"), range);
        QCOMPARE(panel.textOf("Text2"), text2);
        QCOMPARE(panel.textOf("Text1"), QString("5000"));
        // The calibration start waits for 计数清零. Automatic calibration waits for the mode word,
        // while manual calibration and the calibration-value write are open before any block B
        // read.
        QVERIFY(!enabled(panel, "Command11"));
        QVERIFY(!enabled(panel, "Command5"));
        QVERIFY(enabled(panel, "Command4"));
        QVERIFY(enabled(panel, "Command7"));
        QVERIFY(answers.shown.isEmpty());
        QCOMPARE(
            panel.textOf("Label_Hint"),
            QString(
                "需要改变某路的输出值双击对应路的数据在弹出的提示窗口输入对应的值点确定即可修改输出值；"));
        QCOMPARE(panel.textOf("Label_Units"),
                 QString("校准:电流输出1个字代表2uA；电压输出1个字代表1mV(分辩率2.4mv)"));
        QCOMPARE(panel.textOf("Label_Text3(0)"), QString("第一路输出:"));
        QCOMPARE(panel.textOf("Label_Text3(9)"), QString("第十路输出:"));
        QCOMPARE(panel.textOf("Label_Text3(11)"), QString("第一路校准值："));
        QCOMPARE(panel.textOf("Label_Text3(20)"), QString("第十路校准值:"));
        QCOMPARE(panel.textOf("Label_LabERR1"), QString("通讯错误:"));
        QCOMPARE(panel.textOf("Command9"), QString("计数清零"));
    }

    // The set values count in the unit of the model's range (a count is 1 mV or 1 µA: full scale is
    // 10000 for 10 V, 20000 for 20 mA); a code naming no range leaves them bare counts, as the
    // calibration values always are.
    void setValuesCountInTheRangesUnit_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("unit");
        QTest::newRow("0-10V") << "YA1001" << int(Kind::Output) << "mV";
        QTest::newRow("0-20mA") << "YA1002" << int(Kind::Output) << "µA";
        QTest::newRow("0-5V") << "YA1003" << int(Kind::Output) << "mV";
        QTest::newRow("4-20mA") << "YA1004" << int(Kind::Output) << "µA";
        // A last character that is not a range digit leaves the set columns as bare counts with no
        // unit.
        QTest::newRow("no range digit") << "YA100X" << int(Kind::RawCount) << "";
    }
    void setValuesCountInTheRangesUnit() {
        QFETCH(QString, model);
        QFETCH(int, kind);
        QFETCH(QString, unit);
        Rig rig(model);
        Answers answers;
        auto panel = openPanel(rig);
        QMap<QString, ValueColumn> fields;
        for (const ValueColumn& f : panel->valueFields())
            fields.insert(f.name, f);
        // 21 columns: ten set values, the mode word at Text3(10), and ten calibration values from
        // Text3(11).
        QCOMPARE(fields.size(), 21);
        for (int k = 0; k < 10; ++k) {
            const ValueColumn set = fields.value(QStringLiteral("Text3(%1)").arg(k));
            QCOMPARE(int(set.kind), kind);
            QCOMPARE(set.unit, unit);
            const ValueColumn cal = fields.value(QStringLiteral("Text3(%1)").arg(11 + k));
            QCOMPARE(cal.kind, Kind::RawCount);
            QCOMPARE(cal.unit, QString());
        }
        QCOMPARE(fields.value("Text3(10)").kind, Kind::Text); // the mode word, a key in hexadecimal
    }

    // The mode options and the channel buttons are there and do nothing: polling goes on.
    void modeOptionsAndChannelButtonsDoNothing() {
        Rig rig;
        Answers answers;
        AnalogOutputPanel panel(rig.env);
        rig.takeRequests();
        // Neither mode option stops a timer.
        enterSetupMode(panel);
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(panel.clockTimer()->isActive());
        enterReadMode(panel);
        QVERIFY(panel.pollTimer()->isActive());
        // ComV and ComI run from 1 to 12; being disabled, the clicks reach no handler, which the
        // empty box list and wire confirm.
        for (int k = 1; k <= 12; ++k) {
            // Without an action they are shown disabled.
            QVERIFY(!panel.control(QString("ComV%1").arg(k))->isEnabled());
            QVERIFY(!panel.control(QString("ComI%1").arg(k))->isEnabled());
            QTest::mouseClick(panel.control(QString("ComV%1").arg(k)), Qt::LeftButton);
            QTest::mouseClick(panel.control(QString("ComI%1").arg(k)), Qt::LeftButton);
        }
        QCOMPARE(panel.textOf("ComV12"), QString("V12"));
        QCOMPARE(panel.textOf("ComI1"), QString("I1"));
        QVERIFY(answers.shown.isEmpty());
        QVERIFY(rig.takeRequests().isEmpty());
        QVERIFY(panel.pollTimer()->isActive());
    }

    void syncOutputBoundedByTheChosenRange_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("message"); // empty: none
        QTest::addColumn<QString>("text2");
        // Typing past the bound shows one box and resets Text2. The rows show the reset value:
        // 6000 on 0-5V, 5000 on 0-10V and 20000 on both current ranges.
        QTest::newRow("0-5V above") << "YA1003"
                                    << "6001"
                                    << "0-5V输出，数据最大6000"
                                    << "6000";
        // Exactly at the bound is accepted without a box.
        QTest::newRow("0-5V at the top") << "YA1003"
                                         << "6000"
                                         << ""
                                         << "6000";
        QTest::newRow("0-10V puts back 5000") << "YA1001"
                                              << "12001"
                                              << "0-10V输出，数据最大12000"
                                              << "5000";
        QTest::newRow("0-20mA") << "YA1002"
                                << "24001"
                                << "0-20mA输出，数据最大24000"
                                << "20000";
        QTest::newRow("4-20mA") << "YA1004"
                                << "24001"
                                << "4-20mA输出，数据最大24000"
                                << "20000";
    }
    // The box is cleared first, so each keystroke checks a longer prefix. Only the final character
    // crosses the bound, for example "1200" then "12001", so at most one box appears.
    void syncOutputBoundedByTheChosenRange() {
        QFETCH(QString, model);
        QFETCH(QString, typed);
        QFETCH(QString, message);
        QFETCH(QString, text2);
        Rig rig(model);
        Answers answers;
        auto panel = openPanel(rig);
        auto* box = qobject_cast<QLineEdit*>(panel->control("Text2"));
        box->clear();
        QTest::keyClicks(box, typed);
        QCOMPARE(panel->textOf("Text2"), text2);
        if (message.isEmpty()) {
            QVERIFY(answers.shown.isEmpty());
        } else {
            QCOMPARE(answers.shown.size(), 1);
            QCOMPARE(answers.shown[0].text, message);
            QCOMPARE(answers.shown[0].title, QString("数据超范围提示"));
            QCOMPARE(answers.shown[0].buttons, Buttons::Ok);
        }
    }

    // The other item chosen in Combo1 bounds Text2 at once.
    void syncOutputFollowsTheItemChosen() {
        Rig rig("YA1002");
        Answers answers;
        auto panel = openPanel(rig);
        // The bound follows the item chosen, not the model: YA1002 would allow 24000, but on 0-5V
        // 6500 is refused and set back to 6000.
        qobject_cast<QComboBox*>(panel->control("Combo1"))->setCurrentIndex(0); // 0-5V
        panel->setTextOf("Text2", "6500");
        QCOMPARE(answers.lastText(), QString("0-5V输出，数据最大6000"));
        QCOMPARE(panel->textOf("Text2"), QString("6000"));
    }

    void pollShowsSetAndCalibrationValues() {
        Rig rig("YA1003");
        // Only the low 15 bits are shown: 0x9234 becomes 0x1234, which is the 4660 checked below.
        rig.module->setRegister(0x0003, 0x9234); // the top bit is not part of the value
        auto panel = openPanel(rig);
        panel->pollOnce();
        // One tick reads block A and then block B.
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB}));
        QVERIFY(panel->lastTickGood());
        for (int k = 0; k < 10; ++k) {
            if (k != 3) {
                QCOMPARE(panel->textOf(QString("Text3(%1)").arg(k)),
                         QString::number(rig.module->setValue(k + 1)));
            }
            QCOMPARE(panel->textOf(QString("Text3(%1)").arg(11 + k)),
                     QString::number(rig.module->calibrationValue(k + 1)));
        }
        QCOMPARE(panel->textOf("Text3(3)"), QString("4660"));
        // The mode word shows each byte in hex without a leading zero, so 0x0000 reads "00".
        QCOMPARE(panel->textOf("Text3(10)"), QString("00"));
        // LabTX counts polls (Command9 resets it), LabErr counts block A failures and LabERR1
        // counts block B failures.
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QCOMPARE(panel->textOf("LabERR1"), QString("0"));
        // Values differ per output, as a module's would.
        QVERIFY(panel->textOf("Text3(11)") != panel->textOf("Text3(12)"));
        QVERIFY(panel->textOf("Text3(0)") != panel->textOf("Text3(1)"));
    }

    void blockAFailureEmptiesTheOutputs() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollOnce();
        panel->setTextOf("Text4", "kept until now");
        // Only the block A read goes unanswered; the block B read still gets its reply.
        rig.module->silentTo = {{3, 0x0000}};
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB, kBlockA, kBlockB}));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        // A failed block A empties the ten set-value boxes instead of keeping the last good
        // values.
        QCOMPARE(panel->textOf("Text3(0)"), QString());
        QCOMPARE(panel->textOf("Text3(9)"), QString());
        // Block B still read.
        QCOMPARE(panel->textOf("Text3(11)"), QString::number(rig.module->calibrationValue(1)));
        QCOMPARE(panel->textOf("LabERR1"), QString("0"));
        // The poll does not clear the debug box.
        rig.module->silentTo.clear();
        panel->pollOnce();
        // The error text set by the failed tick is still there after a good one.
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
    }

    void calibrationButtonsFollowTheModeWord_data() {
        QTest::addColumn<int>("word");
        QTest::addColumn<bool>("countersCleared");
        QTest::addColumn<QString>("shown");
        QTest::addColumn<bool>("open");
        const int key = guard::kOutputCalibrationKey;
        // The buttons open only when the counters were cleared and the mode word equals the key
        // exactly. The shown text follows the byte rule: 0x0A05 gives "A" and "5", and 0x005A
        // gives "0" and "5A".
        QTest::newRow("key, counters not cleared") << key << false << "5AA5" << false;
        QTest::newRow("key after 计数清零") << key << true << "5AA5" << true;
        QTest::newRow("no key after 计数清零") << 0x0000 << true << "00" << false;
        QTest::newRow("bytes without leading zero") << 0x0A05 << true << "A5" << false;
        QTest::newRow("key in the low byte only") << 0x005A << true << "05A" << false;
    }
    void calibrationButtonsFollowTheModeWord() {
        QFETCH(int, word);
        QFETCH(bool, countersCleared);
        QFETCH(QString, shown);
        QFETCH(bool, open);
        Rig rig;
        auto panel = openPanel(rig);
        // The first poll happens before the register changes, so the key is only seen on the
        // second poll, after the optional Command9.
        panel->pollOnce();
        rig.module->setRegister(sim::OutputModule::kModeWord, static_cast<quint16>(word));
        if (countersCleared) clickOn(*panel, "Command9");
        QCOMPARE(enabled(*panel, "Command11"), countersCleared);
        // Command9 resets the poll count to 0; without it the first poll left it at 1.
        QCOMPARE(panel->textOf("LabTX"), countersCleared ? QString("0") : QString("1"));
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(10)"), shown);
        QCOMPARE(calibrationButtons(*panel), (QList<bool>{open, open, open}));
        // Nothing the poll reads disables 校准 again.
        QCOMPARE(enabled(*panel, "Command11"), countersCleared);
    }

    void blockBFailureLeavesBoxesAndButtons() {
        Rig rig;
        auto panel = openPanel(rig);
        enterCalibration(rig, *panel);
        QCOMPARE(calibrationButtons(*panel), (QList<bool>{true, true, true}));
        // Clicking Command9 again closes nothing, and LabERR1 keeps counting across it.
        clickOn(*panel, "Command9"); // LabERR1 is not one of the counters it clears
        // The module leaves calibration mode, but block B gets no reply, so the panel keeps the
        // last mode word and leaves the buttons open.
        rig.module->setRegister(sim::OutputModule::kModeWord, 0);
        rig.module->silentTo = {{3, 0x0027}};
        panel->pollOnce();
        QCOMPARE(panel->textOf("LabERR1"), QString("1"));
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        // A failed block B writes nothing to Text4, unlike a failed block A.
        QCOMPARE(panel->textOf("Text4"), QString());
        QCOMPARE(panel->textOf("Text3(10)"), QString("5AA5"));
        QCOMPARE(calibrationButtons(*panel), (QList<bool>{true, true, true}));
        QVERIFY(!panel->lastTickGood());
    }

    void calibrationStartWritesTheKey() {
        Rig rig;
        Answers answers;
        auto panel = openPanel(rig);
        clickOn(*panel, "Command9");
        // The first confirmation is refused, so the next tick sends only the two block reads.
        answers.answers = {Answer::Cancel};
        clickOn(*panel, "Command11");
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB}));

        answers.answers = {Answer::Ok};
        clickOn(*panel, "Command11");
        // Box 0 is the cancelled confirmation from the first click and box 1 is this one.
        QCOMPARE(answers.shown.size(), 2);
        QCOMPARE(answers.shown[1].text, QString("你确定要执行输出校准吗？按ENTER确认"));
        QCOMPARE(answers.shown[1].title, QString("请在技术人员指导下操作"));
        QCOMPARE(answers.shown[1].icon, Icon::Warning);
        QCOMPARE(answers.shown[1].buttons, Buttons::OkCancel);
        QVERIFY(rig.takeRequests().isEmpty()); // the tick sends it
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB, "011000270001025AA5"}));
        QVERIFY(rig.module->inCalibrationMode());
        // The reply is 14 bytes plus 2 CRC bytes, 16 in all; Text4 shows it spaced.
        QCOMPARE(panel->textOf("Labfhzj"), QString("16"));
        QCOMPARE(panel->textOf("Text4"), spaced(QString("011000270001") + "5AA5" + "3031" + "0103" + "000A"));
        // On that tick block B was read before the write, while the module was not yet in
        // calibration mode.
        QCOMPARE(calibrationButtons(*panel), (QList<bool>{false, false, false})); // read before the write
        panel->pollOnce();
        // The next tick reads the key, and only then do the three buttons open.
        QCOMPARE(panel->textOf("Text3(10)"), QString("5AA5"));
        QCOMPARE(calibrationButtons(*panel), (QList<bool>{true, true, true}));
    }

    // A module that answers the calibration start like any other write: counted, not shown.
    void calibrationStartPlainAnswer() {
        Rig rig;
        Answers answers;
        auto panel = openPanel(rig);
        rig.module->plainWriteAnswers = true;
        clickOn(*panel, "Command9");
        panel->setTextOf("Text4", "before");
        answers.answers = {Answer::Ok};
        clickOn(*panel, "Command11");
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB, "011000270001025AA5"}));
        // An ordinary 6-byte echo plus CRC is 8 bytes, and it is counted without reaching Text4,
        // which keeps "before".
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel->textOf("Text4"), QString("before"));
    }

    void automaticCalibrationByteExact_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("measured");
        QTest::addColumn<QString>("word");
        // Written words in hex: 0x138D = 5005, 0x1400 = 5120, 0x270B = 9995, 0x2700 = 9984, 0x2710
        // = 10000 and 0x1386 = 4998. The exact halves 5119.5, 9983.5 and 10000.5 each round to the
        // even neighbour.
        QTest::newRow("0-10V, 10010 mV") << "YA1001"
                                         << "10010"
                                         << "138D"; // 5005
        QTest::newRow("0-10V, 10239 mV") << "YA1001"
                                         << "10239"
                                         << "1400"; // 5119.5 goes to 5120
        QTest::newRow("0-20mA, 20010 uA") << "YA1002"
                                          << "20010"
                                          << "270B"; // 9995
        QTest::newRow("4-20mA, 20033 uA") << "YA1004"
                                          << "20033"
                                          << "2700"; // 9983.5 goes to 9984
        QTest::newRow("0-20mA, 19999 uA") << "YA1002"
                                          << "19999"
                                          << "2710"; // 10000.5 goes to 10000
        QTest::newRow("0-5V, 4998 mV") << "YA1003"
                                       << "4998"
                                       << "1386";
        // 4998.5 rounds once, to the even 4998, the same word as a measured 4998.
        QTest::newRow("0-5V, decimals") << "YA1003"
                                        << "4998.5"
                                        << "1386";
    }
    void automaticCalibrationByteExact() {
        QFETCH(QString, model);
        QFETCH(QString, measured);
        QFETCH(QString, word);
        Rig rig(model);
        Answers answers;
        auto panel = openPanel(rig);
        enterCalibration(rig, *panel);
        // Output 1, then the measured value; the empty script then cancels the box for output 2,
        // which ends the dialogue.
        answers.inputs = {"1", measured}; // then the next output is cancelled
        clickOn(*panel, "Command5");
        // The write goes out during the click, not on a tick, as fn 0x10 to register 0x0028 for
        // output 1.
        QCOMPARE(rig.wire(), QStringList{"01100028000102" + word});
        QCOMPARE(rig.module->calibrationValue(1), word.toUInt(nullptr, 16));
        QCOMPARE(panel->textOf("Text4"), spaced(QString("011000280001")));
        // The output box offers "1", the value box offers nothing, and the next output box offers
        // "2".
        QCOMPARE(answers.defaults, (QStringList{"1", "", "2"}));
        QCOMPARE(answers.shown[0].title, QString("DA输出控制-路号"));
        QCOMPARE(answers.shown[0].text, QString("请输入需要修改的数号,输入11结束！"));
        QCOMPARE(answers.shown[1].title, QString("输出实际值mV/uA"));
        QCOMPARE(answers.shown[1].text, QString("请输入输出读到的实际值(电压为mV/电流为uA),输入0不校准"));
        // openPanel had stopped the timer; the dialogue leaves it running.
        QVERIFY(panel->pollTimer()->isActive());
    }

    // The dialogue walks through the outputs; refused entries write nothing.
    void automaticCalibrationWalk() {
        Rig rig("YA1003");
        Answers answers;
        auto panel = openPanel(rig);
        enterCalibration(rig, *panel);
        panel->setTextOf("Text4", "old");
        // The output default moves on only after a valid output number, and the value box offers
        // the last value typed. That is why "0" and "abc" are followed by another 3 while the
        // defaults list shows "3" three times.
        answers.inputs = {
            "1",   "5002",  // written, next 2
            "2",   "",      // empty value, next 3
            "0",   "5000",  // no such output, 3 again
            "abc", "5000",  // 3 again
            "3",   "0",     // 0 is refused, next 4
            "4",   "-5",    // 5
            "5",   "24001", // 6
            "6",   "24000", // written (the largest accepted)
            "11",  "5000",  // refused, and the end
        };
        clickOn(*panel, "Command5");
        // Output 1 with 5002 goes to 0x0028 (0x138A), and output 6 with 24000 goes to 0x002D
        // (0x5DC0). Nothing else passed the checks.
        QCOMPARE(rig.wire(), (QStringList{"01100028000102138A", "0110002D0001025DC0"}));
        QCOMPARE(answers.defaults, (QStringList{"1", "", "2", "5002", "3", "", "3", "5000", "3", "5000", "4",
                                                "0", "5", "-5", "6", "24001", "7", "24000"}));
        QList<QString> messages;
        for (const auto& m : answers.messages()) {
            QCOMPARE(m.title, QString("输入错误"));
            QCOMPARE(m.icon, Icon::Critical);
            messages << m.text;
        }
        // One empty-value message and six range messages: output 0, output "abc", value 0, value
        // -5, value 24001 and output 11.
        QCOMPARE(messages, (QStringList{"输入值不能为空!", "输入值超范围!", "输入值超范围!", "输入值超范围!",
                                        "输入值超范围!", "输入值超范围!", "输入值超范围!"}));
        QVERIFY(answers.inputs.isEmpty());
        QCOMPARE(rig.module->calibrationValue(1), quint16(5002));
        QCOMPARE(rig.module->calibrationValue(6), quint16(24000));
        // Each pass clears the debug box; the last write's echo is what remains.
        QCOMPARE(panel->textOf("Text4"), QString());
        QVERIFY(panel->pollTimer()->isActive());
    }

    void automaticCalibrationEnds_data() {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<bool>("portClosed");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<int>("boxes");
        // Rows with the port closed check that a cancelled dialogue still leaves the port open.
        QTest::newRow("cancel on the output") << QStringList{} << true << QStringList{} << 1;
        QTest::newRow("cancel on the value") << QStringList{"1"} << true << QStringList{} << 2;
        // After output 10 the dialogue ends without another box, so the trailing "1" is never
        // used; the write goes to 0x0031 with 0x1388 = 5000.
        QTest::newRow("output 10 is the last")
            << QStringList{"10", "5000", "1"} << false << QStringList{"011000310001021388"} << 2;
        // Output 11 still asks for a value; the empty value brings a message as the third box, and
        // nothing is written.
        QTest::newRow("11 without a value") << QStringList{"11", ""} << false << QStringList{} << 3;
    }
    void automaticCalibrationEnds() {
        QFETCH(QStringList, inputs);
        QFETCH(bool, portClosed);
        QFETCH(QStringList, wire);
        QFETCH(int, boxes);
        Rig rig("YA1003");
        Answers answers;
        auto panel = openPanel(rig);
        enterCalibration(rig, *panel);
        if (portClosed) rig.link.setPortOpen(false);
        answers.inputs = inputs;
        clickOn(*panel, "Command5");
        QCOMPARE(answers.shown.size(), boxes);
        QCOMPARE(rig.wire(), wire);
        QVERIFY(panel->pollTimer()->isActive());
        // Whether the dialogue wrote, was cancelled or ended, the port is open and the poll timer
        // runs when it returns.
        QVERIFY(rig.link.portOpen());
    }

    // Closed in the middle of the dialogue: nothing more goes out and the panel is gone.
    void closingEndsTheAutomaticCalibration() {
        Rig rig;
        Answers answers;
        // A QPointer because closing deletes the panel, and the test then checks for null.
        QPointer<AnalogOutputPanel> panel = new AnalogOutputPanel(rig.env);
        panel->pollTimer()->stop();
        enterCalibration(rig, *panel);
        answers.inputs = {"1", "10010", "2", "10020"};
        int boxes = 0;
        answers.onInput = [&] {
            // The fourth box is the value box for output 2, so only output 1's write gets out.
            if (++boxes == 4) panel->close();
        };
        clickOn(*panel, "Command5");
        QCOMPARE(rig.wire(), QStringList{"01100028000102138D"});
        QTRY_VERIFY(panel.isNull());
        // 300 ms is longer than the 200 ms poll interval, so a timer left running would have sent
        // a read.
        QTest::qWait(300);
        QVERIFY(rig.takeRequests().isEmpty());
        // The main window is enabled again once the panel is gone.
        QVERIFY(rig.mainWindow.isEnabled());
    }

    void rangeWriteReadsBack() {
        Rig rig("YA1001");
        Answers answers;
        auto panel = openPanel(rig);
        qobject_cast<QComboBox*>(panel->control("Combo1"))->setCurrentIndex(0); // 0-5V
        // Comd2 is deferred, so nothing goes out until the tick.
        clickOn(*panel, "Comd2");
        QVERIFY(rig.takeRequests().isEmpty());
        panel->pollOnce();
        // After the block reads the tick writes 0x0057 and reads the same register back.
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB, "011000570001023033", "010300570001"}));
        // Text4 shows the unspaced hex echo with CRC, followed by the success text.
        QCOMPARE(panel->textOf("Text4"),
                 QString::fromLatin1(withCrc(QByteArray::fromHex("011000570001")).toHex().toUpper()) +
                     "修改成功");
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // The simulated module takes the range write as a change of model code.
        QCOMPARE(rig.module->model(), QString("YA1003"));
        QCOMPARE(panel->textOf("Combo1"), QString("0-5V"));
        QCOMPARE(panel->textOf("Text2"), QString("5000"));
        QVERIFY(answers.shown.isEmpty());
        // N follows: a measured 4998 on 0-5V writes 4998.
        enterCalibration(rig, *panel);
        answers.inputs = {"1", "4998"};
        clickOn(*panel, "Command5");
        QCOMPARE(rig.wire(), QStringList{"011000280001021386"});
    }

    void rangeWriteUnanswered() {
        Rig rig("YA1003");
        auto panel = openPanel(rig);
        qobject_cast<QComboBox*>(panel->control("Combo1"))->setCurrentIndex(1); // 0-20mA
        // Only the range write is ignored, so the read back still gets an answer.
        rig.module->silentTo = {{0x10, 0x0057}};
        clickOn(*panel, "Comd2");
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB, "011000570001023032", "010300570001"}));
        QCOMPARE(panel->textOf("Text4"), QString("修改不成功"));
        // With no reply, no bytes are counted.
        QCOMPARE(panel->textOf("Labfhzj"), QString("0"));
        // The module still says 0-5V, and the read back shows it.
        QCOMPARE(panel->textOf("Combo1"), QString("0-5V"));
        QCOMPARE(panel->textOf("Text2"), QString("5000"));
    }

    void rangeRead_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QString>("range");
        QTest::addColumn<QString>("text2");
        // Register values map to combo items. An unknown value such as 0x3039 falls back to 0-5V,
        // with Text2 set to that range's 5000.
        QTest::newRow("0x31") << 0x3031 << "0-10V"
                              << "10000";
        QTest::newRow("0x32") << 0x3032 << "0-20mA"
                              << "20000";
        QTest::newRow("0x34") << 0x3034 << "4-20MA"
                              << "20000";
        QTest::newRow("unknown digit: Text2 gets N") << 0x3039 << "0-5V"
                                                     << "5000";
    }
    void rangeRead() {
        QFETCH(int, reg);
        QFETCH(QString, range);
        QFETCH(QString, text2);
        Rig rig("YA1003");
        auto panel = openPanel(rig);
        // Text2 is set to something else first, so the check shows that the read rewrites it.
        panel->setTextOf("Text2", "1234");
        rig.module->setRegister(sim::OutputModule::kRange, static_cast<quint16>(reg));
        clickOn(*panel, "Comd13");
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB, "010300570001"}));
        QCOMPARE(panel->textOf("Combo1"), range);
        QCOMPARE(panel->textOf("Text2"), text2);
    }

    void singleOutput_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("request"); // empty: nothing sent
        QTest::addColumn<QString>("message"); // empty: none
        const QString tooBig = "输入值超范围!";
        // The written register is output minus one, so output 3 goes to 0x0002 and output 10 to
        // 0x0009; 0x1770 = 6000, 0x2EE0 = 12000, 0x4E20 = 20000.
        QTest::newRow("output 3, 5000") << "YA1003" << QStringList{"3", "5000"} << "011000020001021388"
                                        << "";
        QTest::newRow("0-5V takes 6000") << "YA1003" << QStringList{"3", "6000"} << "011000020001021770"
                                         << "";
        QTest::newRow("0-5V refuses 6001") << "YA1003" << QStringList{"3", "6001"} << "" << tooBig;
        QTest::newRow("0-10V takes 12000") << "YA1001" << QStringList{"10", "12000"} << "011000090001022EE0"
                                           << "";
        QTest::newRow("0-10V refuses 12001") << "YA1001" << QStringList{"1", "12001"} << "" << tooBig;
        // The bound here is 20000 for current, which is lower than the 24000 the synchronous box
        // accepts.
        QTest::newRow("0-20mA stops at 20000") << "YA1002" << QStringList{"1", "20001"} << "" << tooBig;
        QTest::newRow("4-20mA takes 20000") << "YA1004" << QStringList{"1", "20000"} << "011000000001024E20"
                                            << "";
        // 255.5 rounds once, to the even 256 (0x0100).
        QTest::newRow("rounded once, halves to even")
            << "YA1002" << QStringList{"1", "255.5"} << "011000000001020100"
            << "";
        QTest::newRow("output 0") << "YA1003" << QStringList{"0", "5000"} << "" << tooBig;
        QTest::newRow("output 11") << "YA1003" << QStringList{"11", "5000"} << "" << tooBig;
        QTest::newRow("output abc") << "YA1003" << QStringList{"abc", "5000"} << "" << tooBig;
        QTest::newRow("output 2.5") << "YA1003" << QStringList{"2.5", "5000"} << "" << tooBig;
        QTest::newRow("negative value") << "YA1003" << QStringList{"1", "-5"} << "" << tooBig;
        QTest::newRow("value not a number") << "YA1003" << QStringList{"1", "12abc"} << "" << tooBig;
        QTest::newRow("empty value") << "YA1003" << QStringList{"1", ""} << ""
                                     << "输入值不能为空!";
        QTest::newRow("cancel on the output") << "YA1003" << QStringList{} << ""
                                              << "";
        QTest::newRow("cancel on the value") << "YA1003" << QStringList{"1"} << ""
                                             << "";
    }
    void singleOutput() {
        QFETCH(QString, model);
        QFETCH(QStringList, inputs);
        QFETCH(QString, request);
        QFETCH(QString, message);
        Rig rig(model);
        Answers answers;
        auto panel = openPanel(rig);
        panel->setTextOf("Text4", "before");
        // The first pass runs with the port closed: every prompt and check happens, but nothing
        // can be sent.
        rig.link.setPortOpen(false);
        answers.inputs = inputs;
        clickOn(*panel, "Command12");
        QCOMPARE(answers.shown.value(0).text, QString("请输入需要修改的数号"));
        QCOMPARE(answers.shown.value(0).title, QString("DA输出控制-路号"));
        QCOMPARE(answers.defaults.value(0), QString("1"));
        if (inputs.size() >= 1) {
            QCOMPARE(answers.shown.value(1).text, QString("请输入DA输出值"));
            QCOMPARE(answers.shown.value(1).title, QString("DA输出值修改"));
            QCOMPARE(answers.defaults.value(1), QString());
        }
        const auto messages = answers.messages();
        if (message.isEmpty()) {
            QVERIFY(messages.isEmpty());
        } else {
            QCOMPARE(messages.size(), 1);
            QCOMPARE(messages[0].text, message);
            QCOMPARE(messages[0].title, QString("输入错误"));
            QCOMPARE(messages[0].icon, Icon::Critical);
        }
        // The port was closed: nothing could go out, and it is open again afterwards.
        QVERIFY(rig.takeRequests().isEmpty());
        QVERIFY(rig.link.portOpen());
        QVERIFY(panel->pollTimer()->isActive());
        if (request.isEmpty()) {
            QCOMPARE(panel->textOf("Text4"), QString("before"));
            return;
        }
        // Once more with the port open.
        answers.inputs = inputs;
        clickOn(*panel, "Command12");
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(panel->textOf("Text4"), spaced(QString(request).left(12)));
        // Characters 6 and 7 are the low byte of the start register, so "02" gives output 3.
        const int output = (QString(request).mid(6, 2).toInt(nullptr, 16)) + 1;
        QCOMPARE(rig.module->setValue(output), quint16(QString(request).right(4).toUInt(nullptr, 16)));
    }

    void manualCalibration_data() {
        QTest::addColumn<QStringList>("inputs");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("message");
        const QString tooBig = "输入值超范围!";
        // Calibration registers start at 0x0028 for output 1, so output 10 is 0x0031. 5119.5
        // rounds to 5120 (0x1400); 0.4 rounds to 0 and is refused like 0.
        QTest::newRow("output 1, 5004") << QStringList{"1", "5004"} << "01100028000102138C"
                                        << "";
        QTest::newRow("output 10, 24000") << QStringList{"10", "24000"} << "011000310001025DC0"
                                          << "";
        QTest::newRow("rounded once") << QStringList{"2", "5119.5"} << "011000290001021400"
                                      << "";
        QTest::newRow("above 24000") << QStringList{"1", "24001"} << "" << tooBig;
        QTest::newRow("zero") << QStringList{"1", "0"} << "" << tooBig;
        QTest::newRow("rounds to zero") << QStringList{"1", "0.4"} << "" << tooBig;
        QTest::newRow("output 11") << QStringList{"11", "5000"} << "" << tooBig;
        QTest::newRow("output 0") << QStringList{"0", "5000"} << "" << tooBig;
        QTest::newRow("not a number") << QStringList{"1", "x"} << "" << tooBig;
        // The empty-value text here differs from the one the automatic calibration and
        // single-output rows expect.
        QTest::newRow("empty") << QStringList{"1", ""} << ""
                               << "输入值为空!";
        QTest::newRow("cancel") << QStringList{"1"} << ""
                                << "";
    }
    void manualCalibration() {
        QFETCH(QStringList, inputs);
        QFETCH(QString, request);
        QFETCH(QString, message);
        Rig rig;
        Answers answers;
        auto panel = openPanel(rig);
        answers.inputs = inputs;
        // Command4 only marks the dialogue, so no box opens until the tick.
        clickOn(*panel, "Command4"); // enabled from load until block B decides
        QVERIFY(answers.shown.isEmpty());
        // The boxes open inside this tick after both block reads, so any write follows kBlockB.
        panel->pollOnce();
        QStringList wire = {kBlockA, kBlockB};
        if (!request.isEmpty()) wire << request;
        QCOMPARE(rig.wire(), wire);
        // The value box offers 5004 in every row, including the cancelled one.
        QCOMPARE(answers.defaults, (QStringList{"1", "5004"}));
        QCOMPARE(answers.shown[0].title, QString("DA输出控制-路号"));
        if (inputs.size() > 1) {
            QCOMPARE(answers.shown[1].text, QString("请输入需要写入的输出DA值"));
            QCOMPARE(answers.shown[1].title, QString("手动校准DA输出"));
        }
        const auto messages = answers.messages();
        QCOMPARE(messages.size(), message.isEmpty() ? 0 : 1);
        if (!message.isEmpty()) QCOMPARE(messages[0].text, message);
        if (!request.isEmpty()) QCOMPARE(panel->textOf("Text4"), spaced(request.left(12)));
    }

    void syncWrites_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("request"); // empty: refused
        // Ten registers from 0x0000 for outputs and from 0x0028 for calibration values.
        // Calibration accepts up to 65535 (0xFFFF) and refuses 70000 and decimals; outputs refuse
        // negative and non-numeric text.
        QTest::newRow("outputs") << "Comd3"
                                 << "Text2"
                                 << "5000"
                                 << "01100000000A14" + tenTimes("1388");
        QTest::newRow("outputs, negative") << "Comd3"
                                           << "Text2"
                                           << "-5"
                                           << "";
        QTest::newRow("outputs, not a number") << "Comd3"
                                               << "Text2"
                                               << "abc"
                                               << "";
        QTest::newRow("calibration values") << "Command7"
                                            << "Text1"
                                            << "5004"
                                            << "01100028000A14" + tenTimes("138C");
        QTest::newRow("calibration values, 70000") << "Command7"
                                                   << "Text1"
                                                   << "70000"
                                                   << "";
        QTest::newRow("calibration values, 65535") << "Command7"
                                                   << "Text1"
                                                   << "65535"
                                                   << "01100028000A14" + tenTimes("FFFF");
        QTest::newRow("calibration values, decimals") << "Command7"
                                                      << "Text1"
                                                      << "5000.5"
                                                      << "";
    }
    void syncWrites() {
        QFETCH(QString, button);
        QFETCH(QString, box);
        QFETCH(QString, typed);
        QFETCH(QString, request);
        // 0-20mA, so 5000 is inside the Text2 bound.
        Rig rig("YA1002");
        Answers answers;
        auto panel = openPanel(rig);
        panel->setTextOf(box, typed);
        // The value is checked and kept on the click, and the error box appears then.
        clickOn(*panel, button);
        QVERIFY(rig.takeRequests().isEmpty()); // the tick sends it
        if (request.isEmpty()) {
            QCOMPARE(answers.texts(), QStringList{"输入值超范围!"});
            QCOMPARE(answers.shown[0].title, QString("输入错误"));
            QCOMPARE(answers.shown[0].icon, Icon::Critical);
        } else {
            QVERIFY(answers.shown.isEmpty());
        }
        // What was checked is what goes out, whatever the box says by the tick.
        panel->setTextOf(box, "1");
        panel->pollOnce();
        QStringList wire = {kBlockA, kBlockB};
        if (!request.isEmpty()) wire << request;
        QCOMPARE(rig.wire(), wire);
        if (request.isEmpty()) return;
        // An 8-byte echo: 6 bytes plus CRC.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel->textOf("Text4"), spaced(request.left(12)));
        // Polling restarted after the write.
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
        // The last four hex digits are the word, repeated in all ten registers.
        const int word = request.right(4).toInt(nullptr, 16);
        for (int k = 1; k <= 10; ++k)
            QCOMPARE(button == "Comd3" ? rig.module->setValue(k) : rig.module->calibrationValue(k),
                     quint16(word));
    }

    // Every deferred request in one tick, in their order.
    void deferredOrder() {
        Rig rig("YA1003");
        Answers answers;
        auto panel = openPanel(rig);
        // The counters are cleared so that Command11 is enabled; the Ok answer passes its
        // confirmation.
        clickOn(*panel, "Command9");
        answers.answers = {Answer::Ok};
        answers.inputs = {"1", "5004"};
        clickOn(*panel, "Comd13");
        clickOn(*panel, "Command7");
        clickOn(*panel, "Command4");
        clickOn(*panel, "Comd3");
        clickOn(*panel, "Comd2");
        clickOn(*panel, "Command11");
        // A second Comd2 in the same tick does not add a second range write.
        clickOn(*panel, "Comd2"); // once a tick
        panel->pollOnce();
        panel->pollTimer()->stop(); // restarted by the synchronous writes
        const QStringList wire = rig.wire();
        // Two block reads plus six deferred requests.
        QCOMPARE(wire.size(), 8);
        // The tick sends them in a fixed order, not in click order: calibration start, range
        // write, sync outputs, manual calibration, sync calibration values and range read. Text1
        // and Text2 still hold 5000 (0x1388).
        QCOMPARE(wire.mid(2),
                 (QStringList{"011000270001025AA5", "011000570001023033", "01100000000A14" + tenTimes("1388"),
                              "01100028000102138C", "01100028000A14" + tenTimes("1388"), "010300570001"}));
        // The deferred requests were used up by the previous tick.
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{kBlockA, kBlockB}));
    }

    // The demo bus places the module where the demo finds it, and it answers the poll.
    void demoModule() {
        Rig rig;
        // A second module made by the bus itself, by address and model code, is checked to be an
        // OutputModule.
        auto& m = rig.bus.add(2, "YA1004");
        QVERIFY(dynamic_cast<sim::OutputModule*>(&m));
        rig.selected.address = "2";
        rig.selected.modelCode = "YA1004";
        auto panel = openPanel(rig);
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf("Combo1"), QString("4-20MA"));
        QVERIFY(!panel->textOf("Text3(0)").isEmpty());
        // The value divided by 100 equals 100, so the value is between 10000 and 10099.
        QCOMPARE(panel->textOf("Text3(11)").toInt() / 100, 100); // near 10000 on a current range
    }
};

QTEST_MAIN(TestAnalogOutput)
#include "tst_analogoutput.moc"
