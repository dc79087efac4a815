// `qdtool read`: every control of the panel as JSON, as the user would see it.
#include "link/VirtualSerialLink.h"
#include "shell/ReadCommand.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QtTest>

using namespace qd;

class TestReadCommand : public QObject {
    Q_OBJECT
private slots:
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
