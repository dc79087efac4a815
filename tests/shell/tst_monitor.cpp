// The bus monitor: its ring of frames at the limit, the filters, pause, the refresh rate, what it shows of
// a reply with a broken CRC, its files, and the window beside a panel.
#include "link/ModbusCrc.h"
#include "link/TrafficTap.h"
#include "panels/ac/AcPanels.h"
#include "shell/ShellRig.h"
#include "shell/frmMonitor.h"
#include "sim/Catalog.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"
#include "support/TopLevel.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest>

using namespace qd;

namespace {

quint64 exchangeNo = 1000;

// A request frame as the tap reports it, and its reply.
FrameEvent request(int address, const QString& source = QStringLiteral("Ac8Panel"), int regs = 8) {
    FrameEvent e;
    e.exchange = ++exchangeNo;
    e.direction = FrameDirection::Sent;
    e.bytes = withCrc(QByteArray(1, static_cast<char>(address)) + QByteArray::fromHex("03000000") +
                      QByteArray(1, static_cast<char>(regs)));
    e.address = address;
    e.expect = 5 + 2 * regs;
    e.timeout = 1.0;
    e.source = source;
    e.wallMs = QDateTime::currentMSecsSinceEpoch();
    return e;
}
FrameEvent reply(const FrameEvent& req, FrameOutcome outcome, const QByteArray& bytes) {
    FrameEvent e = req;
    e.direction = FrameDirection::Received;
    e.outcome = outcome;
    e.bytes = bytes;
    return e;
}
QByteArray goodReply(int address, int regs = 8) {
    return withCrc(QByteArray(1, static_cast<char>(address)) + QByteArray(1, '\x03') +
                   QByteArray(1, static_cast<char>(2 * regs)) + QByteArray(2 * regs, '\x01'));
}

QString cell(const TrafficModel& m, int row, TrafficModel::Column c) {
    return m.data(m.index(row, c), Qt::DisplayRole).toString();
}

// A module whose answers carry a broken CRC.
class SpoiltCrcModule : public sim::Module {
public:
    using Module::Module;
    QByteArray answer(const QByteArray& request, double seconds) override {
        QByteArray a = Module::answer(request, seconds);
        if (!a.isEmpty()) a[a.size() - 1] = static_cast<char>(a.back() ^ 0xFF);
        return a;
    }
};

// Counts what the view asks of its cells: each painted, each measured.
class CountingDelegate : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    mutable int painted = 0;
    mutable int measured = 0;
    void paint(QPainter* p, const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        ++painted;
        QStyledItemDelegate::paint(p, o, i);
    }
    QSize sizeHint(const QStyleOptionViewItem& o, const QModelIndex& i) const override {
        ++measured;
        return QStyledItemDelegate::sizeHint(o, i);
    }
};

} // namespace

// Module `model` at address 5 found by a search, the bus monitor opened from the menu, then the module's
// panel `name` opened from the list with its timer stopped; the line runs at `timeScale`.
struct MonitoredPanel {
    ShellRig rig;
    QPointer<QWidget> monitorWindow;
    frmMonitor* monitor = nullptr;
    QPointer<TestPanel> panel;

    void open(const char* model, const char* name, double timeScale) {
        rig.bus.add(sim::createModule(5, model));
        rig.window->show();
        rig.search("5", "5");
        rig.window->findChild<QAction*>("mnuMonitor")->trigger();
        monitorWindow = topLevel("frmMonitor");
        monitor = qobject_cast<frmMonitor*>(monitorWindow.data());
        QVERIFY(monitor);
        rig.bus.setTimeScale(timeScale);
        rig.clickRow(0);
        rig.press(rig.window, "Command4");
        panel = qobject_cast<TestPanel*>(topLevel(name));
        QVERIFY(panel);
        panel->pollTimer()->stop();
    }
};

class TestMonitor : public QObject {
    Q_OBJECT
private slots:
    void init() { QVERIFY(!TrafficTap::listening()); }

    // The ring keeps the newest frames; the oldest leave the table first, also in the middle of a batch.
    void ringBufferAtItsLimit() {
        TrafficModel m(5);
        QList<FrameEvent> sent;
        for (int a = 1; a <= 8; ++a) {
            sent << request(a);
            m.add(sent.last());
        }
        m.flush();
        QCOMPARE(m.framesKept(), 5);
        QCOMPARE(m.rowCount(), 5);
        for (int row = 0; row < 5; ++row)
            QCOMPARE(m.shownRow(row).bytes, sent[row + 3].bytes);
        // One more: the oldest row goes, the new one is last.
        m.add(request(9));
        m.flush();
        QCOMPARE(m.rowCount(), 5);
        QCOMPARE(cell(m, 0, TrafficModel::Address), QString("5"));
        QCOMPARE(cell(m, 4, TrafficModel::Address), QString("9"));
        // With a filter on, rows of the ring that are not shown still count against it.
        m.setAddressFilter(9);
        QCOMPARE(m.rowCount(), 1);
        for (int a = 10; a < 14; ++a)
            m.add(request(a));
        m.flush();
        QCOMPARE(m.rowCount(), 1);
        m.add(request(14));
        m.flush();
        QCOMPARE(m.rowCount(), 0); // address 9 was the oldest of the ring
        QCOMPARE(m.framesKept(), 5);
    }

    // A hundred thousand rows: the ring is full, the newest frames still join at once, and a refresh of a
    // tenth of a second's frames touches only its own rows and the cells in view. (What a refresh costs
    // in time is the bench's figure.)
    void hundredThousandRowsStaySmooth() {
        frmMonitor monitor;
        monitor.resize(1100, 600);
        monitor.show();
        QVERIFY(QTest::qWaitForWindowExposed(&monitor));
        QTableView* view = monitor.table();
        auto* cells = new CountingDelegate(view);
        view->setItemDelegate(cells);
        TrafficModel* m = monitor.model();
        for (int i = 0; i < TrafficModel::kCapacity + 500; ++i)
            m->add(request(1 + i % 200));
        m->flush();
        QCOMPARE(m->rowCount(), TrafficModel::kCapacity);
        QCOMPARE(cell(*m, 0, TrafficModel::Address), QString::number(1 + 500 % 200));
        QCoreApplication::processEvents();
        // Whole model changes make the view lay out every row again; a refresh never makes one.
        QSignalSpy resets(m, &QAbstractItemModel::modelReset);
        QSignalSpy layouts(m, &QAbstractItemModel::layoutChanged);
        QSignalSpy removed(m, &QAbstractItemModel::rowsRemoved);
        QSignalSpy inserted(m, &QAbstractItemModel::rowsInserted);
        const int rowsInView = view->viewport()->height() / view->verticalHeader()->defaultSectionSize() + 2;
        for (int batch = 0; batch < 10; ++batch) {
            for (int i = 0; i < 40; ++i) {
                const FrameEvent req = request(7);
                m->add(req);
                m->add(reply(req, FrameOutcome::Complete, goodReply(7)));
            }
            cells->painted = cells->measured = 0;
            m->flush();
            QCoreApplication::processEvents(); // the view follows and paints
            QCOMPARE(removed.size(), batch + 1);
            QCOMPARE(removed.last().at(1).toInt(), 0); // the oldest 80 rows leave at the top
            QCOMPARE(removed.last().at(2).toInt(), 79);
            QCOMPARE(inserted.size(), batch + 1);
            QCOMPARE(inserted.last().at(1).toInt(), TrafficModel::kCapacity - 80); // and 80 join at the end
            QCOMPARE(inserted.last().at(2).toInt(), TrafficModel::kCapacity - 1);
            // The view paints the rows in view, a screenful of cells, and measures no row.
            QVERIFY2(
                cells->painted > 0 && cells->painted <= rowsInView * TrafficModel::ColumnCount,
                qPrintable(
                    QStringLiteral("%1 cells painted, %2 rows in view").arg(cells->painted).arg(rowsInView)));
            QCOMPARE(cells->measured, 0);
        }
        QCOMPARE(resets.size(), 0);
        QCOMPARE(layouts.size(), 0);
        QCOMPARE(m->rowCount(), TrafficModel::kCapacity);
        QCOMPARE(cell(*m, TrafficModel::kCapacity - 1, TrafficModel::Direction), QString("← 接收"));
        // Following the newest row: the last row is in view.
        const QModelIndex last = m->index(m->rowCount() - 1, 0);
        QVERIFY(view->viewport()->rect().intersects(view->visualRect(last)));
    }

    // Frames of a whole tenth of a second join the table together: never more than ten refreshes a
    // second. Frames come every 2 ms; a refresh comes only after a timer of 90 ms, started as the last one
    // ended (or as the first frame came), has fired.
    void refreshesAtMostTenTimesASecond() {
        TrafficModel m;
        QTimer sinceRefresh;
        sinceRefresh.setSingleShot(true);
        sinceRefresh.setTimerType(Qt::PreciseTimer);
        QList<int> early; // refreshes that came before it
        int refreshes = 0;
        connect(&m, &TrafficModel::refreshed, this, [&] {
            ++refreshes;
            if (sinceRefresh.isActive()) early << refreshes;
            sinceRefresh.start(90);
        });
        QTimer feeder;
        feeder.setInterval(2);
        feeder.setTimerType(Qt::PreciseTimer);
        connect(&feeder, &QTimer::timeout, &m, [&] {
            const FrameEvent req = request(3);
            m.add(req);
            m.add(reply(req, FrameOutcome::Complete, goodReply(3)));
        });
        sinceRefresh.start(90);
        feeder.start();
        QTRY_VERIFY_WITH_TIMEOUT(refreshes >= 5, 20000);
        feeder.stop();
        QCOMPARE(early, QList<int>{}); // the refreshes, counted from 1, that came too soon
        QTRY_COMPARE(m.framesQueued(), 0);
        QCOMPARE(m.rowCount(), m.framesKept());
    }

    // A refresh that falls due while a reply is awaited comes once the reply is in, not amid the wait;
    // a wait that goes on holds it back a quarter of a second at most. Timers tell the moments apart
    // (they run out in order): one of 160 ms started with the request runs out after the 100 ms refresh
    // timer, one of 300 ms before the quarter second that follows it.
    void refreshWaitsForTheReply() {
        TrafficModel m;
        const FrameEvent req = request(4);
        int rowsDue = -1, rowsWithReply = -1, rowsNextTurn = -1;
        int rowsHeld = -1, rowsAfterAQuarter = -1;
        QObject timers; // what they note ends with this scope
        QTimer::singleShot(TrafficModel::kRefreshMs + 60, Qt::PreciseTimer, &timers, [&] {
            rowsDue = m.rowCount();
            m.add(reply(req, FrameOutcome::Complete, goodReply(4)));
            rowsWithReply = m.rowCount(); // not inside the exchange that told the tap
            QTimer::singleShot(0, &timers, [&] { rowsNextTurn = m.rowCount(); });
        });
        m.add(req);
        QTRY_VERIFY_WITH_TIMEOUT(rowsNextTurn >= 0, 20000);
        QCOMPARE(rowsDue, 0);
        QCOMPARE(rowsWithReply, 0);
        QCOMPARE(rowsNextTurn, 2);

        QTimer::singleShot(300, Qt::PreciseTimer, &timers, [&] { rowsHeld = m.rowCount(); });
        QTimer::singleShot(TrafficModel::kRefreshMs + 60, Qt::PreciseTimer, &timers, [&] {
            // The refresh has fallen due by now; a quarter of a second on it has come, reply or not.
            QTimer::singleShot(TrafficModel::kLongestDeferMs + 20, Qt::PreciseTimer, &timers,
                               [&] { rowsAfterAQuarter = m.rowCount(); });
        });
        m.add(request(5));
        QTRY_VERIFY_WITH_TIMEOUT(rowsAfterAQuarter >= 0, 20000);
        QCOMPARE(rowsHeld, 2);
        QCOMPARE(rowsAfterAQuarter, 3);
        QCOMPARE(cell(m, 2, TrafficModel::Outcome), QString("等待应答"));
    }

    // A request row shows how its exchange ended once the reply is in, also when the reply came in a
    // later refresh; "仅失败" shows both rows of a failed exchange and neither of a good one.
    void requestRowTakesTheOutcome() {
        TrafficModel m;
        m.setOutcomeFilter(TrafficModel::OutcomeFilter::Failures);
        const FrameEvent good = request(1);
        m.add(good);
        m.add(reply(good, FrameOutcome::Complete, goodReply(1)));
        const FrameEvent silent = request(2);
        m.add(silent);
        m.flush();
        QCOMPARE(m.rowCount(), 0); // the second is still waiting
        m.add(reply(silent, FrameOutcome::Nothing, {}));
        m.flush();
        QCOMPARE(m.rowCount(), 2);
        QCOMPARE(cell(m, 0, TrafficModel::Direction), QString("→ 发送"));
        QCOMPARE(cell(m, 0, TrafficModel::Outcome), QString("无应答"));
        QCOMPARE(cell(m, 1, TrafficModel::Length), QString("0/21"));
        m.setOutcomeFilter(TrafficModel::OutcomeFilter::All);
        QCOMPARE(m.rowCount(), 4);
        QCOMPARE(cell(m, 0, TrafficModel::Outcome), QString("完整"));
        QCOMPARE(cell(m, 1, TrafficModel::Length), QString("21/21"));
        QCOMPARE(cell(m, 1, TrafficModel::Crc), QString("正确"));
    }

    // The filters of the window: address, source and outcome, each narrowing what the others left.
    void filtersOfTheWindow() {
        frmMonitor monitor;
        TrafficModel* m = monitor.model();
        const FrameEvent a = request(1, QStringLiteral("Ac8Panel"));
        const FrameEvent b = request(2, QStringLiteral("frmConfig"));
        const FrameEvent c = request(1, QStringLiteral("frmSearching"));
        for (const FrameEvent& e : {a, b, c})
            m->add(e);
        m->add(reply(a, FrameOutcome::Complete, goodReply(1)));
        FrameEvent exception = reply(b, FrameOutcome::Exception, withCrc(QByteArray::fromHex("029002")));
        exception.exceptionCode = 2;
        m->add(exception);
        m->add(reply(c, FrameOutcome::Short, goodReply(1).left(7)));
        m->flush();
        QCOMPARE(m->rowCount(), 6);
        auto* address = child<QLineEdit>(&monitor, "TxtAddress");
        auto* source = child<QComboBox>(&monitor, "CboSource");
        auto* outcome = child<QComboBox>(&monitor, "CboOutcome");
        QCOMPARE(source->count(), 4); // 全部 and the three windows
        address->setText("1");
        QCOMPARE(m->rowCount(), 4);
        source->setCurrentText("frmSearching");
        QCOMPARE(m->rowCount(), 2);
        address->clear();
        source->setCurrentIndex(0);
        outcome->setCurrentText("仅失败");
        QCOMPARE(m->rowCount(), 4);
        outcome->setCurrentText("异常应答");
        QCOMPARE(m->rowCount(), 2);
        QCOMPARE(cell(*m, 1, TrafficModel::Outcome), QString("异常应答 02"));
        QCOMPARE(cell(*m, 1, TrafficModel::Function), QString("90"));
        // A text that is no address filters nothing.
        outcome->setCurrentIndex(0);
        address->setText("abc");
        QCOMPARE(m->rowCount(), 6);
    }

    // Paused, the table stands still; resumed, what came meanwhile is there, in order.
    void pauseAndResume() {
        frmMonitor monitor;
        TrafficModel* m = monitor.model();
        m->add(request(1));
        m->flush();
        auto* pause = child<QPushButton>(&monitor, "CmdPause");
        pause->click();
        QCOMPARE(pause->text(), QString("继续"));
        m->add(request(2));
        m->add(request(3));
        QTest::qWait(250);
        QCOMPARE(m->rowCount(), 1);
        QCOMPARE(m->framesQueued(), 2);
        pause->click();
        QCOMPARE(pause->text(), QString("暂停"));
        QCOMPARE(m->rowCount(), 3);
        QCOMPARE(cell(*m, 2, TrafficModel::Address), QString("3"));
        child<QPushButton>(&monitor, "CmdClear")->click();
        QCOMPARE(m->rowCount(), 0);
        QCOMPARE(m->framesKept(), 0);
    }

    // A reply whose CRC is broken is shown "错误"; the panel still takes it by its length, as before.
    void brokenCrcIsShownNotJudged() {
        PanelRig rig;
        auto& module = rig.bus.add(std::make_unique<SpoiltCrcModule>(1, QStringLiteral("AH1001"), 250, 5));
        for (int r = 0; r < 0x34; ++r)
            module.setRegister(r, 0x0100);
        rig.selected.voltageRange = 250;
        frmMonitor monitor;
        Ac8Panel panel(rig.env);
        panel.pollTimer()->stop();
        panel.pollOnce();
        QVERIFY(panel.lastTickGood());
        QCOMPARE(panel.textOf("Text3(1)"), QString("6.4"));
        QCOMPARE(panel.textOf("LabErr"), QString("0"));
        TrafficModel* m = monitor.model();
        QTRY_COMPARE(m->rowCount(), 4);
        for (int row : {1, 3}) {
            QCOMPARE(cell(*m, row, TrafficModel::Crc), QString("错误"));
            QCOMPARE(cell(*m, row, TrafficModel::Outcome), QString("完整"));
            QCOMPARE(cell(*m, row, TrafficModel::Source), QString("Ac8Panel"));
            QCOMPARE(m->data(m->index(row, TrafficModel::Crc), Qt::ForegroundRole).value<QBrush>().color(),
                     QColor(Qt::red));
        }
        QCOMPARE(cell(*m, 0, TrafficModel::Crc), QString("正确"));
        QCOMPARE(cell(*m, 1, TrafficModel::Length), QString("61/61"));
    }

    // The shown rows as CSV (UTF-8 with a byte-order mark) and as text lines.
    void savesTheShownRows() {
        frmMonitor monitor;
        TrafficModel* m = monitor.model();
        const FrameEvent a = request(1, QStringLiteral("Ac8Panel"));
        const FrameEvent b = request(2, QStringLiteral("frm,Config"));
        m->add(a);
        m->add(reply(a, FrameOutcome::Complete, goodReply(1)));
        m->add(b);
        m->add(reply(b, FrameOutcome::Nothing, {}));
        m->flush();
        child<QComboBox>(&monitor, "CboOutcome")->setCurrentText("仅失败");
        QTemporaryDir dir;
        const QString csvPath = dir.filePath("frames.csv");
        const QString textPath = dir.filePath("frames.txt");
        ScriptedPrompts prompts;
        prompts.files = {csvPath, textPath, dir.filePath("no/such/folder/frames.csv")};
        child<QPushButton>(&monitor, "CmdSaveCsv")->click();
        QVERIFY(prompts.proposedFiles.value(0).endsWith(".csv"));
        QFile csv(csvPath);
        QVERIFY(csv.open(QIODevice::ReadOnly));
        const QByteArray bytes = csv.readAll();
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const QStringList lines = QString::fromUtf8(bytes.mid(3)).split("\r\n", Qt::SkipEmptyParts);
        QCOMPARE(lines.size(), 3); // the header and the two rows of the failed exchange
        // Length and awaited length apart ("0/21" is a date to a spreadsheet), the time with its date.
        QVERIFY2(lines[0].startsWith("时间,地址,功能码,方向,长度,期望长度,数据(十六进制),CRC,结果,来源"),
                 qPrintable(lines[0]));
        QVERIFY2(lines[1].contains(",→ 发送,8,,"), qPrintable(lines[1]));
        QVERIFY2(lines[2].contains(",← 接收,0,21,,,无应答,\"frm,Config\","), qPrintable(lines[2]));
        const QString stamp =
            QDateTime::fromMSecsSinceEpoch(b.wallMs).toString("yyyy-MM-dd HH:mm:ss.zzz") + ",2,";
        QVERIFY2(lines[1].startsWith(stamp), qPrintable(lines[1]));

        child<QPushButton>(&monitor, "CmdSaveText")->click();
        QFile text(textPath);
        QVERIFY(text.open(QIODevice::ReadOnly));
        const QStringList textLines = QString::fromUtf8(text.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(textLines.size(), 2);
        QVERIFY2(textLines[0].endsWith(" → " + QString::fromLatin1(b.bytes.toHex(' ').toUpper()) +
                                       " (8, CRC 正确, 无应答) frm,Config"),
                 qPrintable(textLines[0]));
        QVERIFY2(textLines[1].endsWith(" ← (0/21, 无应答) frm,Config"), qPrintable(textLines[1]));
        child<QPushButton>(&monitor, "CmdSaveCsv")->click();
        QVERIFY(prompts.lastText().startsWith("文件保存失败"));
    }

    // From the menu "工具(&T)": not modal, without a parent, so it stays usable while a panel has the main
    // window disabled, and it shows the panel's frames. Closed, it stops listening.
    void openedFromTheMenuBesideAPanel() {
        QStandardPaths::setTestModeEnabled(true);
        ShellRig rig;
        rig.add(5, "AH1001");
        rig.window->show();
        rig.search("5", "5");
        auto* action = rig.window->findChild<QAction*>("mnuMonitor");
        QVERIFY(action);
        QCOMPARE(action->text(), QString("通讯监视"));
        action->trigger();
        QPointer<QWidget> monitorWindow = topLevel("frmMonitor");
        QVERIFY(monitorWindow);
        auto* monitor = qobject_cast<frmMonitor*>(monitorWindow.data());
        QCOMPARE(monitor->windowTitle(), QString("通讯监视"));
        QCOMPARE(monitor->windowModality(), Qt::NonModal);
        QVERIFY(!monitor->parentWidget());
        action->trigger(); // a second time raises the same window
        QVERIFY(rig.window->findChildren<frmMonitor*>().isEmpty());
        int monitors = 0;
        for (QWidget* w : QApplication::topLevelWidgets())
            monitors += qobject_cast<frmMonitor*>(w) && w->isVisible() ? 1 : 0;
        QCOMPARE(monitors, 1);

        rig.clickRow(0);
        rig.press(rig.window, "Command4");
        auto* panel = qobject_cast<TestPanel*>(topLevel("Ac8Panel"));
        QVERIFY(panel);
        QVERIFY(!rig.window->isEnabled());
        QVERIFY(monitor->isEnabled());
        panel->pollTimer()->stop();
        panel->pollOnce();
        QTRY_COMPARE(monitor->model()->framesQueued(), 0);
        QVERIFY(monitor->model()->sources().contains("Ac8Panel"));
        child<QComboBox>(monitor, "CboSource")->setCurrentText("Ac8Panel");
        QCOMPARE(monitor->model()->rowCount() % 2, 0);
        QVERIFY(monitor->model()->rowCount() >= 4);
        QCOMPARE(cell(*monitor->model(), 0, TrafficModel::Address), QString("5"));
        panel->close();

        QVERIFY(TrafficTap::listening());
        monitor->close();
        QTRY_VERIFY(!monitorWindow);
        QVERIFY(!TrafficTap::listening());
    }

    // A panel closed while it waits for a reply ends that wait: grey "已中止", and "仅失败" lists nothing
    // of it.
    void closingAPanelIsNoFailure() {
        QStandardPaths::setTestModeEnabled(true);
        ScriptedPrompts prompts;
        MonitoredPanel shell;
        shell.open("AH1001", "Ac8Panel", 1); // real line timing: a read takes its time on the wire
        if (QTest::currentTestFailed()) return;
        ShellRig& rig = shell.rig;
        QPointer<QWidget>& monitorWindow = shell.monitorWindow;
        frmMonitor* monitor = shell.monitor;
        QPointer<TestPanel>& panel = shell.panel;
        QTRY_VERIFY(!rig.link->taken());
        monitor->model()->clear();
        QTimer::singleShot(20, panel, [&] { panel->close(); });
        panel->pollOnce();
        QTRY_VERIFY(!panel);
        QTRY_COMPARE(monitor->model()->framesQueued(), 0);
        TrafficModel* m = monitor->model();
        int aborted = 0;
        for (int row = 0; row < m->rowCount(); ++row) {
            if (cell(*m, row, TrafficModel::Outcome) != QString("已中止")) continue;
            ++aborted;
            QCOMPARE(
                m->data(m->index(row, TrafficModel::Outcome), Qt::ForegroundRole).value<QBrush>().color(),
                QColor(Qt::gray));
        }
        QCOMPARE(aborted, 2); // the request and its (empty) reply
        child<QComboBox>(monitor, "CboOutcome")->setCurrentText("仅失败");
        QCOMPARE(m->rowCount(), 0);
        monitor->close();
        QTRY_VERIFY(!monitorWindow);
    }

    // The meters answer "电量清零" with eight bytes where six are awaited, and the clear takes that: the
    // monitor shows the reply as longer and accepted, not as a failure.
    void energyClearLongerReplyIsAccepted() {
        QStandardPaths::setTestModeEnabled(true);
        ScriptedPrompts prompts;
        MonitoredPanel shell;
        shell.open("MA1001", "Meter1RelayPanel", 0);
        if (QTest::currentTestFailed()) return;
        QPointer<QWidget>& monitorWindow = shell.monitorWindow;
        frmMonitor* monitor = shell.monitor;
        QPointer<TestPanel>& panel = shell.panel;
        QTRY_VERIFY(!shell.rig.link->taken());
        QTRY_COMPARE(monitor->model()->framesQueued(), 0);
        monitor->model()->clear();
        qobject_cast<QPushButton*>(panel->control("Command4"))->click();
        panel->pollTimer()->stop();
        QTRY_COMPARE(monitor->model()->framesQueued(), 0);
        TrafficModel* m = monitor->model();
        QStringList outcomes;
        for (int row = 0; row < m->rowCount(); ++row)
            if (cell(*m, row, TrafficModel::Bytes).startsWith("05 10 00 80"))
                outcomes << cell(*m, row, TrafficModel::Outcome);
        QCOMPARE(outcomes.size(), 2); // the request and its reply
        QCOMPARE(outcomes.last(), QString("较长(已接受)"));
        child<QComboBox>(monitor, "CboOutcome")->setCurrentText("仅失败");
        QCOMPARE(m->rowCount(), 0);
        panel->close();
        QTRY_VERIFY(!panel);
        monitor->close();
        QTRY_VERIFY(!monitorWindow);
    }
};

QTEST_MAIN(TestMonitor)
#include "tst_monitor.moc"
