/*
 * Drives the seven-relay alarm panel against a simulated Module6 on a test bus and checks both the
 * frames it sends and what its boxes show. Each test builds a fresh Rig, whose selection gives the
 * ranges, and opens the panel through openPanel, which stops the poll and discards the opening
 * traffic. Requests then come only from pollOnce, clickOn and the Option1/Option2/Option3 mode
 * buttons. Module6 can silence chosen read blocks or refuse chosen functions. ScriptedPrompts
 * answers and records each prompt, and the colour, dump and write filters below turn the results
 * into strings to compare.
 */
#include "core/Format.h"
#include "link/ModbusCrc.h"
#include "panels/ac/AlarmPanels.h"
#include "sim/AlarmModules.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TapLog.h"

#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSet>
#include <QTimer>

using namespace qd;
using Answer = Prompts::Answer;

namespace {

// The module, with reads of chosen blocks left unanswered and requests of chosen functions answered
// with an exception.
class Module6 : public sim::Alarm6Module {
public:
    using Alarm6Module::Alarm6Module;
    // Start registers whose function 3 reads get an empty answer, so that block's read goes
    // unanswered.
    QSet<int> silentStarts;
    // Function codes answered with exception code 4. This is checked only after the silence check.
    QSet<int> refusedFunctions;
    // Function from byte 1, start register big-endian from bytes 2 and 3. 01 03 01 33 ... gives fn
    // 3 and start 0x133. Anything not caught goes to the simulated module.
    QByteArray answer(const QByteArray& request, double seconds) override {
        const int fn = static_cast<quint8>(request[1]);
        const int start = (static_cast<quint8>(request[2]) << 8) | static_cast<quint8>(request[3]);
        if (fn == 3 && silentStarts.contains(start)) return {};
        if (refusedFunctions.contains(fn)) return withCrc(exception(static_cast<quint8>(request[0]), fn, 4));
        return Alarm6Module::answer(request, seconds);
    }
};

// One MQ28K1 module at address 1 with 400 and 5 ranges, the selection matching them.
struct Rig : PanelRig {
    Module6* module = nullptr;
    Rig() {
        // The bus owns the module; the cast restores the type that was just added.
        module = static_cast<Module6*>(&bus.add(std::make_unique<Module6>(1, "MQ28K1", 400, 5)));
        // Zero bench delays unless a test sets others.
        module->bench().setDelays(0, 0);
        selected.modelCode = "MQ28K1";
        selected.voltageRange = 400;
        selected.currentRange = 5;
    }
    // Drains the captured requests as upper-case hex without the two CRC bytes.
    QStringList wire() {
        QStringList out;
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
};

// Builds the panel, stops its poll timer and drops the requests sent while opening, so a test sees
// only what its own steps cause.
std::unique_ptr<Alarm6Panel> openPanel(Rig& rig) {
    auto panel = std::make_unique<Alarm6Panel>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}

// The Text colour of a control's palette. Tests compare it with red for marks and failures and
// with black after a good tick.
QColor textColour(TestPanel& panel, const QString& name) {
    return panel.control(name)->palette().color(QPalette::Text);
}

// Clicks the mode radio button itself so the panel's toggle handling runs.
void select(TestPanel& panel, const QString& option) {
    qobject_cast<QRadioButton*>(panel.control(option))->click();
}

// The reply dump of a frame given without its CRC: "HH " each.
QString dumped(const QString& hexWithoutCrc) {
    // The CRC is computed over the given bytes and appended before dumping.
    return fmt::dumpBytes(withCrc(QByteArray::fromHex(hexWithoutCrc.toLatin1())));
}
// The same with a blank before each byte instead.
QString spaced(const QString& hexWithoutCrc) {
    // Trims the dump and puts one blank in front.
    return " " + dumped(hexWithoutCrc).trimmed();
}

// Requests of function 6 and 16 (the writes), without the poll's reads.
QStringList writes(const QStringList& wire) {
    // 06 requests always come first, so order between the two kinds is lost.
    return MeterRig::withFunction(wire, "06") + MeterRig::withFunction(wire, "10");
}

} // namespace

class TestAlarm6 : public QObject {
    Q_OBJECT
private slots:
    void decodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // 400 V, 5 A.
        QTest::newRow("active power is unsigned") << 0x08 << QList<int>{0xFFFF} << "Text3(8)"
                                                  << "6553.4000";
        // 0x9388 without bit 15 is 0x1388 = 5000, shown as 5000 / 100 = 50.00.
        QTest::newRow("frequency bit 15 ignored") << 0x00 << QList<int>{0x9388} << "Text3(0)"
                                                  << "50.00";
        // 5000 × 400 / 10000 = 200.0000.
        QTest::newRow("total voltage") << 0x01 << QList<int>{0x1388} << "Text3(1)"
                                       << "200.0000";
        // 5000 × 5 / 10000 = 2.5000.
        QTest::newRow("current") << 0x07 << QList<int>{0x1388} << "Text3(7)"
                                 << "2.5000";
        // 10000 gives 1.0000.
        QTest::newRow("power factor") << 0x0E << QList<int>{0x2710} << "Text3(14)"
                                      << "1.0000";
        QTest::newRow("reactive power") << 0x19 << QList<int>{0x8001} << "Text3(25)"
                                        << "0.2000";
        // Energy is two words, high first: 0x0001 0x86A0 = 100000, shown as 100000 / 1000 =
        // 100.0000.
        QTest::newRow("forward energy") << 0x1A << QList<int>{0x0001, 0x86A0} << "Text3(26)"
                                        << "100.0000";
        // 0xFFFFFFFF without bit 31 is 2147483647, shown as 2147483.6470.
        QTest::newRow("reverse energy bit 31 ignored") << 0x32 << QList<int>{0xFFFF, 0xFFFF} << "Text3(38)"
                                                       << "2147483.6470";
        // 0x48 holds the last two-word value of the block read at 0x32, shown in Text3(49); 1000
        // gives 1.0000.
        QTest::newRow("last reverse reactive energy") << 0x48 << QList<int>{0x0000, 0x03E8} << "Text3(49)"
                                                      << "1.0000";
        // Threshold 1 of relay 1 is at 0x133 and shows in Text3(50); 0x80C8 without bit 15 is 200.
        QTest::newRow("threshold 1 masked") << 0x0133 << QList<int>{0x80C8} << "Text3(50)"
                                            << "200";
        // Functions start at 0x141, so relay 7 is 0x147 and shows in Text3(57 + 6) = Text3(63).
        QTest::newRow("function of relay 7") << 0x0147 << QList<int>{0x0004} << "Text3(63)"
                                             << "4";
        // Threshold 2 of relay 1 is 0x13A, shown in Text3(64).
        QTest::newRow("threshold 2") << 0x013A << QList<int>{0x0014} << "Text3(64)"
                                     << "20";
        // 0x132 is the seventh word of the block read at 0x12C, shown in Text3(71 + 6) =
        // Text3(77).
        QTest::newRow("alarm parameter") << 0x0132 << QList<int>{0x0003} << "Text3(77)"
                                         << "3";
        // The delay keeps bit 15: 0x8001 = 32769.
        QTest::newRow("delay keeps bit 15") << 0x012A << QList<int>{0x8001} << "Text12"
                                            << "32769";
        // 0x0102 = 258.
        QTest::newRow("hysteresis") << 0x012B << QList<int>{0x0102} << "Text13"
                                    << "258";
    }
    void decodes() {
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig;
        // Pins each word at reg, reg + 1 and so on before the panel opens.
        for (int k = 0; k < words.size(); ++k)
            rig.module->pin(reg + k, static_cast<quint16>(words[k]));
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(panel->textOf(box), expected);
        // A fully answered tick shows 通讯正常! and counts as good.
        QCOMPARE(panel->textOf("Label3(5)"), QString("通讯正常!"));
        QVERIFY(panel->lastTickGood());
    }

    // The skeleton leaves out or renames what these panels use otherwise: each name is one control.
    void everyNameIsOneControl() {
        Rig rig;
        auto panel = openPanel(rig);
        QStringList names;
        // Unnamed widgets cannot clash and Qt's own children carry qt_ names, so both are skipped.
        for (const QWidget* w : panel->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) names << w->objectName();
        names.sort();
        // After sorting, duplicates are neighbours, so one pass over adjacent pairs finds them
        // all.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY2(names[i] != names[i - 1], qPrintable(names[i]));
    }

    // The range boxes take their values from the selection when the panel opens.
    void rangesComeFromTheSelection() {
        Rig rig;
        rig.selected.voltageRange = 250;
        rig.selected.currentRange = 20;
        auto panel = openPanel(rig);
        QCOMPARE(panel->textOf("Text10"), QString("250"));
        QCOMPARE(panel->textOf("Text1(0)"), QString("250"));
        QCOMPARE(panel->textOf("Text11"), QString("20"));
    }

    void tickReadsNineBlocksAndCountsNothing() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollOnce();
        // Nine reads in this order: 26 registers from 0, two 24-register blocks at 0x1A and 0x32,
        // then 7, 7, 7, 1, 1 and 7 registers at 0x133, 0x141, 0x13A, 0x12A, 0x12B and 0x12C.
        QCOMPARE(rig.wire(),
                 (QStringList{"01030000001A", "0103001A0018", "010300320018", "010301330007", "010301410007",
                              "0103013A0007", "0103012A0001", "0103012B0001", "0103012C0007"}));
        // None of these three controls exists on this panel.
        QVERIFY(!panel->hasControl("LabTX"));
        QVERIFY(!panel->hasControl("LabErr"));
        QVERIFY(!panel->hasControl("Label20"));
        QCOMPARE(panel->textOf("Command3"), QString("清空显示"));
        QCOMPARE(panel->textOf("Command6"), QString("清除计数"));
    }

    // What a failed block leaves: its own marks only, and the status of the blocks that report it.
    void failedBlocks_data() {
        QTest::addColumn<QList<int>>("silent");
        QTest::addColumn<QList<int>>("blanks");
        QTest::addColumn<QList<int>>("marks");
        QTest::addColumn<QString>("status");
        // Inclusive run of box indices; range(20, 25) is 20 to 25.
        const auto range = [](int first, int last) {
            QList<int> r;
            for (int k = first; k <= last; ++k)
                r << k;
            return r;
        };
        // A silent block A blanks only boxes 20-25 and leaves 0-19 as they were. B and C likewise
        // blank the last six boxes of their value range.
        QTest::newRow("A") << QList<int>{0x0000} << range(20, 25) << QList<int>{} << "通讯正常!";
        QTest::newRow("B") << QList<int>{0x001A} << range(32, 37) << QList<int>{} << "通讯正常!";
        QTest::newRow("C") << QList<int>{0x0032} << range(44, 49) << QList<int>{} << "通讯正常!";
        // Setting blocks mark their seven boxes with a red X instead of blanking them.
        QTest::newRow("D") << QList<int>{0x0133} << QList<int>{} << range(50, 56) << "通讯正常!";
        QTest::newRow("E") << QList<int>{0x0141} << QList<int>{} << range(57, 63) << "通讯正常!";
        // Functions sit in 57-63, between the two threshold ranges, and keep their values when
        // threshold 2's read fails.
        QTest::newRow("F keeps the functions")
            << QList<int>{0x013A} << QList<int>{} << range(64, 70) << "通讯正常!";
        // The delay block alone changes no box; Text12 is checked separately to be unchanged.
        QTest::newRow("G changes nothing")
            << QList<int>{0x012A} << QList<int>{} << QList<int>{} << "通讯正常!";
        QTest::newRow("I") << QList<int>{0x012C} << QList<int>{} << range(71, 77) << "通讯正常!";
        // With C and every later block silent, the status shows 通讯错误!, because no read after C
        // succeeds.
        QTest::newRow("C then D-I: the error stays")
            << QList<int>{0x0032, 0x0133, 0x0141, 0x013A, 0x012A, 0x012B, 0x012C} << range(44, 49)
            << range(50, 77) << "通讯错误!";
    }
    void failedBlocks() {
        QFETCH(QList<int>, silent);
        QFETCH(QList<int>, blanks);
        QFETCH(QList<int>, marks);
        QFETCH(QString, status);
        Rig rig;
        auto panel = openPanel(rig);
        // The first tick fills the boxes. Every box is then set to kept, so blanks and marks left
        // by the second tick stand out.
        panel->pollOnce();
        // The delay before the failing tick, to show that a silent block leaves Text12 alone.
        const QString delay = panel->textOf("Text12");
        for (int k = 0; k <= 77; ++k)
            panel->setTextOf(QStringLiteral("Text3(%1)").arg(k), "kept");
        for (int start : silent)
            rig.module->silentStarts.insert(start);
        panel->pollOnce();
        // Any silent block makes the tick count as bad, even when the status still shows 通讯正常!.
        QVERIFY(!panel->lastTickGood());
        for (int k = 0; k <= 77; ++k) {
            const QString box = QStringLiteral("Text3(%1)").arg(k);
            const QString text = panel->textOf(box);
            if (blanks.contains(k)) {
                QCOMPARE(text, QString(" "));
            } else if (marks.contains(k)) {
                QCOMPARE(text, QString("X"));
                QCOMPARE(textColour(*panel, box), QColor(Qt::red));
            } else {
                // Any box that is neither blanked nor marked must hold neither form.
                QVERIFY2(text != " " && text != "X", qPrintable(box));
            }
        }
        QCOMPARE(panel->textOf("Text12"), delay);
        QCOMPARE(panel->textOf("Label3(5)"), status);
        // The status is black with 通讯正常! and red with 通讯错误!.
        QCOMPARE(textColour(*panel, "Label3(5)").name(),
                 QColor(status == "通讯正常!" ? Qt::black : Qt::red).name());
        // The next good tick paints the values black again.
        rig.module->silentStarts.clear();
        panel->pollOnce();
        // Text3(64) is one of F's boxes and is marked red in some rows. Whatever happened before,
        // the good tick leaves it black.
        QCOMPARE(textColour(*panel, "Text3(64)"), QColor(Qt::black));
    }

    void groupWrites_data() {
        QTest::addColumn<QString>("valueBox");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Threshold 1 of relays 1-3 starts at 0x133: 3 registers, 6 bytes, each 200 = 0x00C8.
        QTest::newRow("threshold 200 to relays 1-3") << "Text1(1)"
                                                     << "200"
                                                     << "Command2"
                                                     << "0110013300030600C800C800C8";
        // Relays 4-7 start at 0x133 + 3 = 0x136. 634 = 0x027A is accepted, where refusedValues
        // refuses 635.
        QTest::newRow("threshold 634 to relays 4-7") << "Text1(1)"
                                                     << "634"
                                                     << "Command4"
                                                     << "01100136000408027A027A027A027A";
        // Functions of relays 4-7 start at 0x141 + 3 = 0x144. The blank in the string is removed
        // before comparing.
        QTest::newRow("function 4 to relays 4-7") << "Text1(2)"
                                                  << "4"
                                                  << "Command5"
                                                  << "0110014400040800040004000400 04";
        // Threshold 2 of relays 1-3 starts at 0x13A; 15 = 0x000F.
        QTest::newRow("threshold 2 to relays 1-3") << "Text1(3)"
                                                   << "15"
                                                   << "Command11"
                                                   << "0110013A000306000F000F000F";
        // Alarm parameters of relays 4-7 start at 0x12C + 3 = 0x12F, all zero.
        QTest::newRow("alarm parameter to relays 4-7") << "Text1(4)"
                                                       << "0"
                                                       << "Command21"
                                                       << "0110012F00040800000000000000 00";
    }
    void groupWrites() {
        QFETCH(QString, valueBox);
        QFETCH(QString, value);
        QFETCH(QString, button);
        QFETCH(QString, request);
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        // Option1 stops the poll, so the write is the only request.
        QVERIFY(!panel->pollTimer()->isActive());
        // A prefix in the debug box shows that the reply is appended rather than written over it.
        panel->setTextOf("Text4", "before ");
        panel->setTextOf(valueBox, value);
        clickOn(*panel, button);
        panel->pollTimer()->stop();
        const QStringList sent = writes(rig.wire());
        // Blanks in the expected request are removed before comparing.
        QCOMPARE(sent, QStringList{QString(request).remove(' ')});
        // The reply is appended, and reading starts again.
        QCOMPARE(panel->textOf("Text4"), "before " + dumped(sent[0].left(12)));
        QVERIFY(panel->isReadMode());
        QVERIFY(prompts.shown.isEmpty());
    }

    void refusedValues_data() {
        QTest::addColumn<QString>("valueBox");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        const QString threshold = "写入的报警阀值不正确,请重新输入!阀值范围为1-110!";
        const QString code04 = "写入的功能代码不正确,请重新输入!功能代码范围为0-4!";
        const QString code03 = "写入的功能代码不正确,请重新输入!功能代码范围为0-3!";
        // 635 is refused both in a group and as a single write. So are 70000 as threshold 2, -1
        // and 635 as a parameter, and a fraction; all get the threshold message and title.
        QTest::newRow("635 in a group") << "Text1(1)"
                                        << "635"
                                        << "Command2" << threshold << "报警阀值错误";
        QTest::newRow("635 single") << "Text1(1)"
                                    << "635"
                                    << "Command1" << threshold << "报警阀值错误";
        QTest::newRow("70000 single") << "Text1(3)"
                                      << "70000"
                                      << "Command12" << threshold << "报警阀值错误";
        QTest::newRow("-1 single") << "Text1(4)"
                                   << "-1"
                                   << "Command17" << threshold << "报警阀值错误";
        QTest::newRow("fraction") << "Text1(1)"
                                  << "20.5"
                                  << "Command4" << threshold << "报警阀值错误";
        QTest::newRow("parameter 635") << "Text1(4)"
                                       << "635"
                                       << "Command18" << threshold << "报警阀值错误";
        // Function 5 is checked against 0-4 for relays 1-3 and for a single relay, but against 0-3
        // for relays 4-7, each with its own message.
        QTest::newRow("function 5, relays 1-3") << "Text1(2)"
                                                << "5"
                                                << "Command8" << code04 << "报警功能码错误";
        QTest::newRow("function 5, relays 4-7") << "Text1(2)"
                                                << "5"
                                                << "Command5" << code03 << "报警功能码错误";
        QTest::newRow("function 5 single") << "Text1(2)"
                                           << "5"
                                           << "Command7" << code04 << "报警功能码错误";
    }
    void refusedValues() {
        QFETCH(QString, valueBox);
        QFETCH(QString, value);
        QFETCH(QString, button);
        QFETCH(QString, message);
        QFETCH(QString, title);
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        panel->setTextOf(valueBox, value);
        clickOn(*panel, button);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, message);
        QCOMPARE(prompts.shown[0].title, title);
        // Each refusal is one warning prompt with Ok and Cancel.
        QCOMPARE(prompts.shown[0].buttons, Prompts::Buttons::OkCancel);
        QCOMPARE(prompts.shown[0].icon, Prompts::Icon::Warning);
        QVERIFY(panel->isReadMode()); // and polling again
        // The refusal restarts the poll; stopping it keeps later ticks out of the check.
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
        QVERIFY(writes(rig.wire()).isEmpty());
    }

    void singleWrites_data() {
        QTest::addColumn<QString>("valueBox");
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        // Single writes use function 06 at block start + relay - 1. Threshold 1 of relay 3 is
        // 0x133 + 2 = 0x135, with 200 = 0x00C8.
        QTest::newRow("threshold 1 of relay 3") << "Text1(1)"
                                                << "Text2"
                                                << "3"
                                                << "Command1"
                                                << "0106013500C8";
        // Threshold 2 of relay 7 is 0x13A + 6 = 0x140.
        QTest::newRow("threshold 2 of relay 7") << "Text1(3)"
                                                << "Text6"
                                                << "7"
                                                << "Command12"
                                                << "0106014000C8";
        // Relay 1's function is at 0x141 itself, value 4.
        QTest::newRow("function of relay 1") << "Text1(2)"
                                             << "Text5"
                                             << "1"
                                             << "Command7"
                                             << "010601410004";
        // Relay 7's parameter is at 0x12C + 6 = 0x132.
        QTest::newRow("parameter of relay 7") << "Text1(4)"
                                              << "Text14"
                                              << "7"
                                              << "Command17"
                                              << "0106013200C8";
    }
    void singleWrites() {
        QFETCH(QString, valueBox);
        QFETCH(QString, numberBox);
        QFETCH(QString, number);
        QFETCH(QString, button);
        QFETCH(QString, request);
        Rig rig;
        auto panel = openPanel(rig);
        // Option3 also stops the poll.
        select(*panel, "Option3");
        QVERIFY(!panel->pollTimer()->isActive());
        // The function box gets 4 and every other value box 200, matching the expected requests.
        panel->setTextOf(valueBox, valueBox == "Text1(2)" ? "4" : "200");
        panel->setTextOf(numberBox, number);
        clickOn(*panel, button);
        panel->pollTimer()->stop();
        QCOMPARE(writes(rig.wire()), QStringList{request});
        QVERIFY(panel->isReadMode());
        // The module took it: the next tick reads it back.
        panel->pollOnce();
        QVERIFY(panel->textOf("Text4").startsWith("01 06 "));
    }

    void numbersOutsideTheRelaysAreRefused_data() {
        QTest::addColumn<QString>("numberBox");
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("button");
        // Every relay number box accepts 1-7 only. An empty box is refused too, with the same
        // message and nothing sent.
        QTest::newRow("relay 0") << "Text2"
                                 << "0"
                                 << "Command1";
        QTest::newRow("relay 8") << "Text2"
                                 << "8"
                                 << "Command1";
        QTest::newRow("relay 8, threshold 2") << "Text6"
                                              << "8"
                                              << "Command12";
        QTest::newRow("no number") << "Text5"
                                   << ""
                                   << "Command7";
        QTest::newRow("relay 0 to close") << "Text7"
                                          << "0"
                                          << "Command15";
        QTest::newRow("relay 8 to open") << "Text7"
                                         << "8"
                                         << "Command16";
        // A pulse on relay 9 is refused the same way.
        QTest::newRow("pulse on relay 9") << "Text7"
                                          << "9"
                                          << "Command20";
    }
    void numbersOutsideTheRelaysAreRefused() {
        QFETCH(QString, numberBox);
        QFETCH(QString, number);
        QFETCH(QString, button);
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        panel->setTextOf(numberBox, number);
        clickOn(*panel, button);
        QCOMPARE(prompts.lastText(), QString("继电器路号应为1到7之间的整数!"));
        QVERIFY(rig.wire().isEmpty());
    }

    void relayCommands_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("echo");
        // Relay 2 is register 0x149; FF00 closes it and 0000 opens it.
        QTest::newRow("close relay 2") << ""
                                       << ""
                                       << "Command15"
                                       << "01060149FF00"
                                       << " 1 FF 00 =>";
        // The debug box starts with a short echo of what was sent, then the reply dump.
        QTest::newRow("open relay 2") << ""
                                      << ""
                                      << "Command16"
                                      << "010601490000"
                                      << " 1 00 00 =>";
        // The pulse writes Txtbjys's 3 to the same relay register.
        QTest::newRow("pulse of 3 on relay 2") << "Txtbjys"
                                               << "3"
                                               << "Command20"
                                               << "010601490003"
                                               << " 1 06 01 =>";
        // The delay register 0x12A gets 300 = 0x012C.
        QTest::newRow("over-range delay") << "Text12"
                                          << "300"
                                          << "Command10"
                                          << "0106012A012C"
                                          << " 1 01 2A =>";
        // Hysteresis 15 = 0x000F goes to 0x012B.
        QTest::newRow("hysteresis at 0x012B") << "Text13"
                                              << "15"
                                              << "Cmd2"
                                              << "0106012B000F"
                                              << " 1 01 2A =>";
    }
    void relayCommands() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, button);
        QFETCH(QString, request);
        QFETCH(QString, echo);
        Rig rig;
        auto panel = openPanel(rig);
        select(*panel, "Option3");
        // Relay 2 for the relay commands; the delay and hysteresis requests do not depend on it.
        panel->setTextOf("Text7", "2");
        if (!box.isEmpty()) panel->setTextOf(box, value);
        clickOn(*panel, button);
        panel->pollTimer()->stop();
        QCOMPARE(writes(rig.wire()), QStringList{request});
        QCOMPARE(panel->textOf("Text4"), echo + dumped(request));
        // Labfhzj shows 8 after each of these replies.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QVERIFY(panel->isReadMode());
        // A read-back tick: the delay and hysteresis boxes must then show the values just written.
        panel->pollOnce();
        if (button == "Cmd2") QCOMPARE(panel->textOf("Text13"), QString("15"));
        if (button == "Command10") QCOMPARE(panel->textOf("Text12"), QString("300"));
    }

    void settingBoxesOutOfRangeAreRefused_data() {
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("button");
        // Pulse and delay accept 0-65535, hysteresis 0-255 and digits only. Each refusal is one
        // prompt and sends nothing.
        QTest::newRow("pulse 65536") << "Txtbjys"
                                     << "65536"
                                     << "Command20";
        QTest::newRow("delay -1") << "Text12"
                                  << "-1"
                                  << "Command10";
        QTest::newRow("hysteresis 256") << "Text13"
                                        << "256"
                                        << "Cmd2";
        QTest::newRow("hysteresis text") << "Text13"
                                         << "abc"
                                         << "Cmd2";
    }
    void settingBoxesOutOfRangeAreRefused() {
        QFETCH(QString, box);
        QFETCH(QString, value);
        QFETCH(QString, button);
        Rig rig;
        ScriptedPrompts prompts;
        auto panel = openPanel(rig);
        select(*panel, "Option3");
        panel->setTextOf(box, value);
        clickOn(*panel, button);
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(rig.wire().isEmpty());
    }

    void allRelaysGoOutWithTheNextTick() {
        Rig rig;
        auto panel = openPanel(rig);
        // In read mode both clicks only queue. Command14 is clicked first, yet the closing frame
        // goes out first.
        clickOn(*panel, "Command14");
        clickOn(*panel, "Command13");
        QVERIFY(rig.wire().isEmpty());
        panel->pollOnce();
        const QStringList coils = MeterRig::withFunction(rig.wire(), "0F");
        QCOMPARE(coils, (QStringList{"010F00C8001803FFFFFF", "010F00C8001803000000"})); // closing first
        // The debug box shows the reply dump, 返回 and the opening request, the last one sent.
        QCOMPARE(panel->textOf("Text4"), dumped("010F00C80018") + "返回" + spaced("010F00C8001803000000"));
        panel->pollOnce();
        // The tick that sends the queued frames also clears them, so the next tick sends no 0F
        // frame.
        QVERIFY(MeterRig::withFunction(rig.wire(), "0F").isEmpty());
    }

    void allRelaysRefusedShowTheConflict() {
        Rig rig;
        ScriptedPrompts prompts;
        rig.module->refusedFunctions.insert(0x0F); // a 5-byte exception
        auto panel = openPanel(rig);
        // Queued by the click and sent by the tick; the exception reply brings the conflict
        // prompt.
        clickOn(*panel, "Command13");
        panel->pollOnce();
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QString("读取与发送命令冲突，命令发送不成功,请重新发送"));
        QCOMPARE(prompts.shown[0].title, QString("返回提示"));
        QCOMPARE(prompts.shown[0].buttons, Prompts::Buttons::OkCancel);
        // The request stays in the debug box.
        QCOMPARE(panel->textOf("Text4"), spaced("010F00C8001803FFFFFF"));
    }

    void relayStateShowsRelaysSevenToOne() {
        Rig rig;
        auto panel = openPanel(rig);
        // Closes all relays on the next tick. Option1 then lets Comv read the state.
        clickOn(*panel, "Command13");
        panel->pollOnce();
        select(*panel, "Option1");
        clickOn(*panel, "Comv");
        // Seven bits for relays 7 to 1, all set: 7F.
        QCOMPARE(panel->textOf("Text4"), QString(" 1号;地址继电器状态代码:7-1路7F; "));
        // Pinning 0x0500 at 0x4A shows 5: the state comes from the high byte.
        rig.module->pin(0x004A, 0x0500);
        clickOn(*panel, "Comv");
        QCOMPARE(panel->textOf("Text4"), QString(" 1号;地址继电器状态代码:7-1路5; "));
        rig.module->setFault(sim::Fault::Silence, 1);
        clickOn(*panel, "Comv");
        // Without a reply only the caption is written.
        QCOMPARE(panel->textOf("Text4"), QString(" 1号;地址继电器状态代码:"));
    }

    void energyClearRestartsThePollAlsoInDebugMode() {
        Rig rig;
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        // Command22 restarts the poll timer even in Option1.
        clickOn(*panel, "Command22");
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
        // Function 10 at 0xE0: one register, 2 bytes, value zero.
        QCOMPARE(writes(rig.wire()), QStringList{"011000E00001020000"});
        // This reply is shown as plain upper-case hex of all eight bytes, with no blanks.
        QCOMPARE(panel->textOf("Text4"),
                 QString::fromLatin1(withCrc(QByteArray::fromHex("011000E00001")).toHex().toUpper()));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QCOMPARE(rig.module->energyClears(), 1);
    }

    void calibrationCommands() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        select(*panel, "Option1");
        clickOn(*panel, "comi");
        // comi sends sub-code 0A with 30.
        QVERIFY(panel->textOf("Text4").startsWith(" 1 0A 30 =>01 CE 0A 30 "));
        QCOMPARE(panel->textOf("Labfhzj"), QString("38"));
        clickOn(*panel, "comzbzj");
        // The debug box starts with the echo 1A 32 and the reply carries 1A 31.
        QVERIFY(panel->textOf("Text4").startsWith(" 1 1A 32 =>01 CE 1A 31 "));
        QCOMPARE(panel->textOf("Labfhzj"), QString("255")); // 38 + 217
        // 25 in checkoutsendtxt sends nothing. 6 goes out as 01CE1A06, so there are three CE
        // frames in all.
        panel->setTextOf("checkoutsendtxt", "25");
        clickOn(*panel, "Comfzjz");
        panel->setTextOf("checkoutsendtxt", "6");
        clickOn(*panel, "Comfzjz");
        const QStringList sent = MeterRig::withFunction(rig.wire(), "CE");
        QCOMPARE(sent.size(), 3);
        QVERIFY(sent[1].startsWith("01CE1A31"));
        QVERIFY(sent[2].startsWith("01CE1A06"));
        QVERIFY(panel->textOf("Text4").startsWith(" 1 1A  =>601 CE 1A "));
    }

    void modes() {
        Rig rig;
        auto panel = openPanel(rig);
        // Controls Option1 alone enables.
        const QStringList calibration{"comi", "Comv", "Comfzjz", "comzbzj"};
        // Controls both Option1 and Option3 enable.
        const QStringList settings{"FraThreshold1", "FraThreshold2", "FraFunction",
                                   "FraParameter",  "Command15",     "Command16",
                                   "Command20",     "Command10",     "Cmd2"};
        // True when every named control is enabled; disabled is the mirror check.
        const auto enabled = [&](const QStringList& names) {
            for (const QString& n : names)
                if (!panel->control(n)->isEnabled()) return false;
            return true;
        };
        const auto disabled = [&](const QStringList& names) {
            for (const QString& n : names)
                if (panel->control(n)->isEnabled()) return false;
            return true;
        };
        // In read mode both groups are off, while the two relay-group commands, the automatic
        // calibration and Command22 stay on.
        QVERIFY(disabled(calibration) && disabled(settings));
        QVERIFY(enabled({"Command13", "Command14", "Command19", "Command22"}));
        select(*panel, "Option3");
        QVERIFY(!panel->pollTimer()->isActive());
        // Option3 stops the poll and enables the settings only.
        QVERIFY(enabled(settings) && disabled(calibration));
        select(*panel, "Option1");
        QVERIFY(enabled(settings) && enabled(calibration));
        select(*panel, "Option3");
        QVERIFY(enabled(calibration)); // keeps their state
        select(*panel, "Option2");
        // Option2 restarts the poll and turns both groups off.
        QVERIFY(panel->pollTimer()->isActive());
        QVERIFY(disabled(calibration) && disabled(settings));
    }

    void closingStopsThePoll() {
        Rig rig;
        QPointer<Alarm6Panel> panel = new Alarm6Panel(rig.env);
        panel->show();
        // Once shown, the panel starts polling by itself; QTRY waits for the first request.
        QTRY_VERIFY(!rig.bus.requests().isEmpty()); // polling
        panel->close();
        // The main window is enabled again once the panel closes.
        QVERIFY(rig.mainWindow.isEnabled());
        QTRY_VERIFY(panel.isNull());
        rig.takeRequests();
        QTest::qWait(500);
        // No request after the panel is gone.
        QVERIFY(rig.takeRequests().isEmpty());
    }

    // ---- automatic calibration ----

    void autoCalibrationRunsToChannelSeven() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        // Starts at channel 6 and runs to 7, the last.
        panel->setTextOf("Text8", "6");
        clickOn(*panel, "Command19");
        QCOMPARE(prompts.shown[0].text, QString("你确定要执行自动校准额定值吗？按ENTER确认"));
        QCOMPARE(prompts.shown[0].title, QString("产品校准"));
        // One calibration frame per channel, its last byte the channel index from 0: 5 for channel
        // 6, 6 for channel 7.
        QCOMPARE(rig.wire(), (QStringList{"01CE1A320005", "01CE1A320006"}));
        // Both channels show more than 80 % of the 400 range after their calibration.
        QVERIFY(panel->textOf("Text3(5)").toDouble() > 0.8 * 400);
        QVERIFY(panel->textOf("Text3(6)").toDouble() > 0.8 * 400);
        // Text8 is left at the last channel and Label12 at one attempt.
        QCOMPARE(panel->textOf("Text8"), QString("7"));
        QCOMPARE(panel->textOf("Label12"), QString("1"));
        QCOMPARE(panel->textOf("Command19"), QString("自动校准"));
    }

    void autoCalibrationWaitsForTheSignal() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        // Channel 7 is the only one. The 0.5 s delay makes it take 2-4 attempts, and Label12 shows
        // how many.
        rig.module->bench().setDelays(0.5, 0);
        auto panel = openPanel(rig);
        panel->setTextOf("Text8", "7");
        clickOn(*panel, "Command19");
        const QStringList sent = rig.wire();
        QVERIFY2(sent.size() >= 2 && sent.size() <= 4, qPrintable(QString::number(sent.size())));
        QCOMPARE(panel->textOf("Label12"), QString::number(sent.size()));
    }

    void autoCalibrationGivesUpAfter200Attempts() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(sim::CalibrationBench::Hold::NeverApplied);
        auto panel = openPanel(rig);
        // A short pace so 200 attempts fit in the test.
        panel->setAutoCalibrationPace(1, 1);
        panel->setTextOf("Text8", "3");
        clickOn(*panel, "Command19");
        QCOMPARE(panel->textOf("Label12"), QString("200"));
        QCOMPARE(panel->textOf("Text4"), QString("未读到信号，校准停止"));
        const QStringList sent = rig.wire();
        QCOMPARE(sent.size(), 200);
        // All 200 attempts go to channel 3, index 2, and then the stop text appears.
        QCOMPARE(sent.count("01CE1A320002"), 200);
        QCOMPARE(panel->textOf("Text3(2)"), QString("3.0000"));
    }

    void autoCalibrationBounds_data() {
        QTest::addColumn<QString>("first");
        QTest::addColumn<int>("prompts");
        // 8 is past the last channel: one prompt is shown and nothing is sent.
        QTest::newRow("8 asks and does nothing") << "8" << 1;
        // 0 and non-digit text are refused with one prompt each.
        QTest::newRow("0 refused") << "0" << 1;
        QTest::newRow("text refused") << "x" << 1;
    }
    void autoCalibrationBounds() {
        QFETCH(QString, first);
        QFETCH(int, prompts);
        Rig rig;
        ScriptedPrompts scripted;
        scripted.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        panel->setTextOf("Text8", first);
        clickOn(*panel, "Command19");
        QCOMPARE(scripted.shown.size(), prompts);
        QVERIFY(rig.wire().isEmpty());
        QCOMPARE(panel->textOf("Command19"), QString("自动校准"));
    }

    // "停止校准" pressed while the second attempt waits for its reply: the run ends with that attempt,
    // at once (before a timer of the 300 ms pause after each attempt, started with the press, fires),
    // and nothing is sent behind it.
    void autoCalibrationStopsWhenAsked() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(sim::CalibrationBench::Hold::NeverApplied);
        auto panel = openPanel(rig);
        TapLog tap;
        int sent = 0;
        QString captionThen;
        bool timerRanOut = false;
        QObject timers; // what they note ends with this scope
        tap.seen = [&](const FrameEvent& e) {
            // On the second sent frame, the stop click is queued with a zero timer so it runs
            // while that attempt waits for its reply.
            if (e.direction != FrameDirection::Sent || ++sent != 2) return;
            QTimer::singleShot(0, panel.get(), [&] {
                captionThen = panel->textOf("Command19");
                QTimer::singleShot(300, Qt::PreciseTimer, &timers, [&] { timerRanOut = true; });
                qobject_cast<QPushButton*>(panel->control("Command19"))->click();
            });
        };
        clickOn(*panel, "Command19");
        QCOMPARE(captionThen, QString("停止校准"));
        QVERIFY(!timerRanOut);
        QCOMPARE(panel->textOf("Command19"), QString("自动校准"));
        const QStringList wire = rig.wire();
        // Both attempts went to channel 1, index 0, and Label12 shows 1.
        QCOMPARE(wire, (QStringList{"01CE1A320000", "01CE1A320000"}));
        QCOMPARE(panel->textOf("Label12"), QString("1"));
        QTest::qWait(400); // nothing queued behind the stop
        QVERIFY(rig.wire().isEmpty());
    }

    // Closed while the second attempt waits for a reply that does not come (0.9 s): the wait and the run
    // end at once (before a timer of 300 ms started with the close fires), and the panel goes.
    void autoCalibrationEndsWhenThePanelCloses() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        rig.module->bench().setHold(sim::CalibrationBench::Hold::NeverApplied);
        // Nothing owns the panel here; the close deletes it and the QPointer becomes null.
        QPointer<Alarm6Panel> panel = new Alarm6Panel(rig.env);
        panel->show();
        panel->pollTimer()->stop();
        rig.takeRequests();
        TapLog tap;
        int sent = 0;
        bool timerRanOut = false;
        QObject timers; // what they note ends with this scope
        tap.seen = [&](const FrameEvent& e) {
            if (e.direction != FrameDirection::Sent || ++sent != 2) return;
            // The module is made silent at the second request, so the run is still waiting when
            // the close comes.
            rig.module->setFault(sim::Fault::Silence, 1);
            QTimer::singleShot(0, panel, [&] {
                QTimer::singleShot(300, Qt::PreciseTimer, &timers, [&] { timerRanOut = true; });
                panel->close();
            });
        };
        clickOn(*panel, "Command19");
        QVERIFY(!timerRanOut);
        // The close came before any third request.
        QCOMPARE(sent, 2);
        QTRY_VERIFY(panel.isNull());
        rig.takeRequests();
        QTest::qWait(500);
        // Neither the run nor the poll sends anything after the panel is gone.
        QVERIFY(rig.takeRequests().isEmpty());
    }
};

QTEST_MAIN(TestAlarm6)
#include "tst_alarm6.moc"
