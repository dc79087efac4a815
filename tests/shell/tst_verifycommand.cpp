// `qdtool verify`: each point taken from the module's panel, the verdict naming what failed, and the
// certificate beside it; on a bus of its own that stands in for the source as the demo does.
#include "core/Verification.h"
#include "link/VirtualSerialLink.h"
#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"
#include "shell/VerifyCommand.h"
#include "sim/AcModules.h"
#include "sim/Bus.h"
#include "sim/FeedPoint.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using namespace qd;

namespace {
// An AC acquisition module at address 5 that the run feeds each point, as `verify --demo` does.
struct VerifyBench {
    PanelRig rig; // its bus, link and selection are the ones the command uses too
    sim::AcModule* module = nullptr;
    int exitCode = -1;
    QString errors;

    VerifyBench() {
        module = dynamic_cast<sim::AcModule*>(&rig.bus.add(5, QStringLiteral("AH1001")));
        // The module's own small errors are gone: what a test pushes is all there is.
        for (int c = 0; c < module->channels(); ++c)
            module->setError(c, {});
    }
    QJsonObject run(VerifyOptions options) {
        options.address = 5;
        if (options.points.isEmpty()) options.points = {QStringLiteral("U=100%,I=100%")};
        if (!options.apply)
            options.apply = [this](const Point& point) {
                for (const PointValue& v : point.values)
                    sim::feedPoint(*module, v.kind, v.value, v.percent);
            };
        QString printed;
        QTextStream out(&printed), err(&errors);
        exitCode = runVerify(rig.link, options, out, err);
        out.flush();
        err.flush();
        return QJsonDocument::fromJson(printed.toUtf8()).object();
    }
    // "所有额定值校正" through the module's own panel, fed its rated values.
    void calibrateRated() {
        rig.selected.address = QStringLiteral("5");
        std::unique_ptr<TestPanel> panel(findPanelKind(QStringLiteral("Ac8Panel"))->create(rig.env));
        panel->pollTimer()->stop();
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        enterSetupMode(*panel);
        clickOn(*panel, QStringLiteral("comzbzj"));
    }
};
} // namespace

class TestVerifyCommand : public QObject {
    Q_OBJECT
private slots:
    // One channel 1 % out fails, and is named first; after the rated-value step through the panel the
    // same run passes.
    void failsUntilCalibrated() {
        VerifyBench b;
        b.module->setError(2, {.gain = 1.01, .offset = 0});
        const QJsonObject failed = b.run({.serial = QStringLiteral("SN001")});
        QCOMPARE(failed.value("verdict").toString(), QStringLiteral("FAIL"));
        QCOMPARE(b.exitCode, 1);
        const QJsonArray boxes = failed.value("failed").toArray();
        QCOMPARE(boxes.size(), 1);
        QCOMPARE(boxes[0].toObject().value("control").toString(), QStringLiteral("Text3(3)"));
        QCOMPARE(boxes[0].toObject().value("caption").toString(), QStringLiteral("3路"));
        QCOMPARE(failed.value("model").toString(), QStringLiteral("AH1001"));

        b.calibrateRated();
        const QJsonObject passed = b.run({.serial = QStringLiteral("SN001")});
        QCOMPARE(passed.value("verdict").toString(), QStringLiteral("PASS"));
        QCOMPARE(b.exitCode, 0);
        QVERIFY(passed.value("failed").toArray().isEmpty());
    }

    // A module that falls silent during the second point: that point is not measured, never a pass.
    void silentModuleIsNotMeasured() {
        VerifyBench b;
        int points = 0;
        const QJsonObject r = b.run(
            {.points = {QStringLiteral("U=100%"), QStringLiteral("U=50%")}, .apply = [&](const Point& point) {
                 sim::feedPoint(*b.module, Kind::Voltage, point.values[0].value, true);
                 if (++points == 2) b.module->setFault(sim::Fault::Silence);
             }});
        QCOMPARE(r.value("verdict").toString(), QStringLiteral("NOT_MEASURED"));
        QCOMPARE(b.exitCode, 1);
        const QJsonArray shown = r.value("points").toArray();
        QCOMPARE(shown[0].toObject().value("verdict").toString(), QStringLiteral("PASS"));
        QCOMPARE(shown[1].toObject().value("verdict").toString(), QStringLiteral("NOT_MEASURED"));
    }

    // The certificate goes where asked; a folder that cannot take it leaves nothing, says why, and the
    // verdict is printed all the same.
    void certificateFiles() {
        VerifyBench b;
        QTemporaryDir dir;
        const QString pdf = dir.filePath(QStringLiteral("c.pdf")),
                      json = dir.filePath(QStringLiteral("c.json"));
        const QJsonObject r = b.run({.serial = QStringLiteral("SN7"), .report = pdf, .json = json});
        QCOMPARE(b.exitCode, 0);
        QVERIFY(QFile(pdf).size() > 1000);
        QFile record(json);
        QVERIFY(record.open(QIODevice::ReadOnly));
        QCOMPARE(r.value("sha256").toString(),
                 QString::fromLatin1(
                     QCryptographicHash::hash(record.readAll(), QCryptographicHash::Sha256).toHex()));

        const QString missing = dir.filePath(QStringLiteral("no/such/folder/c.pdf"));
        const QJsonObject refused = b.run({.serial = QStringLiteral("SN7"), .report = missing});
        QCOMPARE(b.exitCode, 2);
        QCOMPARE(refused.value("verdict").toString(), QStringLiteral("PASS"));
        QVERIFY(b.errors.contains(QStringLiteral("certificate not written")));
        QVERIFY(!QFile::exists(missing));
    }

    void refusedPoints_data() {
        QTest::addColumn<QString>("point");
        QTest::newRow("unknown key") << "X=1";
        QTest::newRow("no value") << "U=";
        QTest::newRow("a kind the panel does not show") << "T=20";
    }
    // A point that cannot be taken is refused before anything is captured.
    void refusedPoints() {
        QFETCH(QString, point);
        VerifyBench b;
        b.run({.points = {point}});
        QCOMPARE(b.exitCode, 2);
        QVERIFY2(b.errors.contains(point), qPrintable(b.errors));
    }
};

QTEST_MAIN(TestVerifyCommand)
#include "tst_verifycommand.moc"
