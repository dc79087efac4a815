// The calibration record: what a request that changed a module leaves in the file (window, control,
// request, reply, outcome and the values a factor came from), what it leaves out (reads, poll ticks),
// a file that cannot be written, the viewer, and the menu switch.
#include "core/CalibrationRecord.h"
#include "panels/ac/MeterPanels.h"
#include "shell/ShellRig.h"
#include "shell/frmCalRecord.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QMessageBox>
#include <QSignalSpy>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QtTest>

using namespace qd;
using Layout = sim::MeterModule::Layout;

namespace {

struct Rig : MeterRig {
    Rig() : MeterRig(QStringLiteral("XX9999"), Layout::ThreePhaseRelay) {}
};

std::unique_ptr<Meter3RelayPanel> openPanel(Rig& rig) {
    auto panel = std::make_unique<Meter3RelayPanel>(rig.env);
    panel->pollTimer()->stop();
    rig.takeRequests();
    return panel;
}

QString hexOf(const QByteArray& b) {
    return QString::fromLatin1(b.toHex().toUpper());
}

CalibrationEntry entry(const QDateTime& time, int address, const QString& model) {
    CalibrationEntry e;
    e.time = time;
    e.address = address;
    e.model = model;
    e.window = QStringLiteral("Ac8Panel");
    e.caption = QStringLiteral("额定值校准");
    e.control = QStringLiteral("Comv");
    e.request = QByteArray::fromHex("01CE1A303553");
    e.reply = QByteArray::fromHex("01CE1A30");
    e.outcome = FrameOutcome::Short;
    return e;
}

QWidget* recordWarning() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == QLatin1String("RecordWarning") && w->isVisible()) return w;
    return nullptr;
}

} // namespace

class TestCalRecord : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    void init() {
        QVERIFY(dir_.isValid());
        path_ = dir_.filePath(QStringLiteral("record-%1.jsonl").arg(++n_));
        SelectedModule::instance() = {};
    }
    void cleanup() {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == QLatin1String("RecordWarning")) delete w;
    }

    // A register-code calibration: one record with the measured value and the rating behind its factor;
    // the poll tick before it and the channel button leave nothing.
    void registerCalibrationKeepsItsFactorSource() {
        ScriptedPrompts prompts;
        CalibrationRecord record(path_);
        record.start();
        Rig rig;
        auto panel = openPanel(rig);
        panel->pollOnce();
        rig.takeRequests();
        enterSetupMode(*panel);
        clickOn(*panel, "Com6C");
        panel->setTextOf("Text1", "250");
        panel->setTextOf("Text3(0)", "248");
        clickOn(*panel, "Comfzjz");
        const QStringList wire = rig.wire();
        QCOMPARE(wire.size(), 1);
        // 0x4000 × 250 / 248 = 16516 = 0x4084.
        QCOMPARE(wire[0], QString("01CE1A6C4084"));

        const auto entries = CalibrationRecord::load(path_);
        QCOMPARE(entries.size(), 1);
        const CalibrationEntry& e = entries[0];
        QCOMPARE(e.address, 1);
        QCOMPARE(e.model, QString("XX9999"));
        QCOMPARE(e.window, QString("Meter3RelayPanel"));
        QCOMPARE(e.control, QString("Comfzjz"));
        QCOMPARE(e.caption, qobject_cast<QAbstractButton*>(panel->control("Comfzjz"))->text());
        QCOMPARE(hexOf(e.request.chopped(2)), wire[0]);
        QCOMPARE(e.reply.size(), 6);
        QCOMPARE(e.outcome, FrameOutcome::Complete);
        QCOMPARE(e.values, (QList<QPair<QString, QString>>{{"Text1", "250"}, {"Text3(0)", "248"}}));
        QVERIFY(qAbs(e.time.msecsTo(QDateTime::currentDateTime())) < 5000);
    }

    // A command the tick sends for a button (the relay pulse) is recorded under that button; a range write
    // keeps the boxes it came from. The reads of the tick are not recorded.
    void commandsOfTheTickAndRangeWrites() {
        ScriptedPrompts prompts;
        CalibrationRecord record(path_);
        record.start();
        QSignalSpy appended(&record, &CalibrationRecord::appended);
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Txtmc", "300");
        clickOn(*panel, "Command10");
        QCOMPARE(appended.size(), 0);
        panel->pollOnce();
        QCOMPARE(appended.size(), 1);
        enterSetupMode(*panel);
        panel->setTextOf("Text1", "400");
        panel->setTextOf("Text2", "10");
        clickOn(*panel, "Command5");
        QCOMPARE(prompts.lastText(), QString("模块配置成功!"));

        const auto entries = CalibrationRecord::load(path_);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].control, QString("Command10"));
        QCOMPARE(entries[0].caption, QString("继电器脉冲输出"));
        QCOMPARE(hexOf(entries[0].request.chopped(2)), QString("01060130012C"));
        QCOMPARE(entries[1].control, QString("Command5"));
        QCOMPARE(entries[1].caption, QString("量程写入"));
        QCOMPARE(hexOf(entries[1].request.chopped(2)), QString("011000530002040190000A"));
        QCOMPARE(entries[1].values, (QList<QPair<QString, QString>>{{"Text1", "400"}, {"Text2", "10"}}));
    }

    // The address dialog's write: its window, control and typed values; the module that did not answer
    // is recorded as such.
    void dialogWrites() {
        ScriptedPrompts prompts;
        CalibrationRecord record(path_);
        record.start();
        ShellRig s;
        s.add(5, QStringLiteral("AH1001"));
        QWidget* d = s.open(5, "Command3", "frmConfig");
        QVERIFY(d);
        child<QLineEdit>(d, "Text1")->setText("9");
        s.bus.module(5)->setFault(sim::Fault::Silence, 1);
        s.press(d, "Command1");
        QCOMPARE(prompts.lastText(), QString("模块配置失败!"));
        const auto entries = CalibrationRecord::load(path_);
        QCOMPARE(entries.size(), 1); // the search and the dialog's own reads are not in it
        QCOMPARE(entries[0].window, QString("frmConfig"));
        QCOMPARE(entries[0].control, QString("Command1"));
        QCOMPARE(entries[0].model, QString("AH1001"));
        QCOMPARE(entries[0].address, 5);
        QCOMPARE(entries[0].outcome, FrameOutcome::Nothing);
        QCOMPARE(entries[0].outcomeText(), QString("无应答"));
        QVERIFY(entries[0].reply.isEmpty());
        QCOMPARE(entries[0].values, (QList<QPair<QString, QString>>{{"Cbospeed1", "9600"}, {"Text1", "9"}}));
    }

    void switchedOffRecordsNothing() {
        ScriptedPrompts prompts;
        CalibrationRecord record(path_);
        record.start();
        record.setEnabled(false);
        Rig rig;
        auto panel = openPanel(rig);
        panel->setTextOf("Txtmc", "300");
        clickOn(*panel, "Command10");
        panel->pollOnce();
        QCOMPARE(MeterRig::withFunction(rig.wire(), "06").size(), 1);
        QVERIFY(!QFile::exists(path_));
    }

    // A record that cannot be written: the command goes on as always, one warning for the run, not modal.
    void unwritableRecord_data() {
        QTest::addColumn<QString>("path");
        QTest::newRow("folder is a file") << QStringLiteral("file/record.jsonl");
        if (QFile::exists(QStringLiteral("/dev/full")))
            QTest::newRow("disk full") << QStringLiteral("/dev/full");
    }
    void unwritableRecord() {
        QFETCH(QString, path);
        QFile blocker(dir_.filePath("file"));
        QVERIFY(blocker.open(QIODevice::WriteOnly));
        blocker.close();
        ScriptedPrompts prompts;
        CalibrationRecord record(path.startsWith('/') ? path : dir_.filePath(path));
        record.start();
        QSignalSpy failed(&record, &CalibrationRecord::writeFailed);
        Rig rig;
        auto panel = openPanel(rig);
        for (const QString& value : {"300", "400"}) {
            panel->setTextOf("Txtmc", value);
            clickOn(*panel, "Command10");
            panel->pollOnce();
            QCOMPARE(panel->textOf("Labfhzj"), QString("8")); // the pulse went out and was answered
        }
        QCOMPARE(MeterRig::withFunction(rig.wire(), "06").size(), 2);
        QCOMPARE(failed.size(), 1);
        QVERIFY(failed[0][0].toString().startsWith("校准记录无法写入"));
        QVERIFY(prompts.shown.isEmpty()); // nothing waited for an answer
        QTRY_VERIFY(recordWarning());
        QCOMPARE(recordWarning()->windowModality(), Qt::NonModal);
        QCOMPARE(qobject_cast<QMessageBox*>(recordWarning())->text(), failed[0][0].toString());
        QVERIFY(!record.append(entry(QDateTime::currentDateTime(), 1, "AH1001")));
        QCOMPARE(failed.size(), 1);
    }

    // Lines are read back as written; a broken line is skipped, the others stay.
    void fileRoundTrip() {
        CalibrationRecord record(path_);
        CalibrationEntry e = entry(QDateTime(QDate(2026, 3, 14), QTime(9, 30, 0, 125)), 7, "AH1001");
        e.outcome = FrameOutcome::Exception;
        e.exceptionCode = 2;
        e.values = {{"Text3(0)", "248.5"}, {"Text1", "250"}};
        QVERIFY(record.append(e));
        QFile f(path_);
        QVERIFY(f.open(QIODevice::Append));
        f.write("{not json\n\n");
        f.close();
        QVERIFY(record.append(entry(QDateTime::currentDateTime(), 8, "PK1001")));
        const auto entries = CalibrationRecord::load(path_);
        QCOMPARE(entries.size(), 2);
        QCOMPARE(entries[0].time, e.time);
        QCOMPARE(entries[0].request, e.request);
        QCOMPARE(entries[0].outcomeText(), QString("异常应答 02"));
        QCOMPARE(entries[0].valuesText(), QString("Text1=250; Text3(0)=248.5"));
        QCOMPARE(entries[1].model, QString("PK1001"));
    }

    // The viewer: filters by address, model code and dates; exports what it shows; takes new records.
    void viewerFiltersAndExports() {
        CalibrationRecord record(path_);
        const QDateTime now = QDateTime::currentDateTime();
        QVERIFY(record.append(entry(now.addDays(-10), 1, "AH1001")));
        QVERIFY(record.append(entry(now.addDays(-3), 2, "PK1001")));
        QVERIFY(record.append(entry(now.addSecs(-60), 1, "PK1001")));
        frmCalRecord viewer(record);
        QCOMPARE(viewer.windowTitle(), QString("校准记录"));
        QCOMPARE(viewer.table()->rowCount(), 3);
        QCOMPARE(viewer.table()->item(0, 4)->text(), QString("额定值校准"));
        QCOMPARE(viewer.table()->item(0, 8)->text(), QString("不足(超时)"));
        child<QLineEdit>(&viewer, "TxtAddress")->setText("1");
        QCOMPARE(viewer.table()->rowCount(), 2);
        child<QComboBox>(&viewer, "CboModel")->setCurrentText("PK1001");
        QCOMPARE(viewer.table()->rowCount(), 1);
        child<QLineEdit>(&viewer, "TxtAddress")->clear();
        QCOMPARE(viewer.table()->rowCount(), 2);
        child<QDateEdit>(&viewer, "DateFrom")->setDate(now.date().addDays(-1));
        QCOMPARE(viewer.table()->rowCount(), 1);
        QCOMPARE(viewer.shown()[0].address, 1);

        QTemporaryDir out;
        ScriptedPrompts prompts;
        prompts.files = {out.filePath("r.csv")};
        child<QPushButton>(&viewer, "CmdExport")->click();
        QVERIFY(prompts.proposedFiles.value(0).endsWith("校准记录.csv"));
        QFile csv(out.filePath("r.csv"));
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines[0].startsWith("时间,地址,型号,窗口,命令,控件,请求,应答,结果"));
        QVERIFY(lines[1].contains(
            ",1,PK1001,Ac8Panel,额定值校准,Comv,01 CE 1A 30 35 53,01 CE 1A 30,不足(超时),"));

        // A record written while the viewer is open joins it when it passes the filters.
        QVERIFY(record.append(entry(QDateTime::currentDateTime(), 3, "PK1001")));
        QCOMPARE(viewer.table()->rowCount(), 2);
        QVERIFY(record.append(entry(QDateTime::currentDateTime(), 4, "AH1001")));
        QCOMPARE(viewer.table()->rowCount(), 2); // another model code
        child<QComboBox>(&viewer, "CboModel")->setCurrentIndex(0);
        QCOMPARE(viewer.table()->rowCount(), 3); // the two older than yesterday stay out
    }

    // "记录校准操作" in "工具(&T)": on unless turned off, remembered in the per-user settings.
    void menuSwitchIsRemembered() {
        const bool before = CalibrationRecord::enabledSetting();
        CalibrationRecord::rememberEnabled(true);
        CalibrationRecord::instance().setEnabled(true);
        {
            ShellRig s;
            auto* item = s.window->findChild<QAction*>("mnuRecord");
            QVERIFY(item);
            QCOMPARE(item->text(), QString("记录校准操作"));
            QVERIFY(item->isCheckable());
            QVERIFY(item->isChecked());
            item->trigger();
            QVERIFY(!CalibrationRecord::instance().enabled());
            QVERIFY(!CalibrationRecord::enabledSetting());
        }
        {
            ShellRig s;
            QVERIFY(!s.window->findChild<QAction*>("mnuRecord")->isChecked());
            s.window->findChild<QAction*>("mnuCalRecord")->trigger();
            QVERIFY(topLevel("frmCalRecord"));
        }
        QVERIFY(!topLevel("frmCalRecord")); // goes with the main window
        CalibrationRecord::rememberEnabled(before);
        CalibrationRecord::instance().setEnabled(before);
    }

private:
    QTemporaryDir dir_;
    QString path_;
    int n_ = 0;
};

QTEST_MAIN(TestCalRecord)
#include "tst_calrecord.moc"
