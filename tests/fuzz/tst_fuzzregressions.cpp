#include "ReplyHarness.h"

#include <QDir>
#include <QFile>
#include <QtTest>

using namespace qd;

namespace {
QByteArray contents(const QString& path) {
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}
QFileInfoList filesIn(const QString& folder) {
    const QString dir = QFINDTESTDATA("../../fuzz/" + folder);
    return dir.isEmpty() ? QFileInfoList() : QDir(dir).entryInfoList(QDir::Files, QDir::Name);
}
} // namespace

class TestFuzzRegressions : public QObject {
    Q_OBJECT
private slots:
    void cleanupTestCase() { fuzz::restoreWaits(); }

    // Each input that once crashed, through every panel (the panel byte depends on which panels exist).
    void regressions_data() {
        QTest::addColumn<QByteArray>("input");
        const QStringList panels = fuzz::fuzzedPanels();
        for (const QFileInfo& file : filesIn(QStringLiteral("regressions"))) {
            const QByteArray input = contents(file.filePath());
            for (int p = 0; p < panels.size(); ++p) {
                QByteArray row = input.isEmpty() ? QByteArray(1, '\0') : input;
                row[0] = static_cast<char>(p);
                QTest::newRow(qPrintable(file.fileName() + QLatin1Char('/') + panels[p])) << row;
            }
        }
    }
    void regressions() {
        QFETCH(QByteArray, input);
        const fuzz::RunResult r = fuzz::runInput(input);
        QVERIFY(r.requests >= 1);
    }

    // The seeds are good replies: every one is asked for, identifies the module and counts no error.
    void corpus_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QByteArray>("input");
        for (const QFileInfo& file : filesIn(QStringLiteral("corpus")))
            QTest::newRow(qPrintable(file.fileName())) << file.fileName().section(QLatin1Char('-'), 0, 0)
                                                       << contents(file.filePath());
    }
    void corpus() {
        QFETCH(QString, panel);
        QFETCH(QByteArray, input);
        QVERIFY2(fuzz::fuzzedPanels().contains(panel), qPrintable(panel + " is not built"));
        const fuzz::RunResult r = fuzz::runInput(input);
        QCOMPARE(r.panel, panel); // the seed names its panel
        const char* stale = "stale seed: regenerate with fuzz_seeds fuzz/corpus";
        QVERIFY2(r.identified, stale);
        QVERIFY2(r.requests == r.replies, stale);
        // The alarm panels have no error counter: nothing to compare.
        QVERIFY2(r.errors == QLatin1String("0") || (r.errors.isEmpty() && panel.startsWith("Alarm")), stale);
    }
};

QTEST_MAIN(TestFuzzRegressions)
#include "tst_fuzzregressions.moc"
