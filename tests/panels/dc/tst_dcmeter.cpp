/*
 * Drives the two DC meter panels, DcMeterPanel and DcMeterHPanel, against a simulated meter on a
 * test bus. It checks the requests they put on the wire, the text they show and the prompts they
 * raise. Each test builds a MeterRig, which adds a module at address 1 and seeds the selection
 * with model and ranges, then opens a panel whose poll timer is already stopped, so pollOnce() is
 * the only tick. takeRequests() and wire() hand over what was sent and clear it, which is why
 * tests drain them just before the action under test. ScriptedPrompts records every prompt and
 * answers from its answers list; with no answer scripted, a confirmation is cancelled.
 */
#include "core/Format.h"
#include "link/ModbusCrc.h"
#include "panels/dc/DcMeterPanels.h"
#include "panels/framework/Calibration.h"
#include "sim/DcMeterModules.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTimer>
#include <QtTest>
#include <memory>

using namespace qd;

namespace {
// Raw bytes from a hex string, so rows can spell frames as they appear on the wire.
QByteArray hex(const char* h) {
    return QByteArray::fromHex(h);
}
// The text colour in a box's palette; verification shows a flagged value in red and any other in
// black.
QColor textColour(TestPanel& panel, const QString& box) {
    return panel.control(box)->palette().color(QPalette::Text);
}
// " 01 06 01 30 FF 00 .." of a reply with its CRC.
QString spaced(const QByteArray& payload) {
    // The leading space makes each byte follow a space, so replies joined one after another
    // compare directly with the debug box.
    return ' ' + QString::fromLatin1(withCrc(payload).toHex(' ').toUpper());
}

// A DC meter at address 1 with the ranges the panel loads.
struct MeterRig : PanelRig {
    // The simulated meter the tests pin registers on and read back from; the cast relies on
    // bus.add creating a DcMeterModule for the meter model codes used here.
    sim::DcMeterModule* meter = nullptr;
    // Ranges default to 500 and 20; the decode rows override them by typing into Text1 and Text2
    // after the panel has loaded these.
    explicit MeterRig(const QString& model, quint16 v = 500, quint16 i = 20) {
        meter = static_cast<sim::DcMeterModule*>(&bus.add(1, model));
        selected.modelCode = model;
        selected.voltageRange = v;
        selected.currentRange = i;
    }
};

// Picks DcMeterHPanel when high is set, otherwise DcMeterPanel, and stops its poll timer at once
// so that nothing polls behind the test's back.
std::unique_ptr<DcMeterPanel> open(MeterRig& rig, bool high) {
    std::unique_ptr<DcMeterPanel> panel(high ? new DcMeterHPanel(rig.env) : new DcMeterPanel(rig.env));
    panel->pollTimer()->stop();
    return panel;
}
} // namespace

class TestDcMeter : public QObject {
    Q_OBJECT
private slots:
    // Rows per model: the alarm block is six registers from 0x012C for EM and LFKY but five for
    // EN, and settings is what each Text7 box must hold after one poll.
    void tickReadsTheMeterAndItsSettings_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("alarms");
        QTest::addColumn<QStringList>("settings");
        QTest::newRow("EM") << "EM1001"
                            << "0103012C0006" << QStringList{"1", "10", "80", "1", "0", "20"};
        QTest::newRow("LFKY") << "LFKY"
                              << "0103012C0006" << QStringList{"1", "10", "80", "1", "0", "20"};
        QTest::newRow("EN") << "EN1001"
                            << "0103012C0005" << QStringList{"1", "10", "80", "1", "0"};
    }
    void tickReadsTheMeterAndItsSettings() {
        QFETCH(QString, model);
        QFETCH(QString, alarms);
        QFETCH(QStringList, settings);
        MeterRig rig(model);
        // Only EN models get DcMeterHPanel, so LFKY runs the plain panel with a model code outside
        // the EM family.
        auto panel = open(rig, model.startsWith("EN"));
        // Each settings box is pre-filled with x, so the compare below proves the poll wrote it.
        for (int k = 0; k < settings.size(); ++k)
            panel->setTextOf(QStringLiteral("Text7(%1)").arg(k), "x");
        panel->setTextOf("Text4", "kept");
        // Drops what the panel sent while opening, so wire() sees only this tick.
        rig.takeRequests();
        panel->pollOnce();
        // One tick is a nine-register read from 0 followed by the alarm-block read, in that order.
        QCOMPARE(rig.wire(), (QStringList{"010300000009", alarms}));
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        QCOMPARE(panel->textOf("Laberr"), QString("0"));
        QCOMPARE(panel->textOf("Text4"), QString("kept")); // the poll leaves the debug box alone
        for (int k = 0; k < settings.size(); ++k)
            QCOMPARE(panel->textOf(QStringLiteral("Text7(%1)").arg(k)), settings[k]);
        // A load a little below the ranges, energies small and positive.
        const double volts = fmt::leadingNumber(panel->textOf("Text3(1)"));
        // The simulated load sits between half of the 500 range and the range itself;
        // leadingNumber reads the number past any suffix.
        QVERIFY2(volts > 0.5 * 500 && volts < 500, qPrintable(panel->textOf("Text3(1)")));
        // Power is positive and both energies start small: Text3(4) below 1, Text3(5) below 0.1.
        QVERIFY(panel->textOf("Text3(3)").startsWith('+'));
        QVERIFY(panel->textOf("Text3(4)").startsWith("+0."));
        QVERIFY(panel->textOf("Text3(5)").startsWith("+0.0"));
    }

    // Each row pins one register, or a 32-bit pair from register 3 on, and checks the box the tick
    // fills. On DcMeterPanel a word is two's complement over 10000 counts times the range: 0x7FFF
    // with Text1 = 1 gives 32767 ÷ 10000 = +3.2767.
    void decodes_data() {
        QTest::addColumn<bool>("high");
        QTest::addColumn<int>("reg");
        QTest::addColumn<quint32>("value"); // a word, or two registers from 3
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("i");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("largest positive") << false << 0 << quint32(0x7FFF) << "1"
                                          << "1"
                                          << "Text3(1)"
                                          << "+3.2767";
        // 0x8000 is the most negative word, −32768 counts, so −3.2768.
        QTest::newRow("0x8000") << false << 0 << quint32(0x8000) << "1"
                                << "1"
                                << "Text3(1)"
                                << "-3.2768";
        // 0xFFFF is minus one count: −1 ÷ 10000 = −0.0001.
        QTest::newRow("0xFFFF") << false << 1 << quint32(0xFFFF) << "1"
                                << "1"
                                << "Text3(2)"
                                << "-0.0001";
        // 0xFC18 is −1000 counts; power scales by Text1 × Text2 = 10000, so −1000 ÷ 10000 × 10000
        // = −1000.0000.
        QTest::newRow("power by V x I") << false << 2 << quint32(0xFC18) << "500"
                                        << "20"
                                        << "Text3(3)"
                                        << "-1000.0000";
        // 0x0E10 is 3600 counts; with Text1 × Text2 = 1000 one count is 1 ÷ 3600, so 3600 counts
        // give +1.0000.
        QTest::newRow("forward energy") << false << 3 << quint32(0x0E10) << "1"
                                        << "1000"
                                        << "Text3(4)"
                                        << "+1.0000";
        // Energies are sign and magnitude: bit 31 gives the minus and the low 31 bits the count.
        QTest::newRow("energy sign from its top bit") << false << 5 << quint32(0x80000E10) << "1"
                                                      << "1000"
                                                      << "Text3(5)"
                                                      << "-1.0000";
        // 0xFFFFFFFF keeps 0x7FFFFFFF = 2147483647 counts, and 2147483647 ÷ 3600 = 596523.2353,
        // with the minus taken from bit 31.
        QTest::newRow("bit 31 dropped") << false << 3 << quint32(0xFFFFFFFF) << "1"
                                        << "1000"
                                        << "Text3(4)"
                                        << "-596523.2353";
        // DcMeterHPanel reads words as sign and magnitude over 50000 counts: 0x9388 is minus
        // 0x1388 = 5000, and 5000 ÷ 50000 × 200 = 20.
        QTest::newRow("H: 50000 counts to the range") << true << 0 << quint32(0x9388) << "200"
                                                      << "20"
                                                      << "Text3(1)"
                                                      << "-20.0000";
        // The sign bit with a zero magnitude still prints a minus.
        QTest::newRow("H: power 0x8000") << true << 2 << quint32(0x8000) << "200"
                                         << "20"
                                         << "Text3(3)"
                                         << "-0.0000";
        // 27 × 100 × 50 ÷ 1000 ÷ 3600 = 0.0375, shown with three decimals on DcMeterHPanel and
        // rounded up to 0.038.
        QTest::newRow("H: energy tie rounds up") << true << 3 << quint32(27) << "100"
                                                 << "50"
                                                 << "Text3(4)"
                                                 << "+0.038";
    }
    void decodes() {
        QFETCH(bool, high);
        QFETCH(int, reg);
        QFETCH(quint32, value);
        QFETCH(QString, v);
        QFETCH(QString, i);
        QFETCH(QString, box);
        QFETCH(QString, text);
        MeterRig rig(high ? "EN1001" : "EM1001");
        // Registers 3 and above hold 32-bit energies pinned as a pair; lower ones are single
        // words.
        if (reg >= 3)
            rig.meter->pinLong(reg, value);
        else
            rig.meter->pin(reg, static_cast<quint16>(value));
        auto panel = open(rig, high);
        // The range boxes are typed after the panel has loaded the selection's ranges, so the tick
        // scales by these values instead.
        panel->setTextOf("Text1", v);
        panel->setTextOf("Text2", i);
        panel->pollOnce();
        QCOMPARE(panel->textOf(box), text);
    }

    // A reply of the wrong length adds one to Laberr but still counts the exchange in LabTX, and
    // leaves the shown values and the debug box as they were.
    void aWrongLengthOnlyCountsAnError() {
        MeterRig rig("EM1001");
        auto panel = open(rig, false);
        panel->pollOnce();
        // The good tick's reading, to compare after the faulty one.
        const QString shown = panel->textOf("Text3(1)");
        panel->setTextOf("Text4", "kept");
        // The meter's next reply comes back too long.
        rig.meter->setFault(sim::Fault::Long, 1);
        panel->pollOnce();
        QCOMPARE(panel->textOf("Laberr"), QString("1"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        QCOMPARE(panel->textOf("Text3(1)"), shown);
        QCOMPARE(panel->textOf("Text4"), QString("kept"));
        QVERIFY(!panel->lastTickGood());
    }

    // typed fills Text7(0), (1), (2), (3) and (5); requests are the single-register writes
    // expected, one per box, to 0x012C–0x012F and 0x0131, so register 0x0130 is not touched here.
    // An empty message means every write goes out.
    void settingsWrite_data() {
        QTest::addColumn<bool>("high");
        QTest::addColumn<QStringList>("typed"); // Text7(0), (1), (2), (3), (5)
        QTest::addColumn<QStringList>("requests");
        QTest::addColumn<QString>("message");
        QTest::newRow("defaults") << false << QStringList{"1", "10", "80", "1", "20"}
                                  << QStringList{"0106012C0001", "0106012D000A", "0106012E0050",
                                                 "0106012F0001", "010601310014"}
                                  << "";
        // 300 goes out as 012C and 1200 as 04B0: on DcMeterPanel the first four values are full
        // 16-bit words.
        QTest::newRow("thresholds are words")
            << false << QStringList{"7", "300", "1200", "5", "20"}
            << QStringList{"0106012C0007", "0106012D012C", "0106012E04B0", "0106012F0005", "010601310014"}
            << "";
        // DcMeterHPanel writes only the first four boxes, each checked to fit a byte.
        QTest::newRow("H: all bytes")
            << true << QStringList{"8", "120", "10", "3", ""}
            << QStringList{"0106012C0008", "0106012D0078", "0106012E000A", "0106012F0003"} << "";
        // One value over 255 stops the whole set: nothing goes out and the prompt names the
        // threshold box.
        QTest::newRow("H: 300 is no byte") << true << QStringList{"8", "300", "10", "3", ""} << QStringList{}
                                           << "报警阀值1应为0到255之间的整数！";
        // Text7(5) must fit a byte even on DcMeterPanel; 256 stops every write.
        QTest::newRow("hysteresis is a byte") << false << QStringList{"1", "10", "80", "1", "256"}
                                              << QStringList{} << "回差应为0到255之间的整数！";
    }
    void settingsWrite() {
        QFETCH(bool, high);
        QFETCH(QStringList, typed);
        QFETCH(QStringList, requests);
        QFETCH(QString, message);
        MeterRig rig(high ? "EN1001" : "EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, high);
        enterSetupMode(*panel);
        // Box 4 is skipped: it shows the relay state read back from 0x0130.
        const int boxes[5] = {0, 1, 2, 3, 5};
        // DcMeterHPanel gets four boxes; its typed list still carries an unused fifth entry.
        for (int k = 0; k < (high ? 4 : 5); ++k)
            panel->setTextOf(QStringLiteral("Text7(%1)").arg(boxes[k]), typed[k]);
        rig.takeRequests();
        clickOn(*panel, "Command8");
        QCOMPARE(rig.wire(), requests);
        // A refusal is checked by its prompt only; the compare above already showed an empty wire.
        if (!message.isEmpty()) {
            QCOMPARE(prompts.lastText(), message);
            return;
        }
        // The debug box holds every reply one after another; replies to single-register writes
        // echo the request, so the expected dump is built from the requests.
        QString dump;
        for (const QString& r : requests)
            dump += spaced(QByteArray::fromHex(r.toLatin1()));
        QCOMPARE(panel->textOf("Text4"), dump);
        // Labfhzj shows the last reply's 8 bytes, not a sum over the five writes.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // The next poll reads the block back, showing the meter stored the typed value.
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text7(1)"), typed[1]);
    }

    // The delay box Text7(6) goes to register 0x0132 as one word: 300 is 012C. 70000 does not fit
    // in 16 bits and an empty box is no number, so both are refused with a prompt.
    void delayWrite_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("request");
        QTest::newRow("300") << "300"
                             << "01060132012C";
        QTest::newRow("1") << "1"
                           << "010601320001";
        QTest::newRow("70000") << "70000"
                               << "";
        QTest::newRow("empty") << ""
                               << "";
    }
    void delayWrite() {
        QFETCH(QString, typed);
        QFETCH(QString, request);
        MeterRig rig("EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        panel->setTextOf("Text7(6)", typed);
        rig.takeRequests();
        clickOn(*panel, "Command5");
        if (request.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("延时报警应为0到65535之间的整数！"));
            return;
        }
        QCOMPARE(rig.wire(), QStringList{request});
        // The debug box starts with function and register before '>', then the spaced reply.
        QCOMPARE(panel->textOf("Text4"), "06 01 32>" + spaced(QByteArray::fromHex(request.toLatin1())));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // storedRegister is empty until 0x0132 is written; value_or(0) makes a missing write fail
        // the compare unless 0 was typed.
        QCOMPARE(rig.meter->storedRegister(0x0132).value_or(0), typed.toInt());
    }

    // Txtmc goes to register 0x0130; value is the word expected on the wire, which the rows give
    // as FF00 for 62580, 012C for 300 and 0014 for 20.
    void pulseGoesOutAtTheEndOfTheNextTick_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("value");
        QTest::newRow("62580 is FF 00") << "62580"
                                        << "FF00";
        QTest::newRow("300") << "300"
                             << "012C";
        QTest::newRow("default 20") << "20"
                                    << "0014";
    }
    void pulseGoesOutAtTheEndOfTheNextTick() {
        QFETCH(QString, typed);
        QFETCH(QString, value);
        MeterRig rig("EM1001");
        auto panel = open(rig, false);
        enterSetupMode(*panel);
        panel->setTextOf("Txtmc", typed);
        rig.takeRequests();
        clickOn(*panel, "Command9");
        // In set-up mode the click only queues the pulse.
        QVERIFY(rig.takeRequests().isEmpty()); // asked in set-up mode: nothing yet
        // Read mode restarts the poll timer; it is stopped again so the test runs exactly one
        // tick.
        enterReadMode(*panel);
        panel->pollTimer()->stop();
        panel->pollOnce();
        // The queued pulse goes out after the tick's two reads.
        QCOMPARE(rig.wire(), (QStringList{"010300000009", "0103012C0006", "01060130" + value}));
        QCOMPARE(panel->textOf("Text4"), spaced(QByteArray::fromHex(("01060130" + value).toLatin1())));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // The simulated meter received the value as sent.
        QCOMPARE(rig.meter->lastPulse(), value.toInt(nullptr, 16));
        panel->pollOnce();
        QCOMPARE(rig.wire().size(), 2); // once only
        // The next tick shows the relay state written, and leaves the pulse reply in the debug box.
        QCOMPARE(panel->textOf("Text7(4)"), QString::number(value.toInt(nullptr, 16) & 0x7FFF));
        QVERIFY(panel->textOf("Text4").startsWith(" 01 06 01 30"));
    }

    // Outside set-up mode the value is still checked on the click: 65536 is refused with a prompt
    // and nothing is queued, so the next tick sends only its two reads.
    void pulseValueIsChecked() {
        MeterRig rig("EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        panel->setTextOf("Txtmc", "65536");
        clickOn(*panel, "Command9");
        QCOMPARE(prompts.lastText(), QString("脉冲值应为0到65535之间的整数！"));
        rig.takeRequests();
        panel->pollOnce();
        QCOMPARE(rig.wire().size(), 2);
    }

    // Range writes use function 0x10 on two registers at 0x0053, or at 0x00F3 when the selection
    // has extended search set, voltage first: 00FA = 250 and 000A = 10.
    void rangeWrite_data() {
        QTest::addColumn<QString>("v");
        QTest::addColumn<bool>("extended");
        QTest::addColumn<QString>("request");
        QTest::newRow("250 and 10") << "250" << false << "0110005300020400FA000A";
        QTest::newRow("extended search") << "250" << true << "011000F300020400FA000A";
        // 70000 is over 16 bits and is refused before anything is sent.
        QTest::newRow("70000") << "70000" << false << "";
    }
    void rangeWrite() {
        QFETCH(QString, v);
        QFETCH(bool, extended);
        QFETCH(QString, request);
        MeterRig rig("EM1001");
        rig.selected.extendedSearch = extended ? 1 : 0;
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        panel->setTextOf("Text1", v);
        panel->setTextOf("Text2", "10");
        rig.takeRequests();
        clickOn(*panel, "Command7");
        if (request.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("数据超范围，应小于65536!"));
            // A refusal leaves the selection's range at the rig's 500.
            QCOMPARE(rig.selected.voltageRange, 500);
            return;
        }
        QCOMPARE(rig.wire(), QStringList{request});
        // Success also copies both typed ranges into the selection.
        QCOMPARE(prompts.lastText(), QString("模块配置成功!"));
        QCOMPARE(rig.selected.voltageRange, 250);
        QCOMPARE(rig.selected.currentRange, 10);
    }

    // Command10 writes 3131 to one register at 0x0056, after which the simulated meter reports
    // EM1101; Command4 writes 0000 to 0x0080 and clears the energies.
    void seriesWriteAndEnergyClear() {
        MeterRig rig("EM1001");
        auto panel = open(rig, false);
        enterSetupMode(*panel);
        rig.takeRequests();
        clickOn(*panel, "Command10");
        QCOMPARE(rig.wire(), QStringList{"011000560001023131"});
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // These dumps have a trailing space instead of a leading one and show a multi-register
        // write reply: address, function, start and count with CRC.
        QCOMPARE(panel->textOf("Text4"),
                 QString::fromLatin1(withCrc(hex("011000560001")).toHex(' ').toUpper()) + ' ');
        QCOMPARE(rig.meter->model(), QString("EM1101"));

        clickOn(*panel, "Command4");
        QCOMPARE(rig.wire(), QStringList{"011000800001020000"});
        QCOMPARE(rig.meter->energyClears(), 1);
        QCOMPARE(panel->textOf("Text4"),
                 QString::fromLatin1(withCrc(hex("011000800001")).toHex(' ').toUpper()) + ' ');
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QVERIFY(panel->pollTimer()->isActive()); // restarted, set-up mode or not
        panel->pollTimer()->stop();
        // A tick after the clear shows the first energy back at zero.
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(4)"), QString("+0.0000"));
    }

    // Each step sends CE 0A and its step code followed by the last two bytes of cal::request(0x0A,
    // 0x30). The zero steps put an echo of the request ending in '>' in front of the reply dump;
    // the rated step, code 0x37, writes no echo.
    void zeroAndRatedSteps_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QString>("log");
        const QByteArray tail = cal::request(0x0A, 0x30).right(2);
        QTest::newRow("AC zero") << "comi" << hex("CE0A30") + tail << "CE 0A 30>";
        QTest::newRow("DC zero") << "comv" << hex("CE0A31") + tail << "CE 0A 31>";
        QTest::newRow("rated") << "comzbzj" << hex("CE0A37") + tail << "";
    }
    void zeroAndRatedSteps() {
        QFETCH(QString, button);
        QFETCH(QByteArray, request);
        QFETCH(QString, log);
        MeterRig rig("EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        enterSetupMode(*panel);
        rig.takeRequests();
        // The rated step asks first; with no scripted answer the prompt is cancelled and nothing
        // goes out, then Ok lets the second click through.
        if (button == "comzbzj") {
            clickOn(*panel, button); // cancelled
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("你确定要置标准数吗？按ENTER确认"));
            QCOMPARE(prompts.shown.last().title, QString("产品复位"));
            prompts.answers = {Prompts::Answer::Ok};
        }
        clickOn(*panel, button);
        // The frame carries address 01 in front and the CRC behind.
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{withCrc(hex("01") + request)});
        const QString text = panel->textOf("Text4");
        QVERIFY2(text.startsWith(log + "01 CE 0A"), qPrintable(text));
        // After the echo the box holds exactly 18 reply bytes, and Labfhzj shows the same 18.
        QCOMPARE(text.mid(log.size()).split(' ', Qt::SkipEmptyParts).size(), 18);
        QCOMPARE(panel->textOf("Labfhzj"), QString("18"));
    }

    // Only codes 75 and 6C are taken, either with a six-digit hex factor or bare; afterwards the
    // box keeps just the code, in lower case. Anything else is refused and stays in the box as
    // typed.
    void singleChannel_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QByteArray>("request"); // the nine bytes; empty: nothing sent
        QTest::addColumn<QString>("left");
        // 75 with 400000 has a fixed nine-byte frame, not built through crcInsideRequest.
        QTest::newRow("unity on U") << "75400000" << hex("01CE1A75AAA0400000") << "75";
        QTest::newRow("unity on I, upper case")
            << "6C400000" << cal::crcInsideRequest(1, 0x1A, 0x6C, hex("400000")) << "6c";
        QTest::newRow("typed factor")
            << "6c123456" << cal::crcInsideRequest(1, 0x1A, 0x6C, hex("123456")) << "6c";
        // A bare code makes the panel work out the factor from the last reading, the 9500 counts
        // pinned below.
        QTest::newRow("measured 95 %") << "75" << cal::crcInsideRequest(1, 0x1A, 0x75, hex("435E50")) << "75";
        QTest::newRow("another code") << "78" << QByteArray() << "78";
        QTest::newRow("another code with a factor") << "78400000" << QByteArray() << "78400000";
        QTest::newRow("seven characters") << "7540000" << QByteArray() << "7540000";
        QTest::newRow("no hex factor") << "75zz0000" << QByteArray() << "75zz0000";
    }
    void singleChannel() {
        QFETCH(QString, typed);
        QFETCH(QByteArray, request);
        QFETCH(QString, left);
        MeterRig rig("EM1001");
        rig.meter->pin(0, 9500); // 475 V of 500
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        // This tick gives the panel the reading a bare code needs.
        panel->pollOnce();
        enterSetupMode(*panel);
        // Com54 puts 75 in the box and enables Comfzjz, which is disabled until a code button is
        // pressed.
        clickOn(*panel, "Com54");
        panel->setTextOf("checkoutsendtxt", typed);
        rig.takeRequests();
        clickOn(*panel, "Comfzjz");
        QCOMPARE(panel->textOf("checkoutsendtxt"), left);
        if (request.isEmpty()) {
            QVERIFY(rig.takeRequests().isEmpty());
            QCOMPARE(prompts.lastText(), QString("请在校验值栏内输入准确的校验值！"));
            QCOMPARE(prompts.shown.last().title, QString("错误提示"));
            QCOMPARE(rig.meter->channelCalibrations(), 0);
            return;
        }
        QCOMPARE(rig.takeRequests(), QList<QByteArray>{request});
        QCOMPARE(rig.meter->channelCalibrations(), 1);
        // The reply in hex without separators or leading zeros: 01 shows as "1".
        const QByteArray reply = withCrc(request.left(4) + request.mid(6, 2));
        QString text;
        // Each byte prints without padding, so 0x01 becomes 1 and 0x0A becomes A.
        for (const char b : reply)
            text += QString::number(static_cast<quint8>(b), 16).toUpper();
        QCOMPARE(panel->textOf("Text4"), text);
        QVERIFY(text.startsWith("1CE1A"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    // With a reading that low the panel first warns; answered Ignore, a second prompt follows and
    // still nothing is sent.
    void singleChannelRefusesAFactorTooLarge() {
        MeterRig rig("EM1001");
        rig.meter->pin(0, 2000); // 100 V of 500: the factor needs seven digits
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ignore};
        auto panel = open(rig, false);
        panel->pollOnce();
        enterSetupMode(*panel);
        clickOn(*panel, "Com54");
        rig.takeRequests();
        clickOn(*panel, "Comfzjz");
        QVERIFY(rig.takeRequests().isEmpty());
        QCOMPARE(prompts.shown.first().text, QString("请确认输入信号是否正确？信号值偏低！"));
        QCOMPARE(prompts.shown.size(), 2);
    }

    // Com57 and Com54 write their codes into checkoutsendtxt and enable Comfzjz; Com40 appends
    // 400000 once and a second press only prompts; Comajfw sends nothing.
    void commandSetButtons() {
        MeterRig rig("EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        QCOMPARE(panel->textOf("FraOrder"), QString("调试命令集"));
        enterSetupMode(*panel);
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        clickOn(*panel, "Com57");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("6c"));
        QVERIFY(panel->control("Comfzjz")->isEnabled());
        clickOn(*panel, "Com54");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("75"));
        clickOn(*panel, "Com40");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("75400000"));
        clickOn(*panel, "Com40");
        QCOMPARE(prompts.lastText(), QString("文本框中字符有错或已经输入“400000”！"));
        QCOMPARE(prompts.shown.last().title, QString("输入提示！"));
        rig.takeRequests();
        clickOn(*panel, "Comajfw"); // no action
        QVERIFY(rig.takeRequests().isEmpty());
    }

    // Rows pin voltage, current and power words, set the ranges and give the expected points and
    // texts; ComVolt and ComCurren show the percentage point each reading was matched to, and a
    // value outside its tolerance carries the flag prefix and turns red.
    void verification_data() {
        QTest::addColumn<QString>("v");
        QTest::addColumn<QString>("i");
        QTest::addColumn<int>("volts");
        QTest::addColumn<int>("amps");
        QTest::addColumn<int>("power");
        QTest::addColumn<QString>("voltPoint");
        QTest::addColumn<QString>("ampPoint");
        QTest::addColumn<QStringList>("shown"); // Text3(1..3)
        // 5000 of 10000 counts is 50 % of the 500 range, +250.0000; power 5000 shows as 5000
        // because it scales by 500 × 20 = 10000.
        QTest::newRow("r .5 and 1") << "500"
                                    << "20" << 5000 << 10000 << 5000 << "50"
                                    << "100" << QStringList{"+250.0000", "+20.0000", "+5000.0000"};
        // 6800 counts is 68 %, matched to the 70 % point and 2 % off, so it is flagged; 0.68 × 20
        // = 13.6.
        QTest::newRow("r .68 is the 70 % point")
            << "500"
            << "20" << 10000 << 6800 << 7000 << "100"
            << "70" << QStringList{"+500.0000", "超标+13.6000", "+7000.0000"};
        QTest::newRow("r .72 is the 70 % point")
            << "500"
            << "20" << 10000 << 7200 << 7000 << "100"
            << "70" << QStringList{"+500.0000", "超标+14.4000", "+7000.0000"};
        // 1055 counts is 55 of 10000 off the 10 % point, 0.55 % and within the 0.6 % allowed
        // there; the next row's 1075 is 0.75 % off and flagged.
        QTest::newRow("10 % point within 0.6 %") << "500"
                                                 << "20" << 10000 << 1055 << 1000 << "100"
                                                 << "10" << QStringList{"+500.0000", "+2.1100", "+1000.0000"};
        QTest::newRow("10 % point beyond 0.6 %")
            << "500"
            << "20" << 10000 << 1075 << 1000 << "100"
            << "10" << QStringList{"+500.0000", "超标+2.1500", "+1000.0000"};
        // Power 9800 is 2 % below the 100 % point and flagged, while the voltage and current
        // points stay at 100.
        QTest::newRow("power off its point")
            << "500"
            << "20" << 10000 << 10000 << 9800 << "100"
            << "100" << QStringList{"+500.0000", "+20.0000", "超标+9800.0000"};
        // Bit 15 makes the voltage −250, and the negative reading is flagged.
        QTest::newRow("sign and magnitude")
            << "500"
            << "20" << (0x8000 | 5000) << 10000 << 5000 << "50"
            << "100" << QStringList{"超标-250.0000", "+20.0000", "+5000.0000"};
        // An empty Text1 counts as 1: 10000 counts show +1.0000 and power 1 × 20 = 20.
        QTest::newRow("empty Text1 becomes 1") << ""
                                               << "20" << 10000 << 10000 << 10000 << "100"
                                               << "100" << QStringList{"+1.0000", "+20.0000", "+20.0000"};
        // The current's tolerance is taken while Text2 is still empty: none at all.
        QTest::newRow("empty Text2 leaves no tolerance")
            << "500"
            << "" << 10000 << 9999 << 10000 << "100"
            << "100" << QStringList{"+500.0000", "超标+0.9999", "+500.0000"};
    }
    void verification() {
        QFETCH(QString, v);
        QFETCH(QString, i);
        QFETCH(int, volts);
        QFETCH(int, amps);
        QFETCH(int, power);
        QFETCH(QString, voltPoint);
        QFETCH(QString, ampPoint);
        QFETCH(QStringList, shown);
        MeterRig rig("EN1001"); // the 10000 divisor on the high-resolution meter too
        rig.meter->pin(0, static_cast<quint16>(volts));
        rig.meter->pin(1, static_cast<quint16>(amps));
        rig.meter->pin(2, static_cast<quint16>(power));
        auto panel = open(rig, true);
        panel->setTextOf("Text1", v);
        panel->setTextOf("Text2", i);
        panel->setTextOf("Text4", "kept");
        // CheAutodata switches the tick to the verification display.
        clickOn(*panel, "CheAutodata");
        panel->pollOnce();
        QCOMPARE(panel->textOf("ComVolt"), voltPoint);
        QCOMPARE(panel->textOf("ComCurren"), ampPoint);
        for (int k = 0; k < 3; ++k) {
            const QString box = QStringLiteral("Text3(%1)").arg(k + 1);
            QCOMPARE(panel->textOf(box), shown[k]);
            // Each box is red exactly when its text carries the flag, black otherwise.
            QCOMPARE(textColour(*panel, box), QColor(shown[k].startsWith("超标") ? Qt::red : Qt::black));
        }
        // Verification leaves the debug box alone.
        QCOMPARE(panel->textOf("Text4"), QString("kept"));
        QVERIFY(panel->textOf("Text3(4)").startsWith('+')); // energies as always
    }

    // polled is the address byte, in hex, of the next poll's first request: 12 is 0C, 254 is FE.
    // Empty, 0, 300 and non-numbers are refused and the poll stays at 01.
    void addressBox_data() {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("polled"); // the address the next poll goes to
        QTest::newRow("12") << "12"
                            << "0C";
        QTest::newRow("254") << "254"
                             << "FE";
        QTest::newRow("empty") << ""
                               << "01";
        QTest::newRow("0 is every module") << "0"
                                           << "01";
        QTest::newRow("300") << "300"
                             << "01";
        QTest::newRow("not a number") << "1a"
                                      << "01";
    }
    void addressBox() {
        QFETCH(QString, typed);
        QFETCH(QString, polled);
        MeterRig rig("EM1001");
        // Extra modules at 12 and 254 for the typed addresses to reach.
        rig.bus.add(12, "EM1001");
        rig.bus.add(254, "EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, false);
        QCOMPARE(panel->textOf("Text8(0)"), QString("1"));
        auto* box = qobject_cast<QLineEdit*>(panel->control("Text8(0)"));
        box->setText(typed);
        // The address is taken when Return is pressed.
        QTest::keyClick(box, Qt::Key_Return);
        rig.takeRequests();
        panel->pollOnce();
        QCOMPARE(rig.wire().first().left(2), polled);
        // Each accepted address differs from 01, so the expected prefix tells a taken row from a
        // refused one.
        const bool taken = polled != "01";
        QCOMPARE(prompts.shown.size(), taken ? 0 : 1);
        if (!taken) {
            QCOMPARE(prompts.lastText(), QString("地址应为1到254之间的整数！"));
            // A refusal puts 1 back in the box and leaves the selection's address unchanged.
            QCOMPARE(box->text(), QString("1"));
            QCOMPARE(rig.selected.address, QString("1"));
        }
    }

    // On opening, the address box is filled from the selection's address.
    void addressBoxStartsWithThePolledAddress() {
        MeterRig rig("EM1001");
        rig.selected.address = "7";
        auto panel = open(rig, false);
        QCOMPARE(panel->textOf("Text8(0)"), QString("7"));
    }

    void modes_data() {
        QTest::addColumn<bool>("high");
        QTest::newRow("DcMeterPanel") << false;
        QTest::newRow("DcMeterHPanel") << true;
    }
    // Opening leaves calibration controls disabled and reading controls enabled; set-up mode stops
    // the poll and enables the set-up list, Command10 only on DcMeterPanel; read mode disables
    // them again. While CheAutodata is ticked, set-up mode is refused with a prompt and the poll
    // keeps running.
    void modes() {
        QFETCH(bool, high);
        MeterRig rig(high ? "EN1001" : "EM1001");
        ScriptedPrompts prompts;
        auto panel = open(rig, high);
        // Only DcMeterHPanel has an empty window title, and only DcMeterPanel has the delay box
        // Text7(6).
        QCOMPARE(panel->windowTitle().isEmpty(), high);
        QCOMPARE(panel->textOf("Command5"), high ? QString("隐藏调试窗口") : QString("延时设置"));
        QCOMPARE(panel->textOf("Command9"), QString("继电器脉冲输出"));
        QCOMPARE(panel->textOf("Label16"), QString("通讯次数："));
        QCOMPARE(panel->textOf("Label14"), QString("通讯错误："));
        QCOMPARE(panel->hasControl("Text7(6)"), !high);
        const QStringList setupOnly{"comv", "comi", "Comajfw", "comzbzj", "Command8", "FraOrder"};
        const QStringList always{"Command7", "Command4", "Command5", "Command9", "CheAutodata"};
        for (const QString& name : setupOnly + QStringList{"Comfzjz", "Command10", "Fravolt"})
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        // The load leaves the current points open; the verification box switches both lists.
        QVERIFY(panel->control("Fraline")->isEnabled());
        for (const QString& name : always)
            QVERIFY2(panel->control(name)->isEnabled(), qPrintable(name));
        enterSetupMode(*panel);
        QVERIFY(!panel->pollTimer()->isActive());
        for (const QString& name : setupOnly)
            QVERIFY2(panel->control(name)->isEnabled(), qPrintable(name));
        QCOMPARE(panel->control("Command10")->isEnabled(), !high);
        // CheAutodata cannot be switched in set-up mode.
        QVERIFY(!panel->control("CheAutodata")->isEnabled());
        enterReadMode(*panel);
        for (const QString& name : setupOnly + QStringList{"Command10"})
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        // Ticking CheAutodata enables Fravolt and Fraline; unticking disables both.
        clickOn(*panel, "CheAutodata");
        QVERIFY(panel->control("Fravolt")->isEnabled());
        QVERIFY(panel->control("Fraline")->isEnabled());
        enterSetupMode(*panel);
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QVERIFY(panel->pollTimer()->isActive());
        clickOn(*panel, "CheAutodata");
        QVERIFY(!panel->control("Fravolt")->isEnabled());
        QVERIFY(!panel->control("Fraline")->isEnabled());
    }
};

QTEST_MAIN(TestDcMeter)
#include "tst_dcmeter.moc"
