// `qdtool read`: every control of the panel as JSON, as the user would see it.
#include "link/VirtualSerialLink.h"
#include "shell/ReadCommand.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"
#include "sim/SimClock.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QtTest>

using namespace qd;

namespace {
// What `qdtool read --demo --address N` prints, on a bus of its own.
QString readDemo(int address, int* exitCode) {
    auto bus = sim::Bus::demo();
    bus->setTimeScale(0);
    VirtualSerialLink link(bus.get(), 1);
    ReadOptions options;
    options.address = address;
    options.stillClock = true;
    QString printed, errors;
    QTextStream out(&printed), err(&errors);
    *exitCode = runRead(link, options, out, err);
    out.flush();
    return printed;
}
} // namespace

class TestReadCommand : public QObject {
    Q_OBJECT
private slots:
    void cleanup() { sim::SimClock::release(); }

    // With the simulated clock fixed, every demo address prints the same JSON run after run (what a
    // refactor compares before and after); moving the clock moves drifting readings and energy.
    void fixedClockRepeats_data() {
        QTest::addColumn<int>("address");
        const QStringList models = sim::demoModelCodes();
        for (int a = 1; a <= models.size(); ++a)
            QTest::addRow("%d %s", a, qPrintable(models[a - 1])) << a;
    }
    void fixedClockRepeats() {
        QFETCH(int, address);
        sim::SimClock::fix(600);
        int first = -1, second = -1;
        const QString once = readDemo(address, &first);
        QVERIFY(once.contains(QLatin1String("\"controls\"")));
        QCOMPARE(readDemo(address, &second), once);
        QCOMPARE(second, first);
    }
    void movedClockMovesEnergy() {
        // The six-channel alarm module counts energy from the clock.
        const int address = static_cast<int>(sim::demoModelCodes().indexOf(QStringLiteral("MQ28K1"))) + 1;
        int rc = -1;
        sim::SimClock::fix(600);
        const QString at600 = readDemo(address, &rc);
        QCOMPARE(rc, 0);
        sim::SimClock::advance(3600);
        QVERIFY(readDemo(address, &rc) != at600);
        sim::SimClock::fix(600);
        QCOMPARE(readDemo(address, &rc), at600);
    }

    void comboTextAndCheckedState() {
        auto bus = sim::Bus::demo();
        bus->setTimeScale(0);
        VirtualSerialLink link(bus.get(), 1);
        ReadOptions options;
        options.address = static_cast<int>(sim::demoModelCodes().indexOf(QStringLiteral("AW1001"))) + 1;
        QString printed, errors;
        QTextStream out(&printed), err(&errors);
        QCOMPARE(runRead(link, options, out, err), 0);
        QHash<QString, QJsonObject> controls;
        for (const QJsonValue& v :
             QJsonDocument::fromJson(printed.toUtf8()).object().value("controls").toArray())
            controls.insert(v.toObject().value("name").toString(), v.toObject());

        // A combo box prints the entry it shows.
        QCOMPARE(controls.value("ComVolt").value("text").toString(), QStringLiteral("100"));
        QCOMPARE(controls.value("ComCurren").value("text").toString(), QStringLiteral("100"));
        // Option buttons and check boxes print whether they are ticked; other buttons do not.
        QCOMPARE(controls.value("Option2").value("checked"), QJsonValue(true)); // read mode
        QCOMPARE(controls.value("Option1").value("checked"), QJsonValue(false));
        QCOMPARE(controls.value("Check1").value("checked"), QJsonValue(false));
        QCOMPARE(controls.value("Check_Phase").value("checked"), QJsonValue(false));
        QVERIFY(!controls.value("comzbzj").contains("checked"));
        QVERIFY(!controls.value("ComVolt").contains("checked"));
    }
};

QTEST_MAIN(TestReadCommand)
#include "tst_readcommand.moc"
