/*
 * Tests the address, rate and parity dialog (frmConfig), opened by the Command3 toolbar button for
 * a selected module. The tests check what it preselects and labels, how the address box reacts as
 * it is typed, and the question raised when the new address is taken. They also check the Modbus
 * writes sent by Command1 (address and rate) and Command5 (parity), and what the shell and the bus
 * know afterwards. Each test builds a ShellRig and reads prompts through ScriptedPrompts. Most
 * finish with a new search to show where each simulated module now answers.
 */
#include "link/LinkState.h"
#include "shell/ShellRig.h"
#include "support/ScriptedPrompts.h"

#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>
#include <QToolButton>

using qd::SelectedModule;
using Icon = qd::Prompts::Icon;

class TestConfig : public QObject {
    Q_OBJECT

private slots:
    void init();
    void opening_data();
    void opening();
    void addressBox_data();
    void addressBox();
    void typedAddressAboveRangeIsRefused();
    void addressTakenAsksFirst_data();
    void addressTakenAsksFirst();
    void movedModuleIsWhereTheQuestionLooks();
    void branch_data();
    void branch();
    void branchWithoutReplyKeepsOldAddress();
    void closedPortIsNotASilentModule();
    void parity_data();
    void parity();
    void refused_data();
    void refused();
    void closing_data();
    void closing();
};

// Both singletons persist between test functions in one process. Resetting them keeps a selection,
// extended-search flag or parity code from one test out of the next.
void TestConfig::init() {
    SelectedModule::instance() = {};
    qd::LinkState::instance() = {};
}

void TestConfig::opening_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("parityCode");
    QTest::addColumn<int>("speedIndex");
    QTest::addColumn<QString>("ticked");
    // speedIndex is the combo position expected for the link rate. In the list checked below,
    // 115200 sits at 0 and 9600 at both 1 and 6, so 9600 preselects 1. 1200 is absent, giving -1.
    // parityCode n ticks Option1(n) for 0 to 3 and nothing for 4.
    QTest::newRow("9600 none: first of the two 9600 entries") << "9600,n,8,1" << 0 << 1 << "Option1(0)";
    QTest::newRow("19200 odd") << "19200,o,8,1" << 1 << 2 << "Option1(1)";
    QTest::newRow("57600 even") << "57600,e,8,1" << 2 << 9 << "Option1(2)";
    QTest::newRow("mark shows as two stop bits") << "115200,m,8,1" << 3 << 0 << "Option1(3)";
    QTest::newRow("space parity ticks nothing") << "2400,s,8,1" << 4 << 4 << "";
    QTest::newRow("a rate the list lacks") << "1200,n,8,1" << 0 << -1 << "Option1(0)";
}

void TestConfig::opening() {
    QFETCH(QString, settings);
    QFETCH(int, parityCode);
    QFETCH(int, speedIndex);
    QFETCH(QString, ticked);
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    s.search(QStringLiteral("5"), QStringLiteral("5"));
    s.clickRow(0);
    // Set after the search, so the search runs at the rig's default line settings. The dialog then
    // preselects its rate from the link and its radio button from LinkState::parityCode.
    QVERIFY(s.link->setSettings(settings));
    qd::LinkState::instance().parityCode = parityCode;
    s.bus.clearRequests();
    s.press(s.window, "Command3");

    QWidget* d = topLevel(QStringLiteral("frmConfig"));
    QVERIFY(d);
    // The main window stays disabled while the dialog is open; the closing and branch tests check
    // it comes back.
    QVERIFY(!s.window->isEnabled());
    QCOMPARE(SelectedModule::instance().selectedRow, 0);
    QCOMPARE(d->windowTitle(), QStringLiteral("地址设置"));
    QCOMPARE(child<QLabel>(d, "Label1(1)")->text(), QStringLiteral("模块："));
    // The model is shown with a hyphen after its letters, though the module was added as "AH1001".
    QCOMPARE(child<QLabel>(d, "Label2")->text(), QStringLiteral("AH-1001"));
    QCOMPARE(child<QLabel>(d, "Label1(2)")->text(), QStringLiteral("地址[十进制]："));
    // The address box starts with the selected module's address.
    QCOMPARE(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("5"));
    QCOMPARE(child<QLabel>(d, "Label1(3)")->text(), QStringLiteral("波特率："));
    auto* speeds = child<QComboBox>(d, "Cbospeed1");
    QStringList entries;
    for (int i = 0; i < speeds->count(); ++i)
        entries << speeds->itemText(i);
    QCOMPARE(entries, (QStringList{"115200", "9600", "19200", "38400", "2400", "4800", "9600", "19200",
                                   "38400", "57600"}));
    QCOMPARE(speeds->currentIndex(), speedIndex);
    const QStringList parities = {"无校验", "奇校验", "偶校验", "2位停止位"};
    for (int i = 0; i < 4; ++i) {
        auto* option = child<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(i));
        QCOMPARE(option->text(), parities[i]);
        // Only the radio named by ticked may be checked; an empty ticked expects none at all.
        QCOMPARE(option->isChecked(), option->objectName() == ticked);
    }
    QCOMPARE(child<QPushButton>(d, "Command1")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(d, "Command2")->text(), QStringLiteral("取消"));
    QCOMPARE(child<QPushButton>(d, "Command5")->text(), QStringLiteral("确定"));
    QCOMPARE(child<QPushButton>(d, "Command6")->text(), QStringLiteral("退出"));
    // The broadcast frame is not offered.
    QVERIFY(!child<QPushButton>(d, "Command3")->isVisibleTo(d));
    QVERIFY(!child<QPushButton>(d, "Command3")->isEnabled());
    // Opening the dialog reads nothing from the module and raises no prompt.
    QVERIFY(s.bus.requests().isEmpty());
    QVERIFY(prompts.shown.isEmpty());
}

void TestConfig::addressBox_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("arrow");
    QTest::addColumn<QString>("shown");
    QTest::addColumn<bool>("marked");
    // A number the box cannot take stays as typed and is marked: it never becomes another address.
    QTest::newRow("255 stays, marked") << "255"
                                       << ""
                                       << "255" << true;
    QTest::newRow("one digit too many") << "2540"
                                        << ""
                                        << "2540" << true;
    QTest::newRow("not a number") << "1a"
                                  << ""
                                  << "1a" << true;
    QTest::newRow("254 stays") << "254"
                               << ""
                               << "254" << false;
    // The arrows keep the value within 1 to 254. A 300 that was typed comes back to 254 on "up",
    // and 1 cannot go lower on "down".
    QTest::newRow("up") << "7"
                        << "up"
                        << "8" << false;
    QTest::newRow("up stops at 254") << "254"
                                     << "up"
                                     << "254" << false;
    QTest::newRow("up from 300 comes back into range") << "300"
                                                       << "up"
                                                       << "254" << false;
    QTest::newRow("down stops at 1") << "1"
                                     << "down"
                                     << "1" << false;
}

void TestConfig::addressBox() {
    QFETCH(QString, typed);
    QFETCH(QString, arrow);
    QFETCH(QString, shown);
    QFETCH(bool, marked);
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    QWidget* d = s.open(5, "Command3", "frmConfig");
    QVERIFY(d);
    auto* box = child<QLineEdit>(d, "Text1");
    // keyClicks types one character at a time, so the per-keystroke checks run, which setText
    // would bypass.
    box->clear();
    QTest::keyClicks(box, typed);
    if (!arrow.isEmpty())
        QTest::mouseClick(child<QToolButton>(child<QWidget>(d, "UpDown1"), arrow), Qt::LeftButton);
    QCOMPARE(box->text(), shown);
    // A refused entry is marked three ways at once: the "refused" property, a non-empty style
    // sheet and a tooltip naming the range. An accepted entry has none of them.
    QCOMPARE(box->property("refused").toBool(), marked);
    QCOMPARE(!box->styleSheet().isEmpty(), marked);
    QCOMPARE(box->toolTip().contains(QStringLiteral("0到254")), marked);
    QVERIFY(prompts.shown.isEmpty());
}

void TestConfig::typedAddressAboveRangeIsRefused() {
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    // A second module at 1 lets the closing search show whether either module moved.
    s.add(1, QStringLiteral("AX1001"));
    s.search(QStringLiteral("1"), QStringLiteral("5"));
    // Rows list in address order, so row 1 is the module at 5.
    s.clickRow(1);
    s.bus.clearRequests();
    s.press(s.window, "Command3");
    QWidget* d = topLevel(QStringLiteral("frmConfig"));
    QVERIFY(d);
    auto* box = child<QLineEdit>(d, "Text1");
    box->selectAll();
    QTest::keyClicks(box, QStringLiteral("300"));
    QCOMPARE(box->text(), QStringLiteral("300"));
    s.press(d, "Command1");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("请输入0到254之间的地址！"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("提示"));
    QVERIFY(s.bus.requests().isEmpty());
    QVERIFY(topLevel(QStringLiteral("frmConfig")));
    QCOMPARE(box->text(), QStringLiteral("300"));
    // The refused press leaves the selected address untouched.
    QCOMPARE(SelectedModule::instance().address, QStringLiteral("5"));
    // Both modules still answer where they did.
    d->close();
    QCOMPARE(s.search(QStringLiteral("1"), QStringLiteral("5")),
             (QStringList{"1(01H) AX1001", "5(05H) AH1001"}));
}

void TestConfig::addressTakenAsksFirst_data() {
    QTest::addColumn<int>("answer"); // to the question; -1: no question expected
    QTest::addColumn<int>("address");
    QTest::addColumn<QStringList>("after"); // the next search
    // AH1001 at 5 is moved onto 1, which AX1001 holds. Cancel sends nothing. Ok sends the write,
    // after which two modules answer at 1, so the empty after list skips the search.
    QTest::newRow("taken, kept") << int(qd::Prompts::Answer::Cancel) << 1
                                 << QStringList{"1(01H) AX1001", "5(05H) AH1001"};
    QTest::newRow("taken, changed anyway")
        << int(qd::Prompts::Answer::Ok) << 1 << QStringList{}; // two answer at 1
    QTest::newRow("free address") << -1 << 3 << QStringList{"1(01H) AX1001", "3(03H) AH1001"};
    // Keeping its own address is not treated as taken, so no question is asked.
    QTest::newRow("its own address") << -1 << 5 << QStringList{"1(01H) AX1001", "5(05H) AH1001"};
}

void TestConfig::addressTakenAsksFirst() {
    QFETCH(int, answer);
    QFETCH(int, address);
    QFETCH(QStringList, after);
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(1, QStringLiteral("AX1001"));
    s.add(5, QStringLiteral("AH1001"));
    QCOMPARE(s.search(QStringLiteral("1"), QStringLiteral("5")).size(), 2);
    s.clickRow(1);
    s.bus.clearRequests();
    s.press(s.window, "Command3");
    QWidget* d = topLevel(QStringLiteral("frmConfig"));
    QVERIFY(d);
    child<QLineEdit>(d, "Text1")->setText(QString::number(address));
    // Answers are queued only when a question is expected. An unqueued question falls back to
    // Cancel, which would leave nothing sent and fail these rows.
    if (answer >= 0) prompts.answers << qd::Prompts::Answer(answer);
    s.press(d, "Command1");
    // Function 0x10 to address 5 writes two registers from 0x50. For row 3 that is 0 3 then 0 1,
    // the new address and the preselected first 9600 entry.
    const QByteArray sent = frame({5, 0x10, 0, 0x50, 0, 2, 4, 0, address, 0, 1});
    if (answer >= 0) {
        QVERIFY(prompts.shown.size() >= 1);
        QCOMPARE(prompts.shown[0].text, QStringLiteral("地址1已被AX1001使用，仍要修改吗？"));
        // The title names the dialog, then the module's current address and model.
        QCOMPARE(prompts.shown[0].title, QStringLiteral("地址设置 — 地址5 AH1001"));
        QCOMPARE(prompts.shown[0].icon, Icon::Warning);
        QCOMPARE(prompts.shown[0].buttons, qd::Prompts::Buttons::OkCancelDefaultCancel);
    }
    if (answer == int(qd::Prompts::Answer::Cancel)) {
        QCOMPARE(prompts.shown.size(), 1);
        QVERIFY(s.bus.requests().isEmpty());
        QVERIFY(topLevel(QStringLiteral("frmConfig")));
        d->close();
    } else {
        QCOMPARE(s.bus.requests(), QList<QByteArray>{sent});
        QCOMPARE(prompts.lastText(), QStringLiteral("模块配置成功!"));
        // The success prompt follows the question when one was asked, so two prompts instead of
        // one.
        QCOMPARE(prompts.shown.size(), answer >= 0 ? 2 : 1);
    }
    if (!after.isEmpty()) QCOMPARE(s.search(QStringLiteral("1"), QStringLiteral("5")), after);
}

void TestConfig::movedModuleIsWhereTheQuestionLooks() {
    // After a module has moved, its old address is free and its new one taken, without a new search.
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(1, QStringLiteral("AX1001"));
    s.add(5, QStringLiteral("AH1001"));
    QCOMPARE(s.search(QStringLiteral("1"), QStringLiteral("5")).size(), 2);
    s.clickRow(1);
    s.press(s.window, "Command3");
    // First AH1001 moves from 5 to 3, with no search afterwards.
    child<QLineEdit>(topLevel(QStringLiteral("frmConfig")), "Text1")->setText(QStringLiteral("3"));
    s.press(topLevel(QStringLiteral("frmConfig")), "Command1");
    QCOMPARE(prompts.lastText(), QStringLiteral("模块配置成功!"));

    s.clickRow(0); // AX1001 at 1
    s.press(s.window, "Command3");
    QWidget* d = topLevel(QStringLiteral("frmConfig"));
    // Moving AX1001 onto the freed 5 asks nothing: one success prompt and one write.
    child<QLineEdit>(d, "Text1")->setText(QStringLiteral("5"));
    s.bus.clearRequests();
    prompts.shown.clear();
    s.press(d, "Command1");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.lastText(), QStringLiteral("模块配置成功!"));
    QCOMPARE(s.bus.requests().size(), 1);

    s.clickRow(0);
    s.press(s.window, "Command3");
    d = topLevel(QStringLiteral("frmConfig"));
    // Address 3 is now held by AH1001, so the question appears naming it. With no answer queued,
    // nothing is sent.
    child<QLineEdit>(d, "Text1")->setText(QStringLiteral("3"));
    prompts.shown.clear();
    s.press(d, "Command1"); // the answer left out is Cancel
    QCOMPARE(prompts.lastText(), QStringLiteral("地址3已被AH1001使用，仍要修改吗？"));
    d->close();
}

void TestConfig::branch_data() {
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("entry");
    QTest::addColumn<int>("address");
    QTest::addColumn<int>("baud");
    QTest::addColumn<QString>("row");
    // entry is the combo index and goes out as the last register, so the two 9600 entries send 1
    // and 6. Extended search writes from 0xF0 instead of 0x50. Rows show the address in hex, for
    // example 200 as 0C8H.
    QTest::newRow("first 9600 sends code 1") << false << 1 << 9 << 9600 << "9(09H) AH1001";
    QTest::newRow("second 9600 sends code 6") << false << 6 << 9 << 9600 << "9(09H) AH1001";
    QTest::newRow("19200") << false << 2 << 12 << 19200 << "12(0CH) AH1001";
    QTest::newRow("extended block, 57600") << true << 9 << 200 << 57600 << "200(0C8H) AH1001";
}

void TestConfig::branch() {
    QFETCH(bool, extended);
    QFETCH(int, entry);
    QFETCH(int, address);
    QFETCH(int, baud);
    QFETCH(QString, row);
    ScriptedPrompts prompts;
    ShellRig s;
    // Set before opening, so the dialog writes to the extended block.
    SelectedModule::instance().extendedSearch = extended ? 1 : 0;
    s.add(5, QStringLiteral("AH1001"));
    QWidget* d = s.open(5, "Command3", "frmConfig");
    QVERIFY(d);
    child<QComboBox>(d, "Cbospeed1")->setCurrentIndex(entry);
    child<QLineEdit>(d, "Text1")->setText(QString::number(address));
    s.press(d, "Command1");

    const int start = extended ? 0xF0 : 0x50;
    QCOMPARE(s.bus.requests(), QList<QByteArray>{frame({5, 0x10, 0, start, 0, 2, 4, 0, address, 0, entry})});
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("模块配置成功!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("成功!"));
    QCOMPARE(prompts.shown[0].icon, Icon::Information);
    // On success the dialog closes, the main window is enabled again and the selection now holds
    // the new address.
    QVERIFY(!topLevel(QStringLiteral("frmConfig")));
    QVERIFY(s.window->isEnabled());
    QCOMPARE(SelectedModule::instance().address, QString::number(address));

    // The next search starts at the new address, where the module now lives, at its new rate only.
    QCOMPARE(child<QLineEdit>(s.searchDialog(), "Text2")->text(), QString::number(address));
    // For rows at another rate, the module no longer hears the link still at 9600, so the search
    // finds nothing and shows the not-found prompt.
    if (baud != 9600) {
        // A null start takes the dialog's proposal, just checked to be the new address.
        QCOMPARE(s.search(QString(), QString::number(address)), QStringList());
        QCOMPARE(prompts.lastText(), QStringLiteral("没有找到模块,请查明原因!"));
    }
    // Once the link matches the new rate, the module is found at its new address.
    QVERIFY(s.link->setSettings(QStringLiteral("%1,n,8,1").arg(baud)));
    QCOMPARE(s.search(QString::number(address), QString::number(address)), QStringList{row});
}

void TestConfig::branchWithoutReplyKeepsOldAddress() {
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    QWidget* d = s.open(5, "Command3", "frmConfig");
    QVERIFY(d);
    // At the wrong parity the module hears nothing.
    QVERIFY(s.link->setSettings(QStringLiteral("9600,e,8,1")));
    child<QLineEdit>(d, "Text1")->setText(QStringLiteral("9"));
    s.press(d, "Command1");
    // The write still goes out. With no reply, the failure prompt is shown, the dialog closes and
    // the selection keeps 5.
    QCOMPARE(s.bus.requests(), QList<QByteArray>{frame({5, 0x10, 0, 0x50, 0, 2, 4, 0, 9, 0, 1})});
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("模块配置失败!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("失败!"));
    QCOMPARE(prompts.shown[0].icon, Icon::Critical);
    QVERIFY(!topLevel(QStringLiteral("frmConfig")));
    QVERIFY(s.window->isEnabled());
    QCOMPARE(SelectedModule::instance().address, QStringLiteral("5"));

    // Whatever comes next still talks to address 5, where the module still answers.
    QVERIFY(s.link->setSettings(QStringLiteral("9600,n,8,1")));
    s.clickRow(0);
    s.bus.clearRequests();
    s.press(s.window, "Command3");
    d = topLevel(QStringLiteral("frmConfig"));
    QVERIFY(d);
    QCOMPARE(child<QLineEdit>(d, "Text1")->text(), QStringLiteral("5"));
    // With the link back at no parity, Option1(0) is preselected, so Command5 writes 0 to register
    // 0x52.
    s.press(d, "Command5");
    QCOMPARE(s.bus.requests(), QList<QByteArray>{frame({5, 0x10, 0, 0x52, 0, 1, 2, 0, 0})});
    QCOMPARE(prompts.lastText(), QStringLiteral("奇偶校验配置成功!"));
    // After a parity write, the search dialog proposes 0 rather than the module's address.
    QCOMPARE(child<QLineEdit>(s.searchDialog(), "Text2")->text(), QStringLiteral("0"));
}

void TestConfig::closedPortIsNotASilentModule() {
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    QWidget* d = s.open(5, "Command3", "frmConfig");
    QVERIFY(d);
    // With the port closed, a warning is shown and nothing is sent. Unlike a refused entry, the
    // dialog closes.
    QVERIFY(s.link->setPortOpen(false));
    child<QLineEdit>(d, "Text1")->setText(QStringLiteral("9"));
    s.press(d, "Command1");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("端口未打开"));
    QCOMPARE(prompts.shown[0].icon, Icon::Warning);
    QVERIFY(s.bus.requests().isEmpty());
    QVERIFY(!topLevel(QStringLiteral("frmConfig")));
    QCOMPARE(SelectedModule::instance().address, QStringLiteral("5"));
}

void TestConfig::parity_data() {
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("option");
    QTest::addColumn<QString>("settings");
    QTest::addColumn<bool>("oldLineHeard"); // stop bits alone do not keep a module from hearing
    // option is both the radio index and the value written. settings is the line the module
    // answers at afterwards.
    QTest::newRow("odd") << false << 1 << "9600,o,8,1" << false;
    QTest::newRow("even, extended block") << true << 2 << "9600,e,8,1" << false;
    QTest::newRow("two stop bits") << false << 3 << "9600,n,8,2" << true;
}

void TestConfig::parity() {
    QFETCH(bool, extended);
    QFETCH(int, option);
    QFETCH(QString, settings);
    QFETCH(bool, oldLineHeard);
    ScriptedPrompts prompts;
    ShellRig s;
    SelectedModule::instance().extendedSearch = extended ? 1 : 0;
    s.add(5, QStringLiteral("AH1001"));
    QWidget* d = s.open(5, "Command3", "frmConfig");
    QVERIFY(d);
    // click() checks the radio as a user would, emitting its signals.
    child<QRadioButton>(d, QStringLiteral("Option1(%1)").arg(option))->click();
    s.press(d, "Command5");
    QCOMPARE(s.bus.requests(),
             QList<QByteArray>{frame({5, 0x10, 0, extended ? 0xF2 : 0x52, 0, 1, 2, 0, option})});
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("奇偶校验配置成功!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("成功!"));
    QVERIFY(!topLevel(QStringLiteral("frmConfig")));
    QVERIFY(s.window->isEnabled());

    // The module now listens at the new line settings.
    QCOMPARE(s.search(QStringLiteral("5"), QStringLiteral("5")).size(), oldLineHeard ? 1 : 0);
    QVERIFY(s.link->setSettings(settings));
    QCOMPARE(s.search(QStringLiteral("5"), QStringLiteral("5")), QStringList{"5(05H) AH1001"});
    // The simulated module stores the written parity code.
    QCOMPARE(s.bus.module(5)->parityCode(), option);
}

void TestConfig::refused_data() {
    QTest::addColumn<QString>("settings");
    QTest::addColumn<int>("parityCode");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("message");
    QTest::newRow("address not a number") << "9600,n,8,1" << 0 << "abc"
                                          << "Command1"
                                          << "请输入0到254之间的地址！";
    QTest::newRow("address with a fraction") << "9600,n,8,1" << 0 << "7.5"
                                             << "Command1"
                                             << "请输入0到254之间的地址！";
    // 1200 is not in the rate list, so no rate is preselected and Command1 refuses.
    QTest::newRow("no rate chosen") << "1200,n,8,1" << 0 << "7"
                                    << "Command1"
                                    << "请选择波特率！";
    // Parity code 4 ticks no radio, so Command5 has nothing to send.
    QTest::newRow("space parity: nothing ticked") << "9600,n,8,1" << 4 << "7"
                                                  << "Command5"
                                                  << "请选择校验方式！";
}

void TestConfig::refused() {
    QFETCH(QString, settings);
    QFETCH(int, parityCode);
    QFETCH(QString, address);
    QFETCH(QString, command);
    QFETCH(QString, message);
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    s.search(QStringLiteral("5"), QStringLiteral("5"));
    s.clickRow(0);
    QVERIFY(s.link->setSettings(settings));
    qd::LinkState::instance().parityCode = parityCode;
    s.bus.clearRequests();
    s.press(s.window, "Command3");
    QWidget* d = topLevel(QStringLiteral("frmConfig"));
    QVERIFY(d);
    child<QLineEdit>(d, "Text1")->setText(address);
    s.press(d, qPrintable(command));
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, message);
    QCOMPARE(prompts.shown[0].title, QStringLiteral("提示"));
    QVERIFY(s.bus.requests().isEmpty());
    // Nothing sent: the dialog stays for another try.
    QVERIFY(topLevel(QStringLiteral("frmConfig")));
    QCOMPARE(SelectedModule::instance().address, QStringLiteral("5"));
}

void TestConfig::closing_data() {
    QTest::addColumn<QString>("how");
    // Each row closes the dialog a different way: the cancel button, the exit button, or close()
    // as from the title bar.
    QTest::newRow("取消") << "Command2";
    QTest::newRow("退出") << "Command6";
    QTest::newRow("title bar") << "";
}

void TestConfig::closing() {
    QFETCH(QString, how);
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001"));
    QWidget* d = s.open(5, "Command3", "frmConfig");
    QVERIFY(d);
    if (how.isEmpty())
        d->close();
    else
        s.press(d, qPrintable(how));
    QVERIFY(!topLevel(QStringLiteral("frmConfig")));
    QVERIFY(s.window->isEnabled());
    // Closing by any route sends nothing and re-enables the main window.
    QVERIFY(s.bus.requests().isEmpty());
    // The selection was used up: the toolbar button does nothing until a row is clicked again.
    s.press(s.window, "Command3");
    // No dialog opens and no prompt explains why.
    QVERIFY(!topLevel(QStringLiteral("frmConfig")));
    QVERIFY(prompts.shown.isEmpty());
}

QTEST_MAIN(TestConfig)
#include "tst_config.moc"
