/*
 * Drives the safety-module panels against a simulated module on the test bus, and checks both what
 * they show and the requests they put on the wire. Rig builds a ShapedModule whose variant follows
 * the model code and records the selection. Its open() builds the wireless or wired panel with the
 * poll timer stopped and the request log drained, so a test moves the panel forward only through
 * pollOnce() and reads the traffic with wire(). Commands clicked in read mode are queued and go
 * out in the next tick, after that tick's register read; calibration buttons in set-up mode send
 * at once. ScriptedPrompts and TapLog record the prompts shown and the reply frames for the
 * assertions.
 */
#include "link/SerialLink.h"
#include "panels/ac/SafetyPanels.h"
#include "sim/SafetyModules.h"
#include "sim/SimClock.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TapLog.h"
#include "support/Waits.h"

#include <QCheckBox>
#include <QScopeGuard>
#include <QTimer>
#include <cmath>

using namespace qd;
using Variant = sim::SafetyModule::Variant;

namespace {

// A safety module whose answers a test may reshape (cut, or answer another request instead).
class ShapedModule : public sim::SafetyModule {
public:
    using SafetyModule::SafetyModule;
    // Optional hook that gets the request and the module's own answer and returns what is actually
    // sent back; returning an empty QByteArray makes the module silent for that request.
    std::function<QByteArray(const QByteArray& request, const QByteArray& answer)> reshape;
    // The base answer is always computed first, so the simulated state (such as the energy
    // counters or relay states) advances even when the reply is cut or dropped.
    QByteArray answer(const QByteArray& request, double seconds) override {
        const QByteArray a = SafetyModule::answer(request, seconds);
        return reshape ? reshape(request, a) : a;
    }
};

// Test fixture pairing one simulated module at address 1 with the selection the panel reads its
// model and ranges from.
struct Rig : PanelRig {
    // Non-owning pointer into the module the bus holds; it stays valid for the Rig's lifetime.
    ShapedModule* module = nullptr;

    // Defaults are 250 V and 5 A, which the decoding expectations are computed from.
    explicit Rig(const QString& model, quint16 v = 250, quint16 i = 5) {
        // Models other than SW1001, SA1003 and SA1006 (SA1001, SA1002, SA1004, SA1005 here) get
        // the four-temperature variant.
        Variant variant = Variant::Temperature4;
        if (model == "SW1001") variant = Variant::Wireless;
        if (model == "SA1003" || model == "SA1006") variant = Variant::Relays;
        // The bus returns a reference to the base module, and the cast back is valid because the
        // object was created here as a ShapedModule.
        module =
            static_cast<ShapedModule*>(&bus.add(std::make_unique<ShapedModule>(1, model, v, i, variant)));
        // The selection must agree with the module, because open() and the panels pick their
        // layout and scaling from it.
        selected.modelCode = model;
        selected.voltageRange = v;
        selected.currentRange = i;
    }
    // Drains the recorded requests and turns each into upper-case hex without its last two bytes,
    // so expectations such as "01030000003C" name only address, function and payload.
    QStringList wire() {
        QStringList out;
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
    // The panel class follows selected.modelCode, so tests that change the selection must do it
    // before calling open().
    std::unique_ptr<SafetyPanel> open() {
        std::unique_ptr<SafetyPanel> panel;
        if (selected.modelCode == "SW1001")
            panel = std::make_unique<WirelessSafetyPanel>(env);
        else
            panel = std::make_unique<SafetyPanel>(env);
        // With the timer stopped, no tick runs behind the test's back; a test that needs the timer
        // running starts it itself, as portToggleSwitchesModes does.
        panel->pollTimer()->stop();
        // Throws away whatever the panel sent while being built, so the first wire() shows only
        // traffic caused by the test.
        takeRequests();
        return panel;
    }
    // Pins consecutive registers starting at reg; a two-word energy value goes high word first, as
    // in {0x0001, 0x86A0} for 100000.
    void pinWords(int reg, const QList<int>& words) {
        for (int k = 0; k < words.size(); ++k)
            module->pin(reg + k, static_cast<quint16>(words[k]));
    }
};

// Clicking Option1 asks for set-up mode; modes() shows the request is refused while auto-verify is
// ticked.
void setupMode(TestPanel& panel) {
    qobject_cast<QRadioButton*>(panel.control("Option1"))->click();
}

// The ten temperature calibration buttons, zero and "_1" for each of four channels plus all; they
// are enabled only in set-up mode.
const QStringList kTemperatureButtons = {"ComPT0",   "ComPT0_1", "ComPT1",   "ComPT1_1", "ComPT2",
                                         "ComPT2_1", "ComPT3",   "ComPT3_1", "ComPTALL", "ComPTALL_1"};

} // namespace

// Each slot builds its own Rig and panel, so no state carries over between slots except the
// simulated clock, which demoValuesAreBelievable releases itself.
class TestSafety : public QObject {
    Q_OBJECT
private slots:
    // ---- decoding ----

    void decode_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("reg");
        QTest::addColumn<QList<int>>("words");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("text");
        // V 250, I 5 throughout.
        QTest::newRow("signed power, 65536 - w") << "SA1001" << 0x06 << QList<int>{0x8064} << "Text3(6)"
                                                 << "-4083.5000";
        // Sign and magnitude rather than two's complement: 0x8064 has the sign bit and a magnitude
        // of 100, and 100 × 1250 / 10000 gives -12.5.
        QTest::newRow("apparent power, sign and magnitude")
            << "SA1001" << 0x1B << QList<int>{0x8064} << "TxtP(3)"
            << "-12.5000";
        // The total is three times the per-phase scale, so the same word gives 3 × 12.5 = 37.5.
        QTest::newRow("total apparent power x3") << "SA1002" << 0x1E << QList<int>{0x8064} << "TxtP(6)"
                                                 << "-37.5000";
        QTest::newRow("reactive power") << "SA1003" << 0x1A << QList<int>{0x0064} << "TxtP(2)"
                                        << "+12.5000";
        // 0xFC18 is 64536, and 65536 − 64536 = 1000; 1000 × 1250 / 10000 = 125, times 3 gives
        // -375.
        QTest::newRow("total active power x3") << "SA1004" << 0x0C << QList<int>{0xFC18} << "Text3(12)"
                                               << "-375.0000";
        // 0x9388 is 37768, read whole and divided by 100, so bit 15 is not treated as a sign here.
        QTest::newRow("frequency 1, hundredths, not masked")
            << "SA1001" << 0x0F << QList<int>{0x9388} << "Text3(15)"
            << "377.68";
        // Bit 15 is cleared: 0x0123 is 291, and 291 / 10 gives 29.1.
        QTest::newRow("distortion, masked tenths") << "SA1001" << 0x25 << QList<int>{0x8123} << "TxtP(13)"
                                                   << "29.1";
        // 0xFF38 is 65336, and 65536 − 65336 = 200, in tenths, so the result is -20.
        QTest::newRow("temperature below zero") << "SA1001" << 0x26 << QList<int>{0xFF38} << "TxtP(14)"
                                                << "-20";
        QTest::newRow("temperature above zero, no plus")
            << "SA1001" << 0x27 << QList<int>{0x00C8} << "TxtP(15)"
            << "20";
        QTest::newRow("temperature 0x8000") << "SW1001" << 0x28 << QList<int>{0x8000} << "TxtP(16)"
                                            << "-3276.8";
        // Masked to 0x50 = 80 and scaled by the current range only: 80 × 5 / 10000 = 0.04.
        QTest::newRow("zero-sequence current") << "SA1005" << 0x1F << QList<int>{0x8050} << "TxtP(7)"
                                               << "0.04";
        // Scaled by the voltage range: 15935 × 250 / 10000 = 398.375.
        QTest::newRow("line voltage") << "SA1006" << 0x2F << QList<int>{15935} << "TxtP(23)"
                                      << "398.375";
        // 0x000186A0 is 100000, and divided by 1000 it shows as 100.0000.
        QTest::newRow("forward energy, Wh") << "SA1001" << 0x10 << QList<int>{0x0001, 0x86A0} << "Text3(16)"
                                            << "100.0000";
        QTest::newRow("forward energy, bit 31 ignored")
            << "SA1001" << 0x12 << QList<int>{0x8001, 0x86A0} << "Text3(17)"
            << "100.0000";
        // The wireless forward counters scale by V × I / 3 600 000, so 100000 × 1250 / 3 600 000 =
        // 34.7222.
        QTest::newRow("wireless forward energy, meter counts")
            << "SW1001" << 0x10 << QList<int>{0x0001, 0x86A0} << "Text3(16)"
            << "34.7222";
        QTest::newRow("wireless forward reactive, bit 31 ignored")
            << "SW1001" << 0x12 << QList<int>{0x8001, 0x86A0} << "Text3(17)"
            << "34.7222";
        // Unlike its forward counters, the wireless module's reverse counters decode like the
        // wired ones.
        QTest::newRow("wireless reverse energy, Wh")
            << "SW1001" << 0x16 << QList<int>{0x0001, 0x86A0} << "Text3(19)"
            << "100.0000";
        QTest::newRow("frequency 2, tenths") << "SA1001" << 0x3B << QList<int>{500} << "TxtP(26)"
                                             << "50";
        // From register 0x3B the wireless layout holds analog inputs in thousandths, where wired
        // modules hold the second frequency in tenths, both shown in TxtP(26).
        QTest::newRow("analog input, thousandths") << "SW1001" << 0x3B << QList<int>{12034} << "TxtP(26)"
                                                   << "12.034";
        // 0x8000 decodes unsigned here, as 32768 / 1000.
        QTest::newRow("last analog input") << "SW1001" << 0x40 << QList<int>{0x8000} << "TxtP(31)"
                                           << "32.768";
        QTest::newRow("resistance, hundredths") << "SW1001" << 0x44 << QList<int>{10973} << "TxtP(35)"
                                                << "109.73";
    }
    // One row per register layout: pins the words, runs a single tick and checks the one box, plus
    // the tick counter Label16 at 1 and the error counter LabErr at 0.
    void decode() {
        QFETCH(QString, model);
        QFETCH(int, reg);
        QFETCH(QList<int>, words);
        QFETCH(QString, box);
        QFETCH(QString, text);
        Rig rig(model);
        rig.pinWords(reg, words);
        auto panel = rig.open();
        // Reads the whole register block once; the other registers keep their simulated values and
        // are not checked.
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        QCOMPARE(panel->textOf(box), text);
        QCOMPARE(panel->textOf("Label16"), QString("1"));
        QCOMPARE(panel->textOf("LabErr"), QString("0"));
    }

    // The six registers 0x29 to 0x2E feed TxtP(17) to TxtP(22), and each model family reads them
    // as different quantities with different captions.
    void modelColumns_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<QStringList>("captions");
        // On relay models 0x0033 = 51 reads as wiring at 0x29 and as a voltage vector sum at 0x2B
        // (51 × 250 / 10000 = 1.275); at 0x2C a 1 gives 1 × 5 / 10000 = 0.0005.
        const QStringList relays{"三相三线", "错序", "1.275", "0.0005", "2", "3"};
        const QStringList relayCaptions{
            "接线:", "相序:", "电压矢量和:", "电流矢量和:", "继电器1:", "继电器2:"};
        // The four-temperature models shift everything by one register: 0x29 is temperature 4 (51
        // / 10 = 5.1), and the vector sums are 1 × 250 / 10000 = 0.025 and masked 2 × 5 / 10000 =
        // 0.001.
        const QStringList fourth{"5.1", "三相四线", "正序", "0.025", "0.001", "3"};
        const QStringList fourthCaptions{
            "温度4:", "接线方式:", "相序:", "电压矢量和:", "电流矢量和:", "开关量:"};
        QTest::newRow("SA1001") << "SA1001" << fourth << fourthCaptions;
        QTest::newRow("SA1002") << "SA1002" << fourth << fourthCaptions;
        QTest::newRow("SA1003") << "SA1003" << relays << relayCaptions;
        QTest::newRow("SA1004") << "SA1004" << fourth << fourthCaptions;
        QTest::newRow("SA1005") << "SA1005" << fourth << fourthCaptions;
        QTest::newRow("SA1006") << "SA1006" << relays << relayCaptions;
        // The wireless layout puts the switch input at 0x2A and the vector sums at 0x2D and 0x2E:
        // 2 × 250 / 10000 = 0.05 and 3 × 5 / 10000 = 0.0015.
        QTest::newRow("SW1001") << "SW1001" << QStringList{"5.1", "1", "三相三线", "错序", "0.05", "0.0015"}
                                << QStringList{"温度4:", "开关量:",     "输入接线方式:",
                                               "相序:",  "电压矢量和:", "电流矢量和:"};
    }
    void modelColumns() {
        QFETCH(QString, model);
        QFETCH(QStringList, texts);
        QFETCH(QStringList, captions);
        Rig rig(model);
        // The words as listed run from 0x29 upward; 0x8002 and 0x8003 carry bit 15, which every
        // column here masks off.
        rig.pinWords(0x29, {0x0033, 0x0001, 0x0033, 0x0001, 0x8002, 0x8003});
        auto panel = rig.open();
        // The form carries the captions of the relay models (the wireless panel its own).
        QCOMPARE(panel->textOf("LabP(17)"), QString(model == "SW1001" ? "温度4:" : "接线:"));
        // Captions are rewritten by the tick, so after it they follow the model rather than the
        // form.
        panel->pollOnce();
        for (int k = 0; k < 6; ++k) {
            QCOMPARE(panel->textOf(QStringLiteral("TxtP(%1)").arg(17 + k)), texts[k]);
            QCOMPARE(panel->textOf(QStringLiteral("LabP(%1)").arg(17 + k)), captions[k]);
        }
    }

    void demoValuesAreBelievable_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("energyThen");
        QTest::addColumn<QString>("energyAnHourLater");
        // The simulated clock stands at 600 s, then at 4200 s: the forward counter starts at 1.52 kWh and
        // grows at the load of 1883.7 W (250 V x 5 A x 1.50702), to 1.8339 and 3.7177 kWh. The wired
        // module counts Wh (1833, 3717); the wireless one V x I / 3 600 000 kWh (5281, 10706).
        QTest::newRow("wired") << "SA1001"
                               << "1.8330"
                               << "3.7170";
        QTest::newRow("wireless") << "SW1001"
                                  << "1.8337"
                                  << "3.7174";
    }
    void demoValuesAreBelievable() {
        QFETCH(QString, model);
        QFETCH(QString, energyThen);
        QFETCH(QString, energyAnHourLater);
        sim::SimClock::fix(600);
        // The guard releases the fixed clock even when a QVERIFY or QCOMPARE returns early, so
        // later slots do not see a frozen clock.
        auto stillClock = qScopeGuard([] { sim::SimClock::release(); });
        Rig rig(model);
        auto panel = rig.open();
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        for (const QString& b : {"Text3(0)", "Text3(1)", "Text3(2)"}) {
            const double v = panel->textOf(b).toDouble();
            QVERIFY2(v > 225 && v < 235, qPrintable(b + " " + panel->textOf(b)));
        }
        for (const QString& b : {"TxtP(23)", "TxtP(24)", "TxtP(25)"}) {
            const double v = panel->textOf(b).toDouble();
            // Line voltages should be phase voltage times √3, about 398.4 V for 230 V.
            QVERIFY2(std::abs(v - 230 * std::sqrt(3.0)) < 8, qPrintable(b + " " + panel->textOf(b)));
        }
        for (const QString& b : {"Text3(3)", "Text3(4)", "Text3(5)"}) {
            const double a = panel->textOf(b).toDouble();
            QVERIFY(a > 0.5 && a < 5);
        }
        QVERIFY(std::abs(panel->textOf("Text3(15)").toDouble() - 50) < 0.1);
        // Power factors within ±1 and consistent with P = V I cos.
        for (int k = 0; k < 3; ++k) {
            const double pf = panel->textOf(QStringLiteral("Text3(%1)").arg(9 + k)).toDouble();
            QVERIFY(pf > 0 && pf <= 1);
            const double p = panel->textOf(QStringLiteral("Text3(%1)").arg(6 + k)).toDouble();
            const double s = panel->textOf(QStringLiteral("TxtP(%1)").arg(3 + k)).toDouble();
            // Checks the real power over the apparent power (TxtP(3) to TxtP(5)) against the shown
            // power factor.
            QVERIFY2(std::abs(p / s - pf) < 0.01, qPrintable(QString::number(k)));
        }
        for (const QString& b : {"TxtP(14)", "TxtP(15)", "TxtP(16)"}) {
            const double t = panel->textOf(b).toDouble();
            QVERIFY2(t > 10 && t < 60, qPrintable(b + " " + panel->textOf(b)));
        }
        // About 1.9 kW: the energy grows with the simulated clock, by what an hour of the load makes.
        const double before = panel->textOf("Text3(16)").toDouble();
        QVERIFY(before > 0 && before < 10);
        QCOMPARE(panel->textOf("Text3(16)"), energyThen);
        // Moving the simulated clock one hour forward must raise the counter by one hour of load
        // on the next tick, without touching the module.
        sim::SimClock::advance(3600);
        panel->pollOnce();
        QVERIFY(panel->textOf("Text3(16)").toDouble() > before);
        QCOMPARE(panel->textOf("Text3(16)"), energyAnHourLater);
    }

    // ---- ticks ----

    void failedReadCountsAndRecomputesEnergies() {
        // Works on the wireless model because its forward energies are scaled by the ranges and
        // can therefore be recomputed without a reply.
        Rig rig("SW1001");
        rig.pinWords(0x10, {0x0001, 0x86A0});
        rig.pinWords(0x14, {0x0001, 0x86A0});
        auto panel = rig.open();
        // The panel shows this voltage before any tick; a failed tick must leave it in place.
        QCOMPARE(panel->textOf("Text3(0)"), QString("10001.99"));
        // Silences one request, so the next tick fails and the one after it succeeds.
        rig.module->setFault(sim::Fault::Silence, 1);
        panel->setTextOf("Text4", "kept");
        panel->setTextOf("Text5", "old");
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(0)"), QString("10001.99"));
        QCOMPARE(panel->textOf("Label16"), QString("1"));
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        // On a failed tick Text5 is cleared, while Text4 gets the error text.
        QCOMPARE(panel->textOf("Text5"), QString());
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(16)"), QString("34.7222"));
        const QString voltage = panel->textOf("Text3(0)");
        QVERIFY(voltage != "10001.99");
        // A failed read: forward energies follow the range boxes, reverse ones do not, the rest stays.
        rig.module->setFault(sim::Fault::Silence, 1);
        panel->setTextOf("Text1", "500");
        panel->setTextOf("Text4", "kept");
        panel->pollOnce();
        // The count decoded on the good tick is rescaled with the new voltage box: 100000 × 500 ×
        // 5 / 3 600 000 = 69.4444.
        QCOMPARE(panel->textOf("Text3(16)"), QString("69.4444"));
        // Reverse energies are not range-scaled, so the new voltage box leaves them at 100.0000.
        QCOMPARE(panel->textOf("Text3(18)"), QString("100.0000"));
        QCOMPARE(panel->textOf("Text3(0)"), voltage);
        // Three ticks, two of them failed: Label16 counts every tick and LabErr only failures.
        QCOMPARE(panel->textOf("Label16"), QString("3"));
        QCOMPARE(panel->textOf("LabErr"), QString("2"));
        // A good tick leaves the debug box alone.
        panel->setTextOf("Text4", "kept");
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text4"), QString("kept"));
    }

    // The wireless model expects a longer answer than the wired ones, and a reply of the wired
    // length must count as a failed tick.
    void wirelessRejectsTheWiredLength() {
        Rig rig("SW1001");
        rig.pinWords(0x10, {0x0001, 0x86A0});
        auto panel = rig.open();
        panel->pollOnce();
        QCOMPARE(panel->textOf("Text3(16)"), QString("34.7222"));
        const QString analog = panel->textOf("TxtP(26)");
        // 125 bytes: the 60-register answer of the wired modules.
        rig.module->reshape = [](const QByteArray&, const QByteArray& a) {
            // 123 bytes keep the three-byte header and 120 data bytes; byte 2 is set to 120, and
            // two zero bytes pad the frame to 125.
            QByteArray cut = a.left(123);
            cut[2] = char(120);
            return cut + QByteArray(2, '\0');
        };
        rig.pinWords(0x10, {0x0002, 0x86A0});
        rig.pinWords(0x3B, {1});
        panel->pollOnce();
        // The wireless read asks for 0x45 = 69 registers, and after the short answer the read is
        // sent a second time within the same tick.
        QCOMPARE(rig.wire(), (QStringList{"010300000045", "010300000045"}));
        QCOMPARE(panel->textOf("LabErr"), QString("1"));
        QCOMPARE(panel->textOf("Text4"), QString("Error! 通讯错误 "));
        // Neither the newly pinned energy nor the analog value reaches the boxes, so nothing from
        // the rejected answer is decoded.
        QCOMPARE(panel->textOf("Text3(16)"), QString("34.7222"));
        QCOMPARE(panel->textOf("TxtP(26)"), analog);
    }

    // ---- deferred commands ----

    void relayClosesThenOpens() {
        // Relay writes use function 06 at 0x0130 for relay 1 and 0x0131 for relay 2, with FF00 to
        // set and 0000 to clear.
        Rig rig("SA1003");
        auto panel = rig.open();
        clickOn(*panel, "Command8");
        // The click only queues the write; nothing is sent until the next tick.
        QVERIFY(rig.wire().isEmpty());
        panel->pollOnce();
        // The tick reads first and then sends the queued write.
        QCOMPARE(rig.wire(), (QStringList{"01030000003C", "01060130FF00"}));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1分"));
        const QString first = panel->textOf("Text4");
        // The reply to the write is dumped into Text4 as 8 bytes of three characters each, 24 in
        // all.
        QVERIFY2(first.startsWith(" 01 06 01 30 FF 00 ") && first.size() == 24, qPrintable(first));
        panel->pollOnce();
        // The state shows one tick later, because the write follows that tick's read.
        QCOMPARE(panel->textOf("TxtP(21)"), QString("1")); // the relay state read back
        clickOn(*panel, "Command8");
        panel->pollOnce();
        QCOMPARE(rig.wire().last(), QString("010601300000"));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1合"));
        // The dumps gather until "清空显示".
        QVERIFY(panel->textOf("Text4").startsWith(first + " 01 06 01 30 00 00 "));
        panel->pollOnce();
        QCOMPARE(panel->textOf("TxtP(21)"), QString("0"));
        // Command2 empties Text4, so after relay 2 is switched only its own 24-character dump
        // remains.
        clickOn(*panel, "Command2");
        clickOn(*panel, "Command10");
        panel->pollOnce();
        QVERIFY(panel->textOf("Text4").startsWith(" 01 06 01 31 FF 00 "));
        QCOMPARE(panel->textOf("Text4").size(), 24);
    }

    // SA1001 is not a relay variant, yet its relay buttons still send writes.
    void bothRelaysInOneTick() {
        Rig rig("SA1001");
        auto panel = rig.open();
        clickOn(*panel, "Command8");
        panel->pollOnce();
        clickOn(*panel, "Command10");
        clickOn(*panel, "Command8");
        panel->pollOnce();
        // In one tick relay 1 goes before relay 2, even though Command10 was clicked first.
        QCOMPARE(rig.wire(), (QStringList{"01030000003C", "01060130FF00", "01030000003C", "010601300000",
                                          "01060131FF00"}));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1合"));
        QCOMPARE(panel->textOf("Command10"), QString("继电器2分"));
    }

    // The silent reply to the write leaves the button caption unchanged, so the caption follows
    // only confirmed writes.
    void silentRelayKeepsItsCaption() {
        Rig rig("SA1006");
        rig.module->reshape = [](const QByteArray& r, const QByteArray& a) {
            // Only function 06 requests go unanswered; the register reads still succeed.
            return r[1] == 6 ? QByteArray() : a;
        };
        auto panel = rig.open();
        clickOn(*panel, "Command8");
        panel->pollOnce();
        QCOMPARE(rig.wire().last(), QString("01060130FF00"));
        QCOMPARE(panel->textOf("Text4"), QString("失败"));
        QCOMPARE(panel->textOf("Command8"), QString("继电器1合"));
    }

    // The clear goes out as function 0x10 at 0x0010 for 8 registers with 16 zero bytes, covering
    // the four two-word energy counters.
    void energyClear() {
        Rig rig("SA1002");
        ScriptedPrompts prompts;
        auto panel = rig.open();
        panel->pollOnce();
        QVERIFY(panel->textOf("Text3(16)").toDouble() > 1);
        clickOn(*panel, "Command4");
        panel->pollOnce();
        // The first read comes from the earlier tick; the clear tick reads again before writing.
        QCOMPARE(rig.wire(), (QStringList{"01030000003C", "01030000003C",
                                          "0110001000081000000000000000000000000000000000"}));
        QCOMPARE(rig.module->energyClears(), 1);
        QCOMPARE(prompts.lastText(), QString("电量清零成功!"));
        QCOMPARE(prompts.shown.last().title, QString("成功!"));
        // Labfhzj shows the reply length: the 8-byte answer to a register write.
        QCOMPARE(panel->textOf("Labfhzj"), QString("8"));
        QVERIFY(panel->textOf("Text4").startsWith(" 01 10 00 10 00 08 "));
        // The clear leaves the poll timer running, whichever way it ended, so the test stops it
        // again before driving ticks by hand.
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
        panel->pollOnce();
        QVERIFY2(panel->textOf("Text3(16)").toDouble() < 0.01, qPrintable(panel->textOf("Text3(16)")));

        // From here on every function 0x10 request goes unanswered, so the clear fails.
        rig.module->reshape = [](const QByteArray& r, const QByteArray& a) {
            return r[1] == 0x10 ? QByteArray() : a;
        };
        clickOn(*panel, "Command4");
        panel->pollOnce();
        QCOMPARE(prompts.lastText(), QString("电量清零失败!"));
        QCOMPARE(prompts.shown.last().title, QString("失败!"));
        QCOMPARE(prompts.shown.last().icon, Prompts::Icon::Critical);
        QCOMPARE(panel->textOf("Text4"), QString());
        // On failure Text4 is emptied and Labfhzj drops to 0.
        QCOMPARE(panel->textOf("Labfhzj"), QString("0"));
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
    }

    void rangeWrite_data() {
        QTest::addColumn<int>("extended");
        QTest::addColumn<QString>("request");
        // The range pair is written two registers long at 0x0053, or at 0x00F3 when extendedSearch
        // is set: 0x0190 = 400 V and 0x0014 = 20 A.
        QTest::newRow("identity at 0x0050") << 0 << "0110005300020401900014";
        QTest::newRow("identity at 0x00F0") << 1 << "011000F300020401900014";
    }
    void rangeWrite() {
        QFETCH(int, extended);
        QFETCH(QString, request);
        Rig rig("SA1001");
        // Must be set before open(), since the panel reads the selection it was built with.
        rig.selected.extendedSearch = extended;
        ScriptedPrompts prompts;
        auto panel = rig.open();
        panel->setTextOf("Text1", "400");
        panel->setTextOf("Text2", "20");
        panel->setTextOf("Text4", "before");
        clickOn(*panel, "Command5");
        panel->pollOnce();
        // The write takes the range boxes, Text1 and Text2, at the tick that runs it, after that
        // tick's read.
        QCOMPARE(rig.wire(), (QStringList{"01030000003C", request}));
        QCOMPARE(prompts.lastText(), QString("模块配置成功!"));
        QCOMPARE(prompts.shown.last().title, QString("成功!"));
        // After a confirmed write the new ranges are stored in the selection, so later decoding
        // scales by them.
        QCOMPARE(rig.selected.voltageRange, 400);
        QCOMPARE(rig.selected.currentRange, 20);
        QCOMPARE(rig.module->voltageRange(), quint16(400));
        // Unlike the relay dumps, the range-write dump is appended to the earlier Text4 text.
        QVERIFY2(panel->textOf("Text4").startsWith("before 01 10 00 "), qPrintable(panel->textOf("Text4")));
    }

    // 65536 overflows a 16-bit register, and 250.5 is not an integer; each case has its own
    // message.
    void rangeWriteRefused_data() {
        QTest::addColumn<QString>("voltage");
        QTest::addColumn<QString>("message");
        QTest::newRow("65536") << "65536"
                               << "数据超范围，应小于65536!";
        QTest::newRow("fraction") << "250.5"
                                  << "量程应为0到65535之间的整数!";
    }
    void rangeWriteRefused() {
        QFETCH(QString, voltage);
        QFETCH(QString, message);
        Rig rig("SA1001");
        ScriptedPrompts prompts;
        auto panel = rig.open();
        panel->setTextOf("Text1", voltage);
        clickOn(*panel, "Command5");
        panel->pollOnce();
        // A refused value sends no write, only the tick's read.
        QCOMPARE(rig.wire(), QStringList{"01030000003C"});
        QCOMPARE(prompts.lastText(), message);
        QCOMPARE(prompts.shown.last().title, QString("失败!"));
        // The selection keeps its 250 V.
        QCOMPARE(rig.selected.voltageRange, 250);
        // The flag went with that tick.
        panel->pollOnce();
        // The refusal also drops the queued request, so the next tick sends only the read.
        QCOMPARE(rig.wire(), QStringList{"01030000003C"});
    }

    // A range write that gets no reply must not update the selection.
    void silentRangeWriteStoresNothing() {
        Rig rig("SA1001");
        rig.module->reshape = [](const QByteArray& r, const QByteArray& a) {
            return r[1] == 0x10 ? QByteArray() : a;
        };
        ScriptedPrompts prompts;
        auto panel = rig.open();
        panel->setTextOf("Text1", "400");
        clickOn(*panel, "Command5");
        panel->pollOnce();
        QCOMPARE(prompts.lastText(), QString("模块配置失败!"));
        QCOMPARE(rig.selected.voltageRange, 250);
    }

    // Command5 stays disabled in both modes on the wireless panel.
    void wirelessHasNoRangeWrite() {
        Rig rig("SW1001");
        auto panel = rig.open();
        QVERIFY(!panel->control("Command5")->isEnabled());
        setupMode(*panel);
        QVERIFY(!panel->control("Command5")->isEnabled());
        qobject_cast<QRadioButton*>(panel->control("Option2"))->click();
        QVERIFY(!panel->control("Command5")->isEnabled());
    }

    // ---- calibration ----

    void modes() {
        Rig rig("SA1001");
        ScriptedPrompts prompts;
        auto panel = rig.open();
        // These controls are enabled only in set-up mode; Comfzjz additionally needs a register
        // code.
        const QStringList setupOnly = QStringList{"comi", "comzbzj", "FraOrder"} + kTemperatureButtons;
        for (const QString& name : setupOnly + QStringList{"Comfzjz"})
            QVERIFY2(!panel->control(name)->isEnabled(), qPrintable(name));
        QVERIFY(panel->control("CheAutodata")->isEnabled());
        setupMode(*panel);
        for (const QString& name : setupOnly)
            QVERIFY2(panel->control(name)->isEnabled(), qPrintable(name));
        // Auto-verify cannot be ticked while in set-up mode.
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        QVERIFY(!panel->control("CheAutodata")->isEnabled());
        // Picking a register code writes it to checkoutsendtxt and enables Comfzjz.
        clickOn(*panel, "Com78");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("78"));
        QVERIFY(panel->control("Comfzjz")->isEnabled());
        // ComN takes the enable away again and writes a note to Text4.
        clickOn(*panel, "ComN");
        QVERIFY(!panel->control("Comfzjz")->isEnabled());
        QVERIFY(panel->textOf("Text4").startsWith("相位校准时需注意:"));
        // Back to reading; with auto-verify ticked, set-up mode is refused.
        qobject_cast<QRadioButton*>(panel->control("Option2"))->click();
        qobject_cast<QCheckBox*>(panel->control("CheAutodata"))->setChecked(true);
        // The refused switch leaves the panel reading, with its poll timer running again.
        setupMode(*panel);
        QVERIFY(panel->isReadMode());
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollTimer()->stop();
    }

    // comi gets a 24-byte answer; comzbzj must get exactly 80 bytes before its dump is shown.
    void zeroSequenceAndRated() {
        Rig rig("SA1001");
        int ratedLength = 80;
        rig.module->reshape = [&ratedLength](const QByteArray& r, const QByteArray& a) {
            // Only a request whose fifth byte is 0xAA is cut, which here is the comzbzj request;
            // the bytes checked include the two trailing ones that wire() drops.
            return r.size() > 4 && quint8(r[4]) == 0xAA ? a.left(ratedLength) : a;
        };
        ScriptedPrompts prompts;
        auto panel = rig.open();
        setupMode(*panel);
        clickOn(*panel, "comi");
        // Set-up commands go out on the click itself, with no tick needed.
        QCOMPARE(rig.wire(), QStringList{"01CEAA5555"});
        QVERIFY2(panel->textOf("Text4").startsWith(" 170 55 55 =>01 CE AA 55 55 05 "),
                 qPrintable(panel->textOf("Text4")));
        // The prefix shows the leading byte in decimal (170 is 0xAA), followed by the 24 reply
        // bytes at three characters each.
        QCOMPARE(panel->textOf("Text4").size(), QString(" 170 55 55 =>").size() + 24 * 3);
        QCOMPARE(panel->textOf("Labfhzj"), QString("24"));

        // With no scripted answer, the confirmation is declined and nothing is sent.
        clickOn(*panel, "comzbzj"); // cancelled
        QVERIFY(rig.wire().isEmpty());
        ratedLength = 79;
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*panel, "comzbzj");
        QCOMPARE(rig.wire(), QStringList{"01CEAA55AA"});
        // A 79-byte answer leaves only the prefix in Text4 and Labfhzj at 24.
        QCOMPARE(panel->textOf("Text4"), QString(" 170 55 AA =>"));
        QCOMPARE(panel->textOf("Labfhzj"), QString("24"));
        ratedLength = 80;
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*panel, "comzbzj");
        QVERIFY(panel->textOf("Text4").startsWith(" 170 55 AA => 01 CE AA 55 AA 05"));
        QCOMPARE(panel->textOf("Text4").size(), QString(" 170 55 AA =>").size() + 80 * 3);
        // The full answer adds its 80 bytes to the earlier 24, which gives 104.
        QCOMPARE(panel->textOf("Labfhzj"), QString("104"));
    }

    void temperatureSteps_data() {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("log");
        QTest::addColumn<QString>("count");
        // A single channel answers one byte, and the two "all" buttons answer three, which Labfhzj
        // reports.
        QTest::newRow("channel 1 zero") << "ComPT0"
                                        << "1路温度零点"
                                        << "01CEAA5520"
                                        << " 1 AA 55 20 =>20 "
                                        << "1";
        QTest::newRow("channel 3 rated") << "ComPT2_1"
                                         << "3路温度额定"
                                         << "01CEAA554F"
                                         << " 1 AA 55 20 =>4F "
                                         << "1";
        QTest::newRow("channel 4 rated") << "ComPT3_1"
                                         << "4路温度额定"
                                         << "01CEAA555F"
                                         << " 1 AA 55 20 =>5F "
                                         << "1";
        QTest::newRow("all zero, three bytes") << "ComPTALL"
                                               << "全部温度零点"
                                               << "01CEAA5500"
                                               << " 1 AA 55 20 =>01 00 01 "
                                               << "3";
        QTest::newRow("all rated") << "ComPTALL_1"
                                   << "全部温度校正"
                                   << "01CEAA5501"
                                   << " 1 AA 55 21 =>01 01 01 "
                                   << "3";
    }
    // Runs on the wireless panel; the captions and request bytes of the temperature buttons are
    // checked on it only.
    void temperatureSteps() {
        QFETCH(QString, button);
        QFETCH(QString, caption);
        QFETCH(QString, request);
        QFETCH(QString, log);
        QFETCH(QString, count);
        Rig rig("SW1001");
        auto panel = rig.open();
        setupMode(*panel);
        QCOMPARE(panel->textOf(button), caption);
        clickOn(*panel, button);
        QCOMPARE(rig.wire(), QStringList{request});
        QCOMPARE(panel->textOf("Text4"), log);
        QCOMPARE(panel->textOf("Labfhzj"), count);
    }

    void allTemperaturesWaitForThreeBytes() {
        Rig rig("SA1001");
        // Time scale 1.0 is set here, unlike the other tests, so the 3 s reply deadline lasts long
        // enough for the 2.9 s timer to fire inside it.
        rig.bus.setTimeScale(1.0);
        rig.module->reshape = [](const QByteArray& r, const QByteArray& a) {
            // Every request with function byte 0xCE gets only the first two bytes of its answer.
            return r[1] == char(0xCE) ? a.left(2) : a;
        };
        auto panel = rig.open();
        setupMode(*panel);
        TapLog tap;
        // The module answers two bytes; the wait goes on for a third up to its 3 s deadline: a timer of
        // 2.9 s, started first, fires during it.
        QVERIFY(!returnedWithin(2900, [&] { clickOn(*panel, "ComPTALL"); }));
        const QList<FrameEvent> replies = tap.replies();
        QCOMPARE(replies.size(), 1);
        // TapLog shows the wait was for three bytes with a 3.0 s deadline, and that it ended Short
        // with two.
        QCOMPARE(replies[0].expect, 3);
        QCOMPARE(replies[0].timeout, 3.0);
        QCOMPARE(int(replies[0].outcome), int(FrameOutcome::Short));
        QCOMPARE(replies[0].bytes.toHex(' '), QByteArray("01 00"));
        QCOMPARE(panel->textOf("Text4"), QString(" 1 AA 55 20 =>01 00 "));
        // The two bytes that did arrive are still shown and counted.
        QCOMPARE(panel->textOf("Labfhzj"), QString("2"));
    }

    // Pressing a second code button appends to checkoutsendtxt, so 6C then 40 build "6C4000" and
    // the frame 01 CE 1A 6C 40 00.
    void singleChannelByRegisterCode() {
        Rig rig("SA1003");
        auto panel = rig.open();
        setupMode(*panel);
        clickOn(*panel, "Com6C");
        clickOn(*panel, "Com40");
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("6C4000"));
        clickOn(*panel, "Comfzjz");
        QCOMPARE(rig.wire(), QStringList{"01CE1A6C4000"});
        // After sending, checkoutsendtxt keeps only the first code, in lower case.
        QCOMPARE(panel->textOf("checkoutsendtxt"), QString("6c"));
        QVERIFY(panel->textOf("Text4").startsWith("01 CE 1A 6C "));
        // Six reply bytes at three characters each give 18.
        QCOMPARE(panel->textOf("Text4").size(), 18);
        QCOMPARE(panel->textOf("Labfhzj"), QString("6"));
    }

    // ---- the wireless port toggle ----

    void portToggleSwitchesModes() {
        // On the wireless panel Command7 doubles as the mode switch: closing the port enters
        // set-up mode, and opening it returns to reading.
        Rig rig("SW1001");
        ScriptedPrompts prompts;
        auto panel = rig.open();
        // Starts the timer so the test can see the toggle stop it and start it again.
        panel->pollTimer()->start();
        QCOMPARE(panel->textOf("Command7"), QString("关闭串口"));
        clickOn(*panel, "Command7");
        QVERIFY(!rig.link.portOpen());
        QCOMPARE(panel->textOf("Command7"), QString("打开串口"));
        QVERIFY(!panel->isReadMode());
        QVERIFY(!panel->pollTimer()->isActive());
        // While the port is closed the way back to reading through Option2 is disabled, and set-up
        // controls such as comi are enabled.
        QVERIFY(!panel->control("Option2")->isEnabled());
        QVERIFY(panel->control("comi")->isEnabled());
        clickOn(*panel, "Command7");
        QVERIFY(rig.link.portOpen());
        QCOMPARE(panel->textOf("Command7"), QString("关闭串口"));
        QVERIFY(panel->isReadMode());
        QVERIFY(panel->pollTimer()->isActive());
        QVERIFY(panel->control("Option2")->isEnabled());
        // With auto-verify ticked the switch to set-up mode is refused, and the port stays open.
        qobject_cast<QCheckBox*>(panel->control("CheAutodata"))->setChecked(true);
        // The auto-verify check comes before the port is touched, so a refused toggle closes
        // nothing.
        clickOn(*panel, "Command7");
        QCOMPARE(prompts.lastText(), QString("请先停止'自动检验数据'再进行调试！"));
        QVERIFY(rig.link.portOpen());
        QVERIFY(panel->isReadMode());
        QVERIFY(panel->pollTimer()->isActive());
        QCOMPARE(panel->textOf("Command7"), QString("关闭串口"));
        panel->pollTimer()->stop();
    }
};

// Expands to the main() that runs every private slot of TestSafety, with each _data slot feeding
// the slot of the same name.
QTEST_MAIN(TestSafety)
#include "tst_safety.moc"
