/*
 * Drives the 24-channel alarm panel against a simulated module on a test bus and checks both the
 * frames it sends and what its boxes show. Each test builds a fresh Rig and opens the panel
 * through openPanel, which stops the poll timer and discards the opening traffic. From then on
 * pollOnce, clickOn and the mode buttons are the only sources of requests. Module24 lets a test
 * silence chosen read blocks or refuse chosen functions. wire() drains the captured requests as
 * upper-case hex without their CRC, and ScriptedPrompts answers and records every prompt. The last
 * group runs the automatic calibration with the bench's hold modes, a stop press and a close while
 * a reply is pending.
 */
#include "core/Format.h"
#include "link/ModbusCrc.h"
#include "panels/ac/AlarmPanels.h"
#include "sim/AlarmModules.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TapLog.h"
#include "support/Waits.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

using namespace qd;
using Answer = Prompts::Answer;
using Hold = sim::CalibrationBench::Hold;

namespace {

// The module, with reads of chosen blocks left unanswered and requests of chosen functions answered
// with an exception.
class Module24 : public sim::Alarm24Module {
public:
    using Alarm24Module::Alarm24Module;
    // Start registers whose function 3 reads get an empty answer, so the panel's read of that
    // block goes unanswered.
    QSet<int> silentStarts;
    // Function codes answered with exception code 4 instead of the normal reply. The silence check
    // runs first, so a silenced read never becomes an exception.
    QSet<int> refusedFunctions;
    // Takes the function from byte 1 and the start register big-endian from bytes 2 and 3. For
    // example, 01 03 00 64 00 18 gives fn 3 and start 0x64 = 100. Requests that are neither
    // silenced nor refused go to the simulated module unchanged.
    QByteArray answer(const QByteArray& request, double seconds) override {
        const int fn = static_cast<quint8>(request[1]);
        const int start = (static_cast<quint8>(request[2]) << 8) | static_cast<quint8>(request[3]);
        if (fn == 3 && silentStarts.contains(start)) return {};
        if (refusedFunctions.contains(fn)) return withCrc(exception(static_cast<quint8>(request[0]), fn, 4));
        return Alarm24Module::answer(request, seconds);
    }
};

// Panel environment with one KX1001 module at address 1 on the bus. The selection is set to match
// its 250 and 5 ranges.
struct Rig : PanelRig {
    Module24* module = nullptr;
    // Ranges the module reports: the panel's R must not follow them.
    Rig() {
        // The bus owns the module. The cast only restores the type of the object that was just
        // added, so tests can reach silentStarts and refusedFunctions.
        module = static_cast<Module24*>(&bus.add(std::make_unique<Module24>(1, "KX1001", 250, 5)));
        // Zero bench delays by default. pollWaitsForTheRun sets its own to make the signal come
        // late.
        module->bench().setDelays(0, 0);
        selected.modelCode = "KX1001";
        selected.voltageRange = 250;
        selected.currentRange = 5;
    }
    // Drains the requests taken since the last call and turns each into upper-case hex without its
    // two CRC bytes. A 24-register read from 0 becomes 010300000018.
    QStringList wire() {
        QStringList out;
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
};

// Builds the panel, stops the timer it starts and throws away what it sent while opening. Each
// test then sees only the requests its own steps cause.
std::unique_ptr<Alarm24Panel> openPanel(Rig& rig) {
    auto panel = std::make_unique<Alarm24Panel>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}

// Clicks the mode radio button itself, so the panel's toggle handling runs as it would for a user.
void select(TestPanel& panel, const QString& option) {
    qobject_cast<QRadioButton*>(panel.control(option))->click();
}

// Appends the CRC of the given bytes, then formats the whole frame with fmt::dumpBytes, the form
// the debug box uses for replies.
QString dumped(const QString& hexWithoutCrc) {
    return fmt::dumpBytes(withCrc(QByteArray::fromHex(hexWithoutCrc.toLatin1())));
}
// The same dump, trimmed, with a single leading blank; the debug box uses this form for the
// request text.
QString spaced(const QString& hexWithoutCrc) {
    return " " + dumped(hexWithoutCrc).trimmed();
}

// Index of the first request starting with prefix, or -1 when none does.
qsizetype firstStarting(const QStringList& requests, const QString& prefix) {
    for (qsizetype i = 0; i < requests.size(); ++i)
        if (requests[i].startsWith(prefix)) return i;
    return -1;
}

// All function 06 requests followed by all function 10 ones. Wire order is kept only within each
// function.
QStringList writesIn(const QStringList& wire) {
    return MeterRig::withFunction(wire, "06") + MeterRig::withFunction(wire, "10");
}

// Function CE, sub-code 1A, then the channel as two upper-case hex digits; k = 10 gives 01CE1A0A.
QString calibrationOf(int k) {
    return QStringLiteral("01CE1A%1").arg(k, 2, 16, QLatin1Char('0')).toUpper();
}
// One-register read at k - 1. The blank only separates %1 from the count and is removed
// afterwards, so k = 24 gives 010300170001.
QString readOf(int k) {
    return QStringLiteral("010300%1 0001").arg(k - 1, 2, 16, QLatin1Char('0')).toUpper().remove(' ');
}

} // namespace

class TestAlarm24 : public QObject {
    Q_OBJECT
private slots:
    // One tick reads, in this order, the four 24-register blocks at 0x00, 0x64, 0x7C and 0x94,
    // then two registers at 0x18 and one at 0x61.
    void tickReadsSixBlocks() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{"010300000018", "010300640018", "0103007C0018", "010300940018",
                                          "010300180002", "010300610001"}));
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf("Label3(5)"), QString("通讯正常!"));
        QCOMPARE(panel->textOf("Command3"), QString("清空显示"));
        // This panel has no LabTX control at all.
        QVERIFY(!panel->hasControl("LabTX"));
    }

    // The skeleton leaves out or renames what these panels use otherwise: each name is one control.
    void everyNameIsOneControl() {
        Rig rig;
        auto panel = openPanel(rig);
        QStringList names;
        // Unnamed widgets cannot clash, and Qt's own children carry qt_ names, so both are left
        // out.
        for (const QWidget* w : panel->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) names << w->objectName();
        names.sort();
        // After sorting, equal names sit next to each other, so comparing each name with the one
        // before finds every duplicate.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY2(names[i] != names[i - 1], qPrintable(names[i]));
    }

    void decodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // The word 0x1388 = 5000 at R 10000 shows 5000 × 10000 / 10000 = 5000.0000.
        // rangeBoxScalesTheChannels checks the same rule at R 20.
        QTest::newRow("channel 1 at R 10000") << 0x00 << QList<int>{0x1388} << "Text3(0)"
                                              << "5000.0000";
        // 0x8001 without bit 15 is 1, shown as 1.0000.
        QTest::newRow("channel 24 bit 15 ignored") << 0x17 << QList<int>{0x8001} << "Text3(23)"
                                                   << "1.0000";
        // Thresholds 1 start at 0x64, so channel 24's is 0x64 + 23 = 0x7B and lands in Text3(24 +
        // 23) = Text3(47).
        QTest::newRow("threshold 1 of channel 24") << 0x7B << QList<int>{0x0050} << "Text3(47)"
                                                   << "80";
        // Functions start at 0x7C and fill Text3(48) onwards.
        QTest::newRow("function of channel 1") << 0x7C << QList<int>{0x0003} << "Text3(48)"
                                               << "3";
        // 0x94 is threshold 2 of channel 1, shown in Text3(72). 0x8005 loses bit 15 and shows 5.
        QTest::newRow("threshold 2 masked") << 0x94 << QList<int>{0x8005} << "Text3(72)"
                                            << "5";
        // The delay is shown whole, bit 15 included: 0x8061 = 32865.
        QTest::newRow("delay keeps bit 15") << 0x61 << QList<int>{0x8061} << "Txtbjys"
                                            << "32865";
        // The high byte of 0x0A05 gives relays 1-8 (A) and its low byte gives 9-16 (5). Of 0xFF3C
        // only the low byte, 3C, is shown for 17-24; FF does not appear.
        QTest::newRow("relay states") << 0x18 << QList<int>{0x0A05, 0xFF3C} << "Text4"
                                      << "继电器状态代码:1-8路A 9-16路5 17-24路3C ";
    }
    void decodes() {
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig;
        // Pins each word at reg, reg + 1 and so on before the panel opens, so the first tick reads
        // them.
        for (int k = 0; k < words.size(); ++k)
            rig.module->pin(reg + k, static_cast<quint16>(words[k]));
        auto panel = openPanel(rig);
        QCOMPARE(panel->textOf("Text1(0)"), QString("10000")); // not from the selection
        panel->pollOnce();
        QCOMPARE(panel->textOf(box), expected);
    }

    // With 20 typed into Text1(0), the word 5000 on channel 6 shows 5000 × 20 / 10000 = 10.0000.
    // The box sets the scale, not the selection.
    void rangeBoxScalesTheChannels() {
        Rig rig;
        rig.module->pin(0x05, 0x1388);
        auto panel = openPanel(rig);
        panel->setTextOf("Text1(0)", "20");
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(5)"), QString("10.0000"));
    }

    void failedBlocks_data() {
        QTest::addColumn<int>("start");
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("mark");
        QTest::addColumn<QString>("status");
        // A silent channel block blanks its 24 boxes, and the status shows 通讯错误!.
        QTest::newRow("A blanks the channels") << 0x00 << 0 << " "
                                               << "通讯错误!";
        // A silent threshold, function or threshold 2 block marks its 24 boxes with a red X, while
        // the status still shows 通讯正常!.
        QTest::newRow("B") << 0x64 << 24 << "X"
                           << "通讯正常!";
        QTest::newRow("C") << 0x7C << 48 << "X"
                           << "通讯正常!";
        QTest::newRow("D") << 0x94 << 72 << "X"
                           << "通讯正常!";
    }
    void failedBlocks() {
        QFETCH(int, start);
        QFETCH(int, first);
        QFETCH(QString, mark);
        QFETCH(QString, status);
        Rig rig;
        auto panel = openPanel(rig);
        // The first tick fills every box, so blanks and marks left by the second tick stand out.
        panel->pollOnce();
        rig.module->silentStarts.insert(start);
        // B-D report good news after a failed A; with A failing alone the last word is A's.
        if (start == 0x00) rig.module->silentStarts += QSet<int>{0x64, 0x7C, 0x94};
        panel->pollOnce();
        // Boxes 0-95 hold the four blocks in read order, 24 each. Boxes outside the silent block
        // are checked only when A did not fail, because then all four blocks are silent.
        for (int k = 0; k < 96; ++k) {
            const QString text = panel->textOf(QStringLiteral("Text3(%1)").arg(k));
            const bool marked = k >= first && k < first + 24;
            if (marked) QCOMPARE(text, mark);
            if (!marked && start != 0x00) QVERIFY(text != " " && text != "X");
        }
        // Only the first marked box's colour is checked, against red.
        if (mark == "X")
            QCOMPARE(panel->control(QStringLiteral("Text3(%1)").arg(first))->palette().color(QPalette::Text),
                     QColor(Qt::red));
        QCOMPARE(panel->textOf("Label3(5)"), status);
    }

    // When the two-word read at 0x18 gets no answer, Text4 keeps only its caption with no code
    // groups after it.
    void relayStatesFailedLeaveTheirCaption() {
        Rig rig;
        auto panel = openPanel(rig);
        rig.module->silentStarts.insert(0x18);
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text4"), QString("继电器状态代码:"));
    }

    void writes_data() {
        QTest::addColumn<QString>("valueBox");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Channel 24's threshold 1 is register 0x7B; 50 is 0x32.
        QTest::newRow("threshold 1 of channel 24") << "Text1(1)"
                                                   << "50"
                                                   << "Text2"
                                                   << "24"
                                                   << "Command1"
                                                   << "0106007B0032";
        // Threshold 2 of channel 1 is register 0x94; 1799 = 0x0707 goes through as a single write.
        QTest::newRow("threshold 2 of channel 1") << "Text1(3)"
                                                  << "1799"
                                                  << "Text6"
                                                  << "1"
                                                  << "Command12"
                                                  << "010600940707";
        // The function of channel 13 is at 0x7C + 12 = 0x88.
        QTest::newRow("function of channel 13") << "Text1(2)"
                                                << "4"
                                                << "Text5"
                                                << "13"
                                                << "Command7"
                                                << "010600880004";
        // Channels 13-24 start at 0x64 + 12 = 0x70: 12 registers and 24 bytes, each word 40 =
        // 0x0028.
        QTest::newRow("thresholds 1 of 13-24") << "Text1(1)"
                                               << "40"
                                               << ""
                                               << ""
                                               << "Command4"
                                               << "01100070000C18" + QString("0028").repeated(12);
        // Functions 1-12 start at 0x7C: 12 words, each 2.
        QTest::newRow("functions of 1-12") << "Text1(2)"
                                           << "2"
                                           << ""
                                           << ""
                                           << "Command8"
                                           << "0110007C000C18" + QString("0002").repeated(12);
    }
    void writes() {
        QFETCH(QString, valueBox);
        QFETCH(QString, value);
        QFETCH(QString, numberBox);
        QFETCH(QString, number);
        QFETCH(QString, button);
        QFETCH(QString, request);
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        // Option1 enables the setting controls, as modes checks.
        select(*panel, "Option1");
        panel->setTextOf(valueBox, value);
        // Group rows have no number box.
        if (!numberBox.isEmpty()) panel->setTextOf(numberBox, number);
        clickOn(*panel, button);
        // The write ends in read mode, which restarts the poll timer. Stopping it keeps later
        // ticks out of the captured requests.
        panel->pollTimer()->stop();
        // Blanks in the expected request are only for reading and are removed before comparing.
        QCOMPARE(writesIn(rig.wire()), QStringList{QString(request).remove(' ')});
        QVERIFY(prompts.shown.isEmpty());
        QVERIFY(panel->isReadMode());
        // For these writes the reply is the first six bytes of the request plus CRC, so the debug
        // box must end with the dump of the first 12 hex digits.
        QVERIFY(panel->textOf("Text4").endsWith(dumped(QString(request).remove(' ').left(12))));
    }

    void refused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        const QString threshold = "写入的报警阀值不正确,请重新输入!阀值范围为5-110!";
        QTest::newRow("1800 in a group") << "Text1(1)"
                                         << "1800"
                                         << "Command2" << threshold;
        // 1800 is refused both in a group and as a single threshold 2 write, while 1799 goes
        // through in writes.
        QTest::newRow("1800 single") << "Text1(3)"
                                     << "1800"
                                     << "Command12" << threshold;
        QTest::newRow("function 5, 13-24") << "Text1(2)"
                                           << "5"
                                           << "Command5"
                                           << "写入的功能代码不正确,请重新输入!功能代码范围为0-3!";
        // Each number box refuses channels outside 1-24: Text2, Text5 and Text7 alike.
        QTest::newRow("channel 0") << "Text2"
                                   << "0"
                                   << "Command1"
                                   << "路号应为1到24之间的整数!";
        QTest::newRow("channel 25") << "Text5"
                                    << "25"
                                    << "Command7"
                                    << "路号应为1到24之间的整数!";
        QTest::newRow("relay 25") << "Text7"
                                  << "25"
                                  << "Command15"
                                  << "路号应为1到24之间的整数!";
        // 65536 is one past the largest 16-bit value.
        QTest::newRow("delay 65536") << "Txtbjys"
                                     << "65536"
                                     << "Command20"
                                     << "报警延时应为0到65535之间的整数!";
    }
    void refused() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, button);
        QFETCH(QString, message);
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        panel->setTextOf(box, value);
        clickOn(*panel, button);
        panel->pollTimer()->stop();
        // Only the last prompt's text is compared. The refusal must also keep every write off the
        // wire.
        QCOMPARE(prompts.lastText(), message);
        QVERIFY(writesIn(rig.wire()).isEmpty());
    }

    void relayCommandsAppendTheirReply_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Relay 5 is register 0xCC = 0xC8 + 4; FF00 closes it and 0000 opens it.
        QTest::newRow("close relay 5") << "Command15"
                                       << "010600CCFF00";
        QTest::newRow("open relay 5") << "Command16"
                                      << "010600CC0000";
        // Command17 and Command18 write the fixed registers 0xFF and 0xFA. Their requests do not
        // depend on Text7.
        QTest::newRow("special closing") << "Command17"
                                         << "010600FFFF00";
        QTest::newRow("start alarm detection") << "Command18"
                                               << "010600FA00FF";
    }
    void relayCommandsAppendTheirReply() {
        QFETCH(QString, button);
        QFETCH(QString, request);
        Rig rig;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        panel->setTextOf("Text7", "5");
        // A known prefix in the debug box shows that the reply is appended to the text rather than
        // written over it.
        panel->setTextOf("Text4", "x ");
        clickOn(*panel, button);
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(panel->textOf("Text4"), "x " + dumped(request));
        // Unlike the threshold and function writes, these commands leave the panel out of read
        // mode.
        QVERIFY(!panel->isReadMode());
    }

    void relaysShowInTheStateText() {
        Rig rig;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        // Closes relays 1, 10 and 17, one in each state group.
        for (const QString& n : {"1", "10", "17"}) {
            panel->setTextOf("Text7", n);
            clickOn(*panel, "Command15");
        }
        // One tick reads the states. Relay 1 is bit 0 of group 1-8 (1) and relay 10 is bit 1 of
        // 9-16 (2). Group 17-24 shows 0x81: relay 17 in bit 0 plus bit 7.
        panel->pollOnce();
        // Channel 24 runs above its 90 % threshold.
        QCOMPARE(panel->textOf("Text4"), QString("继电器状态代码:1-8路1 9-16路2 17-24路81 "));
    }

    void delayAndAdReset() {
        Rig rig;
        auto panel = openPanel(rig);
        clickOn(*panel, "Command21"); // enabled while reading, sent by the next tick
        // The click itself sends nothing.
        QVERIFY(rig.wire().isEmpty());
        panel->pollOnce();
        QCOMPARE(writesIn(rig.wire()), QStringList{"010600FE0000"});
        // The module echoes the write, so the reply dump equals the request's.
        QCOMPARE(panel->textOf("Text4"), spaced("010600FE0000"));
        // The module saw exactly one reset.
        QCOMPARE(rig.module->adResets(), 1);
        select(*panel, "Option1");
        panel->setTextOf("Txtbjys", "5");
        clickOn(*panel, "Command20");
        QCOMPARE(rig.wire(), QStringList{"010600610005"});
        QCOMPARE(panel->textOf("Text4"), spaced("010600610005"));
        // Labfhzj shows 8 after this full reply.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        rig.module->setFault(sim::Fault::Short, 1);
        clickOn(*panel, "Command20");
        QCOMPARE(panel->textOf("Text4"), spaced("010600610005")); // kept
        // The short reply leaves the debug box unchanged, and Labfhzj shows 4 instead of 8.
        QCOMPARE(panel->textOf("Labfhzj"), QString("4"));
    }

    void allRelaysAtOnce() {
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        clickOn(*panel, "Command13");
        // Function 0F writes 24 coils from 0xC8 with 3 data bytes, all ones, to close every relay.
        QCOMPARE(rig.wire(), QStringList{"010F00C8001803FFFFFF"});
        // The debug box holds the reply dump, then 返回, then the spaced request.
        QCOMPARE(panel->textOf("Text4"), dumped("010F00C80018") + "返回" + spaced("010F00C8001803FFFFFF"));
        QVERIFY(rig.module->relayClosed(12));
        // From here on function 0F gets an exception, which Command14 must report with the
        // conflict prompt.
        rig.module->refusedFunctions.insert(0x0F);
        clickOn(*panel, "Command14");
        QCOMPARE(prompts.lastText(), QString("读取与发送命令冲突，命令发送不成功,请重新发送"));
        QCOMPARE(prompts.shown.last().title, QString("返回提示"));
    }

    void calibrationCommands() {
        Rig rig;
        ScriptedPrompts prompts;
        // The first prompt shown is confirmed and the second cancelled.
        prompts.answers = {Answer::Ok, Answer::Cancel};
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        clickOn(*panel, "Comv");
        QVERIFY(panel->textOf("Text4").startsWith(" 1 0A 31 =>01 CE 0A 31 "));
        // Labfhzj shows 38 after the first calibration and 76 after the second.
        QCOMPARE(panel->textOf("Labfhzj"), QString("38"));
        clickOn(*panel, "Command10");
        QVERIFY(panel->textOf("Text4").startsWith(" 1 1A 33 =>01 CE 1A 33 "));
        QCOMPARE(panel->textOf("Labfhzj"), QString("76"));
        clickOn(*panel, "comzbzj"); // cancelled
        const QStringList sent = rig.wire();
        // Only the two confirmed commands went out; the cancelled comzbzj sent nothing.
        QCOMPARE(sent.size(), 2);
        QCOMPARE(prompts.shown.size(), 2);
        QCOMPARE(prompts.shown[0].text, QString("你确定要校准额定值吗？按ENTER确认"));
    }

    void modes() {
        Rig rig;
        auto panel = openPanel(rig);
        // Controls that must be off while reading and on in Option1.
        const QStringList guarded{"comi",          "Comv",          "Comfzjz",     "comzbzj",   "Command10",
                                  "FraThreshold1", "FraThreshold2", "FraFunction", "Command15", "Command16",
                                  "Command17",     "Command13",     "Command14",   "Command18", "Command20"};
        for (const QString& n : guarded)
            QVERIFY2(!panel->control(n)->isEnabled(), qPrintable(n));
        // Command21 and Command19 stay usable in read mode; Command21 is queued for the next tick,
        // as delayAndAdReset shows.
        QVERIFY(panel->control("Command21")->isEnabled());
        QVERIFY(panel->control("Command19")->isEnabled());
        // This panel has no third mode button.
        QVERIFY(!panel->hasControl("Option3"));
        select(*panel, "Option1");
        // Leaving read mode stops the poll timer, and Option2 starts it again.
        QVERIFY(!panel->pollTimer()->isActive());
        for (const QString& n : guarded)
            QVERIFY2(panel->control(n)->isEnabled(), qPrintable(n));
        select(*panel, "Option2");
        QVERIFY(panel->pollTimer()->isActive());
    }

    // ---- automatic calibration ----

    void fullRun() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        // A short pace of 20 and 20 lets the whole 24-channel run finish inside the test.
        panel->setAutoCalibrationPace(20, 20);
        // The click returns only after the run ends, so the wire already holds every frame.
        clickOn(*panel, "Command19");
        const QStringList sent = rig.wire();
        // Every channel waited for, calibrated, and (but the last) taken away again.
        const QStringList calibrations = MeterRig::withFunction(sent, "CE");
        // Exactly one calibration frame per channel, in channel order.
        QCOMPARE(calibrations.size(), 24);
        for (int k = 1; k <= 24; ++k) {
            QVERIFY(calibrations[k - 1].startsWith(calibrationOf(k)));
            const qsizetype at = firstStarting(sent, calibrationOf(k));
            // With the Operator hold, the frame just before each calibration is a read of its
            // channel. Every channel except 24 is also followed directly by one more read of it.
            QCOMPARE(sent[at - 1], readOf(k));
            if (k < 24) QCOMPARE(sent[at + 1], readOf(k));
        }
        QVERIFY(sent.last().startsWith(calibrationOf(24)));
        // Channel 24 was last read with its signal on, above 8000.
        QVERIFY(panel->textOf("Text3(23)").toDouble() > 8000);
        QCOMPARE(panel->textOf("Text8"), QString("24"));
        QVERIFY(panel->textOf("Text4").startsWith(" 1 1A  =>24 01 CE 1A "));
        // 120 = 24 × 5 after the full run.
        QCOMPARE(panel->textOf("Labfhzj"), QString::number(24 * 5));
        QCOMPARE(panel->textOf("Command19"), QString("自动校准"));
        // A finished run leaves the poll timer stopped and the button caption back to 自动校准.
        QVERIFY(!panel->pollTimer()->isActive());
    }

    void signalNeverComes() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        // The signal never appears, so the run gives up while waiting at its first channel.
        rig.module->bench().setHold(Hold::NeverApplied);
        auto panel = openPanel(rig);
        panel->setAutoCalibrationPace(1, 1);
        // The run starts at channel 3.
        panel->setTextOf("Text8", "3");
        clickOn(*panel, "Command19");
        const QStringList sent = rig.wire();
        // Exactly 200 reads of channel 3 and nothing else. The run stops after the 200th attempt,
        // which Label12 shows.
        QCOMPARE(sent.size(), 200);
        QCOMPARE(sent.count(readOf(3)), 200);
        QCOMPARE(panel->textOf("Label12"), QString("200"));
        QCOMPARE(panel->textOf("Text4"), QString("未读到信号，校准停止"));
        QCOMPARE(panel->textOf("Command19"), QString("自动校准"));
    }

    void signalNeverGoes() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(Hold::NeverRemoved);
        auto panel = openPanel(rig);
        panel->setAutoCalibrationPace(1, 1);
        panel->setTextOf("Text8", "23");
        clickOn(*panel, "Command19");
        const QStringList sent = rig.wire();
        QCOMPARE(MeterRig::withFunction(sent, "CE").size(), 1);
        // One read finds the signal, then 200 more wait for it to go before the run gives up.
        // Channel 24 is never reached.
        QCOMPARE(sent.count(readOf(23)), 1 + 200);
        QVERIFY(!sent.contains(readOf(24)));
        QCOMPARE(panel->textOf("Label12"), QString("200"));
        QCOMPARE(panel->textOf("Text4"), QString("信号未撤除，校准停止"));
    }

    void lastChannelIsNotWaitedOff() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(Hold::NeverRemoved);
        auto panel = openPanel(rig);
        panel->setTextOf("Text8", "24");
        clickOn(*panel, "Command19");
        const QStringList sent = rig.wire();
        // Channel 24 is the last: one read, then the calibration, with no wait for removal even
        // though the signal stays.
        QCOMPARE(sent.size(), 2);
        QVERIFY(sent[1].startsWith(calibrationOf(24)));
        QCOMPARE(panel->textOf("Text4").left(10), QString(" 1 1A  =>2"));
    }

    void stopEndsTheRun() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(Hold::NeverApplied);
        auto panel = openPanel(rig);
        // "停止校准" pressed while the second read waits for its reply: the run ends with that read, at
        // once (before a timer of the pause after each read, started with the press, runs out).
        TapLog tap;
        // Counts sent frames so the stop can be pressed while the second read is out.
        int sent = 0;
        QString captionThen;
        RunsOut afterStop;
        // On the second sent frame, the click is queued with a zero timer so it runs inside the
        // run's event loop while that read waits.
        tap.seen = [&](const FrameEvent& e) {
            if (e.direction != FrameDirection::Sent || ++sent != 2) return;
            QTimer::singleShot(0, panel.get(), [&] {
                captionThen = panel->textOf("Command19");
                // The 200 ms limit starts with the press, and the run must end before it runs out.
                afterStop.start(200);
                qobject_cast<QPushButton*>(panel->control("Command19"))->click();
            });
        };
        clickOn(*panel, "Command19");
        QCOMPARE(captionThen, QString("停止校准"));
        QVERIFY(!afterStop.ranOut());
        QCOMPARE(panel->textOf("Command19"), QString("自动校准"));
        QTest::qWait(400);
        const qsizetype n = rig.wire().size();
        QVERIFY(n >= 2 && n <= 4);
        // Exactly the two reads; nothing follows the stop, even after 400 ms.
        QCOMPARE(n, 2);
        // Detached before the second run so the counter no longer acts.
        tap.seen = nullptr;
        // A new run starts afresh.
        rig.module->bench().setHold(Hold::Operator);
        prompts.answers = {Answer::Ok};
        // The Operator hold makes the signal come at once. A fresh run from channel 24 then
        // calibrates once, so the stop left nothing behind.
        panel->setAutoCalibrationPace(20, 20);
        panel->setTextOf("Text8", "24");
        clickOn(*panel, "Command19");
        QCOMPARE(MeterRig::withFunction(rig.wire(), "CE").size(), 1);
    }

    void closedDuringARun() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(Hold::NeverApplied);
        // Nothing owns the panel here. The close deletes it, which the QPointer shows by becoming
        // null.
        QPointer<Alarm24Panel> panel = new Alarm24Panel(rig.env);
        panel->show();
        panel->pollTimer()->stop();
        rig.takeRequests();
        // Closed while the second read waits for a reply that does not come (0.9 s): the wait and the run
        // end at once, before a timer of 300 ms started with the close runs out.
        TapLog tap;
        int sent = 0;
        RunsOut afterClose;
        tap.seen = [&](const FrameEvent& e) {
            if (e.direction != FrameDirection::Sent || ++sent != 2) return;
            // The module is made silent at the second request, so the run is still waiting when
            // the close comes.
            rig.module->setFault(sim::Fault::Silence, 1);
            QTimer::singleShot(0, panel, [&] {
                afterClose.start(300);
                panel->close();
            });
        };
        clickOn(*panel, "Command19");
        QVERIFY(!afterClose.ranOut());
        QCOMPARE(sent, 2);
        // The main window is enabled again after the panel closes.
        QVERIFY(rig.mainWindow.isEnabled());
        QTRY_VERIFY(panel.isNull());
        rig.takeRequests();
        QTest::qWait(500);
        // No request after the panel is gone: neither the run nor the poll goes on.
        QVERIFY(rig.takeRequests().isEmpty());
    }

    void pollWaitsForTheRun() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        // A bench delay of 0.3 s makes the run read channel 24 several times while the 50 ms timer
        // keeps firing.
        rig.module->bench().setDelays(0.3, 0);
        auto panel = openPanel(rig);
        panel->pollTimer()->start(50); // read mode, ticking fast
        panel->setTextOf("Text8", "24");
        clickOn(*panel, "Command19");
        // No request was started while another was still open.
        QCOMPARE(rig.link.overlapAttempts(), 0);
        const QStringList sent = rig.wire();
        const qsizetype at = firstStarting(sent, calibrationOf(24));
        QVERIFY(at > 0);
        for (qsizetype i = 0; i < at; ++i)
            QCOMPARE(sent[i], readOf(24)); // no poll read in between
        panel->pollTimer()->stop();
    }
};

QTEST_MAIN(TestAlarm24)
#include "tst_alarm24.moc"
