/*
 * Qt Test cases for the thermocouple, current-output thermocouple and RTD panels, built on
 * simulated temperature modules. Each test pins words, opens a panel by type or by kind name,
 * stops its timer and drives ticks with pollOnce. It then checks decoding, debug-box logs, error
 * and send counters, and the commands that queue until the next read-mode tick and then run in a
 * fixed order. writtenTypes picks the type codes out of the function-16 write so that type round
 * trips can be compared channel by channel.
 */
#include "panels/temperature/SensorRig.h"
#include "support/ScriptedPrompts.h"

#include <QLabel>
#include <QRegularExpression>

using namespace qd;
using TempRig = SensorRig<sim::TemperatureModule>;

namespace {
// Builds a panel from its registered kind name, so one data-driven test can cover several panel
// classes. The timer is stopped as in SensorRig::open.
std::unique_ptr<TestPanel> openKind(PanelRig& rig, const QString& name) {
    std::unique_ptr<TestPanel> panel(findPanelKind(name)->create(rig.env));
    panel->pollTimer()->stop();
    return panel;
}

// The data bytes of the function-16 type write among these requests, one code per channel.
QList<int> writtenTypes(const QStringList& wire) {
    for (const QString& r : wire) {
        // The prefix is address 01, function 0x10, start 0x0200, count 0x0010 and byte count 0x20.
        // Only the first such request is decoded, and with none the result is empty.
        if (!r.startsWith(QLatin1String("01100200001020"))) continue;
        // Data bytes start after the 7-byte header, at hex character 14. Each pair of bytes makes
        // a big-endian word, and an odd trailing byte is ignored.
        const QByteArray data = QByteArray::fromHex(r.mid(14).toLatin1());
        QList<int> codes;
        for (int k = 0; k + 1 < data.size(); k += 2)
            codes << (static_cast<quint8>(data[k]) << 8 | static_cast<quint8>(data[k + 1]));
        return codes;
    }
    return {};
}
} // namespace

class TestTemperaturePanels : public QObject {
    Q_OBJECT
private slots:
    void decodes_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        const QString th = "ThermocouplePanel", tj = "ThermocoupleIPanel", tr = "RtdPanel";
        QTest::newRow("open circuit") << "TH1001" << th << 0 << 0x7FFF << "Text3(1)"
                                      << "断线";
        QTest::newRow("fault") << "TH1001" << th << 0 << 0x8000 << "Text3(1)"
                               << "故障";
        // TH words are sign and magnitude in tenths. 0x80FB is minus 251, giving -25.1, and 0xFFFF
        // is minus 32767, giving -3276.7. 0x7FFF means open circuit and 0x8000 means fault.
        QTest::newRow("sign and magnitude") << "TH1001" << th << 3 << 0x80FB << "Text3(4)"
                                            << "-25.1";
        QTest::newRow("largest negative") << "TH1001" << th << 15 << 0xFFFF << "Text3(16)"
                                          << "-3276.7";
        // Positive readings carry a plus sign, and a zero fraction is dropped: 0 shows +0, 250
        // shows +25 and 253 shows +25.3.
        QTest::newRow("zero") << "TH1001" << th << 0 << 0x0000 << "Text3(1)"
                              << "+0";
        QTest::newRow("whole degrees") << "TH1002" << th << 0 << 0x00FA << "Text3(1)"
                                       << "+25";
        QTest::newRow("tenths") << "TH1002" << th << 1 << 0x00FD << "Text3(2)"
                                << "+25.3";
        // The cold junction at 0x0040 fills Text3(17) without a sign, and its bit 15 is ignored,
        // so 0x80FA still reads 25.
        QTest::newRow("cold junction") << "TH1001" << th << 0x0040 << 0x00FA << "Text3(17)"
                                       << "25";
        QTest::newRow("cold junction, sign bit dropped") << "TH1001" << th << 0x0040 << 0x80FA << "Text3(17)"
                                                         << "25";
        // TJ words are two's complement tenths shown with four decimals. 0xFF9C is -100, giving
        // -10.0000, and here 0x8000 is -32768 rather than a fault. Its cold junction is at 0x2120.
        QTest::newRow("TJ negative") << "TJ1001" << tj << 0 << 0xFF9C << "Text3(1)"
                                     << "-10.0000";
        QTest::newRow("TJ most negative") << "TJ1001" << tj << 0 << 0x8000 << "Text3(1)"
                                          << "-3276.8000";
        QTest::newRow("TJ positive") << "TJ1001" << tj << 0 << 0x00FD << "Text3(1)"
                                     << "+25.3000";
        QTest::newRow("TJ open circuit") << "TJ1001" << tj << 0 << 0x7FFF << "Text3(1)"
                                         << "断线";
        QTest::newRow("TJ cold junction") << "TJ1001" << tj << 0x2120 << 0xFF9C << "Text3(17)"
                                          << "-10.0000";
        QTest::newRow("RTD") << "TR1001" << tr << 0 << 0x00FA << "Text3(1)"
                             << "+25";
        QTest::newRow("RTD fault") << "TR1003" << tr << 0 << 0x8000 << "Text3(1)"
                                   << "故障";
    }
    void decodes() {
        QFETCH(QString, model);
        QFETCH(QString, panel);
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, box);
        QFETCH(QString, text);
        TempRig rig(model);
        rig.module->pin(reg, static_cast<quint16>(word));
        auto p = openKind(rig, panel);
        p->pollOnce();
        QVERIFY(p->lastTickGood());
        QCOMPARE(p->textOf(box), text);
    }

    void rtdHasNoColdJunction() {
        TempRig rig("TR1002");
        auto panel = rig.open<RtdPanel>();
        rig.takeRequests();
        panel->pollOnce();
        // The RTD tick reads only the 16 channel registers and no cold junction.
        QCOMPARE(rig.wire(), QStringList{"010300000010"});
        QVERIFY(!panel->hasControl("Text3(17)"));
        QVERIFY(!panel->hasControl("Label3(0)"));
        QCOMPARE(panel->windowTitle(), QString("8路/16路热电阻温度采集模块产品测试窗口"));
    }

    // The echo and both dumps of a good tick, at a one-digit and a two-digit hex address.
    void goodTickLog_data() {
        QTest::addColumn<int>("address");
        QTest::addColumn<QString>("echo");
        QTest::newRow("address 1") << 1 << " >>读温度:1  3  0  0  0 10 44 6 ";
        QTest::newRow("address 23") << 23 << " >>读温度:17  3  0  0  0 10 46 F0 ";
    }
    void goodTickLog() {
        QFETCH(int, address);
        QFETCH(QString, echo);
        TempRig rig("TH1001", address);
        rig.module->pin(0, 0x00FA);
        rig.module->pin(0x0040, 0x00FB);
        auto panel = rig.open<ThermocouplePanel>();
        const int sent = panel->textOf("LabTX").toInt();
        panel->pollOnce();
        const QString a = QString("%1").arg(address, 2, 16, QChar('0')).toUpper();
        // After the channel echo come the 37-byte channel reply (header, 00 FA, 30 more data bytes
        // and 2 check bytes) and then the cold-junction reply (header, 00 FB and 2 check bytes).
        const QRegularExpression shape(
            "^" + QRegularExpression::escape(echo + "返回数据：" + a + " 03 20 00 FA ") +
            "([0-9A-F]{2} ){32}" + QRegularExpression::escape("冷端返回： " + a + " 03 02 00 FB ") +
            "[0-9A-F]{2} [0-9A-F]{2} $");
        QVERIFY2(shape.match(panel->textOf("Text4")).hasMatch(), qPrintable(panel->textOf("Text4")));
        // Only the channel read counts as a send.
        QCOMPARE(panel->textOf("LabTX").toInt(), sent + 1);
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
    }

    // A module without the cold junction, speed and type registers answers those reads with exceptions.
    void failedReadsAreNumbered() {
        ScriptedPrompts prompts;
        PanelRig rig;
        sim::Module& m = rig.plainModule("TH1001");
        for (int reg = 0; reg < 16; ++reg)
            m.setRegister(reg, 0x00FA);
        ThermocouplePanel panel(rig.env);
        panel.pollTimer()->stop();
        // Only registers 0 to 15 answer, so the opening speed and type reads both fail before any
        // tick.
        QCOMPARE(panel.textOf("Lab_speed"), QString("速度读取错误"));
        QCOMPARE(panel.textOf("Label4"), QString("读取失败"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误3 "));
        QCOMPARE(panel.textOf("Laberr_type"), QString("3"));
        QCOMPARE(panel.textOf("LabErr"), QString("1"));

        panel.pollOnce();
        QVERIFY(!panel.lastTickGood());
        // The channel read succeeds while the cold-junction read fails. The failure marks the tick
        // bad and puts error 2 ahead of the channel echo.
        QCOMPARE(panel.textOf("Text3(1)"), QString("+25"));
        QVERIFY2(panel.textOf("Text4").startsWith(
                     "Error! 通讯错误2  >>读温度:1  3  0  0  0 10 44 6 返回数据：01 03 20 "),
                 qPrintable(panel.textOf("Text4")));
        QCOMPARE(panel.textOf("Laberr_type"), QString("2"));
        // Each failing tick here adds 2 to LabErr: 1 becomes 2, and 2 becomes 4 below.
        QCOMPARE(panel.textOf("LabErr"), QString("2"));
        QCOMPARE(panel.textOf("LabTX"), QString("1"));

        // A silent channel read: its error, then the cold junction's before it; the values stay.
        m.setFault(sim::Fault::Silence, 1);
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误2 Error! 通讯错误1 "));
        QCOMPARE(panel.textOf("Laberr_type"), QString("2"));
        QCOMPARE(panel.textOf("LabErr"), QString("4"));
        QCOMPARE(panel.textOf("Text3(1)"), QString("+25"));
        QVERIFY(prompts.shown.isEmpty());

        // Command9 resets both the error and send counters.
        click(panel, "Command9");
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        QCOMPARE(panel.textOf("LabTX"), QString("0"));
    }

    void openingReadsSpeedThenTypes() {
        TempRig rig("TH1001");
        auto panel = rig.open<ThermocouplePanel>();
        // Opening sends two reads: one speed register at 0x0081, then 16 type registers from
        // 0x0200.
        QCOMPARE(rig.wire(), (QStringList{"010300810001", "010302000010"}));
        QVERIFY(ticked(*panel, "Opt_spd(1)"));
        QCOMPARE(panel->textOf("Lab_speed"), QString("速度读取成功"));
        QCOMPARE(panel->textOf("Label4"), QString("读取成功"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        // The codes read back name the types: 4 is K, 3 is J and 8 is T.
        QCOMPARE(panel->textOf("TXT_type(0)"), QString("K"));
        QCOMPARE(panel->textOf("TXT_type(2)"), QString("J"));
        QCOMPARE(panel->textOf("TXT_type(3)"), QString("T"));
        QVERIFY2(panel->textOf("Text4").startsWith(
                     " >>读类型:1  3  2  0  0 10 45 BE 返回数据：01 03 20 00 04 00 04 00 03 00 08 "),
                 qPrintable(panel->textOf("Text4")));
        QCOMPARE(panel->textOf("Label3(0)"), QString("支持B/C/E/J/K/N/R/S/T传感器类型修改！"));
        // No per-channel commands on this panel.
        QVERIFY(!panel->hasControl("ComV1"));
        QVERIFY(panel->control("FraOrder")->isHidden());
    }

    void unknownSpeedCodeTicksNothing() {
        TempRig rig("TH1001");
        // Speed code 5 is past the four options Opt_spd(0) to Opt_spd(3), so the read succeeds but
        // ticks none.
        rig.module->pin(0x0081, 5);
        auto panel = rig.open<ThermocouplePanel>();
        QCOMPARE(panel->textOf("Lab_speed"), QString("速度读取成功"));
        for (int k = 0; k < 4; ++k)
            QVERIFY(!ticked(*panel, QString("Opt_spd(%1)").arg(k)));
    }

    void deferredCommandsRunInTheirOrder() {
        TempRig rig("TH1001");
        auto panel = rig.open<ThermocouplePanel>();
        rig.takeRequests();
        click(*panel, "Opt_spd(3)");
        for (const char* name : {"Comd13", "Command7", "Comd2", "Command4"})
            click(*panel, name);
        QVERIFY(rig.takeRequests().isEmpty());
        QCOMPARE(panel->textOf("Label4"), QString(" "));
        panel->pollOnce();
        QStringList heads;
        for (const QString& r : rig.wire())
            heads << r.left(8);
        // After the channel and cold-junction reads, the queue runs type read, type write
        // (function 16), speed read and speed write, whatever the click order.
        QCOMPARE(heads,
                 (QStringList{"01030000", "01030040", "01030200", "01100200", "01030081", "01060081"}));
        QCOMPARE(panel->textOf("Label4"), QString("修改成功"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel->textOf("Lab_speed"), QString("速度修改成功"));
        QCOMPARE(rig.module->storedRegister(0x0081), std::optional<quint16>(3));
        // Each command once.
        panel->pollOnce();
        // The second tick sends only the two regular reads, because every queued command has run
        // once.
        QCOMPARE(rig.wire().size(), 2);
    }

    void speedWriteClickedInSetUpModeWaitsForReadMode() {
        TempRig rig("TH1001");
        auto panel = rig.open<ThermocouplePanel>();
        rig.takeRequests();
        setUpMode(*panel);
        click(*panel, "Opt_spd(0)");
        click(*panel, "Comd13");
        // Lets the event loop run, to show that no timer or queued signal sends the command while
        // in setup mode.
        QTest::qWait(20);
        QVERIFY(rig.takeRequests().isEmpty());
        readMode(*panel);
        QVERIFY(rig.takeRequests().isEmpty());
        panel->pollOnce();
        // Switching to read mode sends nothing by itself. The queued write goes out on the next
        // tick.
        QCOMPARE(rig.wire().last(), QString("010600810000"));
        QCOMPARE(rig.module->storedRegister(0x0081), std::optional<quint16>(0));
    }

    // A command waiting for the next tick says so on its button and in the status line; pressed again it
    // is not queued twice, and the marks go once it has run.
    void pendingCommandsAreShownAndRunOnce() {
        TempRig rig("TH1001");
        auto panel = rig.open<ThermocouplePanel>();
        rig.takeRequests();
        auto* status = qobject_cast<QLabel*>(panel->control("LabPending"));
        QVERIFY(status);
        QVERIFY(status->isHidden());
        setUpMode(*panel);
        click(*panel, "Opt_spd(1)");
        click(*panel, "Comd13");
        // A queued command carries a "pending" property on its button, which is cleared after it
        // runs.
        QCOMPARE(panel->control("Comd13")->property("pending").toBool(), true);
        QVERIFY(!status->isHidden());
        QCOMPARE(status->text(), QString("待执行：速度修改 (恢复读数后发送)"));
        click(*panel, "Command7");
        click(*panel, "Comd13");
        // Pressing Comd13 again adds nothing. The status lists commands in their run order, so the
        // read comes before the write.
        QCOMPARE(status->text(), QString("待执行：速度值读取、速度修改 (恢复读数后发送)"));
        QCOMPARE(panel->control("Command7")->property("pending").toBool(), true);
        QCOMPARE(panel->control("Command4")->property("pending").toBool(), false);
        QVERIFY(rig.takeRequests().isEmpty());

        readMode(*panel);
        // The status suffix changes once read mode resumes, telling that the commands go on the
        // next tick.
        QCOMPARE(status->text(), QString("待执行：速度值读取、速度修改 (下次读数时发送)"));
        panel->pollOnce();
        QStringList heads;
        for (const QString& r : rig.wire())
            heads << r.left(8);
        QCOMPARE(heads, (QStringList{"01030000", "01030040", "01030081", "01060081"}));
        QCOMPARE(rig.module->storedRegister(0x0081), std::optional<quint16>(1));
        QVERIFY(status->isHidden());
        QCOMPARE(panel->control("Comd13")->property("pending").toBool(), false);
        QCOMPARE(panel->control("Command7")->property("pending").toBool(), false);
        panel->pollOnce();
        QCOMPARE(rig.wire().size(), 2);
    }

    // A module that refuses both writes (exception replies).
    void failedWritesReport() {
        PanelRig rig;
        sim::Module& m = rig.plainModule("TH1001");
        for (int reg = 0; reg < 16; ++reg)
            m.setRegister(reg, 0x00FA);
        // The channel and cold-junction reads succeed, so the only failures are the refused
        // writes.
        m.setRegister(0x0040, 0x00FA);
        ThermocouplePanel panel(rig.env);
        panel.pollTimer()->stop();
        click(panel, "Comd2");
        click(panel, "Comd13");
        panel.pollOnce();
        QCOMPARE(panel.textOf("Label4"), QString("修改不成功"));
        QCOMPARE(panel.textOf("Text4"), QString("修改不成功"));
        // Labfhzj shows 5 after the refused writes, against 8 after a good one.
        QCOMPARE(panel.textOf("Labfhzj"), QString("5"));
        QCOMPARE(panel.textOf("Lab_speed"), QString(" 速度修改出错"));
    }

    void thermocoupleTypesRoundTrip() {
        TempRig rig("TH1001");
        rig.module->pin(0x0200, 9);
        // Codes 9 and 0x0A name no type, so those boxes keep their default K.
        rig.module->pin(0x0201, 0x0A); // read as hex: not a type
        auto panel = rig.open<ThermocouplePanel>();
        QCOMPARE(panel->textOf("TXT_type(0)"), QString("K"));
        QCOMPARE(panel->textOf("TXT_type(1)"), QString("K"));
        panel->setTextOf("TXT_type(0)", "S");
        panel->setTextOf("TXT_type(1)", "e");
        panel->setTextOf("TXT_type(2)", "k");
        click(*panel, "Comd2");
        click(*panel, "Command4");
        panel->pollOnce();
        const QStringList wire = rig.wire();
        // Untouched channels write K (4). Letters are taken in any case, so S is 7, e is 2 and k
        // is 4, and channel 3 keeps T (8) from the opening read.
        QList<int> expected(16, 4);
        expected[0] = 7;
        expected[1] = 2;
        expected[3] = 8; // T as read at opening
        QCOMPARE(writtenTypes(wire), expected);
        // The read (which runs before the write) leaves the boxes of codes 9 and 0x0A as they were.
        QCOMPARE(panel->textOf("TXT_type(0)"), QString("S"));
        QCOMPARE(panel->textOf("TXT_type(1)"), QString("e"));
        // The type read runs before the write on the same tick, so box 2 shows the old J. Only the
        // next read shows the K that was written.
        QCOMPARE(panel->textOf("TXT_type(2)"), QString("J"));
        QCOMPARE(rig.module->storedRegister(0x0202), std::optional<quint16>(4));
        click(*panel, "Command4");
        panel->pollOnce();
        QCOMPARE(panel->textOf("TXT_type(2)"), QString("K"));
    }

    void unknownTypeIsRefused() {
        ScriptedPrompts prompts;
        TempRig rig("TH1001");
        auto panel = rig.open<ThermocouplePanel>();
        rig.takeRequests();
        panel->setTextOf("TXT_type(4)", "X");
        click(*panel, "Comd2");
        QCOMPARE(prompts.shown.size(), 1);
        // The prompt names the channel one-based, so box 4 is "5路", and it quotes the rejected
        // text.
        QVERIFY2(prompts.lastText().contains("5路") && prompts.lastText().contains("“X”"),
                 qPrintable(prompts.lastText()));
        QCOMPARE(prompts.shown.last().title, QString("提示"));
        // A refused type write queues nothing, so nothing is written on the next tick either.
        QCOMPARE(panel->textOf("Label4"), QString("读取成功")); // not cleared: nothing will be sent
        panel->pollOnce();
        QCOMPARE(writtenTypes(rig.wire()), QList<int>{});
    }

    void rtdTypesRoundTrip() {
        ScriptedPrompts prompts;
        TempRig rig("TR1001");
        rig.module->pin(0x0203, 4); // shown as two spaces
        auto panel = rig.open<RtdPanel>();
        QCOMPARE(panel->textOf("TXT_type(0)"), QString("PT100"));
        // The expected RTD codes are PT100 0, Cu100 1 and Cu50 2, and code 4 shows as two spaces.
        QCOMPARE(panel->textOf("TXT_type(3)"), QString("  "));
        QCOMPARE(panel->textOf("TXT_type(8)"), QString("Cu100"));
        QCOMPARE(panel->textOf("TXT_type(9)"), QString("Cu50"));
        panel->setTextOf("TXT_type(10)", "cu100");
        panel->setTextOf("TXT_type(11)", "J");
        panel->setTextOf("TXT_type(12)", "2");
        click(*panel, "Comd2");
        panel->pollOnce();
        // Box 3 still holds the read's two spaces and writes back 4. cu100 is taken
        // case-insensitively as 1, J is written as 3 and 2 as 2.
        QCOMPARE(writtenTypes(rig.wire()), (QList<int>{0, 0, 0, 4, 0, 0, 0, 0, 1, 2, 1, 3, 2, 0, 0, 0}));
        QVERIFY(prompts.shown.isEmpty());
        // Two spaces typed where the read put a name are no type.
        panel->setTextOf("TXT_type(0)", "  ");
        click(*panel, "Comd2");
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(prompts.lastText().contains("1路"));
    }

    void channelCalibration() {
        TempRig rig("TJ1001");
        auto panel = rig.open<ThermocoupleIPanel>();
        // The TJ panel opens with the same two reads as the thermocouple panel.
        QCOMPARE(rig.wire(), (QStringList{"010300810001", "010302000010"}));
        QCOMPARE(panel->textOf("Command4"), QString("输出规格读出"));
        QCOMPARE(panel->textOf("Comd2"), QString("输出规格设置"));
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        QVERIFY(!panel->control("Command11")->isEnabled());
        QVERIFY(!panel->hasControl("comi"));
        QVERIFY(!panel->hasControl("Command10"));
        setUpMode(*panel);
        QVERIFY(panel->control("Command11")->isEnabled());
        click(*panel, "ComI2");
        // ComI2 puts 14 in the value box, and the request carries it as 0x0E after 1A.
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("14"));
        click(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{"01CE1A0E3553"});
        QVERIFY2(panel->textOf("Text4").startsWith(" 1 1A  =>1401 CE 1A "),
                 qPrintable(panel->textOf("Text4")));
        QCOMPARE(panel->textOf("Labfhzj"), QString("5"));
        panel->setTextOf("checkoutsendtxt", "25");
        click(*panel, "Comfzjz");
        // A box value of 25 sends nothing.
        QVERIFY(rig.takeRequests().isEmpty());
        readMode(*panel);
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        // Leaving setup mode disables the calibration button and the FraOrder frame again.
        QVERIFY(!panel->control("FraOrder")->isEnabled());
    }
};

QTEST_MAIN(TestTemperaturePanels)
#include "tst_temperaturepanels.moc"
