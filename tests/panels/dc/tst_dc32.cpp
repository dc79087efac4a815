/*
 * Drives a Dc32Panel against a simulated DZ-series 32-channel module and checks the Modbus frames
 * it sends and the texts, ticks and enabled states it leaves behind. Each test builds a Dc32Rig.
 * The rig puts one module at address 1 on the bus, fills the model and range selection, builds the
 * panel and stops its poll timer, so the test calls pollOnce for each tick. rig.wire() hands back
 * the requests not yet taken, as hex without their CRC. The two module subclasses override answer
 * to cut short or drop chosen replies, and ScriptedPrompts answers and records the panel's message
 * boxes.
 */
#include "link/Guards.h"
#include "link/ModbusCrc.h"
#include "panels/dc/Dc32Panel.h"
#include "panels/framework/Calibration.h"
#include "sim/Dc32Modules.h"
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
// Turns hex digits into bytes, so expected replies can be written as in the frames; for example
// hex("0103020005") gives five bytes.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
// The calibration frame tail as one run of hex digits, with spaces removed, so it can be appended
// to the hex request strings compared against rig.wire().
QString tail() {
    return cal::tailHex().remove(' ');
}
// Whether a radio button or check box is checked; the named control must be a QAbstractButton for
// the cast to yield a button.
bool ticked(TestPanel& panel, const QString& name) {
    return qobject_cast<QAbstractButton*>(panel.control(name))->isChecked();
}
// The debug-box dump of a whole reply: "01 06 00 EE 00 64 " with its CRC.
QString dumpOf(const QByteArray& payload) {
    // Each dump ends in a space, so dumps appended one after another to Text4 stay apart.
    return QString::fromLatin1(withCrc(payload).toHex(' ').toUpper()) + ' ';
}
// What one tick asks after the block: the five settings, then the AD status.
const QStringList kAfterBlock{"010300E90001", "010300EA0001", "010300EB0001",
                              "010300ED0001", "010300EE0001", "010300FF0001"};

// A module that cuts the RMS block one byte short (68 bytes).
class ShortBlockModule : public sim::Dc32Module {
public:
    // Address 1, model DZ1004 and ranges 10 and 20, the same as Dc32Rig selects.
    ShortBlockModule() : Dc32Module(1, "DZ1004", 10, 20) {}
    QByteArray answer(const QByteArray& request, double seconds) override {
        // Builds the normal reply first, then drops its final byte only for a function-3 read
        // starting at 0x0100 (request bytes 1-3 are 03 01 00). So only the RMS block arrives
        // short, and every other request is answered in full.
        const QByteArray full = Dc32Module::answer(request, seconds);
        return request.mid(1, 3) == hex("030100") ? full.chopped(1) : full;
    }
};

// A module that says nothing to reads of these start registers.
class SilentModule : public sim::Dc32Module {
public:
    // silentAt_ lists the start registers whose function-3 reads go unanswered.
    explicit SilentModule(QList<int> silentAt)
        : Dc32Module(1, "DZ1004", 10, 20), silentAt_(std::move(silentAt)) {}
    QByteArray answer(const QByteArray& request, double seconds) override {
        // The start register is bytes 2 and 3 of the request, high byte first, as in a Modbus
        // read. Casting each byte to quint8 keeps a byte above 0x7F from sign-extending into the
        // result.
        const int start = (static_cast<quint8>(request[2]) << 8) | static_cast<quint8>(request[3]);
        // An empty answer is the silence. Writes (function 6) to the same registers are still
        // answered.
        if (static_cast<quint8>(request[1]) == 3 && silentAt_.contains(start)) return {};
        return Dc32Module::answer(request, seconds);
    }

private:
    QList<int> silentAt_;
};

// A panel on a DZ1004 at address 1, polling stopped so the test runs the ticks.
struct Dc32Rig : PanelRig {
    // Refers to the module the bus holds, so tests can pin its registers or set faults on it after
    // the panel is built.
    sim::Module& module;
    // Answers the panel's message boxes in turn from answers, and records each shown text and
    // title in shown.
    ScriptedPrompts prompts;
    std::unique_ptr<Dc32Panel> panel;

    // With no module given, the bus builds one of the named model at address 1. A given module is
    // moved onto the bus instead, while model still names the selection.
    explicit Dc32Rig(const QString& model = QStringLiteral("DZ1004"), std::unique_ptr<sim::Module> m = {})
        : module(m ? bus.add(std::move(m)) : bus.add(1, model)) {
        // The selection is filled before the panel exists because the panel reads it while
        // loading. The ranges 10 and 20 become the voltage boxes and the current boxes, e.g. Text8
        // reads 20.
        selected.modelCode = model;
        selected.voltageRange = 10;
        selected.currentRange = 20;
        panel = std::make_unique<Dc32Panel>(env);
        // With the timer stopped, every tick comes from pollOnce, so the order of requests in each
        // test is fixed.
        panel->pollTimer()->stop();
        // Drops the requests sent while loading, such as the sample-rate read behind Option4(4),
        // so wire() starts empty in each test.
        takeRequests();
    }
};
} // namespace

// Each private slot is one Qt Test case. A slot ending in _data fills the rows that its namesake
// runs once each through QFETCH.
class TestDc32 : public QObject {
    Q_OBJECT
private slots:
    // Each read option gives the block its start; "停止读数再修改" still asks 0x0000 but shows and counts
    // nothing of it.
    void readOptionPicksTheBlock_data() {
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("block");
        QTest::addColumn<QString>("channel1"); // Text3(0); "kept" = unchanged
        QTest::addColumn<int>("sent");
        // Raw 1234 against range box 10 gives 1234 × 10 / 10000 = +1.2340. The sent count of 6 is
        // the block plus the five settings; the AD status read is not counted.
        QTest::newRow("RMS") << "OptReadRms"
                             << "010301000020"
                             << "+1.2340" << 6;
        // 65536 - 1234 is read as signed 16-bit, -1234, so the same scaling gives -1.2340.
        QTest::newRow("average") << "OptReadPjz"
                                 << "010301200020"
                                 << "-1.2340" << 6;
        // 0x8000 | 5210 loses bit 15, leaving 5210, shown as 52.1.
        QTest::newRow("duty") << "Option3"
                              << "010301400020"
                              << "52.1" << 6;
        // 2000 times the pulse unit 10 set in Combo1 gives 20000.
        QTest::newRow("pulse width") << "Option5"
                                     << "010300800020"
                                     << "20000" << 6;
        // 2500 divided by the resolution 0.1 set in Combo2 gives 25000.
        QTest::newRow("frequency") << "Option6"
                                   << "010300600020"
                                   << "25000" << 6;
        // The 0x0000 block is still asked but neither shown nor counted, so Text3(0) keeps its
        // text and only the five settings count, giving 5.
        QTest::newRow("stopped to modify") << "Option7"
                                           << "010300000020"
                                           << "kept" << 5;
    }
    void readOptionPicksTheBlock() {
        QFETCH(QString, option);
        QFETCH(QString, block);
        QFETCH(QString, channel1);
        QFETCH(int, sent);
        Dc32Rig rig;
        // Every row pins all five quantities at their own block starts, so only the block the
        // option picks can reach Text3(0).
        rig.module.pin(0x0100, 1234);
        rig.module.pin(0x0120, 65536 - 1234);
        rig.module.pin(0x0140, 0x8000 | 5210); // bit 15 is not part of the value
        rig.module.pin(0x0080, 2000);          // × 10 us
        rig.module.pin(0x0060, 2500);          // ÷ 0.1 Hz, as the panel reads it
        rig.panel->setTextOf("Text3(0)", "kept");
        rig.panel->setTextOf("Combo1", "10");
        rig.panel->setTextOf("Combo2", "0.1");
        clickOn(*rig.panel, option);
        // The click itself sends nothing, since the wire holds only this tick's requests, with the
        // chosen block first.
        rig.panel->pollOnce();
        QCOMPARE(rig.wire(), QStringList{block} + kAfterBlock);
        QCOMPARE(rig.panel->textOf("Text3(0)"), channel1);
        QCOMPARE(rig.panel->textOf("LabTX"), QString::number(sent));
        QCOMPARE(rig.panel->textOf("LabErr"), QString("0"));
        QVERIFY(rig.panel->lastTickGood());
    }

    // The boxes say what the block last shown in them measures: levels against their group's range box
    // (voltage ranges for channels 1-16, current ranges for 17-32), the other quantities in their units;
    // "停止读数再修改" shows nothing and changes nothing.
    void boxesSayWhatTheBlockShows_data() {
        QTest::addColumn<QStringList>("options"); // clicked in turn, a tick after each
        QTest::addColumn<int>("kind1");           // of Text3(0)
        QTest::addColumn<int>("kind32");          // of Text3(31)
        QTest::addColumn<QString>("unit");        // of both
        QTest::addColumn<QString>("range1");
        QTest::addColumn<QString>("range32");
        const int v = int(Kind::Voltage), a = int(Kind::Current);
        // At load and for both level blocks, channel 1 reads as voltage against Text1 and channel
        // 32 as current against Text9. An empty unit here means V and A.
        QTest::newRow("at load") << QStringList{} << v << a << ""
                                 << "Text1"
                                 << "Text9";
        QTest::newRow("RMS") << QStringList{"OptReadRms"} << v << a << ""
                             << "Text1"
                             << "Text9";
        // Choosing the average block after duty brings the level kinds back, so the kinds follow
        // the last block shown.
        QTest::newRow("average after duty") << QStringList{"Option3", "OptReadPjz"} << v << a << ""
                                            << "Text1"
                                            << "Text9";
        QTest::newRow("duty") << QStringList{"Option3"} << int(Kind::Ratio) << int(Kind::Ratio) << "%"
                              << ""
                              << "";
        QTest::newRow("pulse width") << QStringList{"Option5"} << int(Kind::Time) << int(Kind::Time) << "µs"
                                     << ""
                                     << "";
        QTest::newRow("frequency") << QStringList{"Option6"} << int(Kind::Frequency) << int(Kind::Frequency)
                                   << "Hz"
                                   << ""
                                   << "";
        // Option7 shows nothing, so the boxes keep the frequency kind of the block shown before
        // it.
        QTest::newRow("stopped after frequency")
            << QStringList{"Option6", "Option7"} << int(Kind::Frequency) << int(Kind::Frequency) << "Hz"
            << ""
            << "";
    }
    void boxesSayWhatTheBlockShows() {
        QFETCH(QStringList, options);
        QFETCH(int, kind1);
        QFETCH(int, kind32);
        QFETCH(QString, unit);
        QFETCH(QString, range1);
        QFETCH(QString, range32);
        Dc32Rig rig;
        for (const QString& option : options) {
            clickOn(*rig.panel, option);
            rig.panel->pollOnce();
        }
        // valueFields lists the 32 value boxes in channel order, each with its kind, its unit and
        // the range box that scales it.
        const QList<ValueColumn> fields = rig.panel->valueFields();
        QCOMPARE(fields.size(), 32);
        const ValueColumn& first = fields.first();
        const ValueColumn& last = fields.last();
        QCOMPARE(first.name, QString("Text3(0)"));
        QCOMPARE(last.name, QString("Text3(31)"));
        QCOMPARE(int(first.kind), kind1);
        QCOMPARE(int(last.kind), kind32);
        QCOMPARE(first.range, range1);
        QCOMPARE(last.range, range32);
        if (unit.isEmpty()) {
            QCOMPARE(first.unit, QString("V"));
            QCOMPARE(last.unit, QString("A"));
        } else {
            QCOMPARE(first.unit, unit);
            QCOMPARE(last.unit, unit);
        }
        // Channels 9-16 and 17-24 read against the boxes of their own groups.
        if (!range1.isEmpty()) {
            QCOMPARE(fields[8].range, QString("Text2"));
            QCOMPARE(fields[16].range, QString("Text8"));
            QCOMPARE(fields[15].kind, Kind::Voltage);
            QCOMPARE(fields[16].kind, Kind::Current);
        }
    }

    // Each group of eight channels is scaled by its own range box.
    void groupsScaleByTheirBoxes() {
        Dc32Rig rig;
        for (int c = 0; c < 32; ++c)
            rig.module.pin(0x0100 + c, 5000);
        // Text8 got 20 from the selected current range at load.
        QCOMPARE(rig.panel->textOf("Text8"), QString("20"));
        rig.panel->setTextOf("Text2", "4");
        rig.panel->setTextOf("Text9", "100");
        rig.panel->pollOnce();
        // Trace of raw × range / 10000: against Text1's 10, channel 8 gives +5.0000; against
        // Text2's 4, channel 9 gives +2.0000; against Text8's 20, channel 17 gives +10.0000; and
        // against Text9's 100, channel 32 gives +50.0000.
        QCOMPARE(rig.panel->textOf("Text3(7)"), QString("+5.0000"));
        QCOMPARE(rig.panel->textOf("Text3(8)"), QString("+2.0000"));
        QCOMPARE(rig.panel->textOf("Text3(16)"), QString("+10.0000"));
        QCOMPARE(rig.panel->textOf("Text3(31)"), QString("+50.0000"));
    }

    // Typing the first range sets all four; the load set each group from the selection.
    void typingTheFirstRangeSetsAllFour() {
        Dc32Rig rig;
        auto* text1 = qobject_cast<QLineEdit*>(rig.panel->control("Text1"));
        // The old text is selected first, so the typed keys replace the loaded range instead of
        // adding to it.
        text1->selectAll();
        QTest::keyClicks(text1, "250");
        for (const char* box : {"Text1", "Text2", "Text8", "Text9"})
            QCOMPARE(rig.panel->textOf(box), QString("250"));
    }

    void aShortBlockIsOneError() {
        // The given module replaces the bus-built one, and the model name still selects DZ1004.
        Dc32Rig rig(QStringLiteral("DZ1004"), std::make_unique<ShortBlockModule>());
        rig.panel->setTextOf("Text3(0)", "kept");
        rig.panel->pollOnce();
        // A 68-byte reply is treated as failed, not shown in part. The boxes keep their text, one
        // error is counted, and the sent count drops the block, leaving the five settings.
        QCOMPARE(rig.panel->textOf("Text3(0)"), QString("kept"));
        QCOMPARE(rig.panel->textOf("LabErr"), QString("1"));
        QCOMPARE(rig.panel->textOf("LabTX"), QString("5"));
        QVERIFY(!rig.panel->lastTickGood());
    }

    void settingsShowInTheirCombos() {
        Dc32Rig rig;
        // Each setting register picks the combo entry: 2 in 0xE9 shows 四分之一时间, 0 in 0xEA shows 1,
        // and 2 in 0xEB shows 1.
        rig.module.pin(0x00E9, 2);
        rig.module.pin(0x00EA, 0);
        rig.module.pin(0x00EB, 2);
        rig.module.pin(0x00ED, 3); // not listed: left as it was
        rig.module.pin(0x00EE, 55);
        // Set beforehand, so that the unlisted 3 in 0xED can be seen to leave it as it was.
        rig.panel->setTextOf("Combo5", "5Hz高通滤波");
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf("Combo3"), QString("四分之一时间"));
        QCOMPARE(rig.panel->textOf("Combo1"), QString("1"));
        QCOMPARE(rig.panel->textOf("Combo2"), QString("1"));
        QCOMPARE(rig.panel->textOf("Combo5"), QString("5Hz高通滤波"));
        // Register 0xEE goes to Text7 as the plain number.
        QCOMPARE(rig.panel->textOf("Text7"), QString("55"));
    }

    void adStatus_data() {
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("label");
        QTest::newRow("normal") << 0x0000 << "AD状态：正常";
        // 0x000C has bits 2 and 3 set, and the label shows the value as two hex digits.
        QTest::newRow("converters 3 and 4") << 0x000C << "AD状态异常(8421码6-1位):0C";
    }
    void adStatus() {
        QFETCH(int, status);
        QFETCH(QString, label);
        Dc32Rig rig;
        rig.module.pin(0x00FF, static_cast<quint16>(status));
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf("Label4"), label);
        // The reply to a one-register read: address 1, function 3, a byte count of 2, then the
        // high and low data bytes. Text4 shows it after its prefix, with the CRC.
        const QByteArray reply =
            hex("010302") + QByteArray(1, '\0') + QByteArray(1, static_cast<char>(status));
        QCOMPARE(rig.panel->textOf("Text4"), "AD状态： " + dumpOf(reply));
    }

    // A silent AD status appends its error to what the tick logged, and counts as an error, never as sent.
    void aSilentAdStatusAppendsItsError() {
        // Silence at 0xEE fails a setting read inside the tick, whose logged error starts Text4,
        // and silence at 0xFF then appends the AD status's own error. Traced counts: two errors,
        // and five sent, the block plus the four answered settings.
        Dc32Rig rig(QStringLiteral("DZ1004"), std::make_unique<SilentModule>(QList<int>{0x00EE, 0x00FF}));
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf("Text4"), QString("Error! 通讯错误 Error! 通讯错误2 "));
        QCOMPARE(rig.panel->textOf("LabErr"), QString("2"));
        QCOMPARE(rig.panel->textOf("LabTX"), QString("5"));
        QVERIFY(!rig.panel->lastTickGood());
    }

    // The write flag goes before the read flag, both after the tick's reads, whatever order they came in.
    void sampleRateFlagsRunAfterTheReads() {
        Dc32Rig rig;
        // Command12 raises the read flag, and Command11 raises the write flag with Option4(5)
        // selected. The clicks only raise flags, which is why the wire is still empty.
        clickOn(*rig.panel, "Command12");
        clickOn(*rig.panel, "Option4(5)");
        clickOn(*rig.panel, "Command11");
        QVERIFY(rig.wire().isEmpty());
        rig.panel->pollOnce();
        // A function-6 write of 5 to register 0xEF, then a read of it back, both placed after the
        // tick's seven reads.
        const QStringList flags{"010600EF0005", "010300EF0001"};
        QCOMPARE(rig.wire(), QStringList{"010301000020"} + kAfterBlock + flags);
        QCOMPARE(rig.panel->textOf("Text4"), "采样率返回： " + dumpOf(hex("0103020005")));
        // The read reply carries 5, which keeps Option4(5) ticked.
        QCOMPARE(rig.panel->textOf("Labfhzj"), QString("8"));
        QVERIFY(ticked(*rig.panel, "Option4(5)"));
    }

    void sampleRateReadSelectsItsOption() {
        Dc32Rig rig;
        // Option4(4) is ticked after load by the sample-rate read made while loading.
        QVERIFY(ticked(*rig.panel, "Option4(4)")); // read once at load
        rig.module.pin(0x00EF, 7);
        clickOn(*rig.panel, "Command12");
        rig.panel->pollOnce();
        // 7 matches none of Option4(0) to Option4(6), so every option ends up cleared rather than
        // one staying ticked.
        for (int k = 0; k < 7; ++k)
            QVERIFY(!ticked(*rig.panel, QString("Option4(%1)").arg(k)));
        QCOMPARE(rig.panel->textOf("Text4"), "采样率返回： " + dumpOf(hex("0103020007")));
        rig.module.pin(0x00EF, 2);
        clickOn(*rig.panel, "Command12");
        rig.panel->pollOnce();
        QVERIFY(ticked(*rig.panel, "Option4(2)"));
        // Once read, a flag is down: the next tick reads nothing more.
        rig.panel->pollOnce();
        // The last request is the AD status read, so no 0xEF read follows the tick's own reads.
        QCOMPARE(rig.wire().last(), QString("010300FF0001"));
    }

    // Zero suppression is one byte 0-100: anything else becomes "错误" and is not sent.
    void zeroSuppression_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("request"); // empty: nothing sent
        QTest::addColumn<QString>("text7");
        // 100 fits one byte and is sent as 0x0064 to register 0xEE with function 6.
        QTest::newRow("100") << "100"
                             << "010600EE0064"
                             << "100";
        QTest::newRow("0") << "0"
                           << "010600EE0000"
                           << "0";
        // Text that is out of range, not a number or a fraction is replaced by 错误, and nothing
        // goes out.
        QTest::newRow("101") << "101"
                             << ""
                             << "错误";
        QTest::newRow("300") << "300"
                             << ""
                             << "错误";
        QTest::newRow("abc") << "abc"
                             << ""
                             << "错误";
        QTest::newRow("50.5") << "50.5"
                              << ""
                              << "错误";
    }
    void zeroSuppression() {
        QFETCH(QString, typed);
        QFETCH(QString, request);
        QFETCH(QString, text7);
        Dc32Rig rig;
        // Option7 stops polling, so the write is the only request on the wire.
        clickOn(*rig.panel, "Option7");
        QVERIFY(!rig.panel->pollTimer()->isActive());
        rig.panel->setTextOf("Text7", typed);
        clickOn(*rig.panel, "Command16");
        QCOMPARE(rig.panel->textOf("Text7"), text7);
        if (request.isEmpty()) {
            QVERIFY(rig.wire().isEmpty());
            QVERIFY(!rig.panel->pollTimer()->isActive());
            return;
        }
        QCOMPARE(rig.wire(), QStringList{request});
        // Text4 ends with the dump of the same frame plus its CRC, since a function-6 reply echoes
        // its request.
        QVERIFY(rig.panel->textOf("Text4").endsWith(dumpOf(hex(qPrintable(request)))));
        QCOMPARE(rig.panel->textOf("Labfhzj"), QString("8"));
        // Reading starts again.
        QVERIFY(ticked(*rig.panel, "Option2"));
        QVERIFY(rig.panel->pollTimer()->isActive());
    }

    // A setting goes out only as an entry of its list; afterwards reading resumes without "占空比读取".
    void settingsWriteTheirListedEntry_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request"); // empty: refused
        // Each listed entry becomes a function-6 write to its own register: 时间减半 writes 1 to 0xE9,
        // 100 writes 2 to 0xEA, 0.01 writes 0 to 0xEB, and 10Hz高通滤波 writes 2 to 0xED.
        QTest::newRow("response time") << "Combo3"
                                       << "时间减半"
                                       << "Command13"
                                       << "010600E90001";
        QTest::newRow("pulse unit") << "Combo1"
                                    << "100"
                                    << "Command4"
                                    << "010600EA0002";
        QTest::newRow("resolution") << "Combo2"
                                    << "0.01"
                                    << "Command7"
                                    << "010600EB0000";
        QTest::newRow("filter") << "Combo5"
                                << "10Hz高通滤波"
                                << "Command15"
                                << "010600ED0002";
        // 1000 is not in Combo1's list, and an empty edit matches no entry, so both are refused
        // with a prompt and nothing is sent.
        QTest::newRow("typed unit") << "Combo1"
                                    << "1000"
                                    << "Command4"
                                    << "";
        QTest::newRow("empty filter") << "Combo5"
                                      << ""
                                      << "Command15"
                                      << "";
    }
    void settingsWriteTheirListedEntry() {
        QFETCH(QString, combo);
        QFETCH(QString, text);
        QFETCH(QString, button);
        QFETCH(QString, request);
        Dc32Rig rig;
        // Duty is chosen before stopping, so the test can check that a write clears only it.
        clickOn(*rig.panel, "Option3");
        clickOn(*rig.panel, "Option7");
        QVERIFY(!ticked(*rig.panel, "Option1") && !ticked(*rig.panel, "Option2"));
        // setEditText puts the text in the edit part, so text outside the list can be tried.
        qobject_cast<QComboBox*>(rig.panel->control(combo))->setEditText(text);
        // A write appends its dump to whatever Text4 already holds.
        rig.panel->setTextOf("Text4", "kept ");
        clickOn(*rig.panel, button);
        if (request.isEmpty()) {
            QCOMPARE(rig.prompts.lastText(), QString("请从下拉列表中选择设置值！"));
            QVERIFY(rig.wire().isEmpty());
            return;
        }
        QVERIFY(rig.prompts.shown.isEmpty());
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(rig.panel->textOf("Text4"), "kept " + dumpOf(hex(qPrintable(request))));
        QVERIFY(ticked(*rig.panel, "Option2"));
        QVERIFY(ticked(*rig.panel, "Option7")); // only "占空比读取" is cleared
        QVERIFY(rig.panel->pollTimer()->isActive());
        // Once reading resumes, the setting button is disabled again, as it is in read mode.
        QVERIFY(!rig.panel->control(button)->isEnabled());
    }

    void configurationClearsDutyCycle() {
        Dc32Rig rig;
        clickOn(*rig.panel, "Option3");
        enterSetupMode(*rig.panel);
        rig.panel->setTextOf("Text7", "20");
        clickOn(*rig.panel, "Command16");
        QVERIFY(!ticked(*rig.panel, "Option3"));
        // Takes the zero-suppression write off the wire, so the next check sees only the tick's
        // requests.
        rig.wire();
        rig.panel->pollOnce();
        // With duty cleared, the tick starts with the 0x0000 block instead of the duty block at
        // 0x0140.
        QCOMPARE(rig.wire().first(), QString("010300000020"));
    }

    void calibration_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("log"); // what stands before the dump
        QTest::addColumn<QString>("count");
        // The two rated steps write their own log text before the dump and set Labfhzj to 13. The
        // zero steps also replace Text4 with their own line, while the group and channel steps
        // keep the earlier text; all of these set Labfhzj to 8.
        QTest::newRow("rated") << "comzbzj"
                               << ""
                               << "01CE311A" + tail() << " 1 31 1A=>"
                               << "13";
        QTest::newRow("average rated") << "Command10"
                                       << ""
                                       << "01CE331A" + tail() << " 1 33 1A=>"
                                       << "13";
        QTest::newRow("zero") << "comvi"
                              << ""
                              << "01CE300A" + tail() << " 130 0A =>"
                              << "8";
        QTest::newRow("DC zero") << "Comv"
                                 << ""
                                 << "01CE301A" + tail() << " 1 CE 0A 31 =>"
                                 << "8";
        QTest::newRow("AC zero") << "Comjl"
                                 << ""
                                 << "01CE302A" + tail() << " 1 CE 0A 31 =>"
                                 << "8";
        QTest::newRow("1-8 rated") << "Com8rms"
                                   << ""
                                   << "01CE32E0" + tail() << "kept "
                                   << "8";
        QTest::newRow("25-32 average") << "Com32pjz"
                                       << ""
                                       << "01CE34E3" + tail() << "kept "
                                       << "8";
        // The channel number ends the request as one hex byte: 32 as 20 and 12 as 0C, while " 0 "
        // is trimmed to 00.
        QTest::newRow("one rated") << "ComOneRange"
                                   << "32"
                                   << "01CE3220" + tail() << "kept "
                                   << "8";
        QTest::newRow("one RMS") << "ComOneRms"
                                 << "12"
                                 << "01CE360C" + tail() << "kept "
                                 << "8";
        QTest::newRow("one average") << "ComOnepjz"
                                     << " 0 "
                                     << "01CE3400" + tail() << "kept "
                                     << "8";
    }
    void calibration() {
        QFETCH(QString, button);
        QFETCH(QString, channel);
        QFETCH(QString, request);
        QFETCH(QString, log);
        QFETCH(QString, count);
        Dc32Rig rig;
        // One Ok answers the confirmation the rated steps ask for before sending.
        rig.prompts.answers = {Prompts::Answer::Ok};
        enterSetupMode(*rig.panel);
        if (!channel.isEmpty()) rig.panel->setTextOf("checkoutsendtxt", channel);
        // Labfhzj is preset to 5, so each step's count can be seen replacing it.
        rig.panel->setTextOf("Labfhzj", "5");
        rig.panel->setTextOf("Text4", "kept ");
        clickOn(*rig.panel, button);
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(rig.panel->textOf("Text4"), log + dumpOf(hex(qPrintable(request))));
        QCOMPARE(rig.panel->textOf("Labfhzj"), count);
    }

    void ratedStepsAskFirst() {
        Dc32Rig rig;
        enterSetupMode(*rig.panel);
        // Cancel on each confirmation sends nothing. Both rated steps ask, titled 产品校准 and with
        // the text of cal::ratedConfirm.
        rig.prompts.answers = {Prompts::Answer::Cancel, Prompts::Answer::Cancel};
        clickOn(*rig.panel, "comzbzj");
        clickOn(*rig.panel, "Command10");
        QCOMPARE(rig.prompts.shown.size(), 2);
        QCOMPARE(rig.prompts.shown[0].text, cal::ratedConfirm());
        QCOMPARE(rig.prompts.shown[0].title, QString("产品校准"));
        QVERIFY(rig.wire().isEmpty());
    }

    // A calibration step the module leaves unanswered says so; the zero steps leave only their line.
    void silentCalibration_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text4");
        QTest::newRow("rated") << "comzbzj"
                               << " 1 31 1A=>校准不成功";
        QTest::newRow("group") << "Com16rms"
                               << "kept 校准不成功";
        QTest::newRow("channel") << "ComOneRms"
                                 << "kept 校准不成功";
        // A silent zero step leaves only its line. The others end with 校准不成功, and none of them
        // changes Labfhzj.
        QTest::newRow("zero") << "comvi"
                              << " 130 0A =>";
    }
    void silentCalibration() {
        QFETCH(QString, button);
        QFETCH(QString, text4);
        Dc32Rig rig;
        rig.prompts.answers = {Prompts::Answer::Ok};
        enterSetupMode(*rig.panel);
        rig.panel->setTextOf("Text4", "kept ");
        rig.panel->setTextOf("Labfhzj", "5");
        // The module leaves the calibration step unanswered.
        rig.module.setFault(sim::Fault::Silence, 1);
        clickOn(*rig.panel, button);
        QCOMPARE(rig.panel->textOf("Text4"), text4);
        QCOMPARE(rig.panel->textOf("Labfhzj"), QString("5"));
    }

    void channelMustBeAByte_data() {
        QTest::addColumn<QString>("typed");
        // Each typed value is refused as a channel: above 255, containing letters, a fraction,
        // empty or negative.
        QTest::newRow("256") << "256";
        QTest::newRow("letters") << "12ab";
        QTest::newRow("fraction") << "1.5";
        QTest::newRow("empty") << "";
        QTest::newRow("negative") << "-1";
    }
    void channelMustBeAByte() {
        QFETCH(QString, typed);
        Dc32Rig rig;
        enterSetupMode(*rig.panel);
        rig.panel->setTextOf("checkoutsendtxt", typed);
        clickOn(*rig.panel, "ComOneRange");
        QCOMPARE(rig.prompts.lastText(), QString("路号应为0到255之间的整数！"));
        QVERIFY(rig.wire().isEmpty());
    }

    void channelButtonsWriteTheirNumbers_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("written");
        // Each button writes its number into checkoutsendtxt. The captions run V1 to V9 and then
        // plain numbers, and ComI1 writes 13 and ComI12 writes 24.
        QTest::newRow("V1") << "ComV1"
                            << "V1"
                            << "1";
        QTest::newRow("V9") << "ComV9"
                            << "V9"
                            << "9";
        QTest::newRow("10") << "ComV10"
                            << "10"
                            << "10";
        QTest::newRow("13") << "ComI1"
                            << "13"
                            << "13";
        QTest::newRow("24") << "ComI12"
                            << "24"
                            << "24";
        QTest::newRow("32") << "ComOne32"
                            << "32"
                            << "32";
    }
    void channelButtonsWriteTheirNumbers() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, written);
        Dc32Rig rig;
        // FraOrder is disabled until set-up mode.
        QVERIFY(!rig.panel->control("FraOrder")->isEnabled());
        enterSetupMode(*rig.panel);
        QCOMPARE(rig.panel->textOf(button), caption);
        clickOn(*rig.panel, button);
        QCOMPARE(rig.panel->textOf("checkoutsendtxt"), written);
    }

    void modes() {
        Dc32Rig rig;
        TestPanel& p = *rig.panel;
        const QStringList calibration{"comzbzj", "Command10", "comvi", "Com8rms", "ComOnepjz", "Command5"};
        const QStringList settings{"Command13", "Command4", "Command7", "Command15"};
        // At load neither the calibration nor the setting buttons are enabled, but the
        // zero-suppression write Command16 is.
        for (const QString& name : calibration + settings)
            QVERIFY2(!p.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(p.control("Command16")->isEnabled());
        // Set-up mode enables calibration, stops polling and disables auto-verify.
        enterSetupMode(p);
        for (const QString& name : calibration)
            QVERIFY2(p.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(!p.control("CheAutodata")->isEnabled());
        QVERIFY(!p.pollTimer()->isActive());
        enterReadMode(p);
        QVERIFY(p.pollTimer()->isActive());
        QVERIFY(p.control("CheAutodata")->isEnabled());
        // Option7 stops both timers, clears Option1 and Option2, enables the settings and
        // Command5, and leaves calibration disabled.
        clickOn(p, "Option7");
        QVERIFY(!p.pollTimer()->isActive());
        QVERIFY(!p.clockTimer()->isActive());
        QVERIFY(!ticked(p, "Option1") && !ticked(p, "Option2"));
        for (const QString& name : settings + QStringList{"Command5"})
            QVERIFY2(p.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(!p.control("comzbzj")->isEnabled());
    }

    // While auto-verify runs, neither set-up option is taken: reading goes on with the quantity chosen.
    void autoVerifyRefusesBothSetUpOptions() {
        Dc32Rig rig;
        TestPanel& p = *rig.panel;
        enterReadMode(p);
        clickOn(p, "OptReadPjz");
        // With auto-verify checked, Option7 is refused with a prompt, and the chosen quantity,
        // Option2 and polling are kept.
        clickOn(p, "CheAutodata");
        clickOn(p, "Option7");
        QCOMPARE(rig.prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QCOMPARE(rig.prompts.shown.last().title, QString("提示！"));
        QVERIFY(ticked(p, "Option2"));
        QVERIFY(ticked(p, "OptReadPjz"));
        QVERIFY(p.pollTimer()->isActive());
        QVERIFY(!p.control("Command13")->isEnabled());
        // Set-up mode is refused the same way with a second prompt, and polling stays on.
        enterSetupMode(p);
        QCOMPARE(rig.prompts.shown.size(), 2);
        QVERIFY(ticked(p, "Option2"));
        QVERIFY(p.pollTimer()->isActive());
    }

    void portToggleLocksReading() {
        Dc32Rig rig;
        TestPanel& p = *rig.panel;
        enterSetupMode(p);
        // Closing the port relabels the button to 打开串口 and disables Option2, so reading cannot be
        // started without a port.
        clickOn(p, "Command5");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(p.textOf("Command5"), QString("打开串口"));
        QVERIFY(!p.control("Option2")->isEnabled());
        clickOn(p, "Command5");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(p.textOf("Command5"), QString("关闭串口"));
        QVERIFY(p.control("Option2")->isEnabled());
    }

    // The variants that measure levels only show no duty-cycle, pulse-width or frequency controls.
    void variants_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("shown");
        QTest::newRow("DZ1001") << "DZ1001" << false;
        QTest::newRow("DZ1003") << "DZ1003" << false;
        QTest::newRow("DZ1004") << "DZ1004" << true;
        QTest::newRow("DZ1006") << "DZ1006" << true;
    }
    void variants() {
        QFETCH(QString, model);
        QFETCH(bool, shown);
        Dc32Rig rig(model);
        // The panel is shown because isVisible is false for every widget of a hidden window.
        rig.panel->show();
        // DZ1001 and DZ1003 hide each duty, pulse-width and frequency control and setting. All
        // four models keep RMS reading and zero suppression.
        for (const char* name : {"Option3", "Option5", "Option6", "Combo1", "Combo2", "Combo3", "Combo5",
                                 "Command13", "Command4", "Command7", "Command15", "Label_us", "Label_Hz"})
            QVERIFY2(rig.panel->control(name)->isVisible() == shown, name);
        QVERIFY(rig.panel->control("OptReadRms")->isVisible());
        QVERIFY(rig.panel->control("Command16")->isVisible());
    }

    void commandNineResetsBothCounters() {
        Dc32Rig rig;
        // One tick puts a nonzero count in LabTX before the reset.
        rig.panel->pollOnce();
        rig.panel->setTextOf("LabErr", "3");
        // Command9 zeroes both the sent count and the error count.
        clickOn(*rig.panel, "Command9");
        QCOMPARE(rig.panel->textOf("LabTX"), QString("0"));
        QCOMPARE(rig.panel->textOf("LabErr"), QString("0"));
    }
};

// Creates the application object the widget tests need and runs every private slot of TestDc32.
QTEST_MAIN(TestDc32)
#include "tst_dc32.moc"
