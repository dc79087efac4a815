/*
 * Checks that the demo's simulated AC modules and meters show readings within healthy bounds on
 * their own panels, and that the boxes agree with each other physically: powers with U·I·cos,
 * totals with their phases, line with phase voltages. Each model gets one DemoRig, built on first
 * use by rigFor and kept in a static map until cleanupTestCase, so every row for a model reads the
 * same polled panel. The energy tests skip the panels and ask a freshly created module directly,
 * with function-3 requests at two times on its clock an hour apart. The AH1005 test builds its own
 * rig because it ticks a checkbox first.
 */
#include "link/ModbusCrc.h"
#include "panels/framework/PanelKind.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/MeterCommon.h"
#include "shell/PanelDispatch.h"
#include "sim/Catalog.h"
#include "support/PanelRig.h"

#include <QCheckBox>
#include <QtTest>
#include <cmath>
#include <map>
#include <memory>

using namespace qd;

// What the demo's AC acquisition modules and meters show on their panels is what a healthy module on a
// 230/400 V, 50 Hz network shows: a technician reading the boxes finds nothing physically wrong.
namespace {

// A demo module of `model` at address 1, its panel open and polled a few times.
struct DemoRig : PanelRig {
    // Created after the module is on the bus and the selection filled, so its first poll finds
    // both.
    std::unique_ptr<TestPanel> panel;

    explicit DemoRig(const QString& model) {
        // The module sits at address 1 on the rig's bus; its ranges feed the selection below.
        sim::Module& m = bus.add(sim::createModule(1, model));
        selected.modelCode = model;
        // The selection holds the ranges as qint16, so the module's ranges are narrowed to fit.
        selected.voltageRange = static_cast<qint16>(m.voltageRange());
        selected.currentRange = static_cast<qint16>(m.currentRange());
        // panelFor gives the panel kind for the model; the result of findPanelKind is dereferenced
        // unchecked, so every model in the tables must have a registered panel.
        panel.reset(findPanelKind(PanelDispatch::panelFor(model))->create(env));
        // With the timer stopped, only the pollOnce calls below read the module, so the number of
        // ticks is fixed.
        panel->pollTimer()->stop();
        // Panels that keep their form ranges get the label's values typed in, as a technician does.
        if (panel->hasControl(QStringLiteral("Text1(0)"))) {
            panel->setTextOf(QStringLiteral("Text1(0)"), QString::number(m.voltageRange()));
            panel->setTextOf(QStringLiteral("Text1(1)"), QString::number(m.currentRange()));
        }
        // Three polls, with 50 ms of event processing after each, before any box is read;
        // withinBounds then requires the last of them to be good.
        for (int tick = 0; tick < 3; ++tick) {
            panel->pollOnce();
            QTest::qWait(50);
        }
    }
    double number(const QString& box) const {
        bool ok = false;
        // Box text that does not parse is reported with what it shows and turned into NaN, so
        // every bound and relative error compared against it fails.
        const double v = panel->textOf(box).toDouble(&ok);
        if (!ok) qWarning() << box << "shows" << panel->textOf(box);
        return ok ? v : std::nan("");
    }
    // Text3(k) holds the k-th reading; the tables below index it directly.
    double box(int k) const { return number(QStringLiteral("Text3(%1)").arg(k)); }
    // The voltage and current range boxes of the panel.
    double voltageRange() const {
        // Text1 where the panel has a single voltage range box, otherwise the typed Text1(0).
        return number(panel->hasControl(QStringLiteral("Text1")) ? QStringLiteral("Text1")
                                                                 : QStringLiteral("Text1(0)"));
    }
    double currentRange() const {
        return number(panel->hasControl(QStringLiteral("Text2")) ? QStringLiteral("Text2")
                                                                 : QStringLiteral("Text1(1)"));
    }
};

// One polled panel per model for the whole run.
std::map<QString, std::unique_ptr<DemoRig>>& rigs() {
    // A function-local static, so the map exists from the first call and holds each model's rig
    // until cleared.
    static std::map<QString, std::unique_ptr<DemoRig>> open;
    return open;
}
const DemoRig& rigFor(const QString& model) {
    // operator[] inserts an empty pointer for a model not yet seen.
    auto& r = rigs()[model];
    // Only the first row for a model builds and polls its rig; later rows read the same boxes
    // without polling again.
    if (!r) r = std::make_unique<DemoRig>(model);
    return *r;
}

// Which plausibility range a box must fall in; passed through the data column as an int and cast
// back.
enum class Bound {
    PhaseVolts, // 230 V ± 10 %, below the voltage range
    LineVolts,  // 400 V ± 10 %
    Amps,       // between 30 % and 100 % of the current range
    PowerFactor,
    Hertz,
    Energy,   // a few kWh, never negative
    Harmonic, // a few percent
};

// Registers read from the module with function 3 at `seconds` on its clock.
QList<int> words(sim::Module& module, int start, int count, double seconds) {
    // Address 1 and function 3, then start and count each as two big-endian bytes; e.g. start
    // 0x10, count 2 appends 00 10 00 02 before the CRC.
    QByteArray request = QByteArray::fromHex("0103");
    for (int x : {start, count})
        request.append(static_cast<char>(x >> 8)).append(static_cast<char>(x & 0xFF));
    // The reply is taken at the given time on the module's clock, so the same register read at two
    // times shows what accumulated between them.
    const QByteArray reply = module.answer(withCrc(request), seconds);
    QList<int> out;
    // Register data starts after address, function and byte count, at index 3; the bound stops
    // before a short reply runs out, e.g. two registers need a reply longer than six bytes.
    for (int k = 0; k < count && 4 + 2 * k < reply.size(); ++k)
        out << static_cast<quint8>(reply[3 + 2 * k]) * 256 + static_cast<quint8>(reply[4 + 2 * k]);
    // Zeros pad a short or error reply, so callers can index every requested word.
    while (out.size() < count)
        out << 0;
    return out;
}

double relativeError(double got, double want) {
    // The 1e-9 floor keeps a wanted value of 0 from dividing by zero; e.g. got 101, want 100 gives
    // 0.01.
    return std::abs(got - want) / std::max(std::abs(want), 1e-9);
}

} // namespace

class TestDemoValues : public QObject {
    Q_OBJECT
private slots:
    // Destroys the panels while the application object still exists, rather than during static
    // destruction after QTEST_MAIN returns.
    void cleanupTestCase() { rigs().clear(); }

    void withinBounds_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("box");
        QTest::addColumn<int>("bound");
        // Each entry covers an inclusive range of Text3 boxes sharing one bound.
        const struct {
            const char* model;
            int first;
            int last;
            Bound bound;
        } rows[] = {
            {"AH1001", 1, 4, Bound::PhaseVolts},    {"AH1001", 5, 8, Bound::Amps},
            {"AH1001", 9, 10, Bound::Hertz},        {"AH1001", 19, 24, Bound::PowerFactor},
            {"AH1001", 35, 40, Bound::Energy},      {"AH1001", 43, 48, Bound::Energy},
            {"AQ1001", 1, 8, Bound::PhaseVolts},    {"AQ1001", 9, 16, Bound::Amps},
            {"AQ1001", 17, 19, Bound::Hertz},       {"AQ1001", 28, 35, Bound::PowerFactor},
            {"AQ1001", 44, 59, Bound::Energy},      {"AP1001", 1, 8, Bound::PhaseVolts},
            {"AP1001", 9, 16, Bound::Amps},         {"AP1001", 25, 27, Bound::Hertz},
            {"AP1001", 33, 48, Bound::Harmonic},    {"AW1001", 1, 12, Bound::PhaseVolts},
            {"AW1001", 13, 24, Bound::Amps},        {"AX1001", 1, 12, Bound::PhaseVolts},
            {"AX1001", 13, 24, Bound::Amps},        {"AX1001", 25, 28, Bound::Hertz},
            {"AX1001", 33, 56, Bound::Harmonic},    {"AN1001", 1, 7, Bound::PhaseVolts},
            {"AN1001", 8, 14, Bound::Amps},         {"AN1001", 15, 21, Bound::Hertz},
            {"MQ46E1", 0, 2, Bound::PhaseVolts},    {"MQ46E1", 3, 5, Bound::Amps},
            {"MQ46E1", 9, 11, Bound::PowerFactor},  {"MQ46E1", 14, 14, Bound::PowerFactor},
            {"MQ46E1", 15, 15, Bound::Hertz},       {"MQ46E1", 16, 19, Bound::Energy},
            {"MQ46E1", 20, 22, Bound::LineVolts},   {"MQ46E1", 23, 23, Bound::Hertz},
            {"MQ35C1", 0, 0, Bound::LineVolts},     {"MQ35C1", 1, 1, Bound::PhaseVolts},
            {"MQ35C1", 2, 2, Bound::LineVolts},     {"MQ35C1", 3, 5, Bound::Amps},
            {"MQ35C1", 9, 11, Bound::PowerFactor},  {"MQ35C1", 14, 14, Bound::PowerFactor},
            {"MQ35C1", 15, 15, Bound::Hertz},       {"MQ35C1", 16, 19, Bound::Energy},
            {"MQ28D1", 0, 2, Bound::PhaseVolts},    {"MQ28D1", 3, 5, Bound::Amps},
            {"MQ28D1", 6, 6, Bound::Hertz},         {"MQ28D1", 10, 12, Bound::PowerFactor},
            {"MQ28D1", 15, 15, Bound::PowerFactor}, {"MQ28D1", 16, 19, Bound::Energy},
            {"MQ28D1", 23, 25, Bound::Energy},      {"MA1001", 0, 0, Bound::PhaseVolts},
            {"MA1001", 1, 1, Bound::Amps},          {"MA1001", 4, 4, Bound::PowerFactor},
            {"MA1001", 5, 5, Bound::Hertz},         {"MA1001", 6, 9, Bound::Energy},
        };
        // Expands to one row per box; {"AH1001", 1, 4, PhaseVolts} becomes the four rows "AH1001
        // Text3(1)" to "AH1001 Text3(4)".
        for (const auto& r : rows)
            for (int k = r.first; k <= r.last; ++k)
                QTest::addRow("%s Text3(%d)", r.model, k) << r.model << k << int(r.bound);
    }
    void withinBounds() {
        QFETCH(QString, model);
        QFETCH(int, box);
        QFETCH(int, bound);
        const DemoRig& rig = rigFor(model);
        // Boxes are only judged after a poll the panel counted as good.
        QVERIFY(rig.panel->lastTickGood());
        const double x = rig.box(box);
        const QString shown = rig.panel->textOf(QStringLiteral("Text3(%1)").arg(box));
        switch (static_cast<Bound>(bound)) {
        case Bound::PhaseVolts:
            // 207 and 253 are 230 V ± 10 %; the reading must also stay below the panel's own
            // voltage range box.
            QVERIFY2(x > 207 && x < 253 && x < rig.voltageRange(), qPrintable(shown));
            break;
        case Bound::LineVolts:
            // 360 to 440 is 400 V ± 10 %.
            QVERIFY2(x > 360 && x < 440, qPrintable(shown));
            break;
        case Bound::Amps:
            // Both limits come from the current range the panel itself shows.
            QVERIFY2(x > 0.3 * rig.currentRange() && x < rig.currentRange(), qPrintable(shown));
            break;
        case Bound::PowerFactor:
            // A healthy consumer: inductive, not far from 1.
            QVERIFY2(x > 0.8 && x <= 1.0, qPrintable(shown));
            break;
        case Bound::Hertz:
            QVERIFY2(x > 49.5 && x < 50.5, qPrintable(shown));
            break;
        case Bound::Energy:
            // Zero is allowed, a negative count is not.
            QVERIFY2(x >= 0 && x < 100, qPrintable(shown));
            break;
        case Bound::Harmonic:
            QVERIFY2(x > 0 && x < 20, qPrintable(shown));
            break;
        }
    }

    // Each power box agrees with the voltage, current and power factor boxes of its phase or channel.
    void powersAgree_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("p");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("i");
        QTest::addColumn<int>("cos");
        QTest::addColumn<int>("q"); // -1: no reactive power box
        for (int k = 1; k <= 4; ++k)
            QTest::addRow("AH1001 channel %d", k) << "AH1001" << 10 + k << k << 4 + k << 18 + k << 26 + k;
        for (int k = 1; k <= 8; ++k)
            QTest::addRow("AQ1001 channel %d", k) << "AQ1001" << 19 + k << k << 8 + k << 27 + k << 35 + k;
        for (int k = 0; k < 3; ++k) {
            // MQ46E1 has no per-phase reactive power box, so -1 skips the Q check.
            QTest::addRow("MQ46E1 phase %d", k) << "MQ46E1" << 6 + k << k << 3 + k << 9 + k << -1;
            QTest::addRow("MQ28D1 phase %d", k) << "MQ28D1" << 7 + k << k << 3 + k << 10 + k << 20 + k;
        }
        // The line meter shows the phase voltage of B only.
        QTest::newRow("MQ35C1 phase B") << "MQ35C1" << 7 << 1 << 4 << 10 << -1;
        QTest::newRow("MA1001") << "MA1001" << 2 << 0 << 1 << 4 << 3;
    }
    void powersAgree() {
        QFETCH(QString, model);
        QFETCH(int, p);
        QFETCH(int, u);
        QFETCH(int, i);
        QFETCH(int, cos);
        QFETCH(int, q);
        const DemoRig& rig = rigFor(model);
        // E.g. U 230, I 4, cos 0.9 gives 828 for P and, with sin ≈ 0.436, about 401 for Q.
        const double ui = rig.box(u) * rig.box(i);
        const double c = rig.box(cos);
        QVERIFY2(relativeError(rig.box(p), ui * c) < 0.02,
                 qPrintable(QStringLiteral("P %1, U·I·cos %2").arg(rig.box(p)).arg(ui * c)));
        if (q >= 0) {
            // sin comes from cos alone, which relies on withinBounds keeping cos in (0.8, 1].
            const double sin = std::sqrt(1 - c * c);
            QVERIFY2(relativeError(rig.box(q), ui * sin) < 0.03,
                     qPrintable(QStringLiteral("Q %1, U·I·sin %2").arg(rig.box(q)).arg(ui * sin)));
        }
    }

    // Totals are the sums of the phases, the total power factor P ÷ S, the single-phase S = U·I.
    void totalsAgree_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("firstPhase");
        QTest::addColumn<int>("reactive");
        QTest::addColumn<int>("pf");
        // Total P box, the first of three consecutive phase P boxes, total Q box and total power
        // factor box.
        QTest::newRow("MQ46E1") << "MQ46E1" << 12 << 6 << 13 << 14;
        QTest::newRow("MQ35C1") << "MQ35C1" << 12 << 6 << 13 << 14;
        QTest::newRow("MQ28D1") << "MQ28D1" << 13 << 7 << 14 << 15;
    }
    void totalsAgree() {
        QFETCH(QString, model);
        QFETCH(int, total);
        QFETCH(int, firstPhase);
        QFETCH(int, reactive);
        QFETCH(int, pf);
        const DemoRig& rig = rigFor(model);
        // The three phase powers sit in consecutive boxes; for MQ46E1 boxes 6, 7 and 8 must add to
        // box 12 within 1 %.
        const double sum = rig.box(firstPhase) + rig.box(firstPhase + 1) + rig.box(firstPhase + 2);
        QVERIFY2(relativeError(rig.box(total), sum) < 0.01,
                 qPrintable(QStringLiteral("total %1, phases %2").arg(rig.box(total)).arg(sum)));
        const double p = rig.box(total);
        const double qt = rig.box(reactive);
        QVERIFY(qt > 0 && qt < p); // an inductive load, mostly active
        // Power factor is P over apparent power √(P² + Q²), within 0.005 absolute; P 3000 with Q
        // 1000 gives 0.9487.
        QVERIFY2(std::abs(rig.box(pf) - p / std::hypot(p, qt)) < 0.005,
                 qPrintable(rig.panel->textOf(QStringLiteral("Text3(%1)").arg(pf))));
    }

    // The single-phase meter's extra boxes: apparent power, the split of P between boxes 11 and
    // 12, and box 13 against Q.
    void singlePhasePowersAgree() {
        const DemoRig& rig = rigFor(QStringLiteral("MA1001"));
        QVERIFY(relativeError(rig.box(10), rig.box(0) * rig.box(1)) < 0.01); // S = U·I
        QVERIFY(rig.box(11) > 0 && rig.box(11) < 0.02 * rig.box(2));         // a little harmonic power
        // Box 11 and box 12 together make up the total P of box 2.
        QVERIFY(relativeError(rig.box(11) + rig.box(12), rig.box(2)) < 0.01);
        // Box 13 shows the same reactive power as box 3, within 1 %.
        QVERIFY(relativeError(rig.box(13), rig.box(3)) < 0.01);
    }

    // AH1005 wires one voltage and three currents in each half; with its box ticked the panel agrees.
    void ah1005GroupsAsItsBoxSays() {
        // A separate rig, not from rigFor, so ticking the checkbox touches no shared panel.
        PanelRig rig;
        rig.bus.add(sim::createModule(1, QStringLiteral("AH1005")));
        // Ranges are set directly as 260 V and 5 A; the current boxes below must stay under 5.
        rig.selected.voltageRange = 260;
        rig.selected.currentRange = 5;
        std::unique_ptr<TestPanel> panel(findPanelKind(QStringLiteral("Ac8Panel"))->create(rig.env));
        panel->pollTimer()->stop();
        // Ticked before the first poll, so the one reading taken already follows the grouping;
        // Check2 must be a QCheckBox, as the result is dereferenced.
        qobject_cast<QCheckBox*>(panel->control(QStringLiteral("Check2")))->click();
        panel->pollOnce();
        const auto box = [&](int k) { return panel->textOf(QStringLiteral("Text3(%1)").arg(k)).toDouble(); };
        for (int k : {1, 5})
            QVERIFY2(box(k) > 207 && box(k) < 253, qPrintable(QString::number(box(k))));
        for (int k : {2, 3, 4, 6, 7, 8})
            QVERIFY2(box(k) > 1.5 && box(k) < 5, qPrintable(QString::number(box(k))));
        // Powers 1-3 on voltage 1 with currents 2-4, powers 4-6 on voltage 5 with currents 6-8.
        for (int p = 0; p < 6; ++p) {
            // p = 4 uses voltage box 5, current box 7 and cos box 23, and is compared with P in
            // box 15.
            const double want = box(p < 3 ? 1 : 5) * box(p < 3 ? 2 + p : 3 + p) * box(19 + p);
            QVERIFY2(relativeError(box(11 + p), want) < 0.02,
                     qPrintable(QStringLiteral("P%1 %2, U·I·cos %3").arg(p + 1).arg(box(11 + p)).arg(want)));
        }
    }

    void threePhaseEnergiesAddUp() {
        const DemoRig& rig = rigFor(QStringLiteral("MQ28D1"));
        // MQ28D1's per-phase energies in boxes 23 to 25 add up to the total in box 16 within 0.1
        // %.
        QVERIFY(relativeError(rig.box(23) + rig.box(24) + rig.box(25), rig.box(16)) < 0.001);
    }

    // Line voltages are √3 times the phase voltages beside them.
    void lineVoltsAreRootThreeTimesPhase_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("phase1");
        QTest::addColumn<int>("phase2");
        QTest::newRow("MQ46E1 AB") << "MQ46E1" << 20 << 0 << 1;
        QTest::newRow("MQ46E1 BC") << "MQ46E1" << 21 << 1 << 2;
        QTest::newRow("MQ46E1 CA") << "MQ46E1" << 22 << 2 << 0;
        // MQ35C1 shows only phase B, so box 1 serves as both phases and the average is that box.
        QTest::newRow("MQ35C1 AB") << "MQ35C1" << 0 << 1 << 1;
        QTest::newRow("MQ35C1 CA") << "MQ35C1" << 2 << 1 << 1;
    }
    void lineVoltsAreRootThreeTimesPhase() {
        QFETCH(QString, model);
        QFETCH(int, line);
        QFETCH(int, phase1);
        QFETCH(int, phase2);
        const DemoRig& rig = rigFor(model);
        // The line voltage is compared with the mean of the two phases it joins; 230 and 232 give
        // 231, times √3 ≈ 400.1.
        const double phase = (rig.box(phase1) + rig.box(phase2)) / 2;
        QVERIFY2(relativeError(rig.box(line), std::sqrt(3.0) * phase) < 0.02,
                 qPrintable(QStringLiteral("line %1, phase %2").arg(rig.box(line)).arg(phase)));
        // The line meter's range holds the line voltage.
        if (model == QLatin1String("MQ35C1")) QVERIFY(rig.box(line) < rig.voltageRange());
    }

    // Over an hour the forward active energy grows by what the total power delivers in an hour, from a
    // few kWh; nothing is fed back.
    void energyGrowsWithThePower_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("power");
        QTest::addColumn<int>("phases"); // the power register's scale: V × I × phases
        QTest::addColumn<int>("energy");
        QTest::addColumn<int>("reverse");
        // The energy and reverse energy columns are register addresses read as two-word pairs.
        QTest::newRow("MQ46E1") << "MQ46E1" << 12 << 3 << 0x10 << 0x14;
        QTest::newRow("MQ35C1") << "MQ35C1" << 12 << 3 << 0x10 << 0x14;
        QTest::newRow("MQ28D1") << "MQ28D1" << 13 << 3 << 0x10 << 0x14;
        QTest::newRow("MA1001") << "MA1001" << 2 << 1 << 6 << 10;
    }
    void energyGrowsWithThePower() {
        QFETCH(QString, model);
        QFETCH(int, power);
        QFETCH(int, phases);
        QFETCH(int, energy);
        QFETCH(int, reverse);
        // A fresh module queried directly, independent of the panel rigs.
        const auto module = sim::createModule(1, model);
        const double v = module->voltageRange();
        const double i = module->currentRange();
        // Reads the two-word energy pair at the given time and decodes it with the module's
        // ranges.
        const auto kwh = [&](int reg, double seconds) {
            const QList<int> w = words(*module, reg, 2, seconds);
            return meter::energy(w[0], w[1], v, i).toDouble();
        };
        // The power register is read at 10 s; its high and low bytes go to signedValue with V × I
        // × phases as full scale, giving W, hence the division by 1000.
        const int p = words(*module, power, 1, 10)[0];
        const double kw = meter::signedValue(p >> 8, p & 0xFF, v * i * phases).toDouble() / 1000;
        QVERIFY(kw > 0);
        // At 10 s the counter already holds a few kWh.
        QVERIFY(kwh(energy, 10) > 0 && kwh(energy, 10) < 100);
        // 3610 − 10 = 3600 s, one hour, so the growth in kWh equals the power in kW within 3 %;
        // 2.5 kW must add about 2.5 kWh.
        const double grew = kwh(energy, 3610) - kwh(energy, 10);
        QVERIFY2(relativeError(grew, kw) < 0.03,
                 qPrintable(QStringLiteral("grew %1 kWh at %2 kW").arg(grew).arg(kw)));
        // Reverse energy stays exactly zero after the hour.
        QCOMPARE(kwh(reverse, 3610), 0.0);
    }

    void acEnergyGrowsWithThePower_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<int>("powers"); // first active power register
        QTest::addColumn<int>("energies");
        QTest::newRow("AH1001") << "AH1001" << 10 << 0x1C;
        QTest::newRow("AQ1001") << "AQ1001" << 19 << 0x2B;
    }
    void acEnergyGrowsWithThePower() {
        QFETCH(QString, model);
        QFETCH(int, powers);
        QFETCH(int, energies);
        const auto module = sim::createModule(1, model);
        // Full scale is V × A, with no phase factor as in the meter test.
        const double scale = double(module->voltageRange()) * module->currentRange();
        const auto kwh = [&](int reg, double seconds) {
            const QList<int> w = words(*module, reg, 2, seconds);
            // ac::energy takes the four bytes of the two words, high byte first.
            return ac::energy(w[0] >> 8, w[0] & 0xFF, w[1] >> 8, w[1] & 0xFF).toDouble();
        };
        // Only the first two channels; channel k uses power register powers + k and the energy
        // pair at energies + 2k, e.g. AH1001 channel 1 reads power 11 and energy 0x1E.
        for (int k = 0; k < 2; ++k) {
            const int p = words(*module, powers + k, 1, 10)[0];
            const double kw = ac::signedScaled(p >> 8, p & 0xFF, scale).toDouble() / 1000;
            const int e = energies + 2 * k;
            QVERIFY(kwh(e, 10) > 0 && kwh(e, 10) < 100);
            const double grew = kwh(e, 3610) - kwh(e, 10);
            QVERIFY2(relativeError(grew, kw) < 0.03,
                     qPrintable(QStringLiteral("grew %1 kWh at %2 kW").arg(grew).arg(kw)));
        }
    }
};

// Runs the slots in order; cleanupTestCase runs last and frees the shared rigs.
QTEST_MAIN(TestDemoValues)
#include "tst_demovalues.moc"
