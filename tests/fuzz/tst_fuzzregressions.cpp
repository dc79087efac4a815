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

    // Hand-written edge inputs (not crashes the fuzzer found), run through every panel: no reply at all;
    // a valid identity with zero ranges, then 0xFF replies; 0xFF replies of the longest length with every
    // flag set; arbitrary replies to the command buttons. Whatever the panel, exchanges never overlap, the
    // scan step takes the identity only where the input holds a valid one, the panel asks after it, and
    // its error counter counts failed exchanges only: at least one where no valid reply ever comes, never
    // more than the panel's requests. Over-long replies are judged by their length and may count none.
    void regressions_data() {
        QTest::addColumn<QByteArray>("input");
        QTest::addColumn<bool>("identified");
        QTest::addColumn<int>("leastErrors");
        const QHash<QString, QPair<bool, int>> expected{{QStringLiteral("edge-empty"), {false, 1}},
                                                        {QStringLiteral("edge-zero-ranges"), {true, 1}},
                                                        {QStringLiteral("edge-long-ff"), {false, 0}},
                                                        {QStringLiteral("edge-commands"), {false, 0}}};
        const QStringList panels = fuzz::fuzzedPanels();
        const QFileInfoList files = filesIn(QStringLiteral("regressions"));
        QCOMPARE(files.size(), expected.size()); // every input has its expectation here
        for (const QFileInfo& file : files) {
            QVERIFY2(expected.contains(file.fileName()), qPrintable(file.fileName()));
            const QByteArray input = contents(file.filePath());
            const auto [identified, leastErrors] = expected.value(file.fileName());
            for (int p = 0; p < panels.size(); ++p) {
                QByteArray row = input.isEmpty() ? QByteArray(1, '\0') : input;
                row[0] = static_cast<char>(p);
                QTest::newRow(qPrintable(file.fileName() + QLatin1Char('/') + panels[p]))
                    << row << identified << leastErrors;
            }
        }
    }
    void regressions() {
        QFETCH(QByteArray, input);
        QFETCH(bool, identified);
        QFETCH(int, leastErrors);
        const fuzz::RunResult r = fuzz::runInput(input);
        QCOMPARE(r.overlaps, 0);
        QCOMPARE(r.identified, identified);
        QVERIFY2(r.requests >= 2, qPrintable(QString::number(r.requests))); // the identity, then the panel's
        // The alarm panels have no error counter.
        if (!r.errors.isEmpty()) {
            bool number = false;
            const int errors = r.errors.toInt(&number);
            QVERIFY2(
                number && errors >= leastErrors && errors <= r.requests - 1,
                qPrintable(r.errors + QStringLiteral(" errors, requests ") + QString::number(r.requests)));
        }
    }

    // The seeds are good replies: every one is asked for, identifies the module and counts no error.
    void corpus_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QByteArray>("input");
        for (const QFileInfo& file : filesIn(QStringLiteral("corpus")))
            QTest::newRow(qPrintable(file.fileName()))
                << file.fileName().section(QLatin1Char('-'), 0, 0) << contents(file.filePath());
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
