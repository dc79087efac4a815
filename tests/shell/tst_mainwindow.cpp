/*
 * Tests the tool's main window. The Shell fixture builds a simulated bus, a panel factory and a
 * frmComm window over a virtual serial link, then shows the window with three module rows. Each
 * test clicks rows, presses toolbar buttons or triggers menu actions. It then checks three things:
 * the process-wide SelectedModule singleton, the prompts that ScriptedPrompts records, and panels
 * opened through creators the test registers on the factory. Tests that open a panel close it and
 * wait for the window to be enabled again, because the window is disabled while a panel is open.
 */
#include "core/ChangeConfirmation.h"
#include "core/SelectedModule.h"
#include "link/VirtualSerialLink.h"
#include "shell/PanelFactory.h"
#include "shell/frmComm.h"
#include "sim/Bus.h"
#include "support/ScriptedPrompts.h"
#include "support/TopLevel.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>
#include <QTreeWidget>

using qd::SelectedModule;

namespace {

// The fields are declared in the order bus, panels, window, because the window's link refers to
// bus and the window uses panels, so both must exist first. The destructor deletes the window
// explicitly, before bus and panels are destroyed after its body. QPointer turns null if the
// window deleted itself, and deleting null does nothing.
struct Shell {
    qd::sim::Bus bus;
    qd::PanelFactory panels;
    QPointer<qd::frmComm> window = new qd::frmComm(new qd::VirtualSerialLink(&bus, 1), &panels);

    Shell() {
        window->show();
        // Each row is {address, model code, voltage range, current range}. Row 2's address 250 is
        // 0xFA, so its listed address text carries hex letters after the number.
        window->addRow({5, QStringLiteral("AH1001"), 260, 5});
        window->addRow({16, QStringLiteral("RT101"), 100, 20});
        window->addRow({250, QStringLiteral("LFKY"), 250, 5});
    }
    ~Shell() { delete window; }
    // Clicks the centre of the row's visual rectangle in the viewport, so selection goes through
    // the window's own mouse handling, as a user's click would.
    void clickRow(int i) {
        QTreeWidget* lv = window->list();
        QTest::mouseClick(lv->viewport(), Qt::LeftButton, {},
                          lv->visualItemRect(lv->topLevelItem(i)).center());
    }
    void press(const char* button) {
        QTest::mouseClick(window->findChild<QPushButton*>(QLatin1String(button)), Qt::LeftButton);
    }
};

} // namespace

class TestMainWindow : public QObject {
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }
    // SelectedModule is a singleton that the window writes into, so it is reset before each test
    // to keep one test's selection out of the next.
    void init() { SelectedModule::instance() = {}; }
    void layout();
    void rowClick_data();
    void rowClick();
    void rowWithoutRangesKeepsTheLastFound();
    void captionActsLikeItsButton();
    void doubleClickAndEnterOpenThePanel();
    void testWithoutSelection();
    void testOpensPanel();
    void testMenuWithoutSelection();
    void optionsWithoutSelection();
    void configureWithoutSelection();
    void settingsThenSearch_data();
    void settingsThenSearch();
    void exit();
    void usedSelectionLosesItsHighlight_data();
    void usedSelectionLosesItsHighlight();
    void unreadableModelCode();
    void panelTitleNamesTheModule();
    void confirmChangesSwitch();
};

void TestMainWindow::layout() {
    Shell s;
    QCOMPARE(s.window->windowTitle(), QStringLiteral("QD系列采集器通用测试软件(V25.03.14)-岚峰科仪"));
    const QStringList keys = {"Address", "Model", "HighLimit", "LowLimit", "Format", "Alarm", "Remark"};
    const QStringList captions = {"地址", "模块型号", "电压量程", "电流量程", "版本", "Alarm", "Remark"};
    QTreeWidgetItem* header = s.window->list()->headerItem();
    QCOMPARE(s.window->list()->columnCount(), 7);
    for (int i = 0; i < 7; ++i) {
        // Each header column carries a stable key in Qt::UserRole next to its visible caption, so
        // the two can be checked separately.
        QCOMPARE(header->data(i, Qt::UserRole).toString(), keys[i]);
        QCOMPARE(header->text(i), captions[i]);
    }
    const QStringList labels = {"搜索", "通讯参数", "配置通讯", "测试", "参数设置", "退出"};
    for (int i = 0; i < 6; ++i) {
        // The six toolbar buttons Command1 to Command6 each have a matching caption label Label1
        // to Label6.
        QVERIFY(s.window->findChild<QPushButton*>(QStringLiteral("Command%1").arg(i + 1)));
        QCOMPARE(s.window->findChild<QLabel*>(QStringLiteral("Label%1").arg(i + 1))->text(), labels[i]);
    }
}

void TestMainWindow::rowClick_data() {
    QTest::addColumn<int>("row");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("model");
    QTest::addColumn<int>("voltage");
    QTest::addColumn<int>("current");
    QTest::newRow("first") << 0 << "5"
                           << "AH1001" << 260 << 5;
    QTest::newRow("five characters") << 1 << "16"
                                     << "RT101" << 100 << 20;
    QTest::newRow("hex letters after the number") << 2 << "250"
                                                  << "LFKY" << 250 << 5;
}

void TestMainWindow::rowClick() {
    QFETCH(int, row);
    QFETCH(QString, address);
    QFETCH(QString, model);
    QFETCH(int, voltage);
    QFETCH(int, current);
    Shell s;
    // These preset ranges stand for the module found last; the click must overwrite them with the
    // clicked row's ranges.
    SelectedModule::instance().voltageRange = 380; // the module found last
    SelectedModule::instance().currentRange = 1;
    s.clickRow(row);
    // selectedRow is one-based: clicking row index 0 stores 1.
    QCOMPARE(SelectedModule::instance().selectedRow, row + 1);
    QCOMPARE(SelectedModule::instance().address, address);
    QCOMPARE(SelectedModule::instance().modelCode, model);
    // The ranges are the clicked module's own, so its panel scales with them.
    QCOMPARE(SelectedModule::instance().voltageRange, voltage);
    QCOMPARE(SelectedModule::instance().currentRange, current);
}

void TestMainWindow::rowWithoutRangesKeepsTheLastFound() {
    Shell s;
    // This row is added straight to the tree with an empty voltage cell and "?" as current, so no
    // ranges can be read from it. It becomes index 3, after the three Shell rows.
    s.window->list()->addTopLevelItem(new QTreeWidgetItem(QStringList{"7(07H)", "XX1001", "", "?"}));
    SelectedModule::instance().voltageRange = 380;
    SelectedModule::instance().currentRange = 1;
    s.clickRow(3);
    QCOMPARE(SelectedModule::instance().modelCode, QStringLiteral("XX1001"));
    QCOMPARE(SelectedModule::instance().voltageRange, 380);
    QCOMPARE(SelectedModule::instance().currentRange, 1);
}

void TestMainWindow::captionActsLikeItsButton() {
    ScriptedPrompts prompts;
    Shell s;
    // Clicking the caption acts like Command4: with nothing selected, the same selection prompt
    // appears.
    auto* caption = s.window->findChild<QLabel*>(QStringLiteral("Label4")); // "测试"
    QTest::mouseClick(caption, Qt::LeftButton);
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("请确认已搜索到模块并已选中需要测试的模块地址！"));
}

void TestMainWindow::doubleClickAndEnterOpenThePanel() {
    ScriptedPrompts prompts;
    Shell s;
    QList<QString> opened;
    QPointer<QWidget> last;
    s.panels.add(QStringLiteral("ResistanceBPanel"), [&](const qd::PanelEnv& env) {
        opened << env.selected->address;
        last = new QWidget;
        return last.data();
    });
    QTreeWidget* lv = s.window->list();
    const QPoint at = lv->visualItemRect(lv->topLevelItem(1)).center();
    QTest::mouseClick(lv->viewport(), Qt::LeftButton, {}, at);
    // The single click selects row 1 (RT101), and the double click opens its ResistanceBPanel
    // creator with address "16" and the row's voltage range 100.
    QTest::mouseDClick(lv->viewport(), Qt::LeftButton, {}, at);
    QCOMPARE(opened, QList<QString>{"16"});
    QCOMPARE(SelectedModule::instance().voltageRange, 100);
    last->close();
    // Closing a widget with delete-on-close frees it later, so QTRY_VERIFY polls until the pointer
    // clears and the window is enabled again.
    QTRY_VERIFY(!last);
    QTRY_VERIFY(s.window->isEnabled());

    lv->setCurrentItem(lv->topLevelItem(1));
    lv->setFocus();
    // Return on the current item opens the panel a second time, with no prompt, even without a new
    // click.
    QTest::keyClick(lv, Qt::Key_Return);
    QCOMPARE(opened.size(), 2);
    QVERIFY(prompts.shown.isEmpty());
    last->close();
}

void TestMainWindow::testWithoutSelection() {
    ScriptedPrompts prompts;
    Shell s;
    s.press("Command4");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("请确认已搜索到模块并已选中需要测试的模块地址！"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("提示"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Information);

    // The selection is consumed: a second Test without a new click asks for one again.
    s.clickRow(0);
    // Row 0 is AH1001, which dispatches to Ac8Panel; no creator is registered for it here, so the
    // window names the missing panel and stays enabled.
    s.press("Command4");
    QCOMPARE(prompts.shown.size(), 2);
    QCOMPARE(prompts.shown[1].text, QStringLiteral("该型号的测试面板尚未提供：Ac8Panel"));
    QCOMPARE(prompts.shown[1].title, QStringLiteral("提示"));
    QVERIFY(s.window->isEnabled());
    // The earlier press consumed the selection, so this press asks for a selection again.
    s.press("Command4");
    QCOMPARE(prompts.shown.size(), 3);
    QCOMPARE(prompts.shown[2].text, prompts.shown[0].text);
}

void TestMainWindow::testOpensPanel() {
    ScriptedPrompts prompts;
    Shell s;
    QPointer<QWidget> opened;
    qd::PanelEnv given;
    s.panels.add(QStringLiteral("ResistanceBPanel"), [&](const qd::PanelEnv& env) {
        given = env;
        opened = new QWidget;
        return opened.data();
    });
    s.clickRow(1);
    s.press("Command4");
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(opened && opened->isVisible());
    QVERIFY(opened->testAttribute(Qt::WA_DeleteOnClose));
    // The panel gets the window's link, the singleton selection and the main window itself.
    QCOMPARE(given.link, &s.window->link());
    QCOMPARE(given.selected, &SelectedModule::instance());
    QCOMPARE(given.mainWindow.data(), s.window.data());
    // While the panel is open the window is disabled and selectedRow is back to 0, but the address
    // "16" is kept.
    QVERIFY(!s.window->isEnabled());
    QCOMPARE(SelectedModule::instance().selectedRow, 0);
    QCOMPARE(SelectedModule::instance().address, QStringLiteral("16"));
    opened->close();
    QTRY_VERIFY(!opened);
    QVERIFY(s.window->isEnabled());
}

void TestMainWindow::testMenuWithoutSelection() {
    ScriptedPrompts prompts;
    Shell s;
    // Unlike the Command4 button, the menu item shows no prompt when nothing is selected.
    s.window->findChild<QAction*>(QStringLiteral("mnuTest"))->trigger();
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(s.window->isEnabled());
    s.clickRow(2);
    s.window->findChild<QAction*>(QStringLiteral("mnuTest"))->trigger();
    QCOMPARE(prompts.lastText(), QStringLiteral("该型号的测试面板尚未提供：DcMeterPanel"));
}

void TestMainWindow::optionsWithoutSelection() {
    ScriptedPrompts prompts;
    Shell s;
    s.press("Command5");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("请先选中需要设定的传感器！"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("提示"));
    QCOMPARE(prompts.shown[0].icon, qd::Prompts::Icon::Information);
}

void TestMainWindow::configureWithoutSelection() {
    ScriptedPrompts prompts;
    Shell s;
    s.press("Command3");
    // Neither Command3 nor mnuAddress prompts or disables the window when nothing is selected.
    s.window->findChild<QAction*>(QStringLiteral("mnuAddress"))->trigger();
    QVERIFY(prompts.shown.isEmpty());
    QVERIFY(s.window->isEnabled());
}

void TestMainWindow::settingsThenSearch_data() {
    QTest::addColumn<QString>("from");
    QTest::newRow("toolbar") << "Command2";
    QTest::newRow("range caption of the search dialog") << "Label2(5)";
    QTest::newRow("port caption") << "Label2(0)";
    QTest::newRow("speed value") << "Label2(3)";
}

void TestMainWindow::settingsThenSearch() {
    QFETCH(QString, from);
    ScriptedPrompts prompts;
    Shell s;
    // Command2 opens the settings dialog without making the window modal. The other rows start a
    // search first and open the settings from a caption inside frmSearch.
    if (from.startsWith(QLatin1String("Command"))) {
        s.press(qPrintable(from));
        QVERIFY(s.window->isEnabled()); // not modal
    } else {
        s.window->start();
        QTest::mouseClick(child<QLabel>(topLevel(QStringLiteral("frmSearch")), from), Qt::LeftButton);
    }
    QWidget* settings = topLevel(QStringLiteral("frmProper"));
    QVERIFY(settings);
    child<QComboBox>(settings, "cboSpeed")->setCurrentText(QStringLiteral("38400"));
    // Confirming the settings with 38400 leads to a search dialog showing that speed, and the
    // link's settings string becomes "38400,n,8,1".
    QTest::mouseClick(child<QPushButton>(settings, "cmdOK"), Qt::LeftButton);
    QVERIFY(prompts.shown.isEmpty());
    QWidget* search = topLevel(QStringLiteral("frmSearch"));
    QVERIFY(search);
    QCOMPARE(child<QLabel>(search, "Label2(2)")->text(), QStringLiteral("1"));
    QCOMPARE(child<QLabel>(search, "Label2(3)")->text(), QStringLiteral("38400"));
    QVERIFY(!s.window->isEnabled());
    QCOMPARE(s.window->link().settings(), QStringLiteral("38400,n,8,1"));
    int searches = 0;
    // Counts visible search dialogs, so reopening settings from inside a search must not leave a
    // second frmSearch showing.
    for (QWidget* w : QApplication::topLevelWidgets())
        searches += w->objectName() == QLatin1String("frmSearch") && w->isVisible();
    QCOMPARE(searches, 1);
}

void TestMainWindow::exit() {
    Shell s;
    // mnuExit and Command6 each emit quitRequested once, which gives two signals in total.
    QSignalSpy quit(s.window.data(), &qd::frmComm::quitRequested);
    s.window->findChild<QAction*>(QStringLiteral("mnuExit"))->trigger();
    s.press("Command6");
    QCOMPARE(quit.size(), 2);
}

void TestMainWindow::usedSelectionLosesItsHighlight_data() {
    QTest::addColumn<QString>("command");
    QTest::newRow("测试") << "Command4";
    QTest::newRow("menu 测试(&D)") << "mnuTest";
    QTest::newRow("配置通讯") << "Command3";
    QTest::newRow("搜索") << "Command1";
}

void TestMainWindow::usedSelectionLosesItsHighlight() {
    QFETCH(QString, command);
    ScriptedPrompts prompts;
    Shell s;
    QPointer<QWidget> opened;
    s.panels.add(QStringLiteral("ResistanceBPanel"), [&](const qd::PanelEnv&) {
        opened = new QWidget;
        return opened.data();
    });
    QTreeWidget* lv = s.window->list();
    s.clickRow(1);
    QCOMPARE(lv->selectedItems(), QList<QTreeWidgetItem*>{lv->topLevelItem(1)});
    if (command.startsWith(QLatin1String("mnu")))
        s.window->findChild<QAction*>(command)->trigger();
    else
        s.press(qPrintable(command));
    // Each command consumes the selection: selectedRow returns to 0 and the tree is left with no
    // selected or current item.
    QCOMPARE(SelectedModule::instance().selectedRow, 0);
    // No row looks selected that is not.
    QVERIFY(lv->selectedItems().isEmpty());
    QVERIFY(!lv->currentItem());
    QVERIFY(prompts.shown.isEmpty());
    // Closes every other visible top-level window (panel, search or settings) so the main window
    // can be enabled again. Deleting the QPointer is harmless if it is already null.
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w != s.window && w->isVisible()) w->close();
    QTRY_VERIFY(s.window->isEnabled());
    delete opened;
}

void TestMainWindow::unreadableModelCode() {
    ScriptedPrompts prompts;
    Shell s;
    QString dispatched;
    QPointer<QWidget> opened;
    s.panels.add(QStringLiteral("Meter3RelayPanel"), [&](const qd::PanelEnv& env) {
        dispatched = env.selected->modelCode;
        opened = new QWidget;
        opened->setWindowTitle(QStringLiteral("三相电参数模块产品测试窗口"));
        return opened.data();
    });
    const QString raw = QString::fromLatin1("%j\xDA\xC5\xDA");
    // A code that cannot be read is listed under "未知型号" with its bytes in hex, and a tooltip is
    // attached.
    s.window->addRow({34, raw, 9471, 9567});
    QTreeWidgetItem* row = s.window->list()->topLevelItem(3);
    QCOMPARE(row->text(1), QStringLiteral("未知型号 25 6A DA C5 DA"));
    QVERIFY(row->toolTip(1).contains(QStringLiteral("MQ46G、PM、MH、PG系列多功能功率模块")));
    // A readable code is listed as it is, without a tooltip.
    QCOMPARE(s.window->list()->topLevelItem(1)->text(1), QStringLiteral("RT101"));
    QVERIFY(s.window->list()->topLevelItem(1)->toolTip(1).isEmpty());

    // The module keeps its code as read, so dispatch falls back as it always has.
    s.clickRow(3);
    // The selection keeps the raw string rather than the listed text, so dispatch falls back to
    // Meter3RelayPanel.
    QCOMPARE(SelectedModule::instance().modelCode, raw);
    s.press("Command4");
    QCOMPARE(dispatched, raw);
    QVERIFY(opened);
    // The panel's own title gets " — 地址" plus the address and the listed model text appended.
    QCOMPARE(opened->windowTitle(),
             QStringLiteral("三相电参数模块产品测试窗口 — 地址34 未知型号 25 6A DA C5 DA"));
    opened->close();
    QTRY_VERIFY(!opened);
}

void TestMainWindow::panelTitleNamesTheModule() {
    ScriptedPrompts prompts;
    Shell s;
    QPointer<QWidget> opened;
    s.panels.add(QStringLiteral("Ac8Panel"), [&](const qd::PanelEnv&) {
        opened = new QWidget;
        opened->setWindowTitle(QStringLiteral("8路交流采集模块产品测试窗口"));
        return opened.data();
    });
    s.clickRow(0);
    s.press("Command4");
    QVERIFY(opened);
    // For a readable code, the appended text is the address and the code as listed: "地址5 AH1001".
    QCOMPARE(opened->windowTitle(), QStringLiteral("8路交流采集模块产品测试窗口 — 地址5 AH1001"));
    opened->close();
    QTRY_VERIFY(!opened);
}

// "修改模块前确认" is on for a user who never chose, and the menu item shows and sets the switch.
void TestMainWindow::confirmChangesSwitch() {
    // Removing the stored key makes enabled() report its default, which must be on.
    QSettings(QStringLiteral("QD"), QStringLiteral("QD")).remove(QStringLiteral("Confirm/ModuleChanges"));
    QVERIFY(qd::ChangeConfirmation::enabled());
    Shell s;
    auto* item = s.window->findChild<QAction*>(QStringLiteral("mnuConfirmChanges"));
    QVERIFY(item);
    QCOMPARE(item->text(), QStringLiteral("修改模块前确认"));
    QVERIFY(item->isCheckable());
    QVERIFY(item->isChecked());
    // Each trigger toggles the checkable item, and ChangeConfirmation::enabled() reads back the
    // new state.
    item->trigger();
    QVERIFY(!qd::ChangeConfirmation::enabled());
    item->trigger();
    QVERIFY(qd::ChangeConfirmation::enabled());
}

QTEST_MAIN(TestMainWindow)
#include "tst_mainwindow.moc"
