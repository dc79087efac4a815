/*
 * Drives a Dc16Panel against a simulated DP1001 module at bus address 1 through PanelRig, and
 * checks both the Modbus requests the panel sends and the texts it leaves in its named controls.
 * Each test builds a fresh rig and adds the module before it constructs the panel. Most tests stop
 * the poll timer so that only pollOnce() starts a read. rig.takeRequests() is drained before the
 * action under test, so only that action's requests are compared. Setup commands work only after
 * Option1 is selected. Short and silent faults on the module drive the error paths.
 */
#include "link/ModbusCrc.h"
#include "panels/dc/Dc16Panel.h"
#include "panels/framework/Calibration.h"
#include "panels/framework/shared/DcEncodings.h"
#include "sim/DcModules.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace qd;

namespace {
// QByteArray::fromHex skips the spaces in the literal, so a request can be written in groups such
// as address-function, start and count.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
// Unlike click(), this checks nothing before it clicks the option.
void select(TestPanel& panel, const QString& option) {
    qobject_cast<QAbstractButton*>(panel.control(option))->click();
}
// Fails if the name is not a button or if the button is disabled. A failing QVERIFY2 returns only
// from this helper, so the calling test goes on but is still reported as failed.
void click(TestPanel& panel, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(panel.control(name));
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isEnabled(), qPrintable(name + " disabled"));
    button->click();
}
// Adds the model DP1001 at address 1. The static_cast relies on the bus creating a DcModule for
// this model.
sim::DcModule& dcModule(PanelRig& rig) {
    return static_cast<sim::DcModule&>(rig.bus.add(1, "DP1001"));
}
// Gives the expected echo text: the payload with its CRC appended, as upper-case hex bytes
// separated by spaces, with one more space at the end.
QString dumpOf(const QByteArray& payload) {
    return QString::fromLatin1(withCrc(payload).toHex(' ').toUpper()) + ' ';
}
} // namespace

// QTest runs each private slot once, and runs a slot that has a matching _data slot once per row.
class TestDc16 : public QObject {
    Q_OBJECT
private slots:
    // One tick reads five blocks with function 3, in this order: 16 registers at 0x0000, 16 at
    // 0x0010, 32 at 0x0020, 32 at 0x0040 and 16 at 0x00D7.
    void tickReadsFiveBlocks() {
        PanelRig rig;
        dcModule(rig);
        rig.selected.voltageRange = 10;
        rig.selected.currentRange = 20;
        Dc16Panel panel(rig.env);
        panel.pollTimer()->stop();
        // Drops the requests sent while the panel was built, so only the tick's five are compared.
        rig.takeRequests();
        panel.pollOnce();
        QCOMPARE(rig.takeRequests(),
                 (QList<QByteArray>{withCrc(hex("0103 0000 0010")), withCrc(hex("0103 0010 0010")),
                                    withCrc(hex("0103 0020 0020")), withCrc(hex("0103 0040 0020")),
                                    withCrc(hex("0103 00D7 0010"))}));
        // Labtx1 counts the replies of the tick that were taken: five here, and four when one
        // reply is short.
        QVERIFY(panel.lastTickGood());
        QCOMPARE(panel.textOf("Labtx1"), QString("5"));
        // Text5(k) shows register 0x00D7 + k as a plain number, so Text5(15) is register 0x00E6.
        QCOMPARE(panel.textOf("Text5(15)"), QString("1"));
        // Channels 9-12 of the signed block fall on the identity block: channel 9 shows its address word
        // and baud code as one value, over 10000.
        QCOMPARE(panel.textOf("Text3(56)"), QString("6.5537"));
    }

    // The range of a half decides the divisor, whether its coefficient box counts, and whether anything
    // is shown at all.
    void rangeDecidesTheDisplay_data() {
        // The columns are the voltage range put into the selection, the expected texts of one word
        // box and one 32-bit box, whether coefficient box Text1 ends up enabled, and the expected
        // log in Text4.
        QTest::addColumn<int>("range");
        QTest::addColumn<QString>("word");  // Text3(0): 0x1234 = 4660
        QTest::addColumn<QString>("value"); // Text3(32): 0x00012345 = 74565
        QTest::addColumn<bool>("boxEnabled");
        QTest::addColumn<QString>("log");
        // "" = left as it was ("kept"); the coefficient box holds 2.
        QTest::newRow("0") << 0 << "kept"
                           << "kept" << false << "";
        // Range 1 applies the coefficient 2: 4660 × 2 / 10000 = 0.9320, and 74565 × 2 / 100000 =
        // 1.4913.
        QTest::newRow("1") << 1 << "0.9320"
                           << "1.4913" << true << "";
        // Ranges 2 to 6 ignore the coefficient and divide words by 10000 and 32-bit values by
        // 100000.
        QTest::newRow("2") << 2 << "0.4660"
                           << "0.74565" << false << "";
        QTest::newRow("6") << 6 << "0.4660"
                           << "0.74565" << false << "";
        // Ranges 7 to 65 divide by 1000 and 10000: 4660 gives 4.6600, and 74565 gives 7.4565.
        QTest::newRow("7") << 7 << "4.6600"
                           << "7.4565" << false << "";
        QTest::newRow("65") << 65 << "4.6600"
                            << "7.4565" << false << "";
        // Ranges 66 to 655 divide by 100 and 1000.
        QTest::newRow("66") << 66 << "46.6000"
                            << "74.565" << false << "";
        QTest::newRow("655") << 655 << "46.6000"
                             << "74.565" << false << "";
        // Ranges 656 to 6553 divide by 10 and 100. Word texts always keep four decimals, while
        // 32-bit texts drop trailing zeros.
        QTest::newRow("656") << 656 << "466.0000"
                             << "745.65" << false << "";
        QTest::newRow("6553") << 6553 << "466.0000"
                              << "745.65" << false << "";
        // Above 6553 this half is not decoded at all, and Text4 gets the range error text.
        QTest::newRow("6554") << 6554 << "kept"
                              << "kept" << false << "Error! 量程值超范围 ";
    }
    // The voltage range steers Text3(0) and Text3(32), with Text1 as their coefficient. The
    // current range, fixed at 1 here, steers Text3(8), with Text2 as its coefficient.
    void rangeDecidesTheDisplay() {
        QFETCH(int, range);
        QFETCH(QString, word);
        QFETCH(QString, value);
        QFETCH(bool, boxEnabled);
        QFETCH(QString, log);
        PanelRig rig;
        auto& m = dcModule(rig);
        // The word and the long are pinned where Text3(0) and Text3(32) read them. 0x1234 is
        // pinned again at 0x0008 for Text3(8) of the other half.
        m.pin(0x0000, 0x1234);
        m.pinLong(0x0020, 0x00012345);
        m.pin(0x0008, 0x1234);
        rig.selected.voltageRange = range;
        rig.selected.currentRange = 1;
        Dc16Panel panel(rig.env);
        panel.pollTimer()->stop();
        QCOMPARE(panel.control("Text1")->isEnabled(), range == 1); // both ranges 1: both boxes count
        // The boxes are filled after construction, so the poll uses coefficient 2 for this half
        // and 1 for the other. "kept" marks the boxes the poll must leave alone.
        panel.setTextOf("Text1", "2");
        panel.setTextOf("Text2", "1");
        panel.setTextOf("Text3(0)", "kept");
        panel.setTextOf("Text3(32)", "kept");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text3(0)"), word);
        QCOMPARE(panel.textOf("Text3(32)"), value);
        // Text1 is checked again after the poll: it stays enabled only for range 1.
        QCOMPARE(panel.control("Text1")->isEnabled(), boxEnabled);
        QCOMPARE(panel.textOf("Text4"), log);
        // A range out of bounds shows only in Text4. LabErr stays 0, and all five replies still
        // count in Labtx1.
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(panel.textOf("Labtx1"), QString("5"));
        // The other half goes its own way: range 1, coefficient 1.
        QCOMPARE(panel.textOf("Text3(8)"), QString("0.4660"));
        QVERIFY(panel.control("Text2")->isEnabled());
    }

    void wordsAndLongs_data() {
        // Each row pins one register, or one register pair, and names the box that shows it. Both
        // ranges are 2, so no coefficient applies.
        QTest::addColumn<int>("reg");
        QTest::addColumn<qint64>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // Range 2 on both halves: words over 10000, 32-bit values over 100000.
        QTest::newRow("0x9000 passes unchanged") << 0x0000 << qint64(0x9000) << "Text3(0)"
                                                 << "3.6864";
        // At 0x0010 the top bit is cleared: 0xA000 becomes 0x2000 = 8192, and 8192 / 10000 =
        // 0.8192.
        QTest::newRow("0xA000 loses its top bit") << 0x0010 << qint64(0xA000) << "Text3(16)"
                                                  << "0.8192";
        // A gain word also loses its top bit and is shown undivided: 0xA001 becomes 0x2001 = 8193.
        QTest::newRow("gain word 0xA001") << 0x00E6 << qint64(0xA001) << "Text5(15)"
                                          << "8193";
        // A 32-bit value loses bit 31: 0x80012345 becomes 74565, and 74565 / 100000 = 0.74565.
        QTest::newRow("top bit dropped") << 0x0020 << qint64(0x80012345) << "Text3(32)"
                                         << "0.74565";
        // An upper word of 65530 still reads as unsigned: 0xFFFA0000 = 4294574080, and 4294574080
        // / 100000 = 42945.7408.
        QTest::newRow("upper word 65530 positive") << 0x0040 << qint64(0xFFFA0000) << "Text3(48)"
                                                   << "42945.7408";
        // From upper word 65531 the value counts as negative: 0xFFFB0000 − 2^32 = −327680, and
        // −327680 / 100000 = −3.2768.
        QTest::newRow("upper word 65531 negative") << 0x0040 << qint64(0xFFFB0000) << "Text3(48)"
                                                   << "-3.2768";
        // −1 / 100000 = −0.00001, which the panel prints in exponent form.
        QTest::newRow("-1, shortest text") << 0x005E << qint64(0xFFFFFFFF) << "Text3(63)"
                                           << "-1E-05";
    }
    // Registers 0x0020 to 0x005F hold 32-bit values, so those rows are pinned as a pair. Box
    // Text3(32 + (reg − 0x20) / 2) shows each pair, so 0x0040 goes to Text3(48) and 0x005E goes to
    // Text3(63).
    void wordsAndLongs() {
        QFETCH(int, reg);
        QFETCH(qint64, value);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PanelRig rig;
        auto& m = dcModule(rig);
        if ((reg >= 0x0020 && reg < 0x0060))
            m.pinLong(reg, static_cast<quint32>(value));
        else
            m.pin(reg, static_cast<quint16>(value));
        rig.selected.voltageRange = 2;
        rig.selected.currentRange = 2;
        Dc16Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf(box), text);
    }

    // The first of the five reads gets a short reply. The panel still sends all five requests,
    // leaves that block's boxes untouched, sets LabErr to 1 and counts only four replies.
    void aShortFirstBlockIsAnError() {
        PanelRig rig;
        auto& m = dcModule(rig);
        Dc16Panel panel(rig.env);
        panel.pollTimer()->stop();
        m.setFault(sim::Fault::Short, 1);
        panel.setTextOf("Text3(0)", "kept");
        rig.takeRequests();
        panel.pollOnce();
        QCOMPARE(rig.takeRequests().size(), 5);
        QCOMPARE(panel.textOf("Text3(0)"), QString("kept"));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Labtx1"), QString("4"));
    }

    // Clearing the current coefficient box makes the panel write 1 back at once, with no poll
    // needed.
    void clearedCoefficientBoxBecomesOne() {
        PanelRig rig;
        dcModule(rig);
        Dc16Panel panel(rig.env);
        qobject_cast<QLineEdit*>(panel.control("Text2"))->clear();
        QCOMPARE(panel.textOf("Text2"), QString("1"));
    }

    // A channel button writes a register number into Text7. With a gain option from Option3 to
    // Option6 the number is 214 + channel, whatever the gain. With Option7 it is the channel
    // itself. With no option chosen, Text7 is left alone.
    void channelButtonsFillText7_data() {
        QTest::addColumn<QString>("option"); // "" for none
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text7");
        // Command5 is channel 1, Command14 is channel 2, Command21 is channel 9 and Command28 is
        // channel 16.
        QTest::newRow("no option") << ""
                                   << "Command5"
                                   << "kept";
        QTest::newRow("gain 1, channel 1") << "Option3"
                                           << "Command5"
                                           << "215";
        QTest::newRow("gain 2, channel 2") << "Option4"
                                           << "Command14"
                                           << "216";
        QTest::newRow("gain 4, channel 16") << "Option5"
                                            << "Command28"
                                            << "230";
        QTest::newRow("gain 8, channel 9") << "Option6"
                                           << "Command21"
                                           << "223";
        QTest::newRow("none, channel 16") << "Option7"
                                          << "Command28"
                                          << "16";
    }
    void channelButtonsFillText7() {
        QFETCH(QString, option);
        QFETCH(QString, button);
        QFETCH(QString, text7);
        PanelRig rig;
        dcModule(rig);
        Dc16Panel panel(rig.env);
        panel.setTextOf("Text7", "kept");
        if (!option.isEmpty()) select(panel, option);
        click(panel, button);
        QCOMPARE(panel.textOf("Text7"), text7);
    }

    void singleChannelCommands_data() {
        // Command7 writes the chosen gain, using function 6, to the register typed in Text7.
        // Command29 sends 01 CE 1A 31, a byte taken from cal::request(0, 0), and the register as
        // the last byte. 231 and 1000 are dropped with no prompt. A fraction or an empty text gets
        // exactly one prompt.
        QTest::addColumn<QString>("text7");
        QTest::addColumn<QString>("gain"); // option
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("request"); // empty: nothing sent
        QTest::addColumn<int>("prompts");
        QTest::addColumn<int>("received");
        // 217 = 0xD9 is the register and Option5 gives gain 4. 8 bytes come back, and that count
        // is shown in Labfhzj.
        QTest::newRow("amplify 217 by 4") << "217"
                                          << "Option5"
                                          << "Command7" << hex("010600D90004") << 0 << 8;
        // A measurement register refuses the write with an exception.
        QTest::newRow("amplify, no gain") << "3"
                                          << "Option7"
                                          << "Command7" << hex("010600030000") << 0 << 5;
        // 230 = 0xE6 is the last data byte.
        QTest::newRow("calibrate 230")
            << "230"
            << "Option3"
            << "Command29" << hex("01CE1A31") + cal::request(0, 0).mid(3, 1) + hex("E6") << 0 << 8;
        QTest::newRow("231 stays silent") << "231"
                                          << "Option3"
                                          << "Command29" << QByteArray() << 0 << 0;
        QTest::newRow("1000 stays silent") << "1000"
                                           << "Option3"
                                           << "Command7" << QByteArray() << 0 << 0;
        QTest::newRow("fraction refused") << "1.5"
                                          << "Option3"
                                          << "Command7" << QByteArray() << 1 << 0;
        QTest::newRow("empty refused") << ""
                                       << "Option3"
                                       << "Command29" << QByteArray() << 1 << 0;
    }
    void singleChannelCommands() {
        QFETCH(QString, text7);
        QFETCH(QString, gain);
        QFETCH(QString, button);
        QFETCH(QByteArray, request);
        QFETCH(int, prompts);
        QFETCH(int, received);
        PanelRig rig;
        dcModule(rig);
        ScriptedPrompts shown;
        Dc16Panel panel(rig.env);
        // Option1 comes first, because these commands are disabled in read mode.
        select(panel, "Option1");
        select(panel, gain);
        panel.setTextOf("Text7", text7);
        // Labfhzj starts at 5, so a sent command can be seen to overwrite it and a dropped one to
        // leave it.
        panel.setTextOf("Labfhzj", "5");
        rig.takeRequests();
        click(panel, button);
        QCOMPARE(shown.shown.size(), prompts);
        if (request.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(panel.textOf("Labfhzj"), QString("5"));
            return;
        }
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        // The log starts with the module address 1 and the register text, then shows the command
        // bytes of the button that was clicked.
        const QString label = button == "Command7" ? " ce 1A 37 =>" : " ce 1A 31 =>";
        QVERIFY2(panel.textOf("Text4").startsWith(" 1" + text7 + label), qPrintable(panel.textOf("Text4")));
        QCOMPARE(panel.textOf("Labfhzj"), QString::number(received)); // set, not added
    }

    // With the module silent, Command29 writes the no-reply message to Text4 and sets Labfhzj to
    // 0.
    void unansweredSingleChannelCommandSaysSo() {
        PanelRig rig;
        auto& m = dcModule(rig);
        Dc16Panel panel(rig.env);
        select(panel, "Option1");
        panel.setTextOf("Text7", "5");
        m.setFault(sim::Fault::Silence, 1);
        click(panel, "Command29");
        QCOMPARE(panel.textOf("Text4"), QString("数据无返回,请确认输入值是否正常"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("0"));
    }

    // Command13 writes 8 to register 0xD3. The next poll then shows 8 in the first and last gain
    // boxes, Text5(0) and Text5(15).
    void gainForEveryConverter() {
        PanelRig rig;
        dcModule(rig);
        Dc16Panel panel(rig.env);
        select(panel, "Option1");
        panel.setTextOf("Labfhzj", "40");
        rig.takeRequests();
        click(panel, "Command13");
        const QByteArray request = hex("010600D30008");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        // The log shows the register and the value, then the reply byte by byte. The simulated
        // module answers with the request itself, so the reply is those 8 bytes with their CRC.
        QCOMPARE(panel.textOf("Text4"), " 1 D3 08 =>" + dumpOf(request));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text5(0)"), QString("8"));
        QCOMPARE(panel.textOf("Text5(15)"), QString("8"));
    }

    // Command11 needs one confirmation, answered Ok here, and receives 359 bytes. Its log carries
    // the tail from cal::tailHex(). Command29 then receives 8, so Labfhzj shows which of the two
    // 1A 31 commands was sent.
    void allChannelCalibrationAndSingleChannelAreToldApart() {
        PanelRig rig;
        dcModule(rig);
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        Dc16Panel panel(rig.env);
        select(panel, "Option1");
        click(panel, "Command11");
        QCOMPARE(panel.textOf("Labfhzj"), QString("359"));
        QVERIFY(panel.textOf("Text4").startsWith(" 1 ce 1a 31 " + cal::tailHex() + "=>"));
        panel.setTextOf("Text7", "4");
        click(panel, "Command29");
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
    }

    // comi sends exactly one request. With no reply, the echo ends at "=>" and Labfhzj drops to 0.
    void unansweredCommandLeavesItsEchoAlone() {
        PanelRig rig;
        auto& m = dcModule(rig);
        Dc16Panel panel(rig.env);
        select(panel, "Option1");
        m.setFault(sim::Fault::Silence, 1);
        rig.takeRequests();
        click(panel, "comi"); // waits its whole 25 s
        QCOMPARE(rig.takeRequests().size(), 1);
        QCOMPARE(panel.textOf("Text4"), QString(" 1 1A 37=>"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("0"));
    }

    // In read mode the nine setup commands are disabled and Command4 is enabled. Selecting Option1
    // enables all nine.
    void modesAndPortToggle() {
        PanelRig rig;
        dcModule(rig);
        Dc16Panel panel(rig.env);
        const QStringList setup{"Command11", "comi",     "Command8",  "Command10", "Command12",
                                "Command13", "Command7", "Command29", "Command30"};
        for (const QString& name : setup)
            QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(panel.control("Command4")->isEnabled());
        select(panel, "Option1");
        for (const QString& name : setup)
            QVERIFY2(panel.control(name)->isEnabled(), qPrintable(name));
        // Command30 closes the port and disables Option2. A second click reopens the port and
        // returns to read mode, with Option2 checked and polling running again.
        select(panel, "Option3");
        click(panel, "Command30");
        QVERIFY(!rig.link.portOpen());
        QVERIFY(!panel.control("Option2")->isEnabled());
        click(panel, "Command30");
        QVERIFY(rig.link.portOpen());
        QVERIFY(qobject_cast<QRadioButton*>(panel.control("Option2"))->isChecked());
        // Reopening clears the gain option "1" as well.
        QVERIFY(!qobject_cast<QRadioButton*>(panel.control("Option3"))->isChecked());
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(!panel.control("Command30")->isEnabled()); // read mode again
    }
};

// QTEST_MAIN creates the application object and runs the slots. The moc include is needed because
// the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestDc16)
#include "tst_dc16.moc"
