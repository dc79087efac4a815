/*
 * Drives BatteryPanel against a simulated battery monitor on the rig's bus, with the poll timer
 * stopped so each test fires ticks itself through pollOnce. After each tick it checks the requests
 * sent, the decoded boxes and the counters. Rig adds the module and the selection the panel reads
 * when it opens, and wire() drains the requests sent since its last call. A click on a read or
 * write button only queues a request: the next tick sends the block read first, then the queued
 * requests, and ScriptedPrompts answers each confirmation in turn. The data-driven tests pin one
 * register in the module and check the box it lands in, on both the 24-cell and 54-cell maps.
 */
#include "core/Format.h"
#include "link/ModbusCrc.h"
#include "panels/output/BatteryPanel.h"
#include "sim/BatteryModules.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

using namespace qd;
using Answer = Prompts::Answer;

namespace {

// Adds one simulated battery monitor with the given cell count to the rig's bus; the default of 24
// matches the map the panel opens on.
struct Rig : PanelRig {
    // The bus takes ownership of the module through the unique_ptr, so this pointer only lets
    // tests pin registers, inject faults and read stored values.
    sim::BatteryModule* module = nullptr;
    explicit Rig(int cells = 24) {
        module = static_cast<sim::BatteryModule*>(
            &bus.add(std::make_unique<sim::BatteryModule>(1, "BT1001", 1, 1, cells)));
        // As the battery search lists every monitor.
        selected.modelCode = "BT1001";
        selected.voltageRange = 1;
        // The panel shows this current range in Txt_Currnet when it opens.
        selected.currentRange = 1;
        selected.batterySearch = 1;
    }
    // Each call drains the requests, so a test sees only what was sent since its previous call.
    QStringList wire() {
        QStringList out;
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
};

std::unique_ptr<BatteryPanel> openPanel(Rig& rig) {
    auto panel = std::make_unique<BatteryPanel>(rig.env);
    // With the timer stopped, the only ticks are the ones a test fires through pollOnce.
    panel->pollTimer()->stop();
    // Discards anything sent while the panel was being built, so the first wire() starts empty.
    rig.takeRequests();
    return panel;
}

void select(TestPanel& panel, const QString& option) {
    qobject_cast<QRadioButton*>(panel.control(option))->click();
    // A click on a size option leaves polling running, so the timer is stopped again to keep ticks
    // under the test's control.
    panel.pollTimer()->stop();
}

QColor textColour(TestPanel& panel, const QString& name) {
    return panel.control(name)->palette().color(QPalette::Text);
}

// " 01 06 10 16 00 04 CC CC": a write's echo as this panel appends it.
QString spaced(const QString& hexWithoutCrc) {
    // fromHex turns the text into bytes, withCrc appends the CRC and dumpBytes formats them;
    // trimming and then adding one leading space gives the form the log uses.
    return " " + fmt::dumpBytes(withCrc(QByteArray::fromHex(hexWithoutCrc.toLatin1()))).trimmed();
}

} // namespace

// Each test builds its own rig and panel, so no module state or counter carries over from one test
// to the next.
class TestBattery : public QObject {
    Q_OBJECT
private slots:
    void opensOnTheTwentyFourCellMap() {
        Rig rig;
        auto panel = openPanel(rig);
        QCOMPARE(panel->cells(), 24);
        QVERIFY(qobject_cast<QRadioButton*>(panel->control("Option1"))->isChecked());
        QCOMPARE(panel->textOf("Frame1"), QString("读型号数据"));
        QVERIFY(!panel->control("Text3(29)")->isVisibleTo(panel.get()));
        QCOMPARE(panel->textOf("Txt_Currnet"), QString("1")); // the selection's current range
        QVERIFY(qobject_cast<QRadioButton*>(panel->control("Option5"))->isChecked());
        QCOMPARE(panel->textOf("Label20"), QString("0:00:00"));
        QVERIFY(panel->clockTimer()->isActive());
        panel->pollOnce();
        // The read starts at 0x01FF and asks for 0x1C = 28 registers: four readings plus 24 cells.
        QCOMPARE(rig.wire(), QStringList{"010301FF001C"});
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        QVERIFY(panel->lastTickGood());
    }

    // The skeleton leaves out or renames what these panels use otherwise: each name is one control.
    void everyNameIsOneControl() {
        Rig rig;
        auto panel = openPanel(rig);
        QStringList names;
        for (const QWidget* w : panel->findChildren<QWidget*>())
            if (!w->objectName().isEmpty() && !w->objectName().startsWith("qt_")) names << w->objectName();
        names.sort();
        // Sorting puts any duplicates next to each other, so comparing neighbours finds them all;
        // the failure message names the repeated name.
        for (qsizetype i = 1; i < names.size(); ++i)
            QVERIFY2(names[i] != names[i - 1], qPrintable(names[i]));
    }

    // On this map Text3(n) shows register 0x01FF + n - 1; for example, cell 24 at 0x021A is 27
    // past 0x01FF, so it lands in Text3(28).
    void decodes24_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // 0xFFF6 read as signed is -10, shown at tenths as -1.0000; 0x007D is 125, shown as
        // +12.5000.
        QTest::newRow("current -1 A") << 0x0201 << 0xFFF6 << "Text3(3)"
                                      << "-1.0000";
        QTest::newRow("current +12.5 A") << 0x0201 << 0x007D << "Text3(3)"
                                         << "+12.5000";
        // 0x0CE4 is 3300, shown at thousandths as +3.3000.
        QTest::newRow("cell 1 at 3.3 V") << 0x0203 << 0x0CE4 << "Text3(5)"
                                         << "+3.3000";
        QTest::newRow("cell 24 negative") << 0x021A << 0xFF38 << "Text3(28)"
                                          << "-0.2000";
        // 0xFF06 read as signed is -250, shown at hundredths as -2.5000.
        QTest::newRow("temperature 2 signed") << 0x01FF << 0xFF06 << "Text3(1)"
                                              << "-2.5000";
        // 0x9F40 with its top bit cleared is 0x1F40 = 8000, which matches "80" at hundredths; this
        // box and temperature 1 get no sign and no trailing zeros.
        QTest::newRow("total voltage masked") << 0x0200 << 0x9F40 << "Text3(2)"
                                              << "80";
        QTest::newRow("temperature 1 shortest form") << 0x0202 << 0x0A0A << "Text3(4)"
                                                     << "25.7";
    }
    void decodes24() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig;
        // The pinned word is set before the panel opens, so the first poll reads it.
        rig.module->pin(reg, static_cast<quint16>(word));
        auto panel = openPanel(rig);
        panel->pollOnce();
        QCOMPARE(panel->textOf(box), expected);
    }

    // The 54-cell map orders the registers differently: temperature 1 at 0x0200, temperature 2 at
    // 0x0201, current at 0x0202, total voltage at 0x0203, and cells from 0x0204. Cell 54 sits at
    // 0x0204 + 53 = 0x0239 and lands in Text3(58).
    void decodes54_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("expected");
        // 0xFFF6 with its top bit cleared is 0x7FF6 = 32758, shown at hundredths as 327.58 rather
        // than as a negative value.
        QTest::newRow("0xFFF6 is temperature 2 without sign") << 0x0201 << 0xFFF6 << "Text3(1)"
                                                              << "327.58";
        // 0x04BF is 1215, shown at tenths as 121.5.
        QTest::newRow("total voltage in tenths") << 0x0203 << 0x04BF << "Text3(2)"
                                                 << "121.5";
        QTest::newRow("current masked") << 0x0202 << 0x04E2 << "Text3(3)"
                                        << "12.5";
        QTest::newRow("temperature 1") << 0x0200 << 0x09C4 << "Text3(4)"
                                       << "25";
        QTest::newRow("cell 1") << 0x0204 << 0x08B6 << "Text3(5)"
                                << "+2.2300";
        QTest::newRow("cell 54") << 0x0239 << 0x08B6 << "Text3(58)"
                                 << "+2.2300";
    }
    void decodes54() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, box);
        QFETCH(QString, expected);
        Rig rig(54);
        rig.module->pin(reg, static_cast<quint16>(word));
        auto panel = openPanel(rig);
        select(*panel, "Option2");
        QCOMPARE(panel->cells(), 54);
        QVERIFY(panel->control("Text3(29)")->isVisibleTo(panel.get()));
        panel->pollOnce();
        // 0x3A = 58 registers from 0x0200, ending at 0x0239, the last cell.
        QCOMPARE(rig.wire(), QStringList{"01030200003A"});
        QCOMPARE(panel->textOf(box), expected);
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
    }

    void negativeValuesKeepTheirColour() {
        Rig rig;
        rig.module->pin(0x0201, 0xFFF6);
        auto panel = openPanel(rig);
        setTextColour(panel->control("Text3(3)"), Qt::blue);
        setTextColour(panel->control("Text3(5)"), Qt::blue);
        panel->pollOnce();
        QCOMPARE(textColour(*panel, "Text3(3)"), QColor(Qt::blue));
        // The negative current keeps the blue it was given before the poll, while Text3(5), which
        // holds no negative value, is set to black.
        QCOMPARE(textColour(*panel, "Text3(5)"), QColor(Qt::black));
    }

    // The 24-cell module cannot answer the 58-register read that the 54-cell map sends.
    void wrongSizeCountsAnErrorEveryTick() {
        Rig rig; // a 24-cell monitor
        auto panel = openPanel(rig);
        panel->pollOnce();
        const QString cell = panel->textOf("Text3(5)");
        select(*panel, "Option2");
        QVERIFY(panel->isReadMode());
        panel->pollOnce();
        panel->pollOnce();
        // Both ticks on the wrong map send the 54-cell read and both fail, so LabErr reaches 2
        // while LabTX stays at the one good reply.
        QCOMPARE(rig.wire(), (QStringList{"010301FF001C", "01030200003A", "01030200003A"}));
        QCOMPARE(panel->textOf("LabErr"), QString("2"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        // A failed reply leaves the boxes as they were last decoded.
        QCOMPARE(panel->textOf("Text3(5)"), cell);
        QVERIFY(!panel->lastTickGood());
        // Back to the right size: the debug box is emptied by the next tick.
        select(*panel, "Option1");
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text4"), QString());
        QCOMPARE(panel->textOf("LabTX"), QString("2"));
    }

    // Plain clicks, without select(), show which timers a size change leaves running.
    void bothSizesKeepPolling() {
        Rig rig;
        auto panel = openPanel(rig);
        qobject_cast<QRadioButton*>(panel->control("Option2"))->click();
        QVERIFY(panel->pollTimer()->isActive());
        QVERIFY(panel->clockTimer()->isActive());
        qobject_cast<QRadioButton*>(panel->control("Option1"))->click();
        QVERIFY(panel->pollTimer()->isActive());
        QVERIFY(panel->clockTimer()->isActive());
        // Text3(58) lies beyond the 28 boxes the 24-cell map uses, so it is hidden again.
        QVERIFY(!panel->control("Text3(58)")->isVisibleTo(panel.get()));
    }

    void sendPeriodHasNoEffect() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Text6", "500");
        qobject_cast<QCheckBox*>(panel->control("Check1"))->click();
        qobject_cast<QCheckBox*>(panel->control("Check1"))->click();
        QCOMPARE(panel->textOf("Text6"), QString("500"));
        select(*panel, "Option1");
        panel->pollTimer()->start();
        // Neither Text6 nor Check1 changes the poll period, which stays at 200 ms.
        QCOMPARE(panel->pollTimer()->interval(), 200);
    }

    // The baud register is 0x1016 on the 24-cell map and 0x14F9 on the 54-cell map; the written
    // value is 1 for Option3, 3 for the option checked at load and 4 for Option6.
    void baudWrite_data() {
        QTest::addColumn<int>("cells");
        QTest::addColumn<QString>("option");
        QTest::addColumn<QString>("request");
        QTest::newRow("19200 on the 24-cell map") << 24 << "Option6"
                                                  << "010610160004";
        QTest::newRow("19200 on the 54-cell map") << 54 << "Option6"
                                                  << "010614F90004";
        QTest::newRow("2400") << 24 << "Option3"
                              << "010610160001";
        QTest::newRow("9600 at load") << 24 << ""
                                      << "010610160003";
    }
    void baudWrite() {
        QFETCH(int, cells);
        QFETCH(QString, option);
        QFETCH(QString, request);
        Rig rig(cells);
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        if (cells == 54) select(*panel, "Option2");
        // An empty option keeps Option5, which is checked when the panel opens.
        if (!option.isEmpty()) qobject_cast<QRadioButton*>(panel->control(option))->click();
        clickOn(*panel, "Command4");
        QVERIFY(rig.wire().isEmpty()); // the next tick sends it
        panel->pollOnce();
        // Filtering on function 06 drops the block read that the tick sends first.
        QCOMPARE(MeterRig::withFunction(rig.wire(), "06"), QStringList{request});
        QCOMPARE(prompts.shown[0].text, QString("你确定要修改波特率吗？按ENTER确认"));
        QCOMPARE(prompts.shown[0].title, QString("波特率修改"));
        QCOMPARE(panel->textOf("Text4"), " 1 10 16 =>" + spaced(request));
        // Eight bytes of echo came back: six bytes of request plus two of CRC.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // Every value here is below 16, so the last hex digit of the request equals the value the
        // module stored.
        QCOMPARE(rig.module->storedRegister(rig.module->baudRegister()).value_or(0),
                 request.right(1).toInt());
        // The line stays as it was: the monitor still answers.
        panel->pollOnce();
        // The simulated line does not follow the baud change, so polling still succeeds.
        QVERIFY(panel->lastTickGood());
    }

    void cancelSendsNothing() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Cancel, Answer::Cancel};
        auto panel = openPanel(rig);
        clickOn(*panel, "Command4");
        clickOn(*panel, "Command7");
        panel->pollOnce();
        QCOMPARE(prompts.shown.size(), 2);
        // Both cancelled requests are dropped, so only the block read goes out.
        QCOMPARE(rig.wire(), QStringList{"010301FF001C"});
        // Asked for once: the next tick asks nothing.
        panel->pollOnce();
        QCOMPARE(prompts.shown.size(), 2);
    }

    void threeRequestsInTheirOrder() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok, Answer::Ok};
        auto panel = openPanel(rig);
        panel->setTextOf("Txt_Currnet", "150");
        clickOn(*panel, "Command4");
        clickOn(*panel, "Command5");
        clickOn(*panel, "Command7");
        panel->pollOnce();
        // The wire order does not follow the click order: block read, range write of 0x0096 = 150
        // to 0x5006, one-register read of 0x5006, then the baud write.
        QCOMPARE(rig.wire(), (QStringList{"010301FF001C", "010650060096", "010350060001", "010610160003"}));
        // The range-write prompt comes first even though Command4 was clicked first, so prompts
        // are shown in the order the tick sends the requests.
        QCOMPARE(prompts.shown[0].text, QString("你确定要写入吗？按ENTER确认"));
        QCOMPARE(prompts.shown[0].title, QString("量程写入"));
        QCOMPARE(panel->textOf("Txt_Currnet"), QString("150")); // read back
        QCOMPARE(panel->textOf("LabTX"), QString("2"));         // the block and the range read
        QCOMPARE(panel->textOf("Labfhzj"), QString("16"));      // both writes
        // Text4 holds the log of the last write in the tick, which is the baud write.
        QCOMPARE(panel->textOf("Text4"), " 1 10 16 =>" + spaced("010610160003"));
    }

    void rangeOnTheFiftyFourCellMap() {
        Rig rig(54);
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        select(*panel, "Option2");
        panel->setTextOf("Txt_Currnet", "300");
        clickOn(*panel, "Command7");
        panel->pollOnce();
        // 300 = 0x012C is written to 0x17F9, the range register on the 54-cell map.
        QCOMPARE(MeterRig::withFunction(rig.wire(), "06"), QStringList{"010617F9012C"});
        QCOMPARE(panel->textOf("Text4"), " 1 50 06 =>" + spaced("010617F9012C"));
        // Clearing the box means only the range read can put 300 back.
        panel->setTextOf("Txt_Currnet", "");
        clickOn(*panel, "Command5");
        panel->pollOnce();
        QCOMPARE(panel->textOf("Txt_Currnet"), QString("300"));
    }

    void rangeReadFailsLikeThePoll() {
        Rig rig; // a 24-cell monitor has no register 0x17F9
        auto panel = openPanel(rig);
        panel->pollOnce();
        select(*panel, "Option2");
        // A marker value shows that the failed range read leaves the box untouched.
        panel->setTextOf("Txt_Currnet", "kept");
        clickOn(*panel, "Command5");
        panel->pollOnce();
        QCOMPARE(panel->textOf("LabErr"), QString("2")); // the block and the range read
        QCOMPARE(panel->textOf("Txt_Currnet"), QString("kept"));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
    }

    // Each row falls outside 1 to 32767 or is not a whole number.
    void rangeWriteRefusesWhatCannotReadBack_data() {
        QTest::addColumn<QString>("range");
        QTest::newRow("32768") << "32768";
        QTest::newRow("0") << "0";
        QTest::newRow("negative") << "-5";
        QTest::newRow("fraction") << "12.5";
        QTest::newRow("empty") << "";
    }
    void rangeWriteRefusesWhatCannotReadBack() {
        QFETCH(QString, range);
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        panel->setTextOf("Txt_Currnet", range);
        clickOn(*panel, "Command7");
        panel->pollOnce();
        // Only the refusal is shown; no confirmation is asked, and nothing is written.
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QString("量程应为1到32767之间的整数!"));
        QVERIFY(MeterRig::withFunction(rig.wire(), "06").isEmpty());
    }

    void shortWriteReplyIsLoggedAsFarAsItCame() {
        Rig rig;
        ScriptedPrompts prompts;
        prompts.answers = {Answer::Ok};
        auto panel = openPanel(rig);
        panel->setTextOf("Txt_Currnet", "100");
        clickOn(*panel, "Command7");
        rig.module->setFault(sim::Fault::Short, 2); // the block read and the write
        panel->pollOnce();
        // Only four bytes of the write's echo arrived.
        QCOMPARE(panel->textOf("Labfhzj"), QString("4"));
        // The first 12 characters, " 01 06 50 06", are exactly the four bytes that came.
        QCOMPARE(panel->textOf("Text4"), " 1 50 06 =>" + spaced("010650060064").left(12));
        // Two replies were cut short, but only one error is counted.
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
    }

    void countersReset() {
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollOnce();
        select(*panel, "Option2");
        panel->pollOnce();
        // Command9 zeroes both counters at once, with no tick needed; before it, one good tick and
        // one failed tick had left each counter at 1.
        clickOn(*panel, "Command9");
        QCOMPARE(panel->textOf("LabTX"), QString("0"));
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
        // The captions of Command2 and Command6 are checked alongside, naming the clear-display
        // and clear-count buttons.
        QCOMPARE(panel->textOf("Command2"), QString("清空显示"));
        QCOMPARE(panel->textOf("Command6"), QString("清除计数"));
    }
};

QTEST_MAIN(TestBattery)
#include "tst_battery.moc"
