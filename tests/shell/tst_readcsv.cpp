// `qdtool read --csv`: the recorded rows without windows, and a run until interrupted.
#include "link/VirtualSerialLink.h"
#include "shell/CommandLine.h"
#include "shell/ReadCommand.h"
#include "sim/Bus.h"
#include "sim/Catalog.h"
#include "support/CsvFields.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest>

using namespace qd;

namespace {
int demoAddress(const char* model) {
    return static_cast<int>(sim::demoModelCodes().indexOf(QString::fromLatin1(model))) + 1;
}

// Lines of CSV text, the last one ended.
QStringList linesOf(const QString& text) {
    if (!text.endsWith(QStringLiteral("\r\n"))) return {QStringLiteral("last line not ended")};
    return text.chopped(2).split(QStringLiteral("\r\n"));
}
} // namespace

class TestReadCsv : public QObject {
    Q_OBJECT
private slots:
    void commandLine_data() {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<int>("ticks");
        QTest::newRow("csv to a file") << QStringList{"read", "--csv", "a.csv", "--ticks", "3"} << true << 3;
        QTest::newRow("until interrupted") << QStringList{"read", "--csv", "-", "--ticks", "0"} << true << 0;
        QTest::newRow("0 without csv") << QStringList{"read", "--ticks", "0"} << false << 0;
        QTest::newRow("negative") << QStringList{"read", "--csv", "-", "--ticks", "-1"} << false << 0;
    }
    void commandLine() {
        QFETCH(QStringList, args);
        QFETCH(bool, valid);
        QFETCH(int, ticks);
        const CommandLine cl = CommandLine::parse(QStringList{"qdtool"} + args);
        QCOMPARE(cl.error.isEmpty(), valid);
        if (valid) QCOMPARE(cl.ticks, ticks);
    }

    // "-": the CSV alone on standard output (no JSON, no byte-order mark), a row per tick at the
    // panel's period.
    void csvOnStandardOutput() {
        auto bus = sim::Bus::demo();
        bus->setTimeScale(0);
        VirtualSerialLink link(bus.get(), 1);
        ReadOptions options;
        options.address = demoAddress("AH1001");
        options.ticks = 3;
        options.csv = QStringLiteral("-");
        QBuffer printed;
        printed.open(QIODevice::WriteOnly);
        QString errors;
        QTextStream out(&printed), err(&errors);
        QElapsedTimer t;
        t.start();
        QCOMPARE(runRead(link, options, out, err), 0);
        QVERIFY(t.elapsed() >= 2 * 200); // Ac8Panel polls every 200 ms
        QCOMPARE(errors, QString());
        const QByteArray bytes = printed.data();
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = linesOf(QString::fromUtf8(bytes));
        QCOMPARE(lines.size(), 4);
        QVERIFY(lines[0].startsWith(QStringLiteral("时间,轮次,状态,")));
        QVERIFY(lines[0].contains(QStringLiteral(" Text3(1),")));
        const qsizetype columns = csvFieldsOf(lines[0]).size();
        for (int i = 1; i <= 3; ++i) {
            const QStringList row = csvFieldsOf(lines[i]);
            QCOMPARE(row.size(), columns);
            QCOMPARE(row[1], QString::number(i));
            QCOMPARE(row[2], QStringLiteral("good"));
        }
    }

    // A CSV that cannot be created ends the run before any tick, with the reason.
    void aFileThatCannotBeCreated() {
        auto bus = sim::Bus::demo();
        bus->setTimeScale(0);
        VirtualSerialLink link(bus.get(), 1);
        QTemporaryDir dir;
        ReadOptions options;
        options.address = demoAddress("AH1001");
        options.csv = dir.filePath(QStringLiteral("missing/a.csv"));
        QString printed, errors;
        QTextStream out(&printed), err(&errors);
        bus->clearRequests();
        QCOMPARE(runRead(link, options, out, err), 2);
        QVERIFY(errors.startsWith(QStringLiteral("cannot write ")));
        QCOMPARE(printed, QString());
    }

#ifdef Q_OS_UNIX
    // SIGTERM in the middle of `--ticks 0`: the run ends after the tick in progress, the file whole.
    void sigtermLeavesACompleteFile() {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("run.csv"));
        QProcess tool;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        tool.setProcessEnvironment(env);
        tool.start(QStringLiteral(QD_TOOL_PATH),
                   {QStringLiteral("read"), QStringLiteral("--demo"), QStringLiteral("--address"),
                    QString::number(demoAddress("AH1001")), QStringLiteral("--ticks"), QStringLiteral("0"),
                    QStringLiteral("--csv"), path});
        QVERIFY(tool.waitForStarted());
        // Rows come in at the poll period; some ticks, then the signal, at a moment of its own.
        QElapsedTimer t;
        t.start();
        int rows = 0;
        while (t.elapsed() < 20000 && rows < 4) {
            QTest::qWait(50);
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) rows = static_cast<int>(f.readAll().count("\r\n")) - 1;
        }
        QVERIFY2(rows >= 4, qPrintable(QString::fromLocal8Bit(tool.readAllStandardError())));
        QTest::qWait(70); // somewhere inside a tick or between two
        tool.terminate();
        QVERIFY(tool.waitForFinished(5000));
        QCOMPARE(tool.exitStatus(), QProcess::NormalExit);
        QCOMPARE(tool.exitCode(), 0);

        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = linesOf(QString::fromUtf8(bytes.mid(3)));
        QVERIFY(lines.size() >= 5);
        const qsizetype columns = csvFieldsOf(lines[0]).size();
        for (int i = 1; i < lines.size(); ++i) {
            const QStringList row = csvFieldsOf(lines[i]);
            QCOMPARE(row.size(), columns);
            QCOMPARE(row[1], QString::number(i));
        }
    }
#endif
};

QTEST_MAIN(TestReadCsv)
#include "tst_readcsv.moc"
