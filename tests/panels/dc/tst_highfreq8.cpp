/*
 * Drives a HighFreq8Panel against a simulated FH1001 module at bus address 1 and checks the Modbus
 * traffic it sends, the texts it shows and which controls it enables. Each test builds a fresh
 * HighFreqRig, so registers pinned with pin() or pinLong() and faults set with setFault() affect
 * only that test. Ticks run only through pollOnce(). wire() returns the requests sent since its
 * last call and then drops them, so a test can call it once to discard traffic it does not
 * compare. enterSetupMode() enables the calibration buttons, and Option3 enables the setting
 * writes.
 */
#include "link/ModbusCrc.h"
#include "panels/dc/HighFreq8Panel.h"
#include "panels/framework/Calibration.h"
#include "sim/HighFreqModules.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>

using namespace qd;

namespace {
// Turns a compact hex string such as "010600E80002" into the raw bytes that withCrc() and dumpOf()
// work on.
QByteArray hex(const QString& h) {
    return QByteArray::fromHex(h.toLatin1());
}
QString tail() {
    // Spaces are removed so the calibration tail can be appended to the compact request strings
    // that wire() is compared against.
    return cal::tailHex().remove(' ');
}
// Reads an option's checked state through the QAbstractButton base.
bool ticked(TestPanel& panel, const QString& name) {
    return qobject_cast<QAbstractButton*>(panel.control(name))->isChecked();
}
// The debug-box dump of a whole reply: "01 06 00 E8 00 02 " with its CRC.
QString dumpOf(const QByteArray& payload) {
    return QString::fromLatin1(withCrc(payload).toHex(' ').toUpper()) + ' ';
}
// Splits a 32-bit value across two registers, high word first: 0x80012345 puts 0x8001 at reg and
// 0x2345 at reg + 1.
void pinLong(sim::Module& m, int reg, quint32 v) {
    m.pin(reg, static_cast<quint16>(v >> 16));
    m.pin(reg + 1, static_cast<quint16>(v & 0xFFFF));
}

// One poll tick as wire() reports it: eleven Modbus read-holding-registers requests (address 1,
// function 03, start register, word count) without CRC, in the order the panel must send them. For
// example, "010300000038" reads 0x38 = 56 words from register 0, which covers registers 0x0000 to
// 0x0037 used in decode_data. "010300680010" reads the sixteen words of eight 32-bit pulse widths.
const QStringList kTick{"010300EA0001", "010300ED0001", "010300EB0001", "010300EF0001",
                        "010300000038", "010300400008", "010300680010", "010301100010",
                        "010301080008", "010300E80001", "010300E90001"};

// A panel on an FH1001 at address 1 (range 10), polling stopped so the test runs the ticks.
struct HighFreqRig : PanelRig {
    // Bound in the initializer list to the module the bus adds at address 1. The bus belongs to
    // the PanelRig base, which is built before this member.
    sim::Module& module;
    // Tests queue Ok or Cancel answers here before clicking, then read back the titles and texts
    // of the dialogs from shown.
    ScriptedPrompts prompts;
    // Held by pointer so the panel can be built in the constructor body, after selected is filled
    // in.
    std::unique_ptr<HighFreq8Panel> panel;

    HighFreqRig() : module(bus.add(1, "FH1001")) {
        // The selection is set before the panel exists, and elevenReadsInOrder sees Text1 pick up
        // the voltage range of 10.
        selected.modelCode = QStringLiteral("FH1001");
        selected.voltageRange = 10;
        selected.currentRange = 20;
        panel = std::make_unique<HighFreq8Panel>(env);
        // Stopped so no tick fires on its own. Tests run ticks with pollOnce(), and modes() checks
        // when the panel restarts the timer.
        panel->pollTimer()->stop();
        // Drops the requests sent while the panel was built, so a test's first wire() holds only
        // that test's traffic.
        takeRequests();
    }
};
} // namespace

class TestHighFreq8 : public QObject {
    Q_OBJECT
private slots:
    // A clean tick: the wire matches kTick exactly, LabTX counts all eleven exchanges and LabErr
    // stays at zero.
    void elevenReadsInOrder() {
        HighFreqRig rig;
        // Before any poll, Text1 already shows the selected voltage range, 10, not the current
        // range of 20.
        QCOMPARE(rig.panel->textOf("Text1"), QString("10"));
        rig.panel->pollOnce();
        QCOMPARE(rig.wire(), kTick);
        QCOMPARE(rig.panel->textOf("LabTX"), QString("11"));
        QCOMPARE(rig.panel->textOf("LabErr"), QString("0"));
        QVERIFY(rig.panel->lastTickGood());
    }

    // A failed read is counted and logged; the tick goes on with the next.
    void aSilentReadDoesNotStopTheTick() {
        HighFreqRig rig;
        rig.module.setFault(sim::Fault::Short, 1); // the first answer comes half
        rig.panel->pollOnce();
        // All eleven requests still go out. The first read, of the unit register 0x00EA, fails, so
        // LabErr becomes 1, LabTX stops at 10 and Combo3 keeps its caption because no unit
        // arrived.
        QCOMPARE(rig.wire(), kTick);
        QCOMPARE(rig.panel->textOf("LabErr"), QString("1"));
        QCOMPARE(rig.panel->textOf("LabTX"), QString("10"));
        QCOMPARE(rig.panel->textOf("Text4"), QString("Error! 通讯错误 "));
        QCOMPARE(rig.panel->textOf("Combo3"), QString("单位"));
        QVERIFY(!rig.panel->lastTickGood());
    }

    // Each row pins one measurement register plus the resolution and unit settings, then names the
    // box and the text the next poll must show there.
    void decode_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("word");
        QTest::addColumn<int>("resolution"); // 0x00EB
        QTest::addColumn<int>("unit");       // 0x00EA
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // Instantaneous values are thousandths shown with four decimals and a sign: 1234 gives
        // "+1.2340", and 0xFC18 is -1000 as a signed 16-bit word, giving "-1.0000". Rows with
        // 0x8000 added show that the top bit is ignored: 0x8000 + 5000 shows as "5".
        QTest::newRow("instantaneous +") << 0x0000 << 1234 << 1 << 1 << "Text3(0)"
                                         << "+1.2340";
        QTest::newRow("instantaneous -") << 0x0007 << 0xFC18 << 1 << 1 << "Text3(7)"
                                         << "-1.0000";
        QTest::newRow("peak") << 0x0008 << 0x8000 + 5000 << 1 << 1 << "Text3(72)"
                              << "5";
        // Frequency scales by the resolution code: codes 0 to 3 turn 12345 into 123.45, 1234.5,
        // 12345 and 123450. Registers 0x0018 to 0x001F land in Text3(8) to Text3(15).
        QTest::newRow("frequency 0.01 Hz") << 0x0018 << 12345 << 0 << 1 << "Text3(8)"
                                           << "123.45";
        QTest::newRow("frequency 0.1 Hz") << 0x0019 << 12345 << 1 << 1 << "Text3(9)"
                                          << "1234.5";
        QTest::newRow("frequency 1 Hz") << 0x001A << 12345 << 2 << 1 << "Text3(10)"
                                        << "12345";
        QTest::newRow("frequency 10 Hz") << 0x001F << 12345 << 3 << 1 << "Text3(15)"
                                         << "123450";
        QTest::newRow("peak-to-peak") << 0x0028 << 0x8000 + 2500 << 1 << 1 << "Text3(24)"
                                      << "2.5";
        // Period scales by the unit code instead: codes 0, 1 and 2 give tenths, ones and tens of
        // the raw 12345.
        QTest::newRow("period 0.1 us") << 0x0030 << 12345 << 1 << 0 << "Text3(32)"
                                       << "1234.5";
        QTest::newRow("period 1 us") << 0x0031 << 12345 << 1 << 1 << "Text3(33)"
                                     << "12345";
        QTest::newRow("period 10 us") << 0x0037 << 12345 << 1 << 2 << "Text3(39)"
                                      << "123450";
        // Duty is in hundredths, so 2550 shows as 25.5, again with the top bit ignored.
        QTest::newRow("duty") << 0x0040 << 0x8000 + 2550 << 1 << 1 << "Text3(40)"
                              << "25.5";
        // DC, AC and RMS are in thousandths: 3000 shows as 3, and 123 as 0.123.
        QTest::newRow("DC") << 0x0110 << 3000 << 1 << 1 << "Text3(48)"
                            << "3";
        QTest::newRow("AC") << 0x011F << 123 << 1 << 1 << "Text3(63)"
                            << "0.123";
        QTest::newRow("RMS") << 0x0108 << 0x8000 + 7 << 1 << 1 << "Text3(64)"
                             << "0.007";
    }
    // All three pins go in before pollOnce(), since one tick reads the settings and the
    // measurement together, and the box text depends on all of them.
    void decode() {
        QFETCH(int, reg);
        QFETCH(int, word);
        QFETCH(int, resolution);
        QFETCH(int, unit);
        QFETCH(QString, box);
        QFETCH(QString, text);
        HighFreqRig rig;
        rig.module.pin(reg, static_cast<quint16>(word));
        rig.module.pin(0x00EB, static_cast<quint16>(resolution));
        rig.module.pin(0x00EA, static_cast<quint16>(unit));
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf(box), text);
    }

    // Pulse widths are 32-bit, the top bit not part of the value, in tenths.
    void pulseWidth() {
        HighFreqRig rig;
        // 0x80012345 loses its top bit to 0x12345 = 74565 tenths, shown as 7456.5000. 0x7FFFFFFF =
        // 2147483647 tenths gives 214748364.7000. Registers 0x0068 and 0x0076 are the first and
        // last of eight two-word widths, shown in Text3(16) and Text3(23).
        pinLong(rig.module, 0x0068, 0x80012345);
        pinLong(rig.module, 0x0076, 0x7FFFFFFF);
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf("Text3(16)"), QString("7456.5000"));
        QCOMPARE(rig.panel->textOf("Text3(23)"), QString("214748364.7000"));
    }

    // Frequency and period follow only an entry of their lists; any other text leaves their boxes.
    void unknownUnitsLeaveTheirBoxes() {
        HighFreqRig rig;
        // Codes 7 and 9 are in neither list. Combo4 and Combo3 keep their captions, and the
        // frequency and period boxes keep the marker text set before the poll.
        rig.module.pin(0x00EB, 7);
        rig.module.pin(0x00EA, 9);
        rig.panel->setTextOf("Text3(8)", "kept");
        rig.panel->setTextOf("Text3(32)", "kept");
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf("Combo4"), QString("分辨率"));
        QCOMPARE(rig.panel->textOf("Combo3"), QString("单位"));
        QCOMPARE(rig.panel->textOf("Text3(8)"), QString("kept"));
        QCOMPARE(rig.panel->textOf("Text3(32)"), QString("kept"));
    }

    // Each row pins one setting register and checks its combo after a poll. A listed code selects
    // its full entry. An unlisted code shows either the bare number, as for the FFT filter, or a
    // caption with no code, as for update time and sample rate.
    void polledSettingsSelectTheirEntry_data() {
        QTest::addColumn<int>("reg");
        QTest::addColumn<int>("code");
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("text");
        QTest::newRow("FFT filter") << 0x00E8 << 2 << "Combo1"
                                    << "2=10Hz 高通(默认)";
        QTest::newRow("FFT band") << 0x00E8 << 20 << "Combo1"
                                  << "20=2550Hz~2650Hz 带通";
        QTest::newRow("FFT unknown shows bare") << 0x00E8 << 25 << "Combo1"
                                                << "25";
        QTest::newRow("update time") << 0x00E9 << 1 << "Combo2"
                                     << "1=时间减半";
        QTest::newRow("update time unknown") << 0x00E9 << 3 << "Combo2"
                                             << "正常时间";
        QTest::newRow("unit") << 0x00EA << 2 << "Combo3"
                              << "2=10us";
        QTest::newRow("resolution") << 0x00EB << 3 << "Combo4"
                                    << "3=10Hz";
        QTest::newRow("input filter") << 0x00ED << 1 << "Combo5"
                                      << "1=5Hz高通滤波";
        QTest::newRow("sample rate") << 0x00EF << 11 << "Combo6"
                                     << "11=150ksps";
        QTest::newRow("sample rate unknown") << 0x00EF << 12 << "Combo6"
                                             << "1ksps";
    }
    void polledSettingsSelectTheirEntry() {
        QFETCH(int, reg);
        QFETCH(int, code);
        QFETCH(QString, combo);
        QFETCH(QString, text);
        HighFreqRig rig;
        rig.module.pin(reg, static_cast<quint16>(code));
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf(combo), text);
    }

    // What the poll shows goes back as it was: the filter read as 2 is written as 2.
    void polledFilterWritesItsCode() {
        // The poll leaves Combo1 on the code 2 the module reports, and that entry is then written
        // back unchanged.
        HighFreqRig rig;
        rig.panel->pollOnce();
        // Option3 enables the setting buttons and stops polling, as modes() checks.
        clickOn(*rig.panel, "Option3");
        rig.prompts.answers = {Prompts::Answer::Ok};
        // Labfhzj starts at 5 so that its rise to 13 after the write can be checked.
        rig.panel->setTextOf("Labfhzj", "5");
        // Discards the tick's eleven reads so the next wire() holds only the write.
        rig.wire();
        clickOn(*rig.panel, "Command13");
        QCOMPARE(rig.prompts.shown.size(), 1);
        QCOMPARE(rig.prompts.shown[0].text, QString("你确定要更改FFT滤波设置吗？按ENTER确认"));
        QCOMPARE(rig.prompts.shown[0].title, QString("更改FFT滤波设置"));
        // Function 06 writes register 0x00E8 with the value 2. The reply echoes the request, so
        // Text4 shows the log prefix followed by dumpOf() of the same bytes.
        QCOMPARE(rig.wire(), QStringList{"010600E80002"});
        QCOMPARE(rig.panel->textOf("Text4"), " 1 00 E8 =>" + dumpOf(hex("010600E80002")));
        QCOMPARE(rig.panel->textOf("Labfhzj"), QString("13"));
        // After the write the panel is back to reading: Option2 is ticked, Option3 is cleared and
        // the poll timer runs again.
        QVERIFY(ticked(*rig.panel, "Option2"));
        QVERIFY(!ticked(*rig.panel, "Option3"));
        QVERIFY(rig.panel->pollTimer()->isActive());
    }

    // Each row picks a listed entry, presses its button and expects one write whose value is the
    // code before '=': "17=…" sends 0x0011 and "9=50ksps" sends 0x0009. The log column is the
    // fixed prefix each button puts before the reply dump in Text4.
    void settingWrites_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("title");
        QTest::newRow("FFT band") << "Combo1"
                                  << "17=1650Hz~1750Hz 带通"
                                  << "Command13"
                                  << "010600E80011"
                                  << " 1 00 E8 =>"
                                  << "更改FFT滤波设置";
        QTest::newRow("sample rate") << "Combo6"
                                     << "9=50ksps"
                                     << "Command4"
                                     << "010600EF0009"
                                     << " 1 00 E9 =>"
                                     << "更新采样率";
        QTest::newRow("update time") << "Combo2"
                                     << "2=四分之一时间"
                                     << "Command14"
                                     << "010600E90002"
                                     << " 1 00 E9 =>"
                                     << "更新时间设置";
        QTest::newRow("unit") << "Combo3"
                              << "0=0.1us"
                              << "Command15"
                              << "010600EA0000"
                              << " 1 00 EA=>"
                              << "更新脉宽,周期单位";
        QTest::newRow("resolution") << "Combo4"
                                    << "3=10Hz"
                                    << "Command16"
                                    << "010600EB0003"
                                    << " 1 00 EA=>"
                                    << "更新频率分辨率";
        QTest::newRow("input filter") << "Combo5"
                                      << "2=10Hz高通滤波"
                                      << "Command17"
                                      << "010600ED0002"
                                      << " 1 00 EA=>"
                                      << "更新滤波器设置";
    }
    // Each write is checked three ways: the confirm title, the request on the wire and the Text4
    // log. The follow-up poll then reads the stored code back from the module.
    void settingWrites() {
        QFETCH(QString, combo);
        QFETCH(QString, entry);
        QFETCH(QString, button);
        QFETCH(QString, request);
        QFETCH(QString, log);
        QFETCH(QString, title);
        HighFreqRig rig;
        clickOn(*rig.panel, "Option3");
        // findText() selects the exact list entry, whereas unlistedTextIsRefused uses
        // setEditText() to put in text that is not in the list.
        auto* box = qobject_cast<QComboBox*>(rig.panel->control(combo));
        box->setCurrentIndex(box->findText(entry));
        rig.prompts.answers = {Prompts::Answer::Ok};
        clickOn(*rig.panel, button);
        QCOMPARE(rig.prompts.shown.last().title, title);
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(rig.panel->textOf("Text4"), log + dumpOf(hex(request)));
        // The module keeps it: the next poll shows the same entry.
        rig.panel->pollOnce();
        QCOMPARE(rig.panel->textOf(combo), entry);
    }

    // A text that is no entry (the initial caption, a typed number) has no code and is not sent.
    void unlistedTextIsRefused_data() {
        QTest::addColumn<QString>("combo");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("button");
        QTest::newRow("initial caption") << "Combo6"
                                         << "1ksps"
                                         << "Command4";
        QTest::newRow("bare code") << "Combo1"
                                   << "2"
                                   << "Command13";
        QTest::newRow("caption without code") << "Combo2"
                                              << "正常时间"
                                              << "Command14";
        QTest::newRow("typed") << "Combo4"
                               << "5Hz"
                               << "Command16";
    }
    // No answer is queued. The only dialog shown is the notice, with no confirm before it, and the
    // panel stays in settings mode with Option3 ticked.
    void unlistedTextIsRefused() {
        QFETCH(QString, combo);
        QFETCH(QString, text);
        QFETCH(QString, button);
        HighFreqRig rig;
        clickOn(*rig.panel, "Option3");
        qobject_cast<QComboBox*>(rig.panel->control(combo))->setEditText(text);
        clickOn(*rig.panel, button);
        QCOMPARE(rig.prompts.shown.size(), 1);
        QCOMPARE(rig.prompts.lastText(), QString("请从下拉列表中选择设置值！"));
        QCOMPARE(rig.prompts.shown.last().title, QString("提示"));
        QVERIFY(rig.wire().isEmpty());
        QVERIFY(ticked(*rig.panel, "Option3"));
    }

    // Even with a listed entry, Cancel at the confirm sends nothing. Unlike a completed write, it
    // leaves the panel in settings mode with polling stopped.
    void cancelledSettingSendsNothing() {
        HighFreqRig rig;
        clickOn(*rig.panel, "Option3");
        rig.panel->setTextOf("Combo5", "1=5Hz高通滤波");
        rig.prompts.answers = {Prompts::Answer::Cancel};
        clickOn(*rig.panel, "Command17");
        QVERIFY(rig.wire().isEmpty());
        QVERIFY(ticked(*rig.panel, "Option3"));
        QVERIFY(!rig.panel->pollTimer()->isActive());
    }

    // Rows give the button, the channel typed into checkoutsendtxt, the expected request with the
    // cal::tailHex() bytes appended, the Text4 prefix, and the Labfhzj and checkoutsendtxt texts
    // after the reply. The first four buttons put a fixed fourth byte, so the box stays "1". The
    // last three send the channel there: "24" becomes 0x18, "12ab" becomes 0x0C and " 7 " becomes
    // 07, and the box keeps the value sent.
    void calibration_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("count"); // Labfhzj held 5
        QTest::addColumn<QString>("box");   // checkoutsendtxt afterwards
        QTest::newRow("DC zero") << "comi"
                                 << "1"
                                 << "01CE300A" + tail() << " 1CE 30 0A =>"
                                 << "8"
                                 << "1";
        QTest::newRow("AC zero") << "Comv"
                                 << "1"
                                 << "01CE301A" + tail() << " 1 CE 30 1A =>"
                                 << "8"
                                 << "1";
        QTest::newRow("rated") << "comzbzj"
                               << "1"
                               << "01CE311A" + tail() << " 1CE 31 1A =>"
                               << "13"
                               << "1";
        QTest::newRow("DC rated") << "Command10"
                                  << "1"
                                  << "01CE331A" + tail() << " 1 CE 33 1A =>"
                                  << "13"
                                  << "1";
        QTest::newRow("RMS and average") << "Comfzjz"
                                         << "12ab"
                                         << "01CE320C" + tail() << " 1 CE 32 12 >= "
                                         << "13"
                                         << "12";
        QTest::newRow("trimmed first") << "Comfzjz"
                                       << " 7 "
                                       << "01CE3207" + tail() << " 1 CE 32 7 >= "
                                       << "13"
                                       << "7";
        QTest::newRow("average") << "Command7"
                                 << "24"
                                 << "01CE3418" + tail() << " 1 CE 34 24 >= "
                                 << "8"
                                 << "24";
        QTest::newRow("RMS") << "ComPhaseAngle"
                             << "5"
                             << "01CE3605" + tail() << " 1 CE 36 5 >= "
                             << "8"
                             << "5";
    }
    // Labfhzj is set to 5 after entering setup mode and before the click, so the count column
    // shows where the reply leaves it: 8 for some steps and 13 for others.
    void calibration() {
        QFETCH(QString, button);
        QFETCH(QString, channel);
        QFETCH(QString, request);
        QFETCH(QString, log);
        QFETCH(QString, count);
        QFETCH(QString, box);
        HighFreqRig rig;
        rig.prompts.answers = {Prompts::Answer::Ok};
        // The calibration buttons are enabled only in setup mode, as modes() checks.
        enterSetupMode(*rig.panel);
        rig.panel->setTextOf("checkoutsendtxt", channel);
        rig.panel->setTextOf("Labfhzj", "5");
        clickOn(*rig.panel, button);
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(rig.panel->textOf("Text4"), log + dumpOf(hex(request)));
        QCOMPARE(rig.panel->textOf("Labfhzj"), count);
        QCOMPARE(rig.panel->textOf("checkoutsendtxt"), box);
    }

    // Both rated buttons ask before sending. With Cancel given twice, the second dialog holds the
    // rated confirm text, and nothing reaches the wire.
    void ratedStepsAskFirst() {
        HighFreqRig rig;
        enterSetupMode(*rig.panel);
        rig.prompts.answers = {Prompts::Answer::Cancel, Prompts::Answer::Cancel};
        clickOn(*rig.panel, "comzbzj");
        clickOn(*rig.panel, "Command10");
        QCOMPARE(rig.prompts.shown.size(), 2);
        QCOMPARE(rig.prompts.shown[1].text, cal::ratedConfirm());
        QCOMPARE(rig.prompts.shown[1].title, QString("产品校准"));
        QVERIFY(rig.wire().isEmpty());
    }

    // The rated step shows a ninth byte when the module sends one; the others stop at eight.
    void ratedStepShowsUpToNineBytes() {
        HighFreqRig rig;
        rig.prompts.answers = {Prompts::Answer::Ok, Prompts::Answer::Ok};
        enterSetupMode(*rig.panel);
        // Long makes the next reply carry one extra byte, so the expected dump is the eight-byte
        // reply followed by "00 ". The fault is set again before Command10, so that step also gets
        // a long reply but still shows only eight bytes.
        rig.module.setFault(sim::Fault::Long, 1);
        clickOn(*rig.panel, "comzbzj");
        const QString nine = dumpOf(hex("01CE311A" + tail())) + "00 ";
        QCOMPARE(rig.panel->textOf("Text4"), " 1CE 31 1A =>" + nine);
        rig.module.setFault(sim::Fault::Long, 1);
        clickOn(*rig.panel, "Command10");
        QCOMPARE(rig.panel->textOf("Text4"), " 1 CE 33 1A =>" + dumpOf(hex("01CE331A" + tail())));
    }

    // With no reply, the rated and channel steps show their prefix followed by " 空", while the DC
    // zero step shows only its prefix. Labfhzj stays at 5 in every row.
    void silentCalibration_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("text4");
        QTest::newRow("rated") << "comzbzj"
                               << " 1CE 31 1A => 空";
        QTest::newRow("RMS and average") << "Comfzjz"
                                         << " 1 CE 32 1 >=  空";
        QTest::newRow("average") << "Command7"
                                 << " 1 CE 34 1 >=  空";
        QTest::newRow("DC zero") << "comi"
                                 << " 1CE 30 0A =>";
    }
    void silentCalibration() {
        QFETCH(QString, button);
        QFETCH(QString, text4);
        HighFreqRig rig;
        rig.prompts.answers = {Prompts::Answer::Ok};
        enterSetupMode(*rig.panel);
        rig.panel->setTextOf("Labfhzj", "5");
        rig.module.setFault(sim::Fault::Silence, 1);
        clickOn(*rig.panel, button);
        QCOMPARE(rig.panel->textOf("Text4"), text4);
        QCOMPARE(rig.panel->textOf("Labfhzj"), QString("5"));
    }

    // Comfzjz cuts the text to its first two characters before checking it, so "300" becomes "30",
    // a valid byte, while "ab12" becomes "ab" and is refused. Command7 and ComPhaseAngle check the
    // whole text, so "256", "300", "12ab" and the empty text are refused and left as typed.
    void channelMustBeAByte_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("left"); // checkoutsendtxt afterwards
        QTest::newRow("300") << "Comfzjz"
                             << "300"
                             << "30"; // cut to two characters: 30 is sent
        QTest::newRow("letters") << "Comfzjz"
                                 << "ab12"
                                 << "ab";
        QTest::newRow("256") << "Command7"
                             << "256"
                             << "256";
        QTest::newRow("300 average") << "Command7"
                                     << "300"
                                     << "300";
        QTest::newRow("12ab") << "ComPhaseAngle"
                              << "12ab"
                              << "12ab";
        QTest::newRow("empty") << "ComPhaseAngle"
                               << ""
                               << "";
    }
    void channelMustBeAByte() {
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(QString, left);
        HighFreqRig rig;
        enterSetupMode(*rig.panel);
        rig.panel->setTextOf("checkoutsendtxt", typed);
        clickOn(*rig.panel, button);
        QCOMPARE(rig.panel->textOf("checkoutsendtxt"), left);
        // The one accepted row sends 30 as 0x1E. Every other row must show the range notice and
        // send nothing.
        if (left == "30") {
            QCOMPARE(rig.wire(), QStringList{"01CE321E" + tail()});
            return;
        }
        QCOMPARE(rig.prompts.lastText(), QString("路号应为0到255之间的整数！"));
        QVERIFY(rig.wire().isEmpty());
    }

    // Each button's caption is the channel it writes into checkoutsendtxt. V1 to V8 write 1 to 8,
    // while V9, V12, I2 and I12 write 18, 24, 3 and 23.
    void channelButtons_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("written");
        QTest::newRow("V1") << "ComV1"
                            << "1";
        QTest::newRow("V8") << "ComV8"
                            << "8";
        QTest::newRow("V9") << "ComV9"
                            << "18";
        QTest::newRow("V12") << "ComV12"
                             << "24";
        QTest::newRow("I1") << "ComI1"
                            << "1";
        QTest::newRow("I2") << "ComI2"
                            << "3";
        QTest::newRow("I12") << "ComI12"
                             << "23";
    }
    void channelButtons() {
        QFETCH(QString, button);
        QFETCH(QString, written);
        HighFreqRig rig;
        enterSetupMode(*rig.panel);
        QCOMPARE(rig.panel->textOf(button), written);
        clickOn(*rig.panel, button);
        QCOMPARE(rig.panel->textOf("checkoutsendtxt"), written);
    }

    // Walks the panel through its modes, checking which buttons each mode enables and which timers
    // run.
    void modes() {
        HighFreqRig rig;
        TestPanel& p = *rig.panel;
        const QStringList calibration{"comi",    "Comv",     "comzbzj",      "Command10",
                                      "Comfzjz", "Command7", "ComPhaseAngle"};
        const QStringList settings{"Command13", "Command4",  "Command14",
                                   "Command15", "Command16", "Command17"};
        // True only if every named control has the wanted enabled state; an empty list gives true.
        const auto all = [&p](const QStringList& names, bool enabled) {
            for (const QString& name : names)
                if (p.control(name)->isEnabled() != enabled) return false;
            return true;
        };
        // Before any mode is chosen, the calibration and setting buttons, Command5 and FraOrder
        // are all disabled.
        QVERIFY(all(calibration + settings + QStringList{"Command5", "FraOrder"}, false));
        // Setup mode enables calibration, Command5 and FraOrder, but not the setting writes, and
        // it stops polling.
        enterSetupMode(p);
        QVERIFY(all(calibration + QStringList{"Command5", "FraOrder"}, true));
        QVERIFY(all(settings, false));
        QVERIFY(!p.pollTimer()->isActive());
        enterReadMode(p);
        QVERIFY(all(calibration + QStringList{"Command5", "FraOrder"}, false));
        QVERIFY(p.pollTimer()->isActive());

        // Settings mode stops both the poll and clock timers and clears the two other options.
        // Option4 leaves settings mode and restarts both timers.
        clickOn(p, "Option3");
        QVERIFY(!p.pollTimer()->isActive());
        QVERIFY(!p.clockTimer()->isActive());
        QVERIFY(!ticked(p, "Option1") && !ticked(p, "Option2"));
        QVERIFY(all(settings + QStringList{"Command5"}, true));
        clickOn(p, "Option4");
        QVERIFY(p.pollTimer()->isActive());
        QVERIFY(p.clockTimer()->isActive());
        QVERIFY(!ticked(p, "Option3"));
        QVERIFY(all(settings + QStringList{"Command5"}, false));

        // Entering read mode from settings mode also clears Option3 and restarts polling.
        clickOn(p, "Option3");
        enterReadMode(p);
        QVERIFY(!ticked(p, "Option3"));
        QVERIFY(p.pollTimer()->isActive());
    }

    // In setup mode Command5 toggles the port. Closing it swaps the caption and disables Option2,
    // so reading cannot be chosen; opening it again restores both.
    void portToggleLocksReading() {
        HighFreqRig rig;
        TestPanel& p = *rig.panel;
        enterSetupMode(p);
        clickOn(p, "Command5");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(p.textOf("Command5"), QString("打开串口"));
        QVERIFY(!p.control("Option2")->isEnabled());
        clickOn(p, "Command5");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(p.textOf("Command5"), QString("关闭串口"));
        QVERIFY(p.control("Option2")->isEnabled());
    }
};

// Generates a main() that runs every private slot. The moc include follows because TestHighFreq8
// is a Q_OBJECT declared in this .cpp file.
QTEST_MAIN(TestHighFreq8)
#include "tst_highfreq8.moc"
