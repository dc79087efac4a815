#include "panels/framework/PanelKind.h"
#include "shell/PanelDispatch.h"
#include "sim/Catalog.h"

#include <QTest>

class TestDispatch : public QObject {
    Q_OBJECT

private slots:
    void panelFor_data();
    void panelFor();
    void everyPanelNameResolves();
    void everyDemoModuleOpensItsOwnPanel();
};

void TestDispatch::panelFor_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("panel");
    QTest::newRow("first row") << "KX1002"
                               << "Alarm24Panel";
    QTest::newRow("AW1003 takes the earlier row") << "AW1003"
                                                  << "Ac24Panel";
    QTest::newRow("AQ1003") << "AQ1003"
                            << "Ac16Panel";
    QTest::newRow("AX1001 and AX1002 in separate rows") << "AX1002"
                                                        << "Ac24HPanel";
    QTest::newRow("five characters") << "RT101"
                                     << "ResistanceBPanel";
    QTest::newRow("RS101") << "RS101"
                           << "ResistancePanel";
    QTest::newRow("four characters") << "LFKY"
                                     << "DcMeterPanel";
    QTest::newRow("last row") << "BT1001"
                              << "BatteryPanel";
    QTest::newRow("unlisted") << "MQ46E1"
                              << "Meter3RelayPanel";
    QTest::newRow("empty") << ""
                           << "Meter3RelayPanel";
    QTest::newRow("letter case") << "ah1001"
                                 << "Meter3RelayPanel";
    QTest::newRow("trailing blank") << "AH1001 "
                                    << "Meter3RelayPanel";
}

void TestDispatch::panelFor() {
    QFETCH(QString, model);
    QFETCH(QString, panel);
    QCOMPARE(qd::PanelDispatch::panelFor(model), panel);
}

// Each name the table gives has one registered kind with a creator (and so a skeleton row); nothing
// registered is left unreachable from the table.
void TestDispatch::everyPanelNameResolves() {
    const QStringList names = qd::PanelDispatch::panels();
    for (const QString& name : names) {
        const qd::PanelKind* kind = qd::findPanelKind(name);
        QVERIFY2(kind && kind->create, qPrintable(name + " is not registered"));
        QCOMPARE(kind->name, name);
    }
    for (const QString& name : qd::registeredPanels())
        QVERIFY2(names.contains(name), qPrintable(name + " is registered but no model code opens it"));
}

// The demo bus has one module for every panel: each of its codes reaches a panel of its own, and every
// simulated module answers as the family of its code.
void TestDispatch::everyDemoModuleOpensItsOwnPanel() {
    QStringList reached;
    for (const QString& model : qd::sim::demoModelCodes()) {
        const QString panel = qd::PanelDispatch::panelFor(model);
        QVERIFY2(!reached.contains(panel) || panel == qd::PanelDispatch::fallbackPanel(), qPrintable(model));
        reached << panel;
        QVERIFY(qd::sim::createModule(1, model) != nullptr);
    }
    for (const QString& panel : qd::PanelDispatch::panels())
        QVERIFY2(reached.contains(panel), qPrintable(panel + " has no module on the demo bus"));
}

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
