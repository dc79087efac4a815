#include "shell/PanelDispatch.h"

#include <QTest>

class TestDispatch : public QObject {
    Q_OBJECT

private slots:
    void panelFor_data();
    void panelFor();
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

QTEST_GUILESS_MAIN(TestDispatch)
#include "tst_dispatch.moc"
