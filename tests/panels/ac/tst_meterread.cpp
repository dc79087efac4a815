/*
 * Runs the read command against the simulated demo bus through a virtual serial link and checks
 * its exit code and printed JSON for four meter models. Each model is read once at its own demo
 * address and once at the empty address 200. init pins the simulated clock and cleanup frees it,
 * so the decoded frequency is the same on every run.
 */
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

// `qdtool read` on the demo bus: its exit code says whether the meter panels' ticks were good, and the
// JSON carries what the tick decoded.
class TestMeterRead : public QObject {
    Q_OBJECT
private slots:
    // The simulated clock stands at 0: the meters' line frequency is 50 + 0.02 × sin(50 × 1.3) =
    // 50.0165 Hz, shown as 50.02.
    void init() { sim::SimClock::fix(0); }
    void cleanup() { sim::SimClock::release(); }

    // Two rows per meter, one where the bus answers and one where nothing does; each names the
    // panel the JSON must report and the text box that carries the frequency.
    void exitCodeFollowsTheTick_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("frequencyBox");
        const QStringList models = sim::demoModelCodes();
        const struct {
            const char* model;
            const char* panel;
            const char* frequencyBox;
        } meters[] = {{"MQ28D1", "Meter3Panel", "Text3(6)"},
                      {"MQ35C1", "MeterLinePanel", "Text3(15)"},
                      {"MA1001", "Meter1RelayPanel", "Text3(5)"},
                      {"MQ46E1", "Meter3RelayPanel", "Text3(15)"}};
        for (const auto& m : meters) {
            // Guards the table: a code missing from the list would give indexOf -1, so its row
            // would read address 0.
            QVERIFY(models.contains(m.model));
            QTest::addRow("%s answers", m.model) << m.model << true << m.panel << m.frequencyBox;
            QTest::addRow("%s at an empty address", m.model) << m.model << false << m.panel << m.frequencyBox;
        }
    }
    void exitCodeFollowsTheTick() {
        QFETCH(QString, model);
        QFETCH(bool, present);
        QFETCH(QString, panel);
        QFETCH(QString, frequencyBox);
        auto bus = sim::Bus::demo();
        bus->setTimeScale(0);
        VirtualSerialLink link(bus.get(), 1);
        ReadOptions options;
        // The k-th code in demoModelCodes, counting from 0, is read at address k + 1.
        options.address = present ? static_cast<int>(sim::demoModelCodes().indexOf(model)) + 1 : 200;
        options.model = model;
        QString printed, errors;
        QTextStream out(&printed), err(&errors);
        const int code = runRead(link, options, out, err);
        QCOMPARE(code, present ? 0 : 1);
        // The panel name is checked on failed reads too, so the JSON still names the panel for an
        // empty address.
        const QJsonObject json = QJsonDocument::fromJson(printed.toUtf8()).object();
        QCOMPARE(json.value("panel").toString(), panel);
        QString frequency;
        // If no control has the frequency box's name, frequency stays empty.
        for (const QJsonValue& v : json.value("controls").toArray())
            if (v.toObject().value("name").toString() == frequencyBox)
                frequency = v.toObject().value("text").toString();
        if (present)
            QCOMPARE(frequency, QStringLiteral("50.02"));
        else
            QVERIFY(frequency != QStringLiteral("50.02")); // nothing decoded from an empty address
    }
};

QTEST_MAIN(TestMeterRead)
#include "tst_meterread.moc"
