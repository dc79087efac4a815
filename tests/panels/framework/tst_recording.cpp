// Recording a panel's values to CSV and watching them as trends.
#include "panels/framework/PanelKind.h"
#include "panels/framework/PanelRecording.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/TrendModel.h"
#include "panels/framework/TrendWindow.h"
#include "panels/framework/ValueRecorder.h"
#include "sim/Module.h"
#include "support/CsvFields.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QChartView>
#include <QCheckBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLineSeries>
#include <QListWidget>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QValueAxis>
#include <QtTest>
#include <cmath>
#include <csignal>
#include <memory>
#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

using namespace qd;

namespace {
// Builds the panel of the registered kind on the rig's environment and stops its poll timer, so
// the bus is read only when a test calls pollOnce; the caller owns the panel.
std::unique_ptr<TestPanel> open(PanelRig& rig, const QString& name) {
    std::unique_ptr<TestPanel> panel(findPanelKind(name)->create(rig.env));
    panel->pollTimer()->stop();
    return panel;
}

QByteArray contents(const QString& path) {
    QFile f(path);
    // An unopenable file reads as empty, so a missing file fails the caller's checks rather than
    // this helper.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The lines of a recorded file after its byte-order mark, which it must have.
QStringList recordedLines(const QString& path) {
    const QByteArray bytes = contents(path);
    // A missing mark or an unended last line comes back as a single line naming the fault, which
    // then fails the callers' size and content comparisons with a readable message.
    if (!bytes.startsWith("\xEF\xBB\xBF")) return {QStringLiteral("no byte-order mark")};
    QString text = QString::fromUtf8(bytes.mid(3));
    // Every line, the last included, must end in CRLF; chopping the final one before splitting
    // keeps an empty entry off the end, so a header and three rows give four entries.
    if (!text.endsWith(QStringLiteral("\r\n"))) return {QStringLiteral("last line not ended")};
    text.chop(2);
    return text.split(QStringLiteral("\r\n"));
}

PanelRecording* recordingOf(TestPanel& panel) {
    // The recorder is found by object name, so renaming it breaks these tests.
    return panel.findChild<PanelRecording*>(QStringLiteral("PanelRecording"));
}

// The current text of each column's box, in column order, which is what a recorded row must hold
// after the tick.
QStringList boxTexts(TestPanel& panel, const QList<ValueColumn>& columns) {
    QStringList texts;
    for (const ValueColumn& c : columns)
        texts << panel.textOf(c.name);
    return texts;
}
} // namespace

class TestRecording : public QObject {
    Q_OBJECT
private slots:
    // Test mode points QStandardPaths at test folders, so the proposed file name and any file
    // written stay out of the user's documents.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    // Ticks of a panel against its simulated module: the header names every box by caption and name,
    // each tick is one row whose values are the boxes' texts at its end, a failed tick says "error".
    void rowsOfThreeTicksAreTheBoxes() {
        PanelRig rig;
        sim::Module& module = rig.bus.add(1, "AH1001");
        rig.selected.modelCode = QStringLiteral("AH1001");
        auto panel = open(rig, QStringLiteral("Ac8Panel"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("ac8.csv"));
        ScriptedPrompts prompts;
        // The save dialog is answered with this path.
        prompts.files << path;
        clickOn(*panel, QStringLiteral("CheRecord"));
        QVERIFY(recordingOf(*panel)->isRecording());
        // Starting the recording leaves the box ticked.
        QVERIFY(qobject_cast<QCheckBox*>(panel->control(QStringLiteral("CheRecord")))->isChecked());
        // The dialog offered <model>_<address>_<date-time>.csv in the documents folder.
        QCOMPARE(prompts.proposedFiles.size(), 1);
        // The proposed name is checked against the documents location, with model code and address
        // 1 before a date-time.
        const QString docs = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
        QVERIFY2(
            QRegularExpression(
                QStringLiteral("^%1/AH1001_1_\\d{8}-\\d{6}\\.csv$").arg(QRegularExpression::escape(docs)))
                .match(prompts.proposedFiles[0])
                .hasMatch(),
            qPrintable(prompts.proposedFiles[0]));

        const QList<ValueColumn> columns = valueColumns(panel.get());
        QList<QStringList> shown;
        QList<bool> good;
        // A second of slack before the first tick, for the check that each row's time lies between
        // this and the moment it is checked.
        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        for (int tick = 0; tick < 3; ++tick) {
            // Only the faulted read fails, so the ticks come out good, bad, good; the bad tick
            // must still write a row.
            if (tick == 1) module.setFault(sim::Fault::Silence, 1); // the first read of the second tick
            panel->pollOnce();
            good << panel->lastTickGood();
            // The box texts are kept as they stand after each tick, to compare against the rows
            // later.
            shown << boxTexts(*panel, columns);
        }
        QCOMPARE(good, (QList<bool>{true, false, true}));
        clickOn(*panel, QStringLiteral("CheRecord")); // unticked: the file is closed
        QVERIFY(!recordingOf(*panel)->isRecording());
        // A tick after unticking must write nothing, which the count of four lines below checks.
        panel->pollOnce();

        const QStringList lines = recordedLines(path);
        // Header plus one row per tick.
        QCOMPARE(lines.size(), 4);
        const QStringList header = csvFieldsOf(lines[0]);
        QCOMPARE(header.mid(0, 3), (QStringList{"时间", "轮次", "状态"}));
        // Three fixed fields, time, round and state, then one per value column.
        QCOMPARE(header.size(), 3 + columns.size());
        QVERIFY(columns.size() >= 20);
        // This panel's whole header as a spreadsheet shows it: caption, unit where the caption does not
        // say it, and the control's name (the first box, a hint, has no caption and no unit).
        QCOMPARE(
            lines[0],
            QStringLiteral(
                "时间,轮次,状态,Text3(0),1路 (V) · Text3(1),2路 (V) · Text3(2),3路 (V) · Text3(3),"
                "4路 (V) · Text3(4),5路 (A) · Text3(5),6路 (A) · Text3(6),7路 (A) · Text3(7),8路 (A) · "
                "Text3(8),"
                "AD1频率 (Hz) · Text3(9),AD2频率 (Hz) · Text3(10),"
                "1路有功 (W) · Text3(11),2路有功 (W) · Text3(12),3路有功 (W) · Text3(13),"
                "4路有功 (W) · Text3(14),5路有功 (W) · Text3(15),6路有功 (W) · Text3(16),"
                "COS1 · Text3(19),COS2 · Text3(20),COS3 · Text3(21),COS4 · Text3(22),"
                "COS5 · Text3(23),COS6 · Text3(24),1路无功 (var) · Text3(27),2路无功 (var) · Text3(28),"
                "3路无功 (var) · Text3(29),4路无功 (var) · Text3(30),5路无功 (var) · Text3(31),"
                "6路无功 (var) · Text3(32),KWh1 · Text3(35),KWh2 · Text3(36),"
                "KWh3 · Text3(37),KWh4 · Text3(38),KWh5 · Text3(39),KWh6 · Text3(40),-KWh1 · Text3(43),"
                "-KWh2 · Text3(44),-KWh3 · Text3(45),-KWh4 · Text3(46),-KWh5 · Text3(47),-KWh6 · Text3(48)"));
        // Text3 in index order, each headed by its caption without the colon, its unit, then its name.
        QCOMPARE(columns[0].name, QStringLiteral("Text3(0)"));
        const QString caption = panel->textOf(QStringLiteral("Label_Text3(1)"));
        QVERIFY(caption.endsWith(':') || caption.endsWith(QChar(0xFF1A)));
        // header[3 + 1] is the column of Text3(1), since columns[0] is Text3(0); its heading is
        // the caption less its final colon (ASCII or full-width), then the unit and the name.
        QCOMPARE(header[3 + 1], caption.chopped(1).trimmed() + QStringLiteral(" (V) · Text3(1)"));
        // The index is read from the name: "Text3(12)".mid(6) is "12)", chopped(1) leaves "12";
        // the indexes must rise strictly.
        for (int i = 1; i < columns.size(); ++i)
            QVERIFY(columns[i - 1].name.mid(6).chopped(1).toInt() <
                    columns[i].name.mid(6).chopped(1).toInt());

        // Times are ISO with milliseconds and no zone.
        const QRegularExpression iso(QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d\\.\\d{3}$"));
        for (int tick = 0; tick < 3; ++tick) {
            const QStringList row = csvFieldsOf(lines[1 + tick]);
            QCOMPARE(row.size(), header.size());
            QVERIFY2(iso.match(row[0]).hasMatch(), qPrintable(row[0]));
            const QDateTime at = QDateTime::fromString(row[0], QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
            QVERIFY(at >= before && at <= QDateTime::currentDateTime());
            // Rounds count from 1, the failed tick included.
            QCOMPARE(row[1], QString::number(tick + 1));
            QCOMPARE(row[2], good[tick] ? QStringLiteral("good") : QStringLiteral("error"));
            QCOMPARE(row.mid(3), shown[tick]);
        }
        // The failed tick kept the values of the first.
        QCOMPARE(csvFieldsOf(lines[2]).mid(3), csvFieldsOf(lines[1]).mid(3));
    }

    // A file that cannot be created: the user is told, the box is unticked and polling goes on.
    // A cancelled dialog unticks the box without a word.
    void aFileThatCannotBeCreated() {
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        auto panel = open(rig, QStringLiteral("Ac8Panel"));
        // The timer is started here so the test can show that a failed file does not stop polling.
        panel->pollTimer()->start();
        ScriptedPrompts prompts;
        QTemporaryDir dir;
        // The folder does not exist in the temporary directory, so the file cannot be created.
        prompts.files << dir.filePath(QStringLiteral("no such folder/x.csv"));
        clickOn(*panel, QStringLiteral("CheRecord"));
        QCOMPARE(prompts.shown.size(), 2); // the save dialog, then the message
        QVERIFY(prompts.lastText().startsWith(QStringLiteral("无法创建记录文件:\n")));
        QVERIFY(prompts.lastText().contains(QStringLiteral("x.csv")));
        // The message must be an error, with the file name in its text.
        QCOMPARE(prompts.shown.last().icon, Prompts::Icon::Critical);
        QVERIFY(!qobject_cast<QCheckBox*>(panel->control(QStringLiteral("CheRecord")))->isChecked());
        QVERIFY(!recordingOf(*panel)->isRecording());
        QVERIFY(panel->pollTimer()->isActive());
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        // This label reads 2 after one tick here, and 6 after three ticks in the pipe test below.
        QCOMPARE(panel->textOf(QStringLiteral("LabTX")), QStringLiteral("2"));

        prompts.shown.clear();
        clickOn(*panel, QStringLiteral("CheRecord")); // no answer: cancelled
        // With no file left in the script the dialog counts as cancelled: only the dialog is
        // shown, no message.
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(!qobject_cast<QCheckBox*>(panel->control(QStringLiteral("CheRecord")))->isChecked());
    }

#ifdef Q_OS_UNIX
    // A file that stops taking rows while recording (a pulled drive; here a pipe whose reader went):
    // recording stops with a message once the tick is over, polling does not. A device that takes
    // nothing at all (a full disk) fails at the header already.
    void aWriteThatFailsStopsRecording() {
        // Writing to a FIFO whose reader has gone would otherwise end the process with SIGPIPE;
        // ignored, the write fails with EPIPE, which the recording sees as a failed write.
        std::signal(SIGPIPE, SIG_IGN);
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("pipe.csv")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // The reader is opened first and without blocking, so this open returns at once and the
        // panel's later write-only open finds a reader and does not wait.
        const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
        QVERIFY(reader >= 0);
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        auto panel = open(rig, QStringLiteral("Ac8Panel"));
        ScriptedPrompts prompts;
        prompts.files << QString::fromLocal8Bit(fifo);
        clickOn(*panel, QStringLiteral("CheRecord"));
        QVERIFY(recordingOf(*panel)->isRecording());
        // A tick's row fits into the pipe's buffer without being read, so recording goes on.
        panel->pollOnce();
        QVERIFY(recordingOf(*panel)->isRecording());
        ::close(reader);
        // With the reader closed, this tick's row write fails; the tick itself still counts as
        // good.
        panel->pollOnce();
        QVERIFY(panel->lastTickGood());
        QVERIFY(!recordingOf(*panel)->isRecording());
        QVERIFY(!qobject_cast<QCheckBox*>(panel->control(QStringLiteral("CheRecord")))->isChecked());
        QCOMPARE(prompts.shown.size(), 1); // the save dialog; the message follows the tick
        // QTRY_COMPARE turns the event loop until the message posted after the tick has been
        // shown.
        QTRY_COMPARE(prompts.shown.size(), 2);
        QVERIFY(prompts.lastText().startsWith(QStringLiteral("记录文件写入失败，记录已停止:\n")));
        QCOMPARE(prompts.shown.last().icon, Prompts::Icon::Critical);
        panel->pollOnce();
        QCOMPARE(panel->textOf(QStringLiteral("LabTX")), QStringLiteral("6"));

        // The rest needs /dev/full and is skipped where the system lacks it.
        if (!QFile::exists(QStringLiteral("/dev/full"))) return;
        // Every write to /dev/full fails, so the header write already fails and the create message
        // is shown instead of the write one.
        prompts.files << QStringLiteral("/dev/full");
        clickOn(*panel, QStringLiteral("CheRecord"));
        QVERIFY(prompts.lastText().startsWith(QStringLiteral("无法创建记录文件:\n")));
        QVERIFY(!recordingOf(*panel)->isRecording());
    }
#endif

    // Closing the panel ends the recording with every finished tick in the file, and closes the trend.
    void closingThePanelClosesTheFile() {
        PanelRig rig;
        rig.bus.add(1, "TH1001");
        auto panel = open(rig, QStringLiteral("ThermocouplePanel"));
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("th.csv"));
        ScriptedPrompts prompts;
        prompts.files << path;
        clickOn(*panel, QStringLiteral("CheRecord"));
        // The trend window is opened so the test can show that closing the panel closes it too.
        clickOn(*panel, QStringLiteral("CmdTrend"));
        TrendWindow* trend = panel->findChild<TrendWindow*>();
        QVERIFY(trend && trend->isVisible());
        panel->pollOnce();
        panel->pollOnce();
        // No further tick is run: the close itself must flush and end the file.
        panel->close();
        QVERIFY(!recordingOf(*panel)->isRecording());
        QVERIFY(!trend->isVisible());
        const QStringList lines = recordedLines(path);
        // Header and the two finished ticks; the last row is round 2.
        QCOMPARE(lines.size(), 3);
        QCOMPARE(csvFieldsOf(lines[2])[1], QStringLiteral("2"));
    }

    // Every panel has both controls, and its columns are distinct boxes with their captions.
    void everyPanelRecords_data() {
        QTest::addColumn<QString>("panel");
        for (const QString& name : registeredPanels())
            QTest::newRow(qPrintable(name)) << name;
    }
    void everyPanelRecords() {
        QFETCH(QString, panel);
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        auto p = open(rig, panel);
        QVERIFY(p->hasControl(QStringLiteral("CheRecord")));
        QVERIFY(p->hasControl(QStringLiteral("CmdTrend")));
        QCOMPARE(p->textOf(QStringLiteral("CheRecord")), QStringLiteral("记录数据"));
        QCOMPARE(p->textOf(QStringLiteral("CmdTrend")), QStringLiteral("趋势图"));
        const QList<ValueColumn> columns = valueColumns(p.get());
        QStringList names;
        for (const ValueColumn& c : columns)
            names << c.name;
        // A set no smaller than the list means no box is listed twice.
        QCOMPARE(QSet<QString>(names.begin(), names.end()).size(), names.size());
        QVERIFY(!columns.isEmpty());
    }

    void csvFields_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("field");
        // csvField quotes only when a comma, quote or line break requires it and doubles inner
        // quotes; csvFieldsOf must read each field back to the original text.
        QTest::newRow("number") << "+325.0000"
                                << "+325.0000";
        QTest::newRow("empty") << ""
                               << "";
        QTest::newRow("comma") << "1,5"
                               << "\"1,5\"";
        QTest::newRow("quote") << "a\"b"
                               << "\"a\"\"b\"";
        QTest::newRow("line break") << "a\nb"
                                    << "\"a\nb\"";
    }
    void csvFields() {
        QFETCH(QString, text);
        QFETCH(QString, field);
        QCOMPARE(csvField(text), field);
        QCOMPARE(csvFieldsOf(field), QStringList{text});
    }

    void trendNumbers_data() {
        QTest::addColumn<QString>("text");
        QTest::addColumn<double>("value"); // NaN: a gap
        // A NaN value here means number() must give nothing, and the trend leaves a gap.
        const double gap = std::nan("");
        QTest::newRow("signed") << "+325.0000" << 325.0;
        QTest::newRow("negative") << "-329.29" << -329.29;
        // A leading blank is accepted, but the whole rest must be a finite number: a trailing
        // unit, "inf" and "nan" are all refused.
        QTest::newRow("leading blank") << " 12" << 12.0;
        QTest::newRow("open circuit") << "断线" << gap;
        QTest::newRow("error text") << "超量程或断线" << gap;
        QTest::newRow("empty") << "" << gap;
        QTest::newRow("unit after it") << "12 V" << gap;
        QTest::newRow("infinity") << "inf" << gap;
        QTest::newRow("not a number") << "nan" << gap;
    }
    void trendNumbers() {
        QFETCH(QString, text);
        QFETCH(double, value);
        const auto n = TrendModel::number(text);
        QCOMPARE(n.has_value(), !std::isnan(value));
        if (n) QCOMPARE(*n, value);
    }

    // Each kept box holds at most its capacity, the newest samples; boxes never ticked hold nothing.
    void theRingKeepsTheNewest() {
        // Three columns and a ring of five samples per column, as size(1) shows after eight
        // appends.
        TrendModel model(3, 5);
        // Only kept columns store samples; column 0 is never kept and stays empty.
        model.keep(1);
        for (int i = 0; i < 8; ++i)
            model.append(1000 * i, {QString::number(i), QString::number(10 * i), QStringLiteral("x")});
        QCOMPARE(model.size(0), 0);
        QCOMPARE(model.size(1), 5);
        // Samples land at 0 to 7000 ms; the ring holds the last five, 3000 to 7000, so the fifth
        // kept value is 7 × 10 = 70.
        QCOMPARE(model.timeAt(1, 0), 3000);
        QCOMPARE(model.valueAt(1, 4), 70.0);
        // Both limits are inclusive, 4000, 5000 and 6000, and three points are well under the
        // limit of 100.
        QCOMPARE(model.points(1, 4000, 6000, 100).size(), 3);
        QCOMPARE(model.lastTime(), 7000);
        // 36000 samples are 3600 s at ten samples a second.
        QCOMPARE(TrendModel::kCapacity, 36000); // one hour at 100 ms
    }

    // Thinned for drawing, a line still shows its peak and its gap.
    void thinningKeepsPeaksAndGaps() {
        TrendModel model(1);
        model.keep(0);
        for (int i = 0; i < 5000; ++i) {
            // Values cycle 0 to 6, with one peak of 99 at sample 2500 and one gap at sample 4000.
            const QString text = i == 2500   ? QStringLiteral("99")
                                 : i == 4000 ? QStringLiteral("断线")
                                             : QString::number(i % 7);
            model.append(i * 100, {text});
        }
        // 5000 samples drawn into at most 300 points; the peak and the gap must both survive the
        // thinning.
        const QList<QPointF> points = model.points(0, 0, 5000 * 100, 300);
        QVERIFY(points.size() <= 300);
        double highest = 0;
        int gaps = 0;
        for (const QPointF& p : points) {
            if (std::isnan(p.y()))
                ++gaps;
            else
                highest = std::max(highest, p.y());
        }
        QCOMPARE(highest, 99.0);
        QCOMPARE(gaps, 1);
        // The value range skips the gap and spans the lowest and highest values, 0 to 99.
        const auto range = model.valueRange({0}, 0, 5000 * 100);
        QVERIFY(range);
        QCOMPARE(range->first, 0.0);
        QCOMPARE(range->second, 99.0);
    }

    // The export of the shown lines: one row a tick, a gap is an empty field, a box ticked later starts
    // later.
    void exportOfTheShownLines() {
        TrendModel model(2);
        model.keep(0);
        // The rows show 08:30 for a time built in local time, so the export writes times in local
        // time.
        const qint64 t0 = QDateTime(QDate(2024, 5, 1), QTime(8, 30)).toMSecsSinceEpoch();
        model.append(t0, {QStringLiteral("1.5"), QStringLiteral("7")});
        // Column 1 is kept only after the first sample, so that sample's field for it is empty.
        model.keep(1);
        // The text "断线" is a gap and becomes an empty field.
        model.append(t0 + 200, {QStringLiteral("断线"), QStringLiteral("8")});
        model.append(t0 + 400, {QStringLiteral("+2.25"), QStringLiteral("9")});
        // Both limits are inclusive, so the sample at t0 + 400 is left out; a heading holding a
        // comma is quoted.
        const QString csv =
            model.csv({0, 1}, {QStringLiteral("A相电压 Text3(1)"), QStringLiteral("b,c")}, t0, t0 + 200);
        QCOMPARE(csv, QStringLiteral("时间,A相电压 Text3(1),\"b,c\"\r\n"
                                     "2024-05-01T08:30:00.000,1.5,\r\n"
                                     "2024-05-01T08:30:00.200,,8\r\n"));
    }

    // The trend of a thermocouple channel that opens for one tick: its line has a gap there, no zero.
    void theTrendHasAGapWhereTheBoxShowsText() {
        PanelRig rig;
        sim::Module& module = rig.bus.add(1, "TH1001");
        auto panel = open(rig, QStringLiteral("ThermocouplePanel"));
        clickOn(*panel, QStringLiteral("CmdTrend"));
        TrendWindow* trend = panel->findChild<TrendWindow*>();
        QVERIFY(trend);
        // setShown answers true when the column can be drawn as a line.
        QVERIFY(trend->setShown(QStringLiteral("Text3(1)"), true));
        QVERIFY(trend->setShown(QStringLiteral("Text3(2)"), true));
        QCOMPARE(trend->shownNames(), (QStringList{"Text3(1)", "Text3(2)"}));
        // The position of Text3(1) among the trend's columns, used to read its samples.
        const int k = [&] {
            for (int i = 0; i < trend->columns().size(); ++i)
                if (trend->columns()[i].name == QLatin1String("Text3(1)")) return i;
            return -1;
        }();
        QStringList texts;
        for (int tick = 0; tick < 5; ++tick) {
            if (tick == 2) module.pin(0, 0x7FFF); // channel 1 open
            if (tick == 3) module.unpin(0);
            panel->pollOnce();
            texts << panel->textOf(QStringLiteral("Text3(1)"));
        }
        QCoreApplication::processEvents(); // the lines are drawn after the tick
        QCOMPARE(texts[2], QStringLiteral("断线"));
        QVERIFY(TrendModel::number(texts[1]));
        // Five ticks give five samples: NaN at the open tick, and at the next tick the number
        // shown in the box.
        QCOMPARE(trend->model().size(k), 5);
        QVERIFY(std::isnan(trend->model().valueAt(k, 2)));
        QCOMPARE(trend->model().valueAt(k, 3), *TrendModel::number(texts[3]));
        // The gap splits the line into two pieces, ticks 0–1 and 3–4, two points each; Text3(2)
        // has no gap and stays one piece.
        const QList<QLineSeries*> pieces = trend->linePieces(QStringLiteral("Text3(1)"));
        QCOMPARE(pieces.size(), 2);
        QCOMPARE(pieces[0]->count(), 2);
        QCOMPARE(pieces[1]->count(), 2);
        QCOMPARE(trend->linePieces(QStringLiteral("Text3(2)")).size(), 1);
        // No drawn point is zero, so the gap was never drawn as a reading of 0.
        for (const QPointF& p : pieces[0]->points() + pieces[1]->points())
            QVERIFY(p.y() != 0);

        // Unticked, the line goes; ticked again, it comes back with its history.
        QVERIFY(trend->setShown(QStringLiteral("Text3(1)"), false));
        QCOMPARE(trend->shownNames(), QStringList{"Text3(2)"});
        QVERIFY(trend->setShown(QStringLiteral("Text3(1)"), true));
        // Shown again, the line is rebuilt from the kept samples, gap included.
        QCOMPARE(trend->linePieces(QStringLiteral("Text3(1)")).size(), 2);

        // Paused, the lines stand still while the samples go on.
        clickOn(*panel, QStringLiteral("CmdTrend"));
        trend->findChild<QAbstractButton*>(QStringLiteral("TrendPause"))->click();
        QVERIFY(trend->isPaused());
        panel->pollOnce();
        QCoreApplication::processEvents();
        // While paused the sample is still kept, now six, but the drawn piece keeps its two
        // points; resuming redraws at once, giving three.
        QCOMPARE(trend->model().size(k), 6);
        QCOMPARE(trend->linePieces(QStringLiteral("Text3(1)"))[1]->count(), 2);
        trend->findChild<QAbstractButton*>(QStringLiteral("TrendPause"))->click();
        QCOMPARE(trend->linePieces(QStringLiteral("Text3(1)"))[1]->count(), 3);
    }

    // The shown lines exported, and the picture saved, through the save dialog.
    void trendFiles() {
        PanelRig rig;
        rig.bus.add(1, "AH1001");
        rig.selected.modelCode = QStringLiteral("AH1001");
        auto panel = open(rig, QStringLiteral("Ac8Panel"));
        clickOn(*panel, QStringLiteral("CmdTrend"));
        TrendWindow* trend = panel->findChild<TrendWindow*>();
        // Only this line is shown, so the export holds the time and this one column.
        trend->setShown(QStringLiteral("Text3(1)"), true);
        for (int tick = 0; tick < 3; ++tick)
            panel->pollOnce();
        QTemporaryDir dir;
        ScriptedPrompts prompts;
        // The dialogs take these paths in order: the export, the picture, then an export into a
        // folder that does not exist.
        prompts.files << dir.filePath(QStringLiteral("t.csv")) << dir.filePath(QStringLiteral("t.png"))
                      << dir.filePath(QStringLiteral("missing/t.csv"));
        QVERIFY(trend->exportShown());
        // The proposed export name is the model, the address, 趋势 and a date-time.
        QVERIFY(prompts.proposedFiles[0].contains(
            QRegularExpression(QStringLiteral("/AH1001_1_趋势_\\d{8}-\\d{6}\\.csv$"))));
        const QByteArray csv = contents(dir.filePath(QStringLiteral("t.csv")));
        QVERIFY(csv.startsWith("\xEF\xBB\xBF"));
        // The byte-order mark is skipped and trimmed drops the final CRLF: a header and three
        // ticks.
        const QStringList lines = QString::fromUtf8(csv.mid(3)).trimmed().split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 4);
        // The field after the time belongs to Text3(1), which is valueColumns[1] because Text3(0)
        // comes first.
        QCOMPARE(csvFieldsOf(lines[0])[1], valueColumns(panel.get())[1].heading());
        // Compared as numbers, since the export may write the value differently from the box.
        QCOMPARE(*TrendModel::number(csvFieldsOf(lines[3])[1]),
                 *TrendModel::number(panel->textOf("Text3(1)")));
        QVERIFY(trend->savePicture());
        // A saved picture starts with the PNG signature.
        QVERIFY(contents(dir.filePath(QStringLiteral("t.png"))).startsWith("\x89PNG"));
        // The third path cannot be written, so the export fails and says so.
        QVERIFY(!trend->exportShown());
        QVERIFY(prompts.lastText().startsWith(QStringLiteral("无法写入文件:\n")));
    }

    void niceScales_data() {
        QTest::addColumn<double>("low");
        QTest::addColumn<double>("high");
        QTest::addColumn<double>("min");
        QTest::addColumn<double>("max");
        QTest::addColumn<double>("step");
        QTest::addColumn<int>("decimals");
        // From low and high to a scale: 228.1–231.9 gives step 1 and limits 228–232, five ticks;
        // decimals follow the step, 0.05 needing 2 and 0.005 needing 3.
        QTest::newRow("phase volts") << 228.1 << 231.9 << 228.0 << 232.0 << 1.0 << 0;
        QTest::newRow("amps") << 3.41 << 3.58 << 3.4 << 3.6 << 0.05 << 2;
        QTest::newRow("power factor") << 0.962 << 0.978 << 0.96 << 0.98 << 0.005 << 3;
        QTest::newRow("watts") << 700.0 << 820.0 << 700.0 << 850.0 << 50.0 << 0;
        QTest::newRow("across zero") << -4.0 << 6.0 << -4.0 << 6.0 << 2.0 << 0;
        // A flat line is widened around its value: 230 gives 215–245 with step 5, and 0 gives −1
        // to 1 with step 0.5 and one decimal.
        QTest::newRow("flat line") << 230.0 << 230.0 << 215.0 << 245.0 << 5.0 << 0;
        QTest::newRow("flat zero") << 0.0 << 0.0 << -1.0 << 1.0 << 0.5 << 1;
    }
    // Axis limits sit on multiples of a step of 1, 2 or 5 × 10ⁿ around the numbers, about five steps.
    void niceScales() {
        QFETCH(double, low);
        QFETCH(double, high);
        QFETCH(double, min);
        QFETCH(double, max);
        QFETCH(double, step);
        QFETCH(int, decimals);
        const TrendModel::Scale s = TrendModel::niceScale(low, high);
        QCOMPARE(s.min, min);
        QCOMPARE(s.max, max);
        QCOMPARE(s.step, step);
        QCOMPARE(s.decimals, decimals);
        // The tick count covers both limits: (232 − 228) / 1 + 1 = 5.
        QCOMPARE(s.tickCount(), qRound((max - min) / step) + 1);
    }

    // Four lines of four units: one value axis each, each fitted to its own line with round labels, so
    // 3.5 A and a power factor of 0.97 do not lie flat beside 230 V and 780 W. A hint box is no line.
    void oneAxisPerUnit() {
        // The trend's parent, with five boxes built by hand so each column's kind and unit are set
        // by the test itself.
        QWidget panel;
        panel.setWindowTitle(QStringLiteral("测试"));
        struct Box {
            const char* name;
            const char* caption;
            Kind kind;
            const char* unit;
            double value;
        };
        const Box boxes[] = {{"Text3(1)", "A相电压", Kind::Voltage, "V", 230},
                             {"Text3(2)", "A相电流", Kind::Current, "A", 3.5},
                             {"Text3(3)", "A相功率因数", Kind::PowerFactor, "", 0.97},
                             {"Text3(4)", "A相有功功率", Kind::ActivePower, "W", 780},
                             {"Text3(0)", "", Kind::Text, "", 0}};
        QList<ValueColumn> columns;
        for (const Box& b : boxes) {
            auto* edit = new QLineEdit(&panel);
            edit->setObjectName(QString::fromLatin1(b.name));
            columns.append({.name = edit->objectName(),
                            .caption = QString::fromUtf8(b.caption),
                            .box = edit,
                            .kind = b.kind,
                            .unit = QString::fromUtf8(b.unit)});
        }
        TrendWindow trend(&panel, columns, QStringLiteral("AH1001_1"));
        trend.show();
        // Five boxes, but the text box is left out, leaving four columns, and it cannot be shown.
        QCOMPARE(trend.columns().size(), 4);
        QVERIFY(!trend.setShown(QStringLiteral("Text3(0)"), true));
        auto* list = trend.findChild<QListWidget*>(QStringLiteral("TrendList"));
        // The list shows headings: with the unit in parentheses, and without one for the power
        // factor.
        QCOMPARE(list->item(0)->text(), QStringLiteral("A相电压 (V) · Text3(1)"));
        QCOMPARE(list->item(2)->text(), QStringLiteral("A相功率因数 · Text3(3)"));
        for (const Box& b : boxes)
            if (b.kind != Kind::Text) QVERIFY(trend.setShown(QString::fromLatin1(b.name), true));
        for (int tick = 0; tick < 6; ++tick) {
            QStringList texts;
            for (const Box& b : boxes)
                texts << (b.kind == Kind::Text ? QStringLiteral("提示")
                                               : QString::number(b.value * (1 + 0.01 * (tick % 3)), 'f', 4));
            // Each value rises by 0, 1 and 2 percent in turn over six samples, one second apart,
            // so every line spreads over 2 percent of its value.
            trend.sample(1'000'000 + 1000 * tick, texts);
        }
        QCoreApplication::processEvents();
        const QList<QValueAxis*> axes = trend.valueAxes();
        // Four units, four axes.
        QCOMPARE(axes.size(), 4);
        QStringList titles;
        for (const Box& b : boxes) {
            if (b.kind == Kind::Text) continue;
            QValueAxis* axis = trend.axisOf(QString::fromLatin1(b.name));
            QVERIFY(axis);
            titles << axis->titleText();
            // Fitted: the line spans at least a fifth of its axis, and the axis holds all of it.
            const double spread = b.value * 0.02;
            // The axis holds the whole line from value to value × 1.02, and spans no more than
            // five times that spread.
            QVERIFY2(axis->min() <= b.value && axis->max() >= b.value * 1.02, b.name);
            QVERIFY2(axis->max() - axis->min() <= 5 * spread, b.name);
            // Round labels: limits on multiples of a 1-2-5 step.
            const double step = (axis->max() - axis->min()) / (axis->tickCount() - 1);
            // The 1e-9 keeps the log of an exact power of ten from falling just under a whole
            // number; a step of 0.05 gives log10 −1.30, floor −2, mantissa 5.
            const double mantissa = step / std::pow(10.0, std::floor(std::log10(step) + 1e-9));
            QVERIFY2(qFuzzyCompare(mantissa, 1.0) || qFuzzyCompare(mantissa, 2.0) ||
                         qFuzzyCompare(mantissa, 5.0),
                     qPrintable(QString::number(step)));
            // The lower limit is a whole multiple of the step.
            QVERIFY(qFuzzyIsNull(std::remainder(axis->min() / step, 1.0)));
        }
        // Each axis is titled with its unit; the power factor, having none, shows "功率因数".
        QCOMPARE(titles, (QStringList{"V", "A", "功率因数", "W"}));
        int left = 0;
        for (QValueAxis* a : axes)
            left += a->alignment() == Qt::AlignLeft ? 1 : 0;
        // Two of the four axes stand on the left.
        QCOMPARE(left, 2);

        // One unit's line gone, its axis goes with it.
        QVERIFY(trend.setShown(QStringLiteral("Text3(2)"), false));
        // The current line was the only one in amperes, so hiding it removes its axis.
        QCOMPARE(trend.valueAxes().size(), 3);
        QVERIFY(!trend.axisOf(QStringLiteral("Text3(2)")));

        // A zoom stops the following, and says so until the zoom is reset.
        auto* hint = trend.findChild<QLabel*>(QStringLiteral("TrendFollowHint"));
        QVERIFY(!hint->isVisible());
        auto* view = trend.findChild<QChartView*>(QStringLiteral("TrendChart"));
        // A right click zooms out.
        QTest::mouseClick(view->viewport(), Qt::RightButton, {},
                          view->chart()->plotArea().center().toPoint());
        // The zoom stops the view following new samples and shows the hint.
        QVERIFY(!trend.isFollowing());
        QVERIFY(hint->isVisible());
        QCOMPARE(hint->text(), QStringLiteral("已暂停跟随，点重置缩放恢复"));
        // Resetting the zoom restores following and hides the hint.
        trend.findChild<QAbstractButton*>(QStringLiteral("TrendReset"))->click();
        QVERIFY(trend.isFollowing());
        QVERIFY(!hint->isVisible());
    }

    void headings_data() {
        QTest::addColumn<QString>("caption");
        QTest::addColumn<QString>("unit");
        QTest::addColumn<QString>("heading");
        // The unit is added in parentheses after the caption unless the caption already holds it:
        // "电压(V)" and "KWh1" stay as they are, while the V at the start of "VA1" does not count.
        QTest::newRow("caption and unit") << "A相电压"
                                          << "V"
                                          << "A相电压 (V) · Text3(1)";
        QTest::newRow("no unit") << "A相功率因数"
                                 << ""
                                 << "A相功率因数 · Text3(1)";
        QTest::newRow("unit in the caption") << "电压(V)"
                                             << "V"
                                             << "电压(V) · Text3(1)";
        QTest::newRow("unit as a word of the caption") << "KWh1"
                                                       << "kWh"
                                                       << "KWh1 · Text3(1)";
        QTest::newRow("a letter of a longer word") << "VA1"
                                                   << "V"
                                                   << "VA1 (V) · Text3(1)";
        // Without a caption the name comes first and the unit follows it; with neither, only the
        // name remains.
        QTest::newRow("no caption") << ""
                                    << "A"
                                    << "Text3(1) (A)";
        QTest::newRow("nothing") << ""
                                 << ""
                                 << "Text3(1)";
    }
    // What a CSV column and a trend line are called: caption, unit, and the control's name after them.
    void headings() {
        QFETCH(QString, caption);
        QFETCH(QString, unit);
        QFETCH(QString, heading);
        // Only name, caption and unit are set; heading() needs nothing else.
        const ValueColumn c{.name = QStringLiteral("Text3(1)"), .caption = caption, .unit = unit};
        QCOMPARE(c.heading(), heading);
    }
};

QTEST_MAIN(TestRecording)
#include "tst_recording.moc"
