// What every panel's value boxes measure: a kind, a unit where the kind has one, a range box that exists,
// and numbers in the boxes said to hold numbers.
#include "core/Kind.h"
#include "core/ModelCatalog.h"
#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/ValueRecorder.h"
#include "sim/Catalog.h"
#include "support/PanelRig.h"

#include <QLineEdit>
#include <QtTest>
#include <memory>

using namespace qd;

class TestFields : public QObject {
    Q_OBJECT
private slots:
    void keys_data() {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("kind");
        QTest::newRow("voltage") << "U" << int(Kind::Voltage);
        QTest::newRow("lower case") << "pf" << int(Kind::PowerFactor);
        QTest::newRow("output") << "O" << int(Kind::Output);
        QTest::newRow("not a point key") << "X" << int(Kind::Unknown);
        QTest::newRow("empty") << "" << int(Kind::Unknown);
    }
    // The keys a verification point names its quantities by.
    void keys() {
        QFETCH(QString, key);
        QFETCH(int, kind);
        QCOMPARE(int(kindOfKey(key)), kind);
    }

    void everyValueBoxIsDescribed_data() {
        QTest::addColumn<QString>("panel");
        for (const QString& name : registeredPanels())
            QTest::newRow(qPrintable(name)) << name;
    }
    // Every value box of every panel, shown or hidden, says what it measures.
    void everyValueBoxIsDescribed() {
        QFETCH(QString, panel);
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        std::unique_ptr<TestPanel> p(findPanelKind(panel)->create(rig.env));
        p->pollTimer()->stop();
        const QList<ValueColumn> fields = p->valueFields();
        QVERIFY(!fields.isEmpty());
        QStringList faults;
        for (const ValueColumn& f : fields) {
            const KindInfo& info = infoOf(f.kind);
            if (f.kind == Kind::Unknown)
                faults << f.name + QStringLiteral(" has no kind");
            else if (info.hasUnit && f.unit.isEmpty())
                faults << f.name + QStringLiteral(" has no unit");
            if (!f.range.isEmpty() && !p->hasControl(f.range))
                faults << f.name + QStringLiteral(" is read against a missing ") + f.range;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }

    void numericBoxesHoldNumbers_data() {
        QTest::addColumn<QString>("model");
        for (const auto& m : ModelCatalog::standard().demoBus())
            QTest::newRow(qPrintable(m.code)) << m.code;
    }
    // On the demo bus, a box said to hold a number shows one (or nothing): a text kind is never mistaken
    // for a measurement. A sensor's state in place of its reading (the demo leaves a channel open) is
    // no text kind: trends leave a gap there.
    void numericBoxesHoldNumbers() {
        static const QStringList states{QStringLiteral("断线"), QStringLiteral("故障"),
                                        QStringLiteral("超量程或断线")};
        QFETCH(QString, model);
        PanelRig rig;
        sim::Module& m = rig.bus.add(sim::createModule(1, model));
        rig.selected.modelCode = model;
        rig.selected.voltageRange = static_cast<qint16>(m.voltageRange());
        rig.selected.currentRange = static_cast<qint16>(m.currentRange());
        std::unique_ptr<TestPanel> p(
            findPanelKind(ModelCatalog::standard().panelFor(model))->create(rig.env));
        p->pollTimer()->stop();
        for (int tick = 0; tick < 2; ++tick)
            p->pollOnce();
        QStringList faults;
        for (const ValueColumn& f : p->valueFields()) {
            if (!infoOf(f.kind).numeric || !f.box) continue;
            const QString text = f.box->text().trimmed();
            bool ok = text.isEmpty() || states.contains(text);
            if (!ok) text.toDouble(&ok);
            if (!ok) faults << f.name + QStringLiteral(" shows ") + text;
        }
        QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
    }
};

QTEST_MAIN(TestFields)
#include "tst_fields.moc"
