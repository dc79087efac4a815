/*
 * Qt Test cases for the two resistance panels: ResistanceBPanel, with eight two-word channels,
 * compensation, range, common-point, segment and speed settings, and the sixteen-channel
 * ResistancePanel. Each test builds a SensorRig around a simulated module, pins register words,
 * opens the panel with its poll timer stopped, then drives ticks with pollOnce and button clicks.
 * It then compares the requests on the wire, the text of named controls and the registers the
 * module stored. ScriptedPrompts records any message box and feeds it scripted answers, and
 * setUpMode/readMode flip the radio buttons that gate the setup controls.
 */
#include "panels/temperature/SensorRig.h"
#include "support/ScriptedPrompts.h"

#include <QComboBox>
#include <QPlainTextEdit>
#include <QRegularExpression>

using namespace qd;
using BRig = SensorRig<sim::ResistanceModule>;
using RangeRig = SensorRig<sim::ResistanceRangeModule>;

namespace {
// Splits a 32-bit value over two registers, high word first at reg and low word at reg + 1. For
// example, 0x000186A0 pins 0x0001 at reg and 0x86A0 at reg + 1.
void pinLong(sim::Pinnable& m, int reg, quint32 v) {
    m.pin(reg, static_cast<quint16>(v >> 16));
    m.pin(reg + 1, static_cast<quint16>(v & 0xFFFF));
}

// Sets the range combo's edit text directly, so the test can also type text that is in none of its
// entries.
void chooseRange(TestPanel& panel, const QString& text) {
    qobject_cast<QComboBox*>(panel.control("OptR"))->setEditText(text);
}
} // namespace

class TestResistancePanels : public QObject {
    Q_OBJECT
private slots:
    // ---- ResistanceBPanel ----

    void decodes_data() {
        // Each row pins either one word or a two-word value at reg, runs one tick and expects the
        // named box to show text.
        QTest::addColumn<int>("reg");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<bool>("twoWords");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // 0x000186A0 is 100000, read in hundredths of an ohm, so the box shows 1000 with the zero
        // fraction dropped.
        QTest::newRow("1000 ohms") << 0 << quint32(0x000186A0) << true << "Text3(1)"
                                   << "1000";
        QTest::newRow("hundredths") << 2 << quint32(12345) << true << "Text3(2)"
                                    << "123.45";
        QTest::newRow("open circuit") << 14 << quint32(0x7FFFFFFF) << true << "Text3(8)"
                                      << "断线";
        // Both 0x7FFFFFFF and 0xFFFFFFFF count as open circuit, so the all-ones value is not taken
        // as a negative number.
        QTest::newRow("open circuit, bit 31 set") << 4 << quint32(0xFFFFFFFF) << true << "Text3(3)"
                                                  << "断线";
        // Bit 31 is masked off before scaling: 0x800186A0 reads the same as 0x000186A0, which is
        // 1000.
        QTest::newRow("bit 31 dropped") << 6 << quint32(0x800186A0) << true << "Text3(4)"
                                        << "1000";
        // Compensation words are signed 16-bit thousandths. 0xFFF6 is -10, so it shows -0.01, and
        // 0x0078 is 120, so it shows 0.12. Register 0x02E0 feeds Txt3(1) and 0x02E7 feeds Txt3(8).
        QTest::newRow("negative compensation") << 0x02E0 << quint32(0xFFF6) << false << "Txt3(1)"
                                               << "-0.01";
        QTest::newRow("positive compensation") << 0x02E7 << quint32(0x0078) << false << "Txt3(8)"
                                               << "0.12";
        // The type word 0x8009 at 0x0201 shows only as 9 in TXT_type(1).
        QTest::newRow("code") << 0x0201 << quint32(0x8009) << false << "TXT_type(1)"
                              << "9";
    }
    void decodes() {
        QFETCH(int, reg);
        QFETCH(quint32, value);
        QFETCH(bool, twoWords);
        QFETCH(QString, box);
        QFETCH(QString, text);
        // Pins are set before the panel opens, so the first tick already sees them.
        BRig rig("RT1001");
        if (twoWords)
            pinLong(*rig.module, reg, value);
        else
            rig.module->pin(reg, static_cast<quint16>(value));
        auto panel = rig.open<ResistanceBPanel>();
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf(box), text);
    }

    void goodTickReadsSixBlocks() {
        BRig rig("RT101");
        // The switch registers are 0x0089 for common point, 0x0085 for segment and 0x0081 for
        // speed. Their pinned codes pick the ticked options checked below.
        rig.module->pin(0x0089, 1);
        rig.module->pin(0x0085, 0);
        rig.module->pin(0x0081, 2);
        auto panel = rig.open<ResistanceBPanel>();
        QVERIFY(rig.takeRequests().isEmpty()); // no reads at opening
        QCOMPARE(panel->textOf("Label4"), QString(" "));
        QVERIFY(!panel->control("Command8")->isEnabled());
        panel->pollOnce();
        // One tick issues six reads in this fixed order: 16 registers from 0, 8 compensation
        // registers from 0x02E0, 8 type registers from 0x0200, then one register each at 0x0089,
        // 0x0085 and 0x0081. Each entry holds six bytes in hex: address, function, start register
        // and count, with no check bytes.
        QCOMPARE(rig.wire(), (QStringList{"010300000010", "010302E00008", "010302000008", "010300890001",
                                          "010300850001", "010300810001"}));
        // Every read starts on an empty debug box.
        QCOMPARE(panel->textOf("Text4"), QString());
        // The send counter shows 3 after this six-read tick.
        QCOMPARE(panel->textOf("LabTX"), QString("3"));
        QVERIFY(ticked(*panel, "Opt_gd(1)"));
        QVERIFY(ticked(*panel, "Opt_gd(3)")); // code 0 is "分段开"
        QVERIFY(ticked(*panel, "Opt_spd(2)"));
        QCOMPARE(panel->textOf("Lab_gd"), QString("共点读取成功"));
        QCOMPARE(panel->textOf("Label17"), QString("分段读取成功"));
        QCOMPARE(panel->textOf("Lab_speed"), QString("速度读取成功"));
        QCOMPARE(panel->textOf("TXT_type(1)"), QString("9"));
        // Channel 7 was never pinned, and the simulated module's default shows as open circuit.
        QCOMPARE(panel->textOf("Text3(7)"), QString("断线"));
    }

    void failedReads() {
        PanelRig rig;
        // A plain module answers no register at all, so every read on the first tick fails.
        sim::Module& m = rig.plainModule("RT1001"); // no register answers
        ResistanceBPanel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text4"), QString()); // the switch reads clear it after the errors
        QCOMPARE(panel.textOf("LabErr"), QString("3"));
        QCOMPARE(panel.textOf("Laberr_type"), QString("3"));
        QCOMPARE(panel.textOf("Lab_gd"), QString("共点读取错误"));
        QCOMPARE(panel.textOf("Label17"), QString("分段读取错误"));
        QCOMPARE(panel.textOf("Lab_speed"), QString("速度读取错误"));
        // The second tick fails only the compensation and type blocks, so LabErr climbs from 3 to
        // 5.
        for (int reg = 0; reg < 16; ++reg)
            m.setRegister(reg, 0);
        for (int reg = 0x0081; reg <= 0x0089; ++reg)
            m.setRegister(reg, 0);
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text4"), QString());
        QCOMPARE(panel.textOf("LabErr"), QString("5"));
        QCOMPARE(panel.textOf("Laberr_type"), QString("3"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
    }

    // Read 1's echo lives only until read 2 empties the box: catch it on its way.
    void echoOfTheResistanceRead() {
        // Address 23 is 0x17, which is why the echo starts with 17.
        BRig rig("RT1002", 23);
        pinLong(*rig.module, 0, 0x000186A0);
        auto panel = rig.open<ResistanceBPanel>();
        auto* text4 = qobject_cast<QPlainTextEdit*>(panel->control("Text4"));
        QStringList seen;
        connect(text4, &QPlainTextEdit::textChanged, this, [&] {
            if (!text4->toPlainText().isEmpty()) seen << text4->toPlainText();
        });
        panel->pollOnce();
        QCOMPARE(seen.size(), 1);
        // The echo lists the request bytes in hex without leading zeros, check bytes included, and
        // the reply dump follows it with two-digit bytes.
        QVERIFY2(seen[0].startsWith(" >>读电阻:17  3  0  0  0 10 46 F0 返回数据：17 03 20 00 01 86 A0 "),
                 qPrintable(seen[0]));
        // The reply is 37 bytes: address, function, byte count 0x20, 32 data bytes and 2 check
        // bytes. Each byte is dumped as two hex digits plus a space, which is 3 characters.
        QCOMPARE(seen[0].size(), QString(" >>读电阻:17  3  0  0  0 10 46 F0 返回数据：").size() + 37 * 3);
    }

    // The write needs unlock first (Command17), and Command8 is enabled only after that. Lock
    // (Command18) disables it again.
    void compensationWrite() {
        ScriptedPrompts prompts;
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        QVERIFY(!panel->control("Command8")->isEnabled());
        click(*panel, "Command17");
        QCOMPARE(panel->textOf("Label6"), QString("解锁成功"));
        QVERIFY(panel->control("Command8")->isEnabled());
        panel->setTextOf("Text2", "3");
        panel->setTextOf("Text1", "-10");
        click(*panel, "Command8");
        click(*panel, "Command18");
        // Unlock writes a fixed word to register 0x8000 and lock writes 0 there. Channel 3's
        // compensation goes to 0x02E0 + 3 - 1 = 0x02E2, and -10 is sent as 0xFFF6.
        QCOMPARE(rig.wire(), (QStringList{"01068000A55A", "010602E2FFF6", "010680000000"}));
        QCOMPARE(panel->textOf("Label6"), QString("加锁成功"));
        QVERIFY(!panel->control("Command8")->isEnabled());
        QCOMPARE(rig.module->storedRegister(0x02E2), std::optional<quint16>(0xFFF6));
        QVERIFY(prompts.shown.isEmpty());
    }

    void compensationIsRefusedWhileLocked() {
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        click(*panel, "Command17");
        // Locked again behind the panel's back: the module refuses the write.
        click(*panel, "Command18");
        // Command8 is forced on here, because locking disabled it and click() refuses a disabled
        // button.
        panel->control("Command8")->setEnabled(true);
        click(*panel, "Command8");
        QCOMPARE(panel->textOf("Label6"), QString("补偿写入错误"));
    }

    void unlockFailureStillEnablesWrite() {
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        // Silence drops only the next request, which is the unlock write.
        rig.module->setFault(sim::Fault::Silence, 1);
        click(*panel, "Command17");
        QCOMPARE(panel->textOf("Label6"), QString("解锁错误"));
        // The write button is enabled even though the unlock failed. Only leaving setup mode
        // disables it.
        QVERIFY(panel->control("Command8")->isEnabled());
        readMode(*panel);
        QVERIFY(!panel->control("Command8")->isEnabled());
    }

    void compensationOutOfRange_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<QStringList>("wire");
        QTest::addColumn<QString>("after");
        // Out-of-range values prompt with OK/Cancel. OK replaces the value with 0 and writes 0 to
        // channel 1 (register 0x02E0, Text2 left at its default). Cancel sends nothing and keeps
        // the typed text.
        QTest::newRow("400, OK") << "400" << true << QStringList{"010602E00000"} << "0";
        QTest::newRow("400, Cancel") << "400" << false << QStringList{} << "400";
        QTest::newRow("-371, OK") << "-371" << true << QStringList{"010602E00000"} << "0";
        // 370 passes without a prompt and is sent as 0x0172, so the ok column is unused in this
        // row.
        QTest::newRow("370 needs no answer") << "370" << false << QStringList{"010602E00172"} << "370";
    }
    void compensationOutOfRange() {
        QFETCH(QString, typed);
        QFETCH(bool, ok);
        QFETCH(QStringList, wire);
        QFETCH(QString, after);
        ScriptedPrompts prompts;
        prompts.answers = {ok ? Prompts::Answer::Ok : Prompts::Answer::Cancel};
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        click(*panel, "Command17");
        // Drops the unlock request, so that only the compensation write is compared.
        rig.takeRequests();
        panel->setTextOf("Text1", typed);
        click(*panel, "Command8");
        QCOMPARE(rig.wire(), wire);
        QCOMPARE(panel->textOf("Text1"), after);
        if (typed != "370") {
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].text, QString("线性校准超出范围，按ENTER确认"));
            QCOMPARE(prompts.shown[0].title, QString("线性校准"));
            QCOMPARE(prompts.shown[0].buttons, Prompts::Buttons::OkCancel);
        }
    }

    void compensationBadInput_data() {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("channel");
        QTest::newRow("fraction") << "1.5"
                                  << "1";
        QTest::newRow("text") << "abc"
                              << "1";
        QTest::newRow("empty") << ""
                               << "1";
        // The channel must be a whole number from 1 to 8, and the value a whole number. Any other
        // input gives one "提示" prompt and no request.
        QTest::newRow("channel 0") << "10"
                                   << "0";
        QTest::newRow("channel 9") << "10"
                                   << "9";
        QTest::newRow("channel fraction") << "10"
                                          << "2.5";
    }
    void compensationBadInput() {
        QFETCH(QString, value);
        QFETCH(QString, channel);
        ScriptedPrompts prompts;
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        click(*panel, "Command17");
        rig.takeRequests();
        panel->setTextOf("Text1", value);
        panel->setTextOf("Text2", channel);
        click(*panel, "Command8");
        QVERIFY(rig.takeRequests().isEmpty());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].title, QString("提示"));
    }

    void rangeWrite_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("closed");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("request"); // empty: refused
        // Channel n writes register 0x0200 + n - 1, and the last byte is the range's code. The
        // space only sets that byte apart and is removed before comparing.
        QTest::newRow("1 MΩ") << "0.02-1MΩ" << false << "1"
                              << "010602000 0CE";
        QTest::newRow("10 MΩ") << "0.02-10MΩ" << false << "2"
                               << "010602010 0CD";
        QTest::newRow("closed") << "通道关闭" << false << "8"
                                << "010602070 0FF";
        QTest::newRow("NTC") << "NTC 10K B=3950" << false << "3"
                             << "010602020 011";
        // Text that names no known range is refused with a prompt, and so is the combo's initial
        // placeholder text.
        QTest::newRow("unknown text") << "50Ω" << false << "1"
                                      << "";
        QTest::newRow("initial text") << "型号或量程" << false << "1"
                                      << "";
        // With OptR0 ticked the channel is closed, and the closing code 0xFF is written whatever
        // the combo text says.
        QTest::newRow("unknown text, channel off") << "50Ω" << true << "4"
                                                   << "010602030 0FF";
        QTest::newRow("channel 9") << "PT100" << false << "9"
                                   << "";
        QTest::newRow("no channel") << "PT100" << false << ""
                                    << "";
    }
    void rangeWrite() {
        QFETCH(QString, text);
        QFETCH(bool, closed);
        QFETCH(QString, channel);
        QFETCH(QString, request);
        request.remove(' ');
        ScriptedPrompts prompts;
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        chooseRange(*panel, text);
        // OptR0 is clicked after the text is set, so the closing choice wins over the text.
        if (closed) click(*panel, "OptR0");
        panel->setTextOf("Text5", channel);
        click(*panel, "Comd2");
        const QStringList wire = rig.wire();
        if (request.isEmpty()) {
            QVERIFY(wire.isEmpty());
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].title, QString("提示"));
            // Only the channel-9 row checks the prompt's wording. The empty-channel row checks
            // just the title.
            if (channel == "9") QCOMPARE(prompts.shown[0].text, QString("请先选择1到8路中的一路！"));
            return;
        }
        QCOMPARE(wire, QStringList{request});
        QCOMPARE(panel->textOf("Label4"), QString("修改成功"));
        QCOMPARE(panel->textOf("Text4"), QString("修改成功"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    void channelChoiceStaysInStep() {
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        // Option3 to Option10 stand for channels 1 to 8, so Text5 = n ticks Option(n + 2).
        QVERIFY(ticked(*panel, "Option3")); // Text5 starts at 1
        setUpMode(*panel);
        click(*panel, "Option5");
        QCOMPARE(panel->textOf("Text5"), QString("3"));
        click(*panel, "Command13"); // "5路"
        QCOMPARE(panel->textOf("Text5"), QString("5"));
        QVERIFY(ticked(*panel, "Option7"));
        click(*panel, "Comman8"); // "3路"
        QVERIFY(ticked(*panel, "Option5"));
        panel->setTextOf("Text5", "9");
        // A channel outside 1 to 8 unticks all eight options rather than keeping the last one.
        for (int k = 3; k <= 10; ++k)
            QVERIFY(!ticked(*panel, QString("Option%1").arg(k)));
        panel->setTextOf("Text5", "8");
        QVERIFY(ticked(*panel, "Option10"));
    }

    void switchesAndSpeedWrites() {
        BRig rig("RT1001");
        auto panel = rig.open<ResistanceBPanel>();
        setUpMode(*panel);
        click(*panel, "Opt_gd(1)");
        click(*panel, "cmd_gd");
        // Each switch write goes out at once in setup mode. The code sent is the chosen option's
        // code, so Opt_gd(1) writes 1 to 0x0089 and Opt_gd(2) writes 1 to 0x0085.
        click(*panel, "Opt_gd(2)"); // "分段关" is code 1
        click(*panel, "Command19");
        click(*panel, "Opt_spd(3)");
        click(*panel, "Comd13");
        click(*panel, "Command7");
        // Speed option 3 writes 3 to 0x0081, and Command7 then reads it back.
        QCOMPARE(rig.wire(), (QStringList{"010600890001", "010600850001", "010600810003", "010300810001"}));
        QCOMPARE(panel->textOf("Lab_gd"), QString("共点修改成功"));
        QCOMPARE(panel->textOf("Label17"), QString("分段修改成功"));
        // The later speed read overwrites the "modified" message with its own.
        QCOMPARE(panel->textOf("Lab_speed"), QString("速度读取成功"));
        rig.module->setFault(sim::Fault::Silence, 1);
        click(*panel, "cmd_gd");
        // The error text starts with a space, unlike the success text.
        QCOMPARE(panel->textOf("Lab_gd"), QString(" 共点修改出错"));
    }

    void setUpModeEnables() {
        BRig rig("RT1003");
        auto panel = rig.open<ResistanceBPanel>();
        const QStringList setUpOnly = {"Comd2",           "FraRange",  "FraSpeed",  "FraCommon", "FraSegment",
                                       "FraCompensation", "Command17", "Command18", "Command11"};
        for (const QString& name : setUpOnly)
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        setUpMode(*panel);
        for (const QString& name : setUpOnly)
            QVERIFY2(panel->control(name)->isEnabled(), qPrintable(name));
        // The compensation write stays disabled on entering setup mode until an unlock.
        QVERIFY(!panel->control("Command8")->isEnabled());
        panel->setTextOf("Label4", "修改成功");
        readMode(*panel);
        // Leaving setup mode resets Label4 to a single space.
        QCOMPARE(panel->textOf("Label4"), QString(" "));
        QCOMPARE(panel->textOf("Command9"), QString("清零"));
        // This model's panel has no calibration controls, unlike the sixteen-channel panel tested
        // below.
        QVERIFY(!panel->hasControl("Comfzjz"));
        QVERIFY(!panel->hasControl("checkoutsendtxt"));
    }

    // ---- ResistancePanel ----

    void sixteenChannelDecodes_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<quint32>("value");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("1000 ohms") << 0 << quint32(0x000186A0) << "Text3(1)"
                                   << "1000";
        QTest::newRow("over range or open") << 30 << quint32(0xFFFFFFFF) << "Text3(16)"
                                            << "超量程或断线";
        // Sixteen-channel values are signed 32-bit hundredths. 0x80000000 is -2147483648, giving
        // -21474836.48, and 0xFFFFFFFE is -2, giving -0.02. Only 0xFFFFFFFF is over range or open.
        QTest::newRow("most negative") << 2 << quint32(0x80000000) << "Text3(2)"
                                       << "-21474836.48";
        QTest::newRow("other negative") << 4 << quint32(0xFFFFFFFE) << "Text3(3)"
                                        << "-0.02";
    }
    void sixteenChannelDecodes() {
        QFETCH(int, reg);
        QFETCH(quint32, value);
        QFETCH(QString, box);
        QFETCH(QString, text);
        // Channel n sits at register 2(n - 1), so register 30 is channel 16.
        RangeRig rig("RS101");
        pinLong(*rig.module, reg, value);
        auto panel = rig.open<ResistancePanel>();
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf(box), text);
    }

    void rangeReadEcho_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("log");
        // The echo shows register 0x85 in decimal, as 133, while the check bytes are in hex.
        QTest::newRow("address 1") << 1 << " >>读量程:1  3  0  133  0 1 95 E3返回数据：01 03 02 00 00 ";
        QTest::newRow("address 23") << 23 << " >>读量程:17  3  0  133  0 1 97 15返回数据：17 03 02 00 00 ";
    }
    void rangeReadEcho() {
        QFETCH(int, address);
        QFETCH(QString, log);
        RangeRig rig("RS101", address);
        auto panel = rig.open<ResistancePanel>();
        // Unlike ResistanceBPanel, this panel reads speed (0x0081) and then range (0x0085) while
        // it is being constructed. The address is sent as two upper-case hex digits, so 23 becomes
        // 17.
        QCOMPARE(rig.wire(),
                 (QStringList{QString("%1").arg(address, 2, 16, QChar('0')).toUpper() + "0300810001",
                              QString("%1").arg(address, 2, 16, QChar('0')).toUpper() + "0300850001"}));
        QVERIFY2(panel->textOf("Text4").startsWith(log), qPrintable(panel->textOf("Text4")));
        // A range code of 0 from the unpinned register ticks OptR0.
        QVERIFY(ticked(*panel, "OptR0"));
        QCOMPARE(panel->textOf("Label4"), QString("读取成功"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
    }

    void rangeAndSpeedCommands() {
        RangeRig rig("RS101");
        auto panel = rig.open<ResistancePanel>();
        rig.takeRequests();
        // In read mode these clicks only queue commands. Nothing is sent until pollOnce, and
        // Lab_speed is blanked to a space meanwhile.
        click(*panel, "OptR3");
        click(*panel, "Opt_spd(2)");
        for (const char* name : {"Comd13", "Command7", "Comd2", "Command4"})
            click(*panel, name);
        QCOMPARE(panel->textOf("Lab_speed"), QString(" "));
        panel->pollOnce();
        // The queue runs after the 32-register channel read, in a fixed order regardless of click
        // order: range read, range write, speed read, speed write.
        QCOMPARE(rig.wire(), (QStringList{"010300000020", "010300850001", "010600850003", "010300810001",
                                          "010600810002"}));
        QCOMPARE(panel->textOf("Label4"), QString("修改成功"));
        QCOMPARE(panel->textOf("Lab_speed"), QString("速度修改成功"));
        // OptR3 stores range code 3 in 0x0085, and Opt_spd(2) writes speed code 2.
        QCOMPARE(rig.module->storedRegister(0x0085), std::optional<quint16>(3));
        // With the 5 kΩ range the larger resistors read as over range.
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(16)"), QString("超量程或断线"));
        QVERIFY(panel->textOf("Text3(1)").startsWith("10"));
    }

    void rangeReadFailure() {
        PanelRig rig;
        sim::Module& m = rig.plainModule("RS101");
        for (int reg = 0; reg < 32; ++reg)
            m.setRegister(reg, 0);
        ResistancePanel panel(rig.env);
        panel.pollTimer()->stop();
        // Registers 0 to 31 answer, but the opening speed and range reads get exception replies,
        // which the debug box shows as error 3.
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误3 "));
        QCOMPARE(panel.textOf("Laberr_type"), QString("3"));
        QCOMPARE(panel.textOf("Label4"), QString("读取失败"));
        panel.pollOnce();
        // The channel read still succeeds and shows the zeros set above.
        QCOMPARE(panel.textOf("Text3(1)"), QString("0"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));
    }

    void sixteenChannelCalibration() {
        RangeRig rig("RS101");
        auto panel = rig.open<ResistancePanel>();
        rig.takeRequests();
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        setUpMode(*panel);
        click(*panel, "ComV12");
        click(*panel, "Comfzjz");
        // The byte after 1A carries the calibration value chosen with ComV12, 12 = 0x0C. The
        // request is sent at once in setup mode.
        QCOMPARE(rig.wire(), QStringList{"01CE1A0C3553"});
        QCOMPARE(panel->textOf("Labfhzj"), QString("5"));
        QVERIFY(!panel->hasControl("comzbzj"));
    }
};

QTEST_MAIN(TestResistancePanels)
#include "tst_resistancepanels.moc"
