#include "link/ModbusCrc.h"
#include "panels/framework/PanelKind.h"
#include "shell/PanelDispatch.h"
#include "sim/AcModules.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"

#include <QTest>

class TestDispatch : public QObject {
    Q_OBJECT

private slots:
    void panelFor_data();
    void panelFor();
    void firstMatchingRowWins();
    void extraModelRowReachesPanelAndDemoModule();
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
    // The two MQ28K rows stand apart, the second far down the table.
    QTest::newRow("MQ28K1") << "MQ28K1"
                            << "Alarm6Panel";
    QTest::newRow("MQ28K2") << "MQ28K2"
                            << "Alarm6Panel";
    QTest::newRow("MQ28K3 is unlisted") << "MQ28K3"
                                        << "Meter3RelayPanel";
    // Codes whose panel rows are split by the models' own differences.
    QTest::newRow("DZ1003, levels only") << "DZ1003"
                                         << "Dc32Panel";
    QTest::newRow("DZ1004") << "DZ1004"
                            << "Dc32Panel";
    QTest::newRow("SA1003, relays") << "SA1003"
                                    << "SafetyPanel";
    QTest::newRow("SA1005") << "SA1005"
                            << "SafetyPanel";
    QTest::newRow("PL1002") << "PL1002"
                            << "Power12APanel";
    QTest::newRow("AH1005") << "AH1005"
                            << "Ac8Panel";
    QTest::newRow("EM1006 after EN") << "EM1006"
                                     << "DcMeterPanel";
    QTest::newRow("EN1002") << "EN1002"
                            << "DcMeterHPanel";
    QTest::newRow("TH1002 after TJ") << "TH1002"
                                     << "ThermocouplePanel";
    QTest::newRow("RT1003 after RS") << "RT1003"
                                     << "ResistanceBPanel";
    QTest::newRow("MQ17D2") << "MQ17D2"
                            << "Meter3Panel";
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

// A code in two rows opens the panel of the first; a row without a panel holds a code for the
// simulator only and leaves it to later rows and the fallback.
void TestDispatch::firstMatchingRowWins() {
    const qd::ModelCatalog catalog({
        {.codes = {"XA1001"}, .family = qd::Family::Meter},
        {.codes = {"XA1001", "XB1001"}, .panel = "Ac8Panel", .family = qd::Family::Ac},
        {.codes = {"XB1001", "XC1001"}, .panel = "Dc12Panel", .family = qd::Family::Dc},
        {.codes = {"XD1001"}, .family = qd::Family::Meter},
    });
    QCOMPARE(qd::PanelDispatch::panelFor("XA1001", catalog), QStringLiteral("Ac8Panel"));
    QCOMPARE(qd::PanelDispatch::panelFor("XB1001", catalog), QStringLiteral("Ac8Panel"));
    QCOMPARE(qd::PanelDispatch::panelFor("XC1001", catalog), QStringLiteral("Dc12Panel"));
    QCOMPARE(qd::PanelDispatch::panelFor("XD1001", catalog), QStringLiteral("Meter3RelayPanel"));
    QCOMPARE(qd::PanelDispatch::panelFor("AH1001", catalog), QStringLiteral("Meter3RelayPanel"));
    QCOMPARE(qd::PanelDispatch::panels(catalog), QStringList({"Ac8Panel", "Dc12Panel", "Meter3RelayPanel"}));
}

// A model added as one row of the catalogue opens its panel, answers on the simulated bus as that
// panel's module with the row's ranges, and stands on the demo bus at the row's address.
void TestDispatch::extraModelRowReachesPanelAndDemoModule() {
    std::vector<qd::ModelRow> rows = qd::ModelCatalog::standard().rows();
    rows.push_back({.codes = {"ZZ1001"},
                    .panel = "Ac16Panel",
                    .family = qd::Family::Ac,
                    .voltageRange = 400,
                    .currentRange = 10,
                    .demoAddress = 60});
    const qd::ModelCatalog catalog(rows);
    QCOMPARE(qd::PanelDispatch::panelFor("ZZ1001", catalog), QStringLiteral("Ac16Panel"));
    QCOMPARE(qd::PanelDispatch::panelFor("ZZ1001"), QStringLiteral("Meter3RelayPanel"));

    const QStringList demo = qd::sim::demoModelCodes(catalog);
    QCOMPARE(demo.value(59), QStringLiteral("ZZ1001"));
    auto bus = qd::sim::Bus::demo(nullptr, catalog);
    const qd::sim::Module* module = bus->module(60);
    QVERIFY(module);
    QCOMPARE(module->model(), QStringLiteral("ZZ1001"));
    QCOMPARE(module->voltageRange(), 400);
    QCOMPARE(module->currentRange(), 10);
    // The 16-channel AC module of AQ1001, register for register (channels, frequencies, powers,
    // energies), at the row's ranges.
    QVERIFY(dynamic_cast<const qd::sim::AcModule*>(module));
    auto aq = qd::sim::createModule(60, "AQ1001");
    aq->setRanges(400, 10);
    const QByteArray read = qd::withCrc(QByteArray::fromHex("3C030000004B"));
    const QByteArray reply = bus->module(60)->answer(read, 600);
    QCOMPARE(reply.size(), 5 + 2 * 0x4B);
    QCOMPARE(reply.toHex(' '), aq->answer(read, 600).toHex(' '));
    // The standard bus is as it was: addresses 1 to 44, nothing at 60.
    auto standard = qd::sim::Bus::demo();
    QVERIFY(!standard->module(60));
    QCOMPARE(standard->module(2)->model(), QStringLiteral("AQ1001"));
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
