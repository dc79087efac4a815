// What the value boxes of the AC panels measure: the kind, unit and range box a person reads a box by,
// and that the range box named is the one that scales the value shown.
#include "core/Format.h"
#include "core/Kind.h"
#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/ValueRecorder.h"
#include "sim/Catalog.h"
#include "sim/SimClock.h"
#include "support/PanelRig.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QtTest>
#include <memory>

using namespace qd;

namespace {
// The panel a model opens, on a bus holding that module, as the main window would open it.
struct Opened {
    PanelRig rig;
    std::unique_ptr<TestPanel> panel;

    // Adds a module built by sim::createModule at bus address 1 and copies its model code and
    // voltage and current ranges into the rig's selection before the panel is created. The panel
    // looks itself up by name through findPanelKind, so the name must be a registered panel kind.
    Opened(const QString& panelName, const QString& model) {
        sim::Module& m = rig.bus.add(sim::createModule(1, model));
        rig.selected.modelCode = model;
        rig.selected.voltageRange = static_cast<qint16>(m.voltageRange());
        rig.selected.currentRange = static_cast<qint16>(m.currentRange());
        panel.reset(findPanelKind(panelName)->create(rig.env));
        // Stopping the poll timer leaves pollOnce as the only source of ticks, so box texts change
        // only when a test asks for a tick.
        panel->pollTimer()->stop();
    }
    // Maps each value field's name to the text of its box. Fields with no box are left out, so
    // looking one up returns an empty string.
    QHash<QString, QString> texts() const {
        QHash<QString, QString> out;
        for (const ValueColumn& f : panel->valueFields())
            if (f.box) out.insert(f.name, f.box->text());
        return out;
    }
};
} // namespace

class TestAcFields : public QObject {
    Q_OBJECT
private slots:
    // Each test function runs with the simulated clock fixed by SimClock::fix and released again
    // in cleanup, so the demo values do not depend on when the test runs.
    void init() { sim::SimClock::fix(100); }
    void cleanup() { sim::SimClock::release(); }

    void whatABoxMeasures_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("caption");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("range");
        // Captions and units hold non-ASCII text, so they go through fromUtf8. The kind is stored
        // as an int to match the int column. An empty unit or range means the box has no unit or
        // is not scaled by any range box.
        const auto row = [](const char* name, const char* panel, const char* model, const char* box,
                            const char* caption, Kind kind, const char* unit, const char* range) {
            QTest::newRow(name) << panel << model << box << QString::fromUtf8(caption) << int(kind)
                                << QString::fromUtf8(unit) << range;
        };
        // Channel groups: voltages against the voltage range box, currents against the current one.
        row("Ac8 last voltage", "Ac8Panel", "AH1001", "Text3(4)", "4路", Kind::Voltage, "V", "Text1(0)");
        // Channels 1 to 4 go with the voltage range box Text1(0) and channels 5 onward with the
        // current one Text1(1), as on AH1001.
        row("Ac8 first current", "Ac8Panel", "AH1001", "Text3(5)", "5路", Kind::Current, "A", "Text1(1)");
        // The same Ac8Panel on model AH1005 puts channel 2 in the current group and channel 5 in
        // the voltage group, the reverse of AH1001.
        row("AH1005 channel 2 is a current", "Ac8Panel", "AH1005", "Text3(2)", "2路", Kind::Current, "A",
            "Text1(1)");
        row("AH1005 channel 5 is a voltage", "Ac8Panel", "AH1005", "Text3(5)", "5路", Kind::Voltage, "V",
            "Text1(0)");
        // The hint box is plain text, so it has no unit and no range box.
        row("Ac8 hint", "Ac8Panel", "AH1001", "Text3(0)", "", Kind::Text, "", "");
        row("Ac8 reactive power", "Ac8Panel", "AH1001", "Text3(27)", "1路无功", Kind::ReactivePower, "var",
            "");
        row("Ac8 reverse energy", "Ac8Panel", "AH1001", "Text3(48)", "-KWh6", Kind::Energy, "kWh", "");
        row("Ac24H phase sequence", "Ac24HPanel", "AX1001", "Text3(29)", "AD1相序", Kind::Text, "", "");
        row("Ac24H harmonic content", "Ac24HPanel", "AX1001", "Text3(56)", "24谐波含量", Kind::Ratio, "%",
            "");
        row("Ac14 D8 on the second range", "Ac14Panel", "AN1001", "Text3(29)", "D8", Kind::Current, "A",
            "Text1(1)");
        // On Ac6 the range boxes are the single controls Text1 and Text2, not indexed arrays.
        row("Ac6 third voltage", "Ac6Panel", "MQ28F1", "Text3(2)", "第三路", Kind::Voltage, "V", "Text1");
        row("Ac6 first current", "Ac6Panel", "MQ28F1", "Text3(3)", "第四路", Kind::Current, "A", "Text2");
        // Reactive energies are counted in kvarh.
        row("meter reactive energy", "Meter3RelayPanel", "MQ46E1", "Text3(17)", "+kVarH", Kind::Energy,
            "kvarh", "");
        row("meter second frequency", "Meter3RelayPanel", "MQ46E1", "Text3(23)", "频率2", Kind::Frequency,
            "Hz", "");
        row("single-phase apparent power", "Meter1RelayPanel", "MA1001", "Text3(10)", "视在功率",
            Kind::ApparentPower, "VA", "");
        row("harmonic-type apparent power", "Harmonic6Panel", "MQ28H1", "Text3(25)", "视在功率A",
            Kind::ApparentPower, "VA", "");
        row("power reverse active energy", "Power12APanel", "PL1001", "Text3(61)", "-KWH12", Kind::Energy,
            "kWh", "");
        row("power reactive energy", "Power12APanel", "PL1001", "Text3(62)", "KVarh1", Kind::Energy, "kvarh",
            "");
        row("extended current", "Power12APanel", "PL1001", "Text3(113)", "I4扩展", Kind::Current, "A",
            "Text2");
        row("group reactive energy", "Power12CPanel", "PR1001", "Text3(40)", "KVarh4", Kind::Energy, "kvarh",
            "");
        row("voltage phase sequence", "Power12CPanel", "PR1001", "Text3(0)", "电压相序", Kind::Text, "", "");
        row("current vector sum", "Power12CPanel", "PR1001", "Text3(137)", "1组电流矢量和", Kind::Current,
            "A", "Text1");
        row("phase angle", "Power12CPanel", "PR1001", "Text3(155)", "C4相电流角度", Kind::Angle, "°", "");
        row("switch inputs", "Power12MPanel", "PM1001", "Text3(0)", "开关量", Kind::Text, "", "");
        row("loop current", "Power4LoopPanel", "MQ46G1", "Text3(23)", "I12", Kind::Current, "A", "Text2");
        row("loop voltage", "Power4LoopPanel", "MQ46G1", "Text3(24)", "V12", Kind::Voltage, "V", "Text1");
        row("three-phase reactive energy", "Power3PhasePanel", "MH1001", "Text3(48)", "NkVarH4", Kind::Energy,
            "kvarh", "");
        row("three-phase apparent total", "Power3PhasePanel", "MH1001", "Text3(29)", "S1总",
            Kind::ApparentPower, "VA", "");
        // Registers 0x0029-0x002E as the selected model fills them.
        row("relay model: wiring", "SafetyPanel", "SA1003", "TxtP(17)", "接线", Kind::Text, "", "");
        row("temperature model: temperature 4", "SafetyPanel", "SA1001", "TxtP(17)", "温度4",
            Kind::Temperature, "℃", "");
        row("relay model: current sum", "SafetyPanel", "SA1003", "TxtP(20)", "电流矢量和", Kind::Current, "A",
            "Text2");
        row("harmonic distortion", "SafetyPanel", "SA1001", "TxtP(13)", "总谐波IC", Kind::Ratio, "%", "");
        row("total reactive power", "SafetyPanel", "SA1001", "Text3(13)", "总无功", Kind::ReactivePower,
            "var", "");
        row("wireless resistance", "WirelessSafetyPanel", "SW1001", "TxtP(35)", "电阻值4", Kind::Resistance,
            "Ω", "");
        // A raw count carries no unit.
        row("wireless analog input", "WirelessSafetyPanel", "SW1001", "TxtP(26)", "模拟量1", Kind::RawCount,
            "", "");
        // On Alarm6 the voltage range box is Text10.
        row("alarm total voltage", "Alarm6Panel", "MQ28K1", "Text3(1)", "总电压", Kind::Voltage, "V",
            "Text10");
        row("alarm reverse reactive energy", "Alarm6Panel", "MQ28K1", "Text3(49)", "6路反无功电度",
            Kind::Energy, "kvarh", "");
        row("alarm threshold", "Alarm6Panel", "MQ28K1", "Text3(70)", "继电器7阈值", Kind::Ratio, "%", "");
        row("alarm function", "Alarm24Panel", "KX1001", "Text3(71)", "24路功能", Kind::Text, "", "");
        row("24-channel alarm voltage", "Alarm24Panel", "KX1001", "Text3(23)", "24路电压", Kind::Voltage, "V",
            "Text1(0)");
    }
    // After a tick on the demo bus, a box is described as what a person reads it as by its caption.
    void whatABoxMeasures() {
        QFETCH(QString, panel);
        QFETCH(QString, model);
        QFETCH(QString, box);
        QFETCH(QString, caption);
        QFETCH(int, kind);
        QFETCH(QString, unit);
        QFETCH(QString, range);
        Opened opened(panel, model);
        // The description is read from valueFields only after one tick has run on the module.
        opened.panel->pollOnce();
        const QList<ValueColumn> fields = opened.panel->valueFields();
        // Boxes are matched by their name string, for example "Text3(4)". The failure message
        // names the box that was not found.
        const auto it =
            std::find_if(fields.begin(), fields.end(), [&](const ValueColumn& f) { return f.name == box; });
        QVERIFY2(it != fields.end(), qPrintable(box));
        QCOMPARE(it->caption, caption);
        // The kind is compared as an int because the data column holds it as an int.
        QCOMPARE(int(it->kind), kind);
        QCOMPARE(it->unit, unit);
        QCOMPARE(it->range, range);
    }

    void rangeBoxScalesItsBoxes_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("model");
        // Each row is a panel with at least one range-scaled box. AH1005 is listed separately
        // because its channels are grouped against the range boxes differently.
        QTest::newRow("Ac8") << "Ac8Panel"
                             << "AH1001";
        QTest::newRow("AH1005, regrouped") << "Ac8Panel"
                                           << "AH1005";
        QTest::newRow("Ac14") << "Ac14Panel"
                              << "AN1001";
        QTest::newRow("Ac6") << "Ac6Panel"
                             << "MQ28F1";
        QTest::newRow("Alarm6") << "Alarm6Panel"
                                << "MQ28K1";
        QTest::newRow("Alarm24") << "Alarm24Panel"
                                 << "KX1001";
        QTest::newRow("Meter3Relay") << "Meter3RelayPanel"
                                     << "MQ46E1";
        QTest::newRow("Power12C") << "Power12CPanel"
                                  << "PR1001";
        QTest::newRow("Power4Loop") << "Power4LoopPanel"
                                    << "MQ46G1";
        QTest::newRow("Safety") << "SafetyPanel"
                                << "SA1003";
    }
    // On the demo module, doubling the range box a box is said to be read against doubles what the box
    // shows, and leaves the boxes read against the other range box as they were.
    void rangeBoxScalesItsBoxes() {
        QFETCH(QString, panel);
        QFETCH(QString, model);
        Opened opened(panel, model);
        TestPanel& p = *opened.panel;
        // The user tells the AH1005 layout by its check box.
        if (auto* check2 = p.findChild<QCheckBox*>(QStringLiteral("Check2")); check2 && model == "AH1005")
            check2->click();
        // The baseline tick uses the range boxes as the panel opened with them.
        p.pollOnce();
        const QHash<QString, QString> before = opened.texts();
        // A QSet keeps each range box once, however many fields name it.
        QSet<QString> ranges;
        for (const ValueColumn& f : p.valueFields())
            if (!f.range.isEmpty()) ranges.insert(f.range);
        QVERIFY(!ranges.isEmpty());
        for (const QString& range : ranges) {
            auto* box = p.findChild<QLineEdit*>(range);
            QVERIFY2(box, qPrintable(range));
            const QString was = box->text();
            // Writes twice the number that fmt::leadingNumber takes from the old text, then ticks
            // so that every scaled box is recomputed against it.
            box->setText(QString::number(2 * fmt::leadingNumber(was)));
            p.pollOnce();
            const QHash<QString, QString> after = opened.texts();
            int scaled = 0;
            for (const ValueColumn& f : p.valueFields()) {
                if (f.range.isEmpty()) continue;
                const double old = before.value(f.name).toDouble();
                const double now = after.value(f.name).toDouble();
                const double expected = f.range == range ? 2 * old : old;
                // The absolute 2e-4 allows for the last printed decimal, and the 1e-6 relative
                // part covers large values. For an expected 500 the allowed gap is 2e-4 + 5e-4 =
                // 7e-4.
                QVERIFY2(
                    qAbs(now - expected) <= 2e-4 + 1e-6 * qAbs(expected),
                    qPrintable(QStringLiteral("%1 against %2: %3 then %4 with %5 doubled")
                                   .arg(f.name, f.range, before.value(f.name), after.value(f.name), range)));
                // A box that read 0 still reads 0 when doubled, so it proves nothing and is not
                // counted.
                if (f.range == range && old != 0) ++scaled;
            }
            // Every range box must visibly scale at least one box that read nonzero, or the
            // doubling check would pass vacuously.
            QVERIFY2(scaled > 0, qPrintable(range));
            // Restoring the text matters because `before` was taken with every range box at its
            // original value. Without it, the next range box's check would see this one's doubling
            // as a wrong change.
            box->setText(was);
        }
    }
};

QTEST_MAIN(TestAcFields)
#include "tst_acfields.moc"
