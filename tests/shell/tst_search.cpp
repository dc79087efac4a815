/*
 * Drives the search dialog, the scan window and the main window's module list against a simulated
 * bus, and also drives BusScanner directly, checking what is probed on the wire, what is listed
 * and which prompts appear. Shell builds the main window over a VirtualSerialLink to a sim::Bus
 * whose modules answer at once. Its scan() fills the dialog's bounds and presses OK, and finish()
 * waits until the scan window is gone. Each probe is one Modbus read per address, which
 * identityRead rebuilds for exact comparison, and probed() reads the addresses back from the bus's
 * recorded requests. SelectedModule is a singleton that scans write, so init() resets it before
 * every test.
 */
#include "core/SelectedModule.h"
#include "link/ModbusCrc.h"
#include "link/VirtualSerialLink.h"
#include "shell/BusScanner.h"
#include "shell/PanelFactory.h"
#include "shell/frmComm.h"
#include "shell/frmSearching.h"
#include "sim/Bus.h"
#include "sim/Module.h"
#include "support/ScriptedPrompts.h"
#include "support/TopLevel.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>

using qd::sim::Fault;

namespace {

// The main window over a simulated bus that answers at once, as the user starts it.
struct Shell {
    // Declared first, so the bus exists before the link that points at it and outlives the window
    // deleted in the destructor.
    qd::sim::Bus bus;
    qd::VirtualSerialLink* link = new qd::VirtualSerialLink(&bus, 1);
    // A QPointer, so the destructor's delete is harmless if the window has already gone.
    QPointer<qd::frmComm> window = new qd::frmComm(link);

    // A time scale of 0 makes modules answer without line delays.
    Shell() { bus.setTimeScale(0); }
    ~Shell() { delete window; }

    QWidget* search() { return topLevel(QStringLiteral("frmSearch")); }
    // Fills the bounds and presses OK; the scan window, if one opened, ticks every `intervalMs`.
    QPointer<QWidget> scan(const QString& from, const QString& to, int intervalMs = 1) {
        // Opens the search dialog only if none is showing, so a test can tick options in it first.
        if (!search()) window->start();
        // A null string leaves that bound as the dialog already holds it; Text2 is the start and
        // Text1 the end.
        if (!from.isNull()) child<QLineEdit>(search(), "Text2")->setText(from);
        if (!to.isNull()) child<QLineEdit>(search(), "Text1")->setText(to);
        QTest::mouseClick(child<QPushButton>(search(), "OK"), Qt::LeftButton);
        // Null when OK was refused and no scan window opened, as badBounds expects.
        QPointer<QWidget> w = topLevel(QStringLiteral("frmSearching"));
        // Shortens the scan timer so a test need not wait real ticks unless it asks for them.
        if (QTimer* t = child<QTimer>(w, "Timer1")) t->setInterval(intervalMs);
        return w;
    }
    bool finish(QPointer<QWidget> w, int ms = 20000) {
        // The scan window deletes itself when done, which clears the QPointer.
        return QTest::qWaitFor([&] { return !w; }, ms);
    }
    QTreeWidget* list() { return window->list(); }
    QStringList row(int i) {
        QStringList texts;
        // The four columns: address, model, voltage range, current range.
        for (int c = 0; c < 4; ++c)
            texts << list()->topLevelItem(i)->text(c);
        return texts;
    }
    QList<int> probed() {
        QList<int> addresses;
        for (const QByteArray& r : bus.requests())
            addresses << static_cast<quint8>(r[0]);
        return addresses;
    }
};

// Rebuilds the Modbus read-holding-registers request (function 3) for eight registers from start,
// with the CRC from qd::withCrc. For example, address 16 and start 0x0050 give 10 03 00 50 00 08
// and then the CRC.
QByteArray identityRead(int address, int start) {
    QByteArray r;
    r.append(char(address));
    r.append('\x03');
    r.append(char(start >> 8));
    r.append(char(start & 0xFF));
    r.append('\x00');
    r.append('\x08');
    return qd::withCrc(r);
}

} // namespace

class TestSearch : public QObject {
    Q_OBJECT

private slots:
    void init();
    void dialogShowsPortAndSpeed();
    void rowText_data();
    void rowText();
    void rangesAsWholeNumbers();
    void wrongLengthNotListed();
    void staleInputIsDiscarded();
    void battery();
    void extended();
    void wholeRange();
    void nothingFound();
    void stopWhileWaiting();
    void stopAfterFound();
    void ticksNeverOverlap();
    void portCannotOpen();
    void searchClickTest();
    void progress();
    void panelScalesWithTheClickedRowsRanges();
    void quickSearchFindsWhatTheNormalOneFinds();
    void quickSearchFromTheDialog();
    void badBounds_data();
    void badBounds();
};

void TestSearch::init() {
    // Each scan stores ranges and bounds in this singleton, so a test must not see what the
    // previous one left.
    qd::SelectedModule::instance() = {};
}

void TestSearch::dialogShowsPortAndSpeed() {
    ScriptedPrompts prompts;
    Shell s;
    QVERIFY(s.link->setSettings(QStringLiteral("19200,e,8,1")));
    s.window->start();
    QVERIFY(s.search());
    QVERIFY(!s.window->isEnabled());
    // The port number comes from the link built on port 1; the speed comes from the settings just
    // applied. The bounds default to 0 and 250.
    QCOMPARE(child<QLabel>(s.search(), "Label2(2)")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLabel>(s.search(), "Label2(3)")->text(), QStringLiteral("19200"));
    QCOMPARE(child<QLineEdit>(s.search(), "Text2")->text(), QStringLiteral("0"));
    QCOMPARE(child<QLineEdit>(s.search(), "Text1")->text(), QStringLiteral("250"));
    QTest::mouseClick(child<QPushButton>(s.search(), "Cancel"), Qt::LeftButton);
    QVERIFY(s.window->isEnabled());
}

void TestSearch::rowText_data() {
    QTest::addColumn<int>("address");
    QTest::addColumn<QString>("text");
    // Decimal, then "0" and the uppercase hex with "H": 16 gives "010H" and 250 gives "0FAH".
    QTest::newRow("0") << 0 << "0(00H)";
    QTest::newRow("1") << 1 << "1(01H)";
    QTest::newRow("16") << 16 << "16(010H)";
    QTest::newRow("250") << 250 << "250(0FAH)";
}

void TestSearch::rowText() {
    QFETCH(int, address);
    QFETCH(QString, text);
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(address, QStringLiteral("AH1001"));
    auto w = s.scan(QString::number(address), QString::number(address));
    QVERIFY(w);
    QVERIFY(!s.window->isEnabled());
    QCOMPARE(child<QLabel>(w, "Label1")->text(),
             QStringLiteral("\n\r        串  口： 1\n\r\n\r        波特率：9600"));
    QVERIFY(s.finish(w));
    QVERIFY(s.window->isEnabled());
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(s.list()->topLevelItemCount(), 1);
    QCOMPARE(s.row(0), (QStringList{text, "AH1001", " 260V", " 5A"}));
    // Start equal to end probes exactly that address, without clearing the input first.
    QCOMPARE(s.bus.requests(), QList<QByteArray>{identityRead(address, 0x0050)});
}

void TestSearch::rangesAsWholeNumbers() {
    ScriptedPrompts prompts;
    Shell s;
    // 0x0104 is 260, which prints as " 260V". The 40000 and 65535 ranges are above 32767 and must
    // still print as unsigned whole numbers.
    s.bus.add(3, QStringLiteral("RT101")).setRanges(0x0104, 40000);
    s.bus.add(4, QStringLiteral("LFKY")).setRanges(0, 65535);
    QVERIFY(s.finish(s.scan("3", "4")));
    QCOMPARE(s.row(0), (QStringList{"3(03H)", "RT101", " 260V", " 40000A"}));
    QCOMPARE(s.row(1), (QStringList{"4(04H)", "LFKY", " 0V", " 65535A"}));
    // The ranges of the module found last, whichever row is clicked later.
    QCOMPARE(qd::SelectedModule::instance().voltageRange, 0);
    QCOMPARE(qd::SelectedModule::instance().currentRange, 65535);
}

void TestSearch::wrongLengthNotListed() {
    ScriptedPrompts prompts;
    Shell s;
    // Three kinds of wrong answer; each address is still probed, none is listed, and one warning
    // follows the scan.
    s.bus.add(1, QStringLiteral("AH1001")).setFault(Fault::StrayByte);
    s.bus.add(2, QStringLiteral("AQ1001")).setFault(Fault::Exception);
    s.bus.add(3, QStringLiteral("AP1001")).setFault(Fault::Long);
    QVERIFY(s.finish(s.scan("1", "3")));
    QCOMPARE(s.list()->topLevelItemCount(), 0);
    QCOMPARE(s.probed(), (QList<int>{1, 2, 3}));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("没有找到模块,请查明原因!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("搜索模块失败!"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Warning);
}

void TestSearch::staleInputIsDiscarded() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(1, QStringLiteral("AH1001"));
    s.bus.add(2, QStringLiteral("AQ1001"));
    // A stray byte already waiting is dropped before the first probe; both modules are listed.
    QVERIFY(s.link->setPortOpen(true));
    s.link->deliver(QByteArray(1, '\x00'));
    QVERIFY(s.finish(s.scan("1", "2")));
    QCOMPARE(s.list()->topLevelItemCount(), 2);
    QCOMPARE(s.row(0).at(0), QStringLiteral("1(01H)"));
}

void TestSearch::battery() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(110, QStringLiteral("AH1001"));
    s.window->start();
    child<QLineEdit>(s.search(), "Text1")->setText(QStringLiteral("110"));
    // Ticking the battery option copies the end bound, 110, into the start.
    child<QCheckBox>(s.search(), "dianchi")->click();
    QCOMPARE(child<QLineEdit>(s.search(), "Text2")->text(), QStringLiteral("110"));
    QCOMPARE(child<QLineEdit>(s.search(), "Text1")->text(), QStringLiteral("110"));
    // Null bounds keep what the dialog holds. The probe starts at 0x0203, and the row shows BT1001
    // with 1 V and 1 A.
    QVERIFY(s.finish(s.scan(QString(), QString())));
    QCOMPARE(s.row(0), (QStringList{"110(06EH)", "BT1001", " 1V", " 1A"}));
    QCOMPARE(s.bus.requests(), QList<QByteArray>{identityRead(110, 0x0203)});
    QCOMPARE(qd::SelectedModule::instance().voltageRange, 1);
    QCOMPARE(qd::SelectedModule::instance().batterySearch, 1);

    // The option lives on: the next search dialog opens ticked, with its start address.
    s.window->Command1_Click();
    QVERIFY(child<QCheckBox>(s.search(), "dianchi")->isChecked());
    QCOMPARE(child<QLineEdit>(s.search(), "Text2")->text(), QStringLiteral("110"));
    child<QCheckBox>(s.search(), "dianchi")->click();
    QCOMPARE(qd::SelectedModule::instance().batterySearch, 0);
}

void TestSearch::extended() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(7, QStringLiteral("MQ46G1"));
    s.window->start();
    // The CheckUP option moves the probe's start register to 0x00F0.
    child<QCheckBox>(s.search(), "CheckUP")->click();
    QVERIFY(s.finish(s.scan("7", "7")));
    QCOMPARE(s.bus.requests(), QList<QByteArray>{identityRead(7, 0x00F0)});
    QCOMPARE(s.row(0).at(1), QStringLiteral("MQ46G1"));
}

void TestSearch::wholeRange() {
    ScriptedPrompts prompts;
    Shell s;
    // Modules sit at every address up to 255, but the scan stops at its end bound, 250: it makes
    // 251 probes and lists 251 rows.
    for (int a = 0; a <= 255; ++a)
        s.bus.add(a, QStringLiteral("AH1001"));
    s.bus.module(250)->setRanges(380, 10);
    auto w = s.scan("0", "250");
    QVERIFY(s.finish(w, 60000));
    QList<int> expected;
    for (int a = 0; a <= 250; ++a)
        expected << a;
    QCOMPARE(s.probed(), expected);
    QCOMPARE(s.list()->topLevelItemCount(), 251);
    QCOMPARE(s.row(250), (QStringList{"250(0FAH)", "AH1001", " 380V", " 10A"}));
    QCOMPARE(qd::SelectedModule::instance().voltageRange, 380);
    QCOMPARE(qd::SelectedModule::instance().currentRange, 10);
    // The bounds are kept as the text typed.
    QCOMPARE(qd::SelectedModule::instance().searchStart, QStringLiteral("0"));
    QCOMPARE(qd::SelectedModule::instance().searchEnd, QStringLiteral("250"));

    // A new search clears the list.
    auto again = s.scan("5", "5");
    // The list is emptied as soon as OK is pressed, before the new scan finds anything.
    QCOMPARE(s.list()->topLevelItemCount(), 0);
    QVERIFY(s.finish(again));
    QCOMPARE(s.list()->topLevelItemCount(), 1);
}

void TestSearch::nothingFound() {
    ScriptedPrompts prompts;
    Shell s;
    auto w = s.scan("5", "6");
    QVERIFY(s.finish(w));
    QCOMPARE(s.probed(), (QList<int>{5, 6}));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("没有找到模块,请查明原因!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("搜索模块失败!"));
    QVERIFY(s.window->isEnabled());
}

void TestSearch::stopWhileWaiting() {
    ScriptedPrompts prompts;
    Shell s;
    auto w = s.scan("0", "250", 100);
    QVERIFY(w);
    // The first probe is sent after 100 ms and waits 0.3 s for an answer that never comes.
    QTimer::singleShot(200, w, [&] {
        QCOMPARE(s.bus.requests().size(), 1);
        QTest::mouseClick(child<QPushButton>(w, "Command1"), Qt::LeftButton);
    });
    QVERIFY(s.finish(w, 5000));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("没有搜索到模块!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("停止搜索!"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Warning);
    QVERIFY(s.window->isEnabled());
    // Waiting past the 0.3 s timeout proves that no later probe went out and that no send
    // overlapped the waiting one.
    QTest::qWait(400);
    QCOMPARE(s.probed(), QList<int>{0});
    QCOMPARE(s.link->overlapAttempts(), 0);
}

void TestSearch::stopAfterFound() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(1, QStringLiteral("AH1001"));
    auto w = s.scan("1", "250", 100);
    QLabel* found = child<QLabel>(w, "Label4");
    // The "found, you may stop" label stays hidden until the first module is listed; stopping
    // after a find shows no prompt.
    QVERIFY(!found->isVisible());
    QTRY_COMPARE(s.list()->topLevelItemCount(), 1);
    QVERIFY(found->isVisible());
    QCOMPARE(found->text(), QStringLiteral("已搜索到模块，可停止搜索"));
    QTest::mouseClick(child<QPushButton>(w, "Command1"), Qt::LeftButton);
    QVERIFY(s.finish(w));
    QVERIFY(prompts.shown.isEmpty());
    QCOMPARE(s.list()->topLevelItemCount(), 1);
    QVERIFY(s.window->isEnabled());
}

void TestSearch::ticksNeverOverlap() {
    ScriptedPrompts prompts;
    Shell s;
    // Real interval: every silent address waits 0.3 s, through three ticks of the timer.
    auto w = s.scan("0", "2", 100);
    QVERIFY(s.finish(w, 5000));
    QCOMPARE(s.probed(), (QList<int>{0, 1, 2}));
    QCOMPARE(s.link->overlapAttempts(), 0);
}

void TestSearch::portCannotOpen() {
    ScriptedPrompts prompts;
    Shell s;
    // Port 2 cannot be opened, so the scan ends with the port's warning and sends nothing.
    QVERIFY(s.link->setCommPort(2));
    s.window->start();
    QCOMPARE(child<QLabel>(s.search(), "Label2(2)")->text(), QStringLiteral("2"));
    auto w = s.scan("0", "250");
    QVERIFY(s.finish(w, 1000));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].title, QStringLiteral("QD"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Warning);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("端口Com2不存在（没有对应的串口设备）"));
    QVERIFY(s.window->isEnabled());
    QVERIFY(s.bus.requests().isEmpty());
}

void TestSearch::searchClickTest() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(1, QStringLiteral("AH1001"));
    QVERIFY(s.finish(s.scan("1", "1")));
    QTreeWidget* lv = s.list();
    // Selecting the row and pressing Command4 opens the Ac8Panel for that module, and the main
    // window is disabled while it is open.
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualItemRect(lv->topLevelItem(0)).center());
    QTest::mouseClick(s.window->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    QPointer<QWidget> panel = topLevel(QStringLiteral("Ac8Panel"));
    QVERIFY(panel);
    QVERIFY(!s.window->isEnabled());
    // The panel polls the module that was clicked.
    QTRY_VERIFY(s.bus.requests().size() > 1);
    // Request 0 is the scan's probe; request 1 is the panel's first poll and goes to address 1.
    QCOMPARE(static_cast<quint8>(s.bus.requests().at(1).at(0)), quint8(1));
    panel->close();
    QTRY_VERIFY(!panel);
    QVERIFY(s.window->isEnabled());
    QVERIFY(prompts.shown.isEmpty());
}

void TestSearch::progress() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(2, QStringLiteral("AH1001"));
    s.bus.add(3, QStringLiteral("MA1001"));
    auto w = s.scan("1", "5", 100);
    auto* bar = child<QProgressBar>(w, "ProgressScan");
    // The range 1 to 5 covers five addresses, so the maximum is 5.
    QCOMPARE(bar->maximum(), 5);
    QVERIFY(bar->value() <= 1); // at the start
    QList<QPair<int, QString>> seen;
    connect(bar, &QProgressBar::valueChanged, bar, [&](int v) { seen.append({v, bar->text()}); });
    QTRY_COMPARE(s.list()->topLevelItemCount(), 2);
    // At 100 ms ticks the bar may already be past 4, or the scan may be over, when this is
    // checked. The text "4 / 5…" is compared only while the window is still up.
    QTRY_VERIFY(bar->value() == 4 || !w); // the middle: address 4 of 5, both found
    if (w) QCOMPARE(bar->text(), QStringLiteral("4 / 5，已找到 2 个"));
    QVERIFY(s.finish(w));
    // The last value the bar reported is the full 5, with both finds in the text.
    QCOMPARE(seen.last().first, 5); // the end
    QCOMPARE(seen.last().second, QStringLiteral("5 / 5，已找到 2 个"));
    QVERIFY(prompts.shown.isEmpty());

    // "停止" leaves the bar where the scan stood.
    auto again = s.scan("1", "250", 100);
    auto* bar2 = child<QProgressBar>(again, "ProgressScan");
    QTRY_VERIFY(bar2->value() >= 3);
    QTest::mouseClick(child<QPushButton>(again, "Command1"), Qt::LeftButton);
    // Stopping freezes the bar where it stood, below the end of 250.
    QVERIFY(bar2->value() < 250);
    QVERIFY(s.finish(again));
}

// Two modules of different ranges in one search: the panel of the first scales with its own ranges,
// not with those of the module found last.
void TestSearch::panelScalesWithTheClickedRowsRanges() {
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(1, QStringLiteral("AH1001"));                                          // 260 V, 5 A
    // A module with ranges 0 and 0, found after AH1001, so SelectedModule ends with 0.
    s.bus.add(std::make_unique<qd::sim::Module>(2, QStringLiteral("TH1001"), 0, 0)); // found last
    QVERIFY(s.finish(s.scan("1", "2")));
    QCOMPARE(qd::SelectedModule::instance().voltageRange, 0);
    QTreeWidget* lv = s.list();
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, lv->visualItemRect(lv->topLevelItem(0)).center());
    QTest::mouseClick(s.window->findChild<QPushButton*>(QStringLiteral("Command4")), Qt::LeftButton);
    QPointer<QWidget> panel = topLevel(QStringLiteral("Ac8Panel"));
    QVERIFY(panel);
    // The panel shows the clicked row's 260 V and 5 A, not the ranges SelectedModule holds.
    QCOMPARE(child<QLineEdit>(panel, "Text1(0)")->text(), QStringLiteral("260"));
    QCOMPARE(child<QLineEdit>(panel, "Text1(1)")->text(), QStringLiteral("5"));
    panel->close();
    QTRY_VERIFY(!panel);
}

// The quick search on the demo bus at 9600 with real line timing, over the in-process port: the same
// probes on the wire and the same modules found as the normal search, each silent address waiting
// its line time and the allowance instead of 0.3 s.
void TestSearch::quickSearchFindsWhatTheNormalOneFinds() {
    auto bus = qd::sim::Bus::demo();
    // A time scale of 1 keeps real line timing, so quick mode's shorter wait is exercised.
    bus->setTimeScale(1.0);
    qd::VirtualSerialLink link(bus.get(), 1);
    QVERIFY(link.setSettings(QStringLiteral("9600,n,8,1")));
    int highest = 0;
    for (const auto& m : bus->modules())
        highest = qMax(highest, m->address());
    auto run = [&](bool quick, QList<QByteArray>* wire) {
        bus->clearRequests();
        // The range reaches two addresses past the highest module, so at least two silent
        // addresses end it. The expected probe count is highest + 3, because 0 is also probed.
        qd::BusScanner scanner(link, 0, highest + 2, 0x0050, false);
        if (quick)
            scanner.setQuick(qd::BusScanner::kDefaultTurnaroundMs);
        else
            scanner.timer()->setInterval(1); // the pacing changes nothing found
        QStringList found;
        QObject::connect(&scanner, &qd::BusScanner::found, [&](const qd::ScanHit& h) {
            // The module that keeps live measurements where the others keep their identity answers
            // with other bytes each time: its address alone.
            const qd::sim::Module* m = bus->module(h.address);
            // The model read back is compared with the bus's own module. Only the address is kept
            // when they differ, because that module's answer changes between reads.
            found << h.rowText() + (m && m->model() == h.model
                                        ? QLatin1Char(' ') + h.model + h.voltageText() + h.currentText()
                                        : QString());
        });
        QSignalSpy finished(&scanner, &qd::BusScanner::finished);
        // A scanner that fails to start or to finish within 60 s leaves a marker that makes the
        // comparison fail.
        if (!scanner.start() || !finished.wait(60000)) found << QStringLiteral("did not finish");
        *wire = bus->requests();
        return found;
    };
    QList<QByteArray> normalWire, quickWire;
    const QStringList normal = run(false, &normalWire);
    const QStringList quick = run(true, &quickWire);
    QVERIFY(normal.size() >= 40);
    QCOMPARE(quick, normal);
    // Both modes must send the same bytes, one probe per address in order.
    QCOMPARE(quickWire, normalWire);
    QCOMPARE(quickWire.size(), highest + 3);
}

// "快速搜索" in the search dialog: off by default; ticked, the scan's probes wait the line time and
// the allowance "应答余量", which the per-user settings keep; the tooltip says why it can be changed.
void TestSearch::quickSearchFromTheDialog() {
    const QString key = QStringLiteral("Search/QuickTurnaroundMs");
    // Removing the stored allowance first makes the default of 50 show. It is removed again at the
    // end so nothing is left behind.
    QSettings(QStringLiteral("QD"), QStringLiteral("QD")).remove(key);
    ScriptedPrompts prompts;
    Shell s;
    s.bus.add(3, QStringLiteral("AH1001"));
    s.window->start();
    auto* quick = child<QCheckBox>(s.search(), "CheckQuick");
    auto* allowance = child<QSpinBox>(s.search(), "SpinTurnaround");
    QCOMPARE(quick->text(), QStringLiteral("快速搜索"));
    QVERIFY(!quick->isChecked());
    QCOMPARE(allowance->value(), 50);
    // The allowance spin box is disabled until quick search is ticked.
    QVERIFY(!allowance->isEnabled());
    QVERIFY2(quick->toolTip().contains(QStringLiteral("普通搜索能找到而快速搜索找不到")),
             qPrintable(quick->toolTip()));
    QVERIFY(allowance->toolTip().contains(QStringLiteral("加大应答余量")));

    auto w = s.scan(QStringLiteral("3"), QStringLiteral("3"));
    auto* scanning = qobject_cast<qd::frmSearching*>(w.data());
    QVERIFY(scanning);
    QVERIFY(!scanning->scanner().quick());
    // Without quick search, each probe waits the fixed timeout.
    QCOMPARE(scanning->scanner().probeTimeout(), qd::BusScanner::kTimeoutSeconds);
    QVERIFY(s.finish(w));

    s.window->showSearch();
    quick = child<QCheckBox>(s.search(), "CheckQuick");
    allowance = child<QSpinBox>(s.search(), "SpinTurnaround");
    quick->setChecked(true);
    QVERIFY(allowance->isEnabled());
    allowance->setValue(80);
    w = s.scan(QStringLiteral("2"), QStringLiteral("4"));
    scanning = qobject_cast<qd::frmSearching*>(w.data());
    QVERIFY(scanning);
    QVERIFY(scanning->scanner().quick());
    // At 9600 baud, 32.5 × 10 bits take about 33.9 ms; with the 80 ms allowance the timeout is
    // about 0.114 s.
    QCOMPARE(scanning->scanner().probeTimeout(), 32.5 * 10 / 9600.0 + 0.080);
    QVERIFY(s.finish(w));
    // The bus still holds the first scan's probe of 3, so only the last three requests belong to
    // this scan.
    QCOMPARE(s.probed().mid(s.probed().size() - 3), (QList<int>{2, 3, 4}));
    QCOMPARE(s.list()->topLevelItemCount(), 1);
    QCOMPARE(s.row(0), (QStringList{"3(03H)", "AH1001", " 260V", " 5A"}));
    // The allowance used is stored in the per-user settings.
    QCOMPARE(QSettings(QStringLiteral("QD"), QStringLiteral("QD")).value(key).toInt(), 80);

    // Kept for the next search, like the other options.
    s.window->showSearch();
    QVERIFY(child<QCheckBox>(s.search(), "CheckQuick")->isChecked());
    QCOMPARE(child<QSpinBox>(s.search(), "SpinTurnaround")->value(), 80);
    QTest::mouseClick(child<QPushButton>(s.search(), "Cancel"), Qt::LeftButton);
    QSettings(QStringLiteral("QD"), QStringLiteral("QD")).remove(key);
}

void TestSearch::badBounds_data() {
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    // Each case is refused with a warning titled "提示". The dialog stays open with the main window
    // disabled, and nothing is sent.
    QTest::newRow("fraction") << "1.5"
                              << "10";
    QTest::newRow("negative") << "-1"
                              << "10";
    QTest::newRow("above a byte") << "0"
                                  << "256";
    QTest::newRow("start above end") << "10"
                                     << "5";
}

void TestSearch::badBounds() {
    QFETCH(QString, from);
    QFETCH(QString, to);
    ScriptedPrompts prompts;
    Shell s;
    // Refused bounds open no scan window, so scan() returns null.
    QVERIFY(!s.scan(from, to));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].title, QStringLiteral("提示"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Warning);
    QVERIFY(s.search());
    QVERIFY(!s.window->isEnabled());
    QVERIFY(s.bus.requests().isEmpty());
}

QTEST_MAIN(TestSearch)
#include "tst_search.moc"
