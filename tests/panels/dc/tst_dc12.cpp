/*
 * Qt Test suite that drives Dc12Panel and Dc12WavePanel against a simulated Modbus bus built by
 * PanelRig. Each test adds a simulated module at address 1, builds a panel, usually stops its poll
 * timer and calls pollOnce itself, then checks the request frames collected by takeRequests and
 * the text of named controls. Calling takeRequests just before the step under test drops frames
 * sent earlier, such as those from construction. ScriptedPrompts supplies the answers to
 * confirmation dialogs and records each prompt shown.
 */
#include "link/ModbusCrc.h"
#include "panels/dc/Dc12Panel.h"
#include "panels/dc/Dc12WavePanel.h"
#include "panels/framework/Calibration.h"
#include "sim/DcModules.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"
#include "support/Waits.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QRadioButton>
#include <QTimer>
#include <QtTest>

using namespace qd;

namespace {
// QByteArray::fromHex skips characters that are not hex digits, so the spaced literals such as
// "0103 0036 0018" used below parse as plain frames.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
// Clicks the radio button named option, which switches the panel's mode; unlike click it does not
// check whether the control is enabled.
void select(TestPanel& panel, const QString& option) {
    qobject_cast<QRadioButton*>(panel.control(option))->click();
}
// Fails the test when the control is not a button or is disabled, so a test cannot pass by
// clicking a control the panel has locked.
void click(TestPanel& panel, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(panel.control(name));
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isEnabled(), qPrintable(name + " disabled"));
    button->click();
}
// Adds a module of the given model at address 1 and casts it to sim::DcModule so tests can pin
// registers and read the module's settings back.
sim::DcModule& dcModule(PanelRig& rig, const QString& model) {
    return static_cast<sim::DcModule&>(rig.bus.add(1, model));
}
// The debug-box dump of a reply: "01 06 00 EE 01 2C " with its CRC.
QString dumpOf(const QByteArray& payload) {
    // The trailing space matches the separator the panel writes after each byte.
    return QString::fromLatin1(withCrc(payload).toHex(' ').toUpper()) + ' ';
}
// Answers read 1 (0x0036) with only its first `registers` registers, as a well-formed shorter reply.
class TruncatingModule : public sim::Module {
public:
    // Reply read 1 with 12 registers: 3 header bytes plus 24 data bytes plus a 2-byte CRC, 29
    // bytes in all.
    explicit TruncatingModule(int registers) : Module(1, "DL1001", 5, 5), registers_(registers) {}
    QByteArray answer(const QByteArray& request, double seconds) override {
        const QByteArray full = Module::answer(request, seconds);
        // request.mid(1, 3) skips the address byte and matches function 03 with start address
        // 0x0036; any other request, and any reply shorter than 5 bytes, passes through unchanged.
        if (request.mid(1, 3) != hex("030036") || full.size() < 5) return full;
        // Keeps address, function and byte count plus two bytes per kept register; 11 registers
        // gives 25 bytes before the CRC.
        QByteArray cut = full.left(3 + 2 * registers_);
        // The byte count is rewritten and the CRC recomputed, so only the register count makes the
        // reply short, not a malformed frame.
        cut[2] = static_cast<char>(2 * registers_);
        return withCrc(cut);
    }

private:
    int registers_;
};
} // namespace

class TestDc12 : public QObject {
    Q_OBJECT
private slots:
    void tickSendsThreeReadsAndWaitsForNoMissingBytes() {
        // The factor 1.0 gives real line timing, so the time a poll takes reflects actual reply
        // times.
        PanelRig rig(1.0); // real line timing
        dcModule(rig, "DL1001");
        rig.selected.voltageRange = 10;
        rig.selected.currentRange = 20;
        Dc12Panel panel(rig.env);
        // Stopping the timer leaves pollOnce as the only source of poll traffic.
        panel.pollTimer()->stop();
        rig.takeRequests();
        // Three replies at 9600 baud take a fraction of a second; waiting for bytes that never come
        // would take 10 s: back before a timer of half that, started first, runs out.
        QVERIFY(returnedWithin(5000, [&] { panel.pollOnce(); }));
        // Read 1 asks for 24 registers from 0x0036, read 2 for 12 from 0x0000, read 3 for 24 from
        // 0x2000, in that order.
        QCOMPARE(rig.takeRequests(),
                 (QList<QByteArray>{withCrc(hex("0103 0036 0018")), withCrc(hex("0103 0000 000C")),
                                    withCrc(hex("0103 2000 0018"))}));
        QVERIFY(panel.lastTickGood());
        // Labtx1 counts accepted replies, here all three; LabTX stays 0.
        QCOMPARE(panel.textOf("Labtx1"), QString("3"));
        QCOMPARE(panel.textOf("LabTX"), QString("0"));
        // Text1 and Text2 show the selected voltage and current ranges, 10 and 20.
        QCOMPARE(panel.textOf("Text1"), QString("10"));
        QCOMPARE(panel.textOf("Text2"), QString("20"));
    }

    // Block 1 (0x0036-0x0041) fills Text3(0)-Text3(11), block 2 (0x0000-0x000B) fills
    // Text3(12)-Text3(23), and block 3 (0x2000-0x200B) fills Text3(24)-Text3(35); 0x0041 - 0x0036
    // = 11 gives Text3(11).
    void decodesEachBlock_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // k = 5 on both halves.
        QTest::newRow("0xFFFF is minus one count") << 0x0036 << 0xFFFF << "Text3(0)"
                                                   << "-0.00005";
        QTest::newRow("0x0000 is plus zero") << 0x0037 << 0x0000 << "Text3(1)"
                                             << "+0.00000";
        QTest::newRow("signed, second half") << 0x0041 << 0x4E20 << "Text3(11)"
                                             << "+1.00000";
        // Block 2 drops bit 15 and scales by k / 10000: 0x9388 becomes 0x1388 = 5000, and 5000 × 5
        // / 10000 = 2.5.
        QTest::newRow("sign bit stripped") << 0x0000 << 0x9388 << "Text3(12)"
                                           << "2.5";
        QTest::newRow("1/10000, channel 12") << 0x000B << 0x0001 << "Text3(23)"
                                             << "0.0005";
        // Block 3 shows the raw unsigned word: 0xFFFF is 65535 and 0x1234 is 4660.
        QTest::newRow("raw count unsigned") << 0x2000 << 0xFFFF << "Text3(24)"
                                            << "65535";
        QTest::newRow("raw count channel 12") << 0x200B << 0x1234 << "Text3(35)"
                                              << "4660";
    }
    void decodesEachBlock() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PanelRig rig;
        auto& m = dcModule(rig, "DL1001");
        // pin fixes one register at the given word so the decode of that single box can be
        // checked.
        m.pin(reg, static_cast<quint16>(word));
        rig.selected.voltageRange = 5;
        rig.selected.currentRange = 5;
        Dc12Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf(box), text);
    }

    void aFailedReadCountsOnceAndTheNextStillGoes() {
        PanelRig rig;
        // Registers 0x0000-0x000B are missing: read 2 gets an exception reply.
        auto& m = rig.plainModule("DL1001");
        for (int r = 0x0036; r < 0x004E; ++r)
            m.setRegister(r, 0x0001);
        for (int r = 0x2000; r < 0x2018; ++r)
            m.setRegister(r, 0x0102);
        Dc12Panel panel(rig.env);
        panel.pollTimer()->stop();
        // A failed block leaves its boxes alone; "kept" shows that Text3(12) is not overwritten.
        panel.setTextOf("Text3(12)", "kept");
        rig.takeRequests();
        panel.pollOnce();
        // All three reads are still sent after the failure; LabErr counts the failed read once and
        // Labtx1 counts the two good ones.
        QCOMPARE(rig.takeRequests().size(), 3);
        QCOMPARE(panel.textOf("LabErr"), QString("1"));
        QCOMPARE(panel.textOf("Labtx1"), QString("2"));
        QCOMPARE(panel.textOf("Text3(12)"), QString("kept"));
        // 0x0102 = 258, decoded from block 3 after block 2 failed.
        QCOMPARE(panel.textOf("Text3(24)"), QString("258"));
        QCOMPARE(panel.textOf("Text4"), QString("Error! 通讯错误 "));
        QVERIFY(!panel.lastTickGood());
    }

    void repliesWithTheTwelveRegistersThatCountAreAccepted_data() {
        // Byte counts include header and CRC: 24 registers give 3 + 48 + 2 = 53 bytes, and 11 give
        // 27.
        QTest::addColumn<int>("registers"); // how many registers the module puts in its reply to read 1
        QTest::addColumn<bool>("accepted");
        QTest::newRow("all 24, 53 bytes") << 24 << true;
        QTest::newRow("12, 29 bytes") << 12 << true;
        QTest::newRow("11, 27 bytes") << 11 << false;
    }
    void repliesWithTheTwelveRegistersThatCountAreAccepted() {
        QFETCH(int, registers);
        QFETCH(bool, accepted);
        PanelRig rig;
        auto* m = new TruncatingModule(registers);
        rig.bus.add(std::unique_ptr<sim::Module>(m));
        // Registers 0 through 0x004D cover both read 2 and the shortened read 1; each holds 100.
        for (int r = 0; r < 0x004E; ++r)
            m->setRegister(r, 0x0064);
        for (int r = 0x2000; r < 0x2018; ++r)
            m->setRegister(r, 0x0064);
        Dc12Panel panel(rig.env);
        panel.pollTimer()->stop();
        // Text1 supplies k at decode time: 0x0064 = 100, and 100 × 1 / 100000 gives "+0.00100".
        panel.setTextOf("Text1", "1");
        panel.pollOnce();
        // A reply with fewer than the 12 registers that fill Text3(0)-Text3(11) is rejected: the
        // box stays empty, LabErr rises to 1 and Labtx1 counts only reads 2 and 3.
        QCOMPARE(panel.textOf("Text3(0)"), accepted ? QString("+0.00100") : QString());
        QCOMPARE(panel.textOf("LabErr"), accepted ? QString("0") : QString("1"));
        QCOMPARE(panel.textOf("Labtx1"), accepted ? QString("3") : QString("2"));
    }

    void calibrationButtonsStayDisabled() {
        PanelRig rig;
        dcModule(rig, "DL1001");
        Dc12Panel panel(rig.env);
        // Polling runs every 100 ms from construction, with Option4 checked.
        QCOMPARE(panel.pollTimer()->interval(), 100);
        QVERIFY(qobject_cast<QRadioButton*>(panel.control("Option4"))->isChecked());
        // Command11 and comi stay disabled in every mode on this panel.
        for (const char* option : {"Option1", "Option3", "Option2", "Option4"}) {
            qobject_cast<QRadioButton*>(panel.control(option))->click();
            QVERIFY(!panel.control("Command11")->isEnabled());
            QVERIFY(!panel.control("comi")->isEnabled());
        }
        // Option3 stops polling, and Option2 restarts it at the same 100 ms interval.
        qobject_cast<QRadioButton*>(panel.control("Option3"))->click();
        QVERIFY(!panel.pollTimer()->isActive());
        qobject_cast<QRadioButton*>(panel.control("Option2"))->click();
        QVERIFY(panel.pollTimer()->isActive());
        QCOMPARE(panel.pollTimer()->interval(), 100);
    }

    void zeroSuppression_data() {
        QTest::addColumn<QString>("typed");
        // An empty value marks input the panel must refuse before sending anything.
        QTest::addColumn<QByteArray>("value"); // empty: refused
        // Whole numbers from 0 to 65535 are sent as a big-endian word, so 300 becomes 0x012C;
        // 65536, fractions and text are refused.
        QTest::newRow("300") << "300" << hex("012C");
        QTest::newRow("65535") << "65535" << hex("FFFF");
        QTest::newRow("65536") << "65536" << QByteArray();
        QTest::newRow("fraction") << "1.5" << QByteArray();
        QTest::newRow("text") << "abc" << QByteArray();
    }
    void zeroSuppression() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, value);
        PanelRig rig;
        auto& m = dcModule(rig, "DL1001");
        ScriptedPrompts prompts;
        // One scripted Ok is consumed by the first click; a later click with no answer left is
        // treated as cancelled.
        prompts.answers = {Prompts::Answer::Ok};
        Dc12Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Texta", typed);
        rig.takeRequests();
        click(panel, "Command25");
        const auto sent = rig.takeRequests();
        if (value.isEmpty()) {
            // Refused input sends nothing and shows one prompt under the title checked below.
            QVERIFY(sent.isEmpty());
            QCOMPARE(prompts.shown.size(), 1);
            QCOMPARE(prompts.shown[0].title, QString("提示"));
            return;
        }
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QString("你确定要更新零点屏蔽值吗？按ENTER确认"));
        QCOMPARE(prompts.shown[0].title, QString("零点屏蔽设定"));
        // Function 06 writes register 0x00EE; the reply echoes the request, so the dump in Text4
        // equals the request with its CRC.
        const QByteArray request = hex("010600EE") + value;
        QCOMPARE(sent, QList<QByteArray>{withCrc(request)});
        QCOMPARE(panel.textOf("Text4"), " 1 00 EE=>" + dumpOf(request));
        // Labfhzj holds the reply's byte count: an 8-byte echo, growing to 16 after a second
        // confirmed write.
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        // The module stores the value as a big-endian word built from the two sent bytes.
        QCOMPARE(m.zeroSuppression(), (static_cast<quint8>(value[0]) << 8) | static_cast<quint8>(value[1]));
        click(panel, "Command25");
        // The cancelled click sends nothing, so the byte count stays at 8.
        QCOMPARE(panel.textOf("Labfhzj"), QString("8")); // cancelled: nothing added
        prompts.answers = {Prompts::Answer::Ok};
        click(panel, "Command25");
        QCOMPARE(panel.textOf("Labfhzj"), QString("16"));
    }

    void energyClearRunsOutsideThePoll() {
        PanelRig rig;
        dcModule(rig, "DL1001");
        Dc12Panel panel(rig.env);
        qobject_cast<QRadioButton*>(panel.control("Option3"))->click();
        QVERIFY(!panel.pollTimer()->isActive());
        rig.takeRequests();
        click(panel, "Command4");
        // Function 0x10 writes one register at 0x00E0 with a 2-byte value of 0; the 8-byte reply
        // is shown as unspaced hex without the trailing space that dumpOf adds.
        const QByteArray request = hex("011000E00001020000");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));
        QCOMPARE(panel.textOf("Text4"), QString::fromLatin1(withCrc(hex("011000E00001")).toHex().toUpper()));
        // The poll runs again afterwards, set-up mode or not.
        QVERIFY(panel.pollTimer()->isActive());
        QCOMPARE(panel.pollTimer()->interval(), 100);
    }

    void portToggleSwitchesModesAndLocksThem() {
        PanelRig rig;
        dcModule(rig, "DL1001");
        Dc12Panel panel(rig.env);
        auto* option1 = qobject_cast<QRadioButton*>(panel.control("Option1"));
        auto* option2 = qobject_cast<QRadioButton*>(panel.control("Option2"));
        // Command16 toggles the port: closing it selects Option1, stops polling, disables Option1
        // and Option2 and changes the button caption.
        click(panel, "Command16");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(panel.textOf("Command16"), QString("打开串口"));
        QVERIFY(option1->isChecked());
        QVERIFY(!panel.pollTimer()->isActive());
        QVERIFY(!option1->isEnabled() && !option2->isEnabled());
        // Option3 is checked while the port is closed to show that reopening clears it: reopening
        // selects Option2, restarts polling and re-enables both options.
        qobject_cast<QRadioButton*>(panel.control("Option3"))->setChecked(true);
        click(panel, "Command16");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(panel.textOf("Command16"), QString("关闭串口"));
        QVERIFY(option2->isChecked());
        QVERIFY(!qobject_cast<QRadioButton*>(panel.control("Option3"))->isChecked());
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(option1->isEnabled() && option2->isEnabled());
    }

    void counterResetClearsAllThree() {
        PanelRig rig;
        dcModule(rig, "DL1001");
        Dc12Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        // One poll makes Labtx1 3; LabTX and LabErr are then set by hand so Command9 has three
        // non-zero counters to reset.
        QCOMPARE(panel.textOf("Labtx1"), QString("3"));
        panel.setTextOf("LabTX", "7");
        panel.setTextOf("LabErr", "2");
        click(panel, "Command9");
        for (const char* counter : {"LabErr", "LabTX", "Labtx1"})
            QCOMPARE(panel.textOf(counter), QString("0"));
    }
    // ---- Dc12WavePanel ----

    void waveTickReadsTwelveBlocks() {
        PanelRig rig;
        // The wave panel is run against a DK1001 module.
        dcModule(rig, "DK1001");
        Dc12WavePanel panel(rig.env);
        panel.pollTimer()->stop();
        panel.setTextOf("Text4", "old");
        rig.takeRequests();
        QElapsedTimer clock;
        clock.start();
        panel.pollOnce();
        // 200 ms, then 50 ms before each read and 80 ms before the first single register.
        QVERIFY(clock.elapsed() >= 200 + 10 * 50 + 80);
        // Five 12-register blocks from 0x0000 to 0x0030 fill Text3(0)-Text3(59), 24 registers from
        // 0x00B0 hold twelve 32-bit values, and six single-register reads fetch the settings at
        // 0xE8, 0xE4, 0xE5, 0xE6, 0xEE and 0xEF.
        QCOMPARE(rig.takeRequests(),
                 (QList<QByteArray>{withCrc(hex("0103 0000 000C")), withCrc(hex("0103 000C 000C")),
                                    withCrc(hex("0103 0018 000C")), withCrc(hex("0103 0024 000C")),
                                    withCrc(hex("0103 0030 000C")), withCrc(hex("0103 00B0 0018")),
                                    withCrc(hex("0103 00E8 0001")), withCrc(hex("0103 00E4 0001")),
                                    withCrc(hex("0103 00E5 0001")), withCrc(hex("0103 00E6 0001")),
                                    withCrc(hex("0103 00EE 0001")), withCrc(hex("0103 00EF 0001"))}));
        QVERIFY(panel.lastTickGood());
        QCOMPARE(panel.textOf("Labtx1"), QString("12")); // once per accepted read
        // A good tick clears the "old" text left in Text4.
        QCOMPARE(panel.textOf("Text4"), QString());
        // The module's settings as polled: coded items selected.
        QCOMPARE(panel.textOf("Combo1"), QString("1 上传"));
        QCOMPARE(panel.textOf("Combo2"), QString("12"));
        QCOMPARE(panel.textOf("Combo3"), QString("1 不上传"));
        QCOMPARE(panel.textOf("Combo4"), QString("6 50Hz"));
        QCOMPARE(panel.textOf("Text5"), QString("0"));
        QCOMPARE(panel.textOf("Texta"), QString("20"));
    }

    void waveDecodes_data() {
        QTest::addColumn<int>("reg");
        // Registers 0x00B0-0x00C7 hold 32-bit values; waveDecodes pins those with pinLong.
        QTest::addColumn<qint64>("value"); // a word, or a 32-bit value at 0x00B0 and above
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // k = 5 for channels 1-6, 20 for 7-12.
        QTest::newRow("instantaneous -") << 0x0000 << qint64(0xFFFF) << "Text3(0)"
                                         << "-0.0005";
        QTest::newRow("instantaneous +, second half") << 0x0006 << qint64(0x2710) << "Text3(6)"
                                                      << "+20.0000";
        // RMS drops bit 15 as in Dc12Panel block 2: 0x1388 = 5000 gives 2.5.
        QTest::newRow("RMS sign-stripped") << 0x000C << qint64(0x9388) << "Text3(12)"
                                           << "2.5";
        // 0xD8F0 is -10000 signed, giving -10000 × 5 / 10000 = -5.0000.
        QTest::newRow("average -") << 0x0018 << qint64(0xD8F0) << "Text3(24)"
                                   << "-5.0000";
        // Frequency is word × k / 100: 1000 × 5 / 100 = 50.
        QTest::newRow("frequency x k / 100") << 0x0024 << qint64(1000) << "Text3(36)"
                                             << "50";
        // 0x003B is the twelfth register of the block at 0x0030, so channel 12 with k = 20: 5000 ×
        // 20 / 10000 = 10.
        QTest::newRow("peak, channel 12") << 0x003B << qint64(5000) << "Text3(59)"
                                          << "10";
        // Each 32-bit value takes two registers: 0x00B2 maps to Text3(61), and 0x00C6 to Text3(60
        // + 11) = Text3(71); 0xFFFE1DC0 is -123456 in two's complement.
        QTest::newRow("volts +") << 0x00B0 << qint64(0x0001E240) << "Text3(60)"
                                 << "1.23456";
        QTest::newRow("volts -") << 0x00B2 << qint64(0xFFFE1DC0) << "Text3(61)"
                                 << "-1.2346";
        QTest::newRow("volts small -") << 0x00C6 << qint64(0xFFFFFF6F) << "Text3(71)"
                                       << "-0.0015";
        QTest::newRow("gain code") << 0x00E8 << qint64(3) << "Text5"
                                   << "3";
        QTest::newRow("zero suppression") << 0x00EE << qint64(300) << "Texta"
                                          << "300";
        // Settings combos show the code followed by its list label; a code not in the list shows
        // only the number.
        QTest::newRow("sample rate") << 0x00EF << qint64(9) << "Combo4"
                                     << "9 500Hz";
        QTest::newRow("unlisted code shows bare") << 0x00E4 << qint64(7) << "Combo1"
                                                  << "7";
    }
    void waveDecodes() {
        QFETCH(int, reg);
        QFETCH(qint64, value);
        QFETCH(QString, box);
        QFETCH(QString, text);
        PanelRig rig;
        auto& m = dcModule(rig, "DK1001");
        if (reg >= 0x00B0 && reg < 0x00C8)
            m.pinLong(reg, static_cast<quint32>(value));
        else
            m.pin(reg, static_cast<quint16>(value));
        rig.selected.voltageRange = 5;
        // Ranges 5 and 20 give k = 5 for channels 1-6 and k = 20 for channels 7-12.
        rig.selected.currentRange = 20;
        Dc12WavePanel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QCOMPARE(panel.textOf(box), text);
    }

    void polledSettingIsWrittenBackByItsCode() {
        PanelRig rig;
        auto& m = dcModule(rig, "DK1001");
        ScriptedPrompts prompts;
        m.pin(0x00EF, 9);
        Dc12WavePanel panel(rig.env);
        panel.pollTimer()->stop();
        // The poll fills Combo4 with the item for code 9, so the write below sends the code taken
        // from the polled item.
        panel.pollOnce();
        select(panel, "Option3");
        rig.takeRequests();
        prompts.answers = {Prompts::Answer::Ok};
        click(panel, "Command28");
        // Function 06 writes code 9 to register 0x00EF.
        const QByteArray request = hex("010600EF0009");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        QCOMPARE(prompts.shown.last().text, QString("你确定要更新采样率吗？按ENTER确认"));
        QCOMPARE(prompts.shown.last().title, QString("更新采样率"));
        QCOMPARE(panel.textOf("Text4"), " 1 00 E6=>" + dumpOf(request));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8"));

        // Each button writes its own register with its own question.
        qobject_cast<QComboBox*>(panel.control("Combo2"))->setCurrentText("5");
        prompts.answers = {Prompts::Answer::Ok};
        click(panel, "Command30");
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("010600E50005"))});
        QCOMPARE(prompts.shown.last().text, QString("你确定要更新主动上传个数吗？按ENTER确认"));
        QCOMPARE(prompts.shown.last().title, QString("更新是否主动上传"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("16"));
        panel.pollOnce();
        QCOMPARE(panel.textOf("Combo2"), QString("5"));
    }

    void settingNotInTheListIsNotSent_data() {
        QTest::addColumn<QString>("text");
        // Combo1 text that is not an exact list item, whether the initial text, a bare code or an
        // unknown polled code, is refused with one prompt and no request.
        QTest::newRow("initial text") << "0 or 1";
        QTest::newRow("typed code") << "1";
        QTest::newRow("polled unknown code") << "7";
    }
    void settingNotInTheListIsNotSent() {
        QFETCH(QString, text);
        PanelRig rig;
        dcModule(rig, "DK1001");
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        Dc12WavePanel panel(rig.env);
        select(panel, "Option1");
        panel.setTextOf("Combo1", text);
        rig.takeRequests();
        click(panel, "Command29");
        QVERIFY(rig.takeRequests().isEmpty());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QString("请从下拉列表中选择设置值！"));
        QCOMPARE(prompts.shown[0].title, QString("提示"));
    }

    void gainButtonsWriteTheirCode_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("log");
        // Each gain button writes a fixed code to 0x00E8: 1 → 0, 8 → 3 and 64 → 6; the reset
        // button also writes 0.
        QTest::newRow("复位") << "Command15" << 0 << " E8 00=>";
        QTest::newRow("1") << "Command8" << 0 << " E8 01 =>";
        QTest::newRow("8") << "Command13" << 3 << " E8 08 =>";
        QTest::newRow("64") << "Command14" << 6 << " E8 40=>";
    }
    void gainButtonsWriteTheirCode() {
        QFETCH(QString, button);
        QFETCH(int, code);
        QFETCH(QString, log);
        PanelRig rig;
        dcModule(rig, "DK1001");
        Dc12WavePanel panel(rig.env);
        select(panel, "Option3");
        // Labfhzj starts at 30 to show that gain writes set it to the 8-byte reply length instead
        // of adding to it.
        panel.setTextOf("Labfhzj", "30");
        rig.takeRequests();
        click(panel, button);
        const QByteArray request = hex("010600E800") + QByteArray(1, char(code));
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(request)});
        QCOMPARE(panel.textOf("Text4"), " 1" + log + dumpOf(request));
        QCOMPARE(panel.textOf("Labfhzj"), QString("8")); // set, not added
        // The next poll reads the written code back into Text5.
        panel.pollOnce();
        QCOMPARE(panel.textOf("Text5"), QString::number(code));
    }

    void waveModes() {
        PanelRig rig;
        dcModule(rig, "DK1001");
        Dc12WavePanel panel(rig.env);
        // Setting controls are disabled while polling, while Command4 stays enabled.
        const QStringList settings{"Command15", "Command8",  "Command14", "Command16", "Combo1",
                                   "Combo4",    "Command29", "Command28", "Command25"};
        for (const QString& name : settings + QStringList{"Command11", "comi"})
            QVERIFY2(!panel.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(panel.control("Command4")->isEnabled());
        // Option3 stops polling and enables the settings, but not Command11 or comi.
        select(panel, "Option3");
        QVERIFY(!panel.pollTimer()->isActive());
        for (const QString& name : settings)
            QVERIFY2(panel.control(name)->isEnabled(), qPrintable(name));
        QVERIFY(!panel.control("Command11")->isEnabled());
        QVERIFY(!panel.control("comi")->isEnabled());
        // Option1 enables Command11 and comi; Option2 resumes polling and disables them and the
        // settings again.
        select(panel, "Option1");
        QVERIFY(panel.control("Command11")->isEnabled());
        QVERIFY(panel.control("comi")->isEnabled());
        select(panel, "Option2");
        QVERIFY(panel.pollTimer()->isActive());
        QVERIFY(!panel.control("Command11")->isEnabled());
        QVERIFY(!panel.control("Combo1")->isEnabled());
    }

    void waveCalibrationDumpsTheWholeReply() {
        PanelRig rig;
        dcModule(rig, "DK1001");
        ScriptedPrompts prompts;
        Dc12WavePanel panel(rig.env);
        select(panel, "Option1");
        rig.takeRequests();
        // No scripted answer is left, so the prompt counts as cancelled and nothing is sent.
        click(panel, "Command11"); // cancelled
        QVERIFY(rig.takeRequests().isEmpty());
        prompts.answers = {Prompts::Answer::Ok};
        click(panel, "Command11");
        QCOMPARE(rig.takeRequests(),
                 QList<QByteArray>{withCrc(hex("01CE1A31") + cal::request(0x1A, 0x31).right(2))});
        const QString log = panel.textOf("Text4");
        // Text4 holds the request in lowercase with spaces, then "=>" and the whole reply; the
        // reply has 359 bytes, and Labfhzj shows that count.
        QVERIFY(log.startsWith(" 1 ce 1a 31 " + cal::tailHex() + "=>01 CE 1A 31 "));
        QCOMPARE(log.mid(log.indexOf("=>") + 2).split(' ', Qt::SkipEmptyParts).size(), 359);
        QCOMPARE(panel.textOf("Labfhzj"), QString("359"));
        // comi sends a different calibration command; its reply of 358 bytes replaces the count,
        // and its log starts " 1 1A 37=>".
        click(panel, "comi");
        QCOMPARE(panel.textOf("Labfhzj"), QString("358"));
        QVERIFY(panel.textOf("Text4").startsWith(" 1 1A 37=>"));
    }

    void unansweredCommandLeavesItsEchoAlone() {
        PanelRig rig;
        auto& m = dcModule(rig, "DL1001");
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        Dc12Panel panel(rig.env);
        panel.pollTimer()->stop();
        // The Silence fault makes the module answer nothing to one request.
        m.setFault(sim::Fault::Silence, 1);
        rig.takeRequests();
        click(panel, "Command25"); // waits its whole 13 s
        // The single write is sent once and is not retried.
        QCOMPARE(rig.takeRequests().size(), 1);
        // With no reply, Text4 keeps only the echo part, ending at "=>", and the byte count stays
        // 0.
        QCOMPARE(panel.textOf("Text4"), QString(" 1 00 EE=>"));
        QCOMPARE(panel.textOf("Labfhzj"), QString("0"));
    }
};

// QTEST_MAIN generates main for TestDc12; the moc include is needed because the Q_OBJECT class is
// declared in this .cpp file.
QTEST_MAIN(TestDc12)
#include "tst_dc12.moc"
