#include "link/VirtualSerialLink.h"
#include "shell/ReadCommand.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTextStream>
#include <QtTest>

using namespace qd;

// `qdtool read` on the demo bus: its exit code says whether the meter panels' ticks were good.
class TestMeterRead : public QObject {
    Q_OBJECT
private slots:
    void exitCodeFollowsTheTick_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("panel");
        const QStringList models = sim::demoModelCodes();
        const struct {
            const char* model;
            const char* panel;
        } meters[] = {{"MQ28D1", "Meter3Panel"},
                      {"MQ35C1", "MeterLinePanel"},
                      {"MA1001", "Meter1RelayPanel"},
                      {"MQ46E1", "Meter3RelayPanel"}};
        for (const auto& m : meters) {
            QVERIFY(models.contains(m.model));
            QTest::addRow("%s answers", m.model) << m.model << true << m.panel;
            QTest::addRow("%s at an empty address", m.model) << m.model << false << m.panel;
        }
    }
    void exitCodeFollowsTheTick() {
        QFETCH(QString, model);
        QFETCH(bool, present);
        QFETCH(QString, panel);
        auto bus = sim::Bus::demo();
        bus->setTimeScale(0);
        VirtualSerialLink link(bus.get(), 1);
        ReadOptions options;
        options.address = present ? static_cast<int>(sim::demoModelCodes().indexOf(model)) + 1 : 200;
        options.model = model;
        QString printed, errors;
        QTextStream out(&printed), err(&errors);
        const int code = runRead(link, options, out, err);
        QCOMPARE(code, present ? 0 : 1);
        const QJsonObject json = QJsonDocument::fromJson(printed.toUtf8()).object();
        QCOMPARE(json.value("panel").toString(), panel);
    }
};

QTEST_MAIN(TestMeterRead)
#include "tst_meterread.moc"
