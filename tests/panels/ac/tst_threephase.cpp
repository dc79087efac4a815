/*
 * Tests the three-phase panel and the four-loop panel against a simulated bus module that answers
 * their requests. Rig adds one module at address 1 and picks its register layout from the model
 * prefix. It opens a panel with its poll timer stopped and returns the requests sent since the
 * last call as hex frames without CRC. Each test pins registers or sets faults, then drives ticks
 * with pollOnce and clicks controls. It checks text boxes, wire frames and the dialogs that
 * ScriptedPrompts answers. One test fixes the shared simulated clock and releases it on exit.
 */
#include "panels/ac/Power3PhasePanels.h"
#include "sim/SimClock.h"
#include "sim/ThreePhaseModules.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TapLog.h"

#include <QCheckBox>
#include <QPointer>
#include <QScopeGuard>
#include <QTimer>

using namespace qd;
using Layout = sim::ThreePhaseModule::Layout;

namespace {

// A three-phase power module that can be told to stay silent to some requests.
class QuietModule : public sim::ThreePhaseModule {
public:
    using ThreePhaseModule::ThreePhaseModule;
    // When set and true for a request, answer returns an empty array, so the panel sees no reply
    // to that request; when unset, every request is answered normally.
    std::function<bool(const QByteArray&)> silentTo;
    QByteArray answer(const QByteArray& request, double seconds) override {
        if (silentTo && silentTo(request)) return {};
        return ThreePhaseModule::answer(request, seconds);
    }
};

// Matches a function-3 request whose start address bytes are 0x00 0x41, the second read of the
// two-read layout ("010300410024"); "010300000041" fails on r[3].
bool isReadB(const QByteArray& r) {
    return r.size() >= 4 && r[1] == 3 && r[2] == 0 && r[3] == 0x41;
}
// Matches any request whose function byte is 6, such as the relay writes "010600E8000F"; the
// function-0x10 energy clear and the 0xCE calibration frames do not match.
bool isWrite(const QByteArray& r) {
    return r.size() >= 2 && r[1] == 6;
}

// module is a non-owning pointer; the bus keeps the module that add receives.
struct Rig : PanelRig {
    QuietModule* module = nullptr;

    explicit Rig(const QString& model, quint16 v = 250, quint16 i = 5) {
        // "MH" models get the block layout read in two requests; every other prefix used here (MQ,
        // MG) gets the interleaved layout read in one. openByModel picks panels by the same test.
        const Layout layout = model.startsWith(QLatin1String("MH")) ? Layout::Blocks : Layout::Interleaved;
        // bus.add hands back the stored module as its base type; the cast restores the QuietModule
        // type so that silentTo can be set.
        module = static_cast<QuietModule*>(&bus.add(std::make_unique<QuietModule>(1, model, v, i, layout)));
        // The panels read these at construction: decode checks that Text1 and Text2 show the
        // voltage and current ranges before any poll.
        selected.modelCode = model;
        selected.voltageRange = v;
        selected.currentRange = i;
    }
    // Requests since the last call, without their CRC, as upper-case hex.
    QStringList wire() {
        // Each frame loses its last two bytes, the CRC, so a read of 0x41 registers from 0 shows
        // as "010300000041".
        QStringList out;
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
    // Stopping the timer leaves every tick to pollOnce. Dropping the requests made while opening
    // lets wire() start empty.
    template <typename P> std::unique_ptr<P> open() {
        auto panel = std::make_unique<P>(env);
        panel->pollTimer()->stop();
        takeRequests();
        return panel;
    }
    // Mirrors the layout choice in the constructor, so a Rig and its panel always agree on the
    // layout.
    std::unique_ptr<TestPanel> openByModel() {
        if (selected.modelCode.startsWith(QLatin1String("MH"))) return open<Power3PhasePanel>();
        return open<Power4LoopPanel>();
    }
    // Power factor of channel n (1..12) on the two-read module.
    void pinPowerFactor(int channel, quint16 w) { module->pin(0x004C + channel, w); }
};

void tick(Rig& rig, std::initializer_list<TestPanel*> panels) {
    for (TestPanel* p : panels)
        p->pollOnce();
    rig.takeRequests();
}

// The poll fills the value boxes that phase calibration reads (manualPhase finds +0.5000 in
// Text3(65)). Option1 then enters set-up mode before the channel box and the manual check are
// filled.
void tickPhase(TestPanel& panel, const QString& channel, bool manual) {
    panel.pollOnce();
    qobject_cast<QRadioButton*>(panel.control("Option1"))->click();
    panel.setTextOf("checkoutsendtxt", channel);
    qobject_cast<QCheckBox*>(panel.control("Check_Phase"))->setChecked(manual);
}

} // namespace

// Each slot builds its own Rig and panel, so no module state carries over between tests.
class TestThreePhase : public QObject {
    Q_OBJECT
private slots:
    // ---- decoding ----

    void decode_data() {
        // reg is the first pinned register; words go to reg, reg+1 and so on, high word first for
        // two-word energies. box is the Text3 index that must show text.
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("v");
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<int>("box");
        QTest::addColumn<QString>("text");
        QTest::newRow("total power, 65536 - w")
            << "MH1001" << 36 << 5 << 0x11 << QList<int>{0xFC18} << 17 << "-54.0000";
        QTest::newRow("total apparent power")
            << "MH1001" << 36 << 5 << 0x1D << QList<int>{1000} << 29 << "+54.0000";
        // Energy counts are 0x2710 = 10000. 10000 x 36 x 5 / 3 600 000 = 0.5. The next row shows
        // that a high word of 0x8000 changes nothing.
        QTest::newRow("energy") << "MH1001" << 36 << 5 << 0x21 << QList<int>{0x0000, 0x2710} << 33
                                << "0.5000";
        QTest::newRow("energy, bit 31 ignored")
            << "MH1001" << 36 << 5 << 0x21 << QList<int>{0x8000, 0x2710} << 33 << "0.5000";
        QTest::newRow("last second reactive energy")
            << "MH1001" << 36 << 5 << 0x3F << QList<int>{0x0000, 0x2710} << 48 << "0.5000";
        // 0x9388 without bit 15 is 0x1388 = 5000, shown as 5000 / 100 = 50.
        QTest::newRow("frequency, bit 15 ignored")
            << "MH1001" << 250 << 5 << 0x01 << QList<int>{0x9388} << 1 << "50";
        QTest::newRow("switch input, masked")
            << "MH1001" << 250 << 5 << 0x00 << QList<int>{0x8003} << 0 << "3";
        QTest::newRow("phase C voltage") << "MH1001" << 250 << 5 << 0x04 << QList<int>{9200} << 4 << "230";
        QTest::newRow("I12") << "MH1001" << 250 << 5 << 0x10 << QList<int>{6000} << 16 << "3";
        // 0x8064 is 32868, and 65536 - 32868 = 32668. A channel has no factor 3: 32668 x 250 x 5 /
        // 10000 = 4083.5 with a minus sign.
        QTest::newRow("channel power, 65536 - w")
            << "MH1001" << 250 << 5 << 0x41 << QList<int>{0x8064} << 49 << "-4083.5000";
        // Power factor is w / 10000. Register 0x58 is the twelfth channel's and shows in box 72.
        QTest::newRow("last channel power factor")
            << "MH1001" << 250 << 5 << 0x58 << QList<int>{5000} << 72 << "+0.5000";
        // 0xEC78 is 60536, and 65536 - 60536 = 5000, so the result is -0.5000.
        QTest::newRow("4-loop total power factor")
            << "MQ46G1" << 36 << 5 << 0x35 << QList<int>{0xEC78} << 50 << "-0.5000";
        QTest::newRow("4-loop switch input is register 0")
            << "MQ46G1" << 250 << 5 << 0x00 << QList<int>{0x8005} << 0 << "5";
        // Box 1 decodes the same register as box 0. The masked word 5 gives 5 x 5 / 10000 = 0.0025
        // A.
        QTest::newRow("4-loop I1 is register 0 too")
            << "MQ46G1" << 250 << 5 << 0x00 << QList<int>{0x8005} << 1 << "0.0025";
        QTest::newRow("4-loop V12 in an even box")
            << "MQ46G1" << 250 << 5 << 0x17 << QList<int>{9200} << 24 << "230";
        QTest::newRow("4-loop energy")
            << "MG1002" << 36 << 5 << 0x1C << QList<int>{0x8000, 0x2710} << 29 << "0.5000";
        // On the one-read layout the frequency 5001 shows as 50.01, keeping two decimals instead
        // of the "50" seen above.
        QTest::newRow("4-loop frequency")
            << "MG1003" << 250 << 5 << 0x30 << QList<int>{5001} << 45 << "50.01";
        QTest::newRow("4-loop reactive total")
            << "MQ46G1" << 36 << 5 << 0x34 << QList<int>{0xFC18} << 49 << "-54.0000";
        QTest::newRow("4-loop channel power")
            << "MQ46G1" << 250 << 5 << 0x2F << QList<int>{4000} << 44 << "+500.0000";
    }
    // Each row pins its words, checks the range boxes first, then decodes them in one poll. LabErr
    // must stay 0.
    void decode() {
        QFETCH(QString, model);
        QFETCH(int, v);
        QFETCH(int, i);
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(int, box);
        QFETCH(QString, text);
        Rig rig(model, static_cast<quint16>(v), static_cast<quint16>(i));
        for (int k = 0; k < words.size(); ++k)
            rig.module->pin(reg + k, static_cast<quint16>(words[k]));
        auto panel = rig.openByModel();
        QCOMPARE(panel->textOf("Text1"), QString::number(v));
        QCOMPARE(panel->textOf("Text2"), QString::number(i));
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf(QStringLiteral("Text3(%1)").arg(box)), text);
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
    }

    // Runs the unpinned demo values of both layouts through one tick.
    void demoValuesAreBelievable_data() {
        QTest::addColumn<QString>("model");
        QTest::newRow("two reads") << "MH1001";
        QTest::newRow("one read") << "MQ46G1";
    }
    void demoValuesAreBelievable() {
        QFETCH(QString, model);
        // The scope guard releases the fixed clock even when a failed check returns early from the
        // slot.
        sim::SimClock::fix(600);
        auto stillClock = qScopeGuard([] { sim::SimClock::release(); });
        Rig rig(model);
        auto panel = rig.openByModel();
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        const bool twoReads = model.startsWith(QLatin1String("MH"));
        // In every tick test here, LabTX equals the number of replies that came back good so far.
        // Two-read models get two in one tick, the others one.
        QCOMPARE(panel->textOf("LabTX"), QString(twoReads ? "2" : "1"));
        // The interleaved layout puts the three phase voltages in boxes 2, 12 and 24 rather than
        // 2, 3 and 4.
        const QStringList voltageBoxes = twoReads ? QStringList{"Text3(2)", "Text3(3)", "Text3(4)"}
                                                  : QStringList{"Text3(2)", "Text3(12)", "Text3(24)"};
        for (const QString& b : voltageBoxes) {
            const double volts = panel->textOf(b).toDouble();
            QVERIFY2(volts > 225 && volts < 235, qPrintable(b + " " + panel->textOf(b)));
        }
        const double hz = panel->textOf(twoReads ? "Text3(1)" : "Text3(45)").toDouble();
        QVERIFY(hz > 49.9 && hz < 50.1);
        for (int k : twoReads ? QList<int>{61, 66, 72, 25, 28} : QList<int>{50, 53}) {
            const double pf = panel->textOf(QStringLiteral("Text3(%1)").arg(k)).toDouble();
            // Zero is refused along with values outside -1..1.
            QVERIFY2(pf >= -1 && pf <= 1 && pf != 0, qPrintable(QString::number(k)));
        }
        // Energies start small and grow with the simulated clock. The first loop's counter (both layouts)
        // starts at 1800 counts of V x I / 3 600 000 kWh and grows by the loop's active load, 1.6384 V x I
        // (three channels at 40-75 % of the current range, 25 degrees): 2783 counts at 600 s, 8681 an hour
        // later, of 250 V x 5 A.
        const QString energyBox = twoReads ? "Text3(33)" : "Text3(29)";
        const double before = panel->textOf(energyBox).toDouble();
        QVERIFY(before > 0 && before < 10);
        // 2783 counts x 250 x 5 / 3 600 000 = 0.9663.
        QCOMPARE(panel->textOf(energyBox), QString("0.9663"));
        sim::SimClock::advance(3600);
        panel->pollOnce();
        QVERIFY(panel->textOf(energyBox).toDouble() > before);
        // 8681 counts x 250 x 5 / 3 600 000 = 3.0142.
        QCOMPARE(panel->textOf(energyBox), QString("3.0142"));
    }

    // ---- ticks ----

    void readAGoodReadBFailed() {
        // Read A asks for 0x41 registers from 0 and is answered. Read B asks for 0x24 registers
        // from 0x41 and gets no reply.
        Rig rig("MH1001");
        rig.module->silentTo = isReadB;
        auto panel = rig.open<Power3PhasePanel>();
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{"010300000041", "010300410024"}));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        // Box 2 comes from read A and is filled. Box 49 comes from register 0x41, the first
        // register of read B, and stays empty.
        QCOMPARE(panel->textOf("Text3(2)").isEmpty(), false);
        QCOMPARE(panel->textOf("Text3(49)"), QString());
        QVERIFY(!panel->lastTickGood());
    }

    void energiesFromKeptDataWhenReadAFails() {
        Rig rig("MH1001", 36, 5);
        // 10000 counts as two words, and a voltage word of 5000, which shows as 5000 x 36 / 10000
        // = 18.
        rig.module->pin(0x21, 0);
        rig.module->pin(0x22, 0x2710);
        rig.module->pin(0x02, 5000);
        auto panel = rig.open<Power3PhasePanel>();
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(33)"), QString("0.5000"));
        QCOMPARE(panel->textOf("Text3(2)"), QString("18"));
        // Both reads fail; the energies follow the range box, the other values stay.
        rig.module->setFault(sim::Fault::Silence, 2);
        panel->setTextOf("Text1", "72");
        panel->pollOnce();
        // Counts kept from the last good read are rescaled with the new range: 10000 x 72 x 5 / 3
        // 600 000 = 1.0000. The voltage stays at 18 and is not rescaled.
        QCOMPARE(panel->textOf("Text3(33)"), QString("1.0000"));
        QCOMPARE(panel->textOf("Text3(2)"), QString("18"));
        QCOMPARE(panel->textOf("LabErr"), QString("2"));
        QCOMPARE(panel->textOf("LabTX"), QString("2"));
    }

    // A reply of the wrong length is still stored but decodes no box. Later energies use its
    // counts.
    void longReplyIsKeptButNotDecoded() {
        Rig rig("MQ46G1", 36, 5);
        rig.module->pin(0x1C, 0);
        rig.module->pin(0x1D, 0x2710);
        rig.module->pin(0x18, 1000);
        auto panel = rig.open<Power4LoopPanel>();
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(25)"), QString("+54.0000"));
        rig.module->pin(0x1D, 0x4E20);
        rig.module->pin(0x18, 2000);
        rig.module->setFault(sim::Fault::Long, 1);
        panel->pollOnce();
        // The long reply carried 0x4E20 = 20000 counts: 20000 x 36 x 5 / 3 600 000 = 1.0000. The
        // apparent power in box 25 still holds the first tick's +54.0000.
        QCOMPARE(panel->textOf("Text3(29)"), QString("1.0000"));
        QCOMPARE(panel->textOf("Text3(25)"), QString("+54.0000"));
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("LabTX"), QString("1"));
        // A short reply leaves the kept data alone.
        rig.module->pin(0x1D, 0x7530);
        rig.module->setFault(sim::Fault::Short, 1);
        panel->setTextOf("Text2", "10");
        panel->pollOnce();
        // The short reply's 0x7530 is not stored. The kept 20000 counts with the new current range
        // give 20000 x 36 x 10 / 3 600 000 = 2.0000.
        QCOMPARE(panel->textOf("Text3(29)"), QString("2.0000"));
        // The one-read layout reads 0x49 registers from 0 in one request.
        QCOMPARE(rig.wire().last(), QString("010300000049"));
    }

    // ---- commands ----

    void relayClosesThenOpens() {
        Rig rig("MH1001");
        auto panel = rig.open<Power3PhasePanel>();
        clickOn(*panel, "Command8");
        QVERIFY(rig.wire().isEmpty()); // deferred to the tick
        panel->pollOnce();
        // The write follows both reads. It sets register 0xE8 to 0x0F, and the module's relay 0xE8
        // now holds it.
        QCOMPARE(rig.wire(), (QStringList{"010300000041", "010300410024", "010600E8000F"}));
        QCOMPARE(rig.module->relay(0xE8), quint16(0x0F));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1分"));
        // The 8-byte reply is echoed as " XX" per byte, 24 characters. Labfhzj holds the byte
        // count.
        QVERIFY(panel->textOf("Text4").startsWith(" 01 06 00 E8 00 0F "));
        QCOMPARE(panel->textOf("Text4").size(), 24);
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        clickOn(*panel, "Command8");
        panel->pollOnce();
        QCOMPARE(rig.wire().last(), QString("010600E80000"));
        QCOMPARE(rig.module->relay(0xE8), quint16(0));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1合"));
    }

    // Only one relay write goes out per tick.
    void bothRelaysPressedRelayTwoFollowsNextTick() {
        Rig rig("MH1001");
        auto panel = rig.open<Power3PhasePanel>();
        clickOn(*panel, "Command11");
        clickOn(*panel, "Command8");
        panel->pollOnce();
        // Relay 1 goes first although relay 2 was pressed first. Relay 2's caption waits for its
        // own write.
        QCOMPARE(rig.wire().last(), QString("010600E8000F"));
        QCOMPARE(panel->textOf("Command11"), QString("继电器2合"));
        panel->pollOnce();
        QCOMPARE(rig.wire(), (QStringList{"010300000041", "010300410024", "010600E9000F"}));
        QCOMPARE(panel->textOf("Command11"), QString("继电器2分"));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1分"));
        panel->pollOnce();
        // The third tick has no write left, only the two reads.
        QCOMPARE(rig.wire().size(), 2);
    }

    void silentRelayKeepsItsCaption() {
        Rig rig("MH1001");
        rig.module->silentTo = isWrite;
        auto panel = rig.open<Power3PhasePanel>();
        panel->setTextOf("Labfhzj", "5");
        clickOn(*panel, "Command8");
        panel->pollOnce();
        QCOMPARE(rig.wire().last(), QString("010600E8000F"));
        // Without a reply the caption stays, Labfhzj drops from 5 to 0 and Text4 is cleared.
        QCOMPARE(panel->textOf("Command8"), QString("继电器1合"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("0"));
        QCOMPARE(panel->textOf("Text4"), QString());
        // The next press asks for the same switch.
        clickOn(*panel, "Command8");
        rig.module->silentTo = nullptr;
        panel->pollOnce();
        // The state did not flip, so the retry writes 0x0F again. This time the reply flips the
        // caption.
        QCOMPARE(rig.wire().last(), QString("010600E8000F"));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1分"));
    }

    void energyClear_data() {
        QTest::addColumn<QString>("model");
        QTest::newRow("two reads") << "MH1002";
        QTest::newRow("one read") << "MG1003";
    }
    void energyClear() {
        QFETCH(QString, model);
        Rig rig(model);
        auto panel = rig.openByModel();
        panel->pollOnce();
        rig.takeRequests();
        qobject_cast<QRadioButton*>(panel->control("Option1"))->click();
        // Entering set-up mode stops the poll timer.
        QVERIFY(!panel->pollTimer()->isActive());
        clickOn(*panel, "Command4");
        // Sent at once, not at the next tick. Function 0x10 writes one register at 0xE0 with two
        // data bytes of zero.
        QCOMPARE(rig.wire(), QStringList{"011000E00001020000"});
        QCOMPARE(rig.module->energyClears(), 1);
        QVERIFY(panel->textOf("Text4").startsWith("011000E00001"));
        QCOMPARE(panel->textOf("Text4").size(), 16);
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        // The poll runs again, also in set-up mode.
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
        panel->pollOnce();
        const QString energy = panel->textOf(model.startsWith("MH") ? "Text3(33)" : "Text3(29)");
        QVERIFY2(energy.toDouble() < 0.01, qPrintable(energy));
    }

    // The calibration controls stay disabled until Option1 is clicked.
    void calibrationDumps() {
        Rig rig("MH1001");
        ScriptedPrompts prompts;
        auto panel = rig.open<Power3PhasePanel>();
        for (const QString& name :
             {"comi", "Comv", "comzbzj", "Command10", "Comfzjz", "Command7", "ComPhaseAngle"})
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        QVERIFY(!panel->control("FraOrder")->isEnabled());
        qobject_cast<QRadioButton*>(panel->control("Option1"))->click();

        clickOn(*panel, "comi");
        QCOMPARE(rig.wire(), QStringList{"01CE0A303553"});
        QString log = panel->textOf("Text4");
        QVERIFY2(log.startsWith(" 1 0A 30 =>01 CE 0A 30 04 05 "), qPrintable(log));
        // A 38-byte reply is logged as " XX" per byte after the prefix, 114 characters.
        QCOMPARE(log.size(), QString(" 1 0A 30 =>").size() + 38 * 3);
        QCOMPARE(panel->textOf("Labfhzj"), QString("38"));

        clickOn(*panel, "Comv");
        QCOMPARE(rig.wire(), QStringList{"01CE0A313553"});
        QVERIFY(panel->textOf("Text4").startsWith(" 1 CE 0A 31 =>01 CE 0A 31 "));
        QCOMPARE(panel->textOf("Labfhzj"), QString("38"));

        // The first prompt is answered Ok, so the rated-value calibration is sent.
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*panel, "comzbzj");
        QCOMPARE(prompts.lastText(), QString("你确定要校准额定值吗？按ENTER确认"));
        QCOMPARE(prompts.shown.last().title, QString("产品校准"));
        QCOMPARE(rig.wire(), QStringList{"01CE1A323553"});
        log = panel->textOf("Text4");
        QVERIFY2(log.startsWith(" 1 1A 32 => 01 CE 1A 32 04"), qPrintable(log));
        QCOMPARE(panel->textOf("Labfhzj"), QString("76"));

        // No answer is scripted for this prompt, so nothing goes out.
        clickOn(*panel, "Command10"); // cancelled
        QVERIFY(rig.wire().isEmpty());
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*panel, "Command10");
        QCOMPARE(rig.wire(), QStringList{"01CE1A333553"});
        QVERIFY(panel->textOf("Text4").startsWith(" 1 1A 33 => 01 CE 1A 33"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("114"));

        panel->setTextOf("Txt_Phase", "30");
        clickOn(*panel, "Command7");
        // The phase box value 30 is sent as byte 0x1E.
        QCOMPARE(rig.wire(), QStringList{"01CE1A371E53"});
        // No echo of its own: the eight bytes follow what the box held.
        QCOMPARE(panel->textOf("Text4").right(24).left(18), QString("01 CE 1A 37 04 05 "));
        QVERIFY(panel->textOf("Text4").startsWith(" 1 1A 33 =>"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    // Channel buttons fill checkoutsendtxt. ComI1 gives 1 and ComV12 gives 24, so a voltage button
    // n gives n + 12.
    void channelButtonsAndSingleChannel() {
        Rig rig("MH1001");
        auto panel = rig.open<Power3PhasePanel>();
        qobject_cast<QRadioButton*>(panel->control("Option1"))->click();
        panel->setTextOf("checkoutsendtxt", "25");
        clickOn(*panel, "Comfzjz");
        // With 25 in the box, Comfzjz sends nothing.
        QVERIFY(rig.wire().isEmpty());
        clickOn(*panel, "ComI1");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("1"));
        QCOMPARE(panel->textOf("ComV10"), QString("10"));
        QCOMPARE(panel->textOf("ComI9"), QString("I9"));
        clickOn(*panel, "ComV12");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("24"));
        clickOn(*panel, "Comfzjz");
        // Channel 24 is sent as byte 0x18 in the fifth byte.
        QCOMPARE(rig.wire(), QStringList{"01CE1A183553"});
        QVERIFY2(panel->textOf("Text4").startsWith(" 1 1A  =>24 01 CE 1A "),
                 qPrintable(panel->textOf("Text4")));
        QCOMPARE(panel->textOf("Text4").size(), QString(" 1 1A  =>24").size() + 5 * 3);
        QCOMPARE(panel->textOf("Labfhzj"), QString("5"));
    }

    // ---- phase calibration ----

    void manualPhase() {
        Rig rig("MH1001");
        rig.pinPowerFactor(5, 5000);
        auto panel = rig.open<Power3PhasePanel>();
        tickPhase(*panel, "5", true);
        QCOMPARE(panel->textOf("Text3(65)"), QString("+0.5000"));
        rig.takeRequests();
        panel->setTextOf("Text4", "old");
        clickOn(*panel, "ComPhaseAngle");
        // The fourth byte is 0x40 + channel, so channel 5 gives 0x45. Power factor 0.5 gives byte
        // 0x18.
        QCOMPARE(rig.wire(), QStringList{"01CE2A451853"});
        // The echo replaces the "old" log text instead of appending to it.
        QVERIFY(panel->textOf("Text4").startsWith("01 CE 2A 45 "));
        QCOMPARE(panel->textOf("Text4").size(), 24);
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    // Each row must be refused with a single dialog and no frame. text1 goes into the voltage
    // range box after the tick.
    void phaseRefused_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("channel");
        QTest::addColumn<bool>("manual");
        QTest::addColumn<int>("pf");
        QTest::addColumn<QString>("text1");
        QTest::addColumn<QString>("message");
        QTest::addColumn<QString>("title");
        const QString notSixty = "请输入电压电流的满量程,相位角在60度时调试校准！";
        const QString badChannel = "相位校准通道应为1到12之间的整数！";
        const QString noByte = "相位值应为0到255之间的整数！";
        const QString noRange = "请在文本框中输入实际量程(量程值详见产品标签)";
        QTest::newRow("45 degrees") << "MH1001"
                                    << "1" << false << 7071 << "250" << notSixty << "调试错误提示";
        QTest::newRow("negative 0.5") << "MH1001"
                                      << "1" << true << 0xEC78 << "250" << notSixty << "调试错误提示";
        QTest::newRow("channel 13") << "MH1001"
                                    << "13" << false << 5000 << "250" << badChannel << "提示";
        QTest::newRow("channel 2.5") << "MH1001"
                                     << "2.5" << true << 5000 << "250" << badChannel << "提示";
        QTest::newRow("x = 0.4 has no byte") << "MH1001"
                                             << "1" << false << 4000 << "250" << noByte << "提示";
        QTest::newRow("4-loop manual channel 0") << "MQ46G1"
                                                 << "0" << true << 5000 << "250" << badChannel << "提示";
        QTest::newRow("4-loop V x I = 0") << "MQ46G1"
                                          << "1" << false << 5000 << "0" << noRange << "调试错误提示";
        QTest::newRow("4-loop x = 0.4") << "MQ46G1"
                                        << "1" << false << 4000 << "250" << noByte << "提示";
    }
    void phaseRefused() {
        QFETCH(QString, model);
        QFETCH(QString, channel);
        QFETCH(bool, manual);
        QFETCH(int, pf);
        QFETCH(QString, text1);
        QFETCH(QString, message);
        QFETCH(QString, title);
        Rig rig(model);
        ScriptedPrompts prompts;
        // On the four-loop layout the voltage of channel c is pinned at register 2(c-1)+1 and its
        // channel power at 0x23+c.
        for (int c = 1; c <= 12; ++c) {
            if (model == "MH1001") {
                rig.pinPowerFactor(c, static_cast<quint16>(pf));
            } else {
                // Full-scale voltage; the channel power gives the power factor.
                rig.module->pin(2 * (c - 1) + 1, 10000);
                rig.module->pin(0x0023 + c, static_cast<quint16>(pf));
            }
        }
        auto panel = rig.openByModel();
        tickPhase(*panel, channel, manual);
        panel->setTextOf("Text1", text1);
        rig.takeRequests();
        clickOn(*panel, "ComPhaseAngle");
        QVERIFY(rig.wire().isEmpty());
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.lastText(), message);
        QCOMPARE(prompts.shown.last().title, title);
    }

    void automaticPhaseOverTwelveChannels() {
        Rig rig("MH1001");
        for (int c = 1; c <= 12; ++c)
            rig.pinPowerFactor(c, 5000);
        // Channel 1 at 0.5045 is sent 0x04. Channel 2 at 0.4955 is sent 0x2C. Channels at 0.5 are
        // sent 0x18.
        rig.pinPowerFactor(1, 5045);
        rig.pinPowerFactor(2, 4955);
        auto panel = rig.open<Power3PhasePanel>();
        tickPhase(*panel, "1", false);
        rig.takeRequests();
        clickOn(*panel, "ComPhaseAngle");
        QStringList expected{"01CE2A410453", "01CE2A422C53"};
        for (int c = 3; c <= 12; ++c)
            expected << QStringLiteral("01CE2A4%1").arg(QString::number(c, 16).toUpper()) + "1853";
        QCOMPARE(rig.wire(), expected);
        // The log ends with the last channel's echo followed by the finishing text.
        QVERIFY2(panel->textOf("Text4").startsWith("01 CE 2A 4C "), qPrintable(panel->textOf("Text4")));
        QVERIFY(panel->textOf("Text4").endsWith("校准结束"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    void fourLoopSkipsChannelsAtHalfVoltage() {
        Rig rig("MQ46G1");
        for (int c = 1; c <= 12; ++c)
            rig.module->pin(2 * (c - 1) + 1, 0);
        // Channels 1-12 start at voltage 0. Channel 3 sits exactly at half of full scale, which
        // here is 5000 in register 5.
        rig.module->pin(2 * 2 + 1, 5000);  // channel 3 at exactly V x 0.5
        rig.module->pin(2 * 6 + 1, 9200);  // channel 7
        rig.module->pin(2 * 11 + 1, 9200); // channel 12
        rig.module->pin(0x0023 + 7, 5000); // x = 0.5
        rig.module->pin(0x0023 + 12, 5045);
        auto panel = rig.open<Power4LoopPanel>();
        tickPhase(*panel, "1", false);
        // 5000 x 250 / 10000 = 125 V. Box 39 shows 5000 x 250 x 5 / 10000 = +625.
        QCOMPARE(panel->textOf("Text3(6)"), QString("125"));
        QCOMPARE(panel->textOf("Text3(39)"), QString("+625.0000"));
        rig.takeRequests();
        // A pause of 1 s follows each channel sent and none of those skipped. A timer of 1 s, restarted as
        // each exchange ends, runs out once in a pause (before the pause does) and not at all without
        // one: how often it ran out before each request, and after the last, counts the pauses.
        QTimer second;
        second.setTimerType(Qt::PreciseTimer);
        second.setInterval(1000);
        int runOut = 0;
        QList<int> pauses;
        connect(&second, &QTimer::timeout, this, [&] { ++runOut; });
        TapLog tap;
        tap.seen = [&](const FrameEvent& e) {
            if (e.direction == FrameDirection::Sent) {
                pauses << runOut;
                return;
            }
            // Each reply restarts the one-second timer and zeroes the count.
            runOut = 0;
            second.start();
        };
        second.start();
        clickOn(*panel, "ComPhaseAngle");
        pauses << runOut;
        second.stop();
        // Channel 3, at exactly half voltage, is skipped like the channels at 0. Only channels 7
        // and 12 are sent.
        QCOMPARE(rig.wire(), (QStringList{"01CE2A471853", "01CE2A4C0453"}));
        QVERIFY(panel->textOf("Text4").endsWith("校准结束"));
        // There is no pause before channel 7. There is one before channel 12 and one after it.
        QCOMPARE(pauses, (QList<int>{0, 1, 1}));
    }

    void fourLoopManualPhase() {
        Rig rig("MQ46G1");
        auto panel = rig.open<Power4LoopPanel>();
        tickPhase(*panel, "12", true);
        panel->setTextOf("Txt_Phase", "30");
        rig.takeRequests();
        clickOn(*panel, "ComPhaseAngle");
        // Channel 12 gives 0x4C. The manual value 30 is sent as 0x1E.
        QCOMPARE(rig.wire(), QStringList{"01CE2A4C1E53"});
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
    }

    void panelClosedDuringTheLoop() {
        Rig rig("MH1001");
        for (int c = 1; c <= 12; ++c)
            rig.pinPowerFactor(c, 5000);
        // The panel is created bare so that QPointer can show whether closing deletes it.
        QPointer<Power3PhasePanel> panel = new Power3PhasePanel(rig.env);
        panel->pollTimer()->stop();
        tickPhase(*panel, "1", false);
        rig.takeRequests();
        // The close fires 1.5 s in, during the pause after the second channel. The single shot is
        // tied to the panel, so the lambda does not run if the panel is already gone.
        QTimer::singleShot(1500, panel, [panel] { panel->close(); });
        clickOn(*panel, "ComPhaseAngle");
        // Lets any deferred deletion run before the pointer is checked.
        QTest::qWait(50);
        QVERIFY(panel.isNull());
        // Only channels 1 and 2 were sent before the close.
        QCOMPARE(rig.wire().size(), 2);
        QVERIFY(rig.mainWindow.isEnabled());
        // Waits past the next channel's time to check that the loop sent nothing more once the
        // panel was gone.
        QTest::qWait(1200);
        QVERIFY(rig.wire().isEmpty());
    }
};

// Builds the application and runs every private slot, each _data slot feeding the slot of the same
// name.
QTEST_MAIN(TestThreePhase)
#include "tst_threephase.moc"
