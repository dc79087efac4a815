/*
 * Tests the options dialog that the main window's Command5 opens for a selected module on a
 * simulated bus. Rig prepares a module at address 5 with known settings, finds it by a search,
 * selects its row, changes its ranges afterwards, clears the bus log and opens the dialog. Each
 * test then reads the dialog's boxes, types values or ticks options, and presses one command. It
 * compares the frames sent on the bus, the prompts recorded by ScriptedPrompts, and the module's
 * and SelectedModule's state afterwards. SelectedModule is a shared singleton, so init resets it
 * before every test.
 */
#include "shell/ShellRig.h"
#include "support/ScriptedPrompts.h"

#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

using qd::SelectedModule;
using Icon = qd::Prompts::Icon;
using Answer = qd::Prompts::Answer;

// Icon has to be a registered metatype before QTest can use it as a column type and QFETCH can
// read it back in writes().
Q_DECLARE_METATYPE(Icon)

namespace {

// A found module with recognisable settings, its row clicked and "参数设置" pressed.
struct Rig : ShellRig {
    // Points at the module that add() returns by reference; it stays valid for the lifetime of the
    // rig.
    qd::sim::Module* module = nullptr;
    // Stays null if openWith finds no dialog, so every test checks it with QVERIFY before using
    // it.
    QWidget* dialog = nullptr;

    // The extended flag is set before the search so that the search, the selection and the dialog
    // all see it. Ranges are changed after the search, and the bus log is cleared just before
    // opening. That way the opening test sees only the reads the dialog makes, and 380/10 can
    // appear only if the dialog reads the ranges itself.
    Rig(const QString& model, bool extended) {
        SelectedModule::instance().extendedSearch = extended ? 1 : 0;
        module = &add(5, model);
        module->setZeroSuppression(37);
        module->setUpload(150, 20);
        search(QStringLiteral("5"), QStringLiteral("5"));
        clickRow(0);
        // Ranges changed after the search: only a read at opening can show these.
        module->setRanges(380, 10);
        bus.clearRequests();
        dialog = openWith("Command5", "frmOptions");
    }
    // Returns the text of a QLineEdit of that name, falling back to a QLabel of that name. This
    // lets boxes (Text1 to Text6) and labels (Label2, Label7) be read through one call.
    QString text(const char* name) const {
        if (auto* e = child<QLineEdit>(dialog, QLatin1String(name))) return e->text();
        return child<QLabel>(dialog, QLatin1String(name))->text();
    }
    // "Text4=200" splits at the first '=', giving box Text4 and text "200"; everything after that
    // '=' is typed as it stands. An entry with no '=', such as "Option1(5)", is treated as the
    // name of a radio button and clicked.
    void type(const QString& entry) {
        const int eq = entry.indexOf(QLatin1Char('='));
        if (eq < 0)
            child<QRadioButton>(dialog, entry)->click();
        else
            child<QLineEdit>(dialog, entry.left(eq))->setText(entry.mid(eq + 1));
    }
    // Returns the name of the first checked radio button whose name starts with "Option1", or an
    // empty string if none is checked. Option2 and Option3 don't match that prefix, so the wiring
    // buttons never count here.
    QString ticked() const {
        for (auto* o : dialog->findChildren<QRadioButton*>())
            if (o->isChecked() && o->objectName().startsWith(QLatin1String("Option1")))
                return o->objectName();
        return {};
    }
};

// Builds a function-3 read request for address 5: the register is split high byte then low byte,
// and the count goes in the low byte with a zero high byte. For example, read(0x4E, 1) gives {5,
// 3, 0, 0x4E, 0, 1}.
QByteArray read(int reg, int count) {
    return frame({5, 3, reg >> 8, reg & 0xFF, 0, count});
}

} // namespace

class TestOptions : public QObject {
    Q_OBJECT

private slots:
    // Value-initialising the singleton clears the selection, the extended flag and the selected
    // ranges. Without this, a row selected or a flag set in one test would leak into the next.
    void init() { SelectedModule::instance() = {}; }
    void opening_data();
    void opening();
    void writes_data();
    void writes();
    void modelWrite_data();
    void modelWrite();
    void wiring_data();
    void wiring();
    void readResponse_data();
    void readResponse();
    void version_data();
    void version();
    void noReplyKeepsDialog();
    void closedPortIsNotASilentModule();
    void readsOnceShown();
};

// Most rows read only register 0x4E on opening. MQ28 also reads two registers at 0x58 and shows
// its upload values 150 and 20. A four-character model first reads two registers at 0x24 and shows
// 380 and 10. Extended mode reads 0xEE instead of 0x4E. familyFrames is the expected enabled state
// of Command4, Command6 and Command7; modelWritable is that of Command1.
void TestOptions::opening_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QList<QByteArray>>("requests");
    QTest::addColumn<bool>("familyFrames");
    QTest::addColumn<bool>("modelWritable");
    QTest::addColumn<QStringList>("texts"); // Text1 to Text6
    QTest::addColumn<QStringList>("responseCaptions");

    // Captions for Option1(0) to Option1(6) in order.
    const QStringList plain = {"100mS", "80mS", "60mS", "40mS", "20mS", "400mS", "1S"};
    // The last caption is empty, so in extended mode Option1(6) must be hidden.
    const QStringList extended = {"400ms", "60ms", "80ms", "100ms", "800ms", "200ms", ""};
    QTest::newRow("AH1001") << "AH1001" << false << QList<QByteArray>{read(0x4E, 1)} << false << true
                            << QStringList{"AH1001", "260", "5", "37", "200", "31"} << plain;
    QTest::newRow("MQ28 reads its upload values")
        << "MQ28D1" << false << QList<QByteArray>{read(0x4E, 1), read(0x58, 2)} << true << true
        << QStringList{"MQ28D1", "260", "5", "37", "150", "20"} << plain;
    QTest::newRow("MQ46: frames, no upload read")
        << "MQ46E1" << false << QList<QByteArray>{read(0x4E, 1)} << true << true
        << QStringList{"MQ46E1", "260", "5", "37", "200", "31"} << plain;
    QTest::newRow("YA1001 keeps its model")
        << "YA1001" << false << QList<QByteArray>{read(0x4E, 1)} << false << false
        << QStringList{"YA1001", "260", "5", "37", "200", "31"} << plain;
    QTest::newRow("four characters: ranges read from 0x0024")
        << "LFKY" << false << QList<QByteArray>{read(0x24, 2), read(0x4E, 1)} << false << true
        << QStringList{"LFKY", "380", "10", "37", "200", "31"} << plain;
    QTest::newRow("extended") << "MQ46G1" << true << QList<QByteArray>{read(0xEE, 1)} << true << true
                              << QStringList{"MQ46G1", "260", "5", "37", "200", "31"} << extended;
}

void TestOptions::opening() {
    QFETCH(QString, model);
    QFETCH(bool, extended);
    QFETCH(QList<QByteArray>, requests);
    QFETCH(bool, familyFrames);
    QFETCH(bool, modelWritable);
    QFETCH(QStringList, texts);
    QFETCH(QStringList, responseCaptions);
    ScriptedPrompts prompts;
    Rig r(model, extended);
    QVERIFY(r.dialog);
    // Opening the dialog must not disable the main window.
    QVERIFY(r.window->isEnabled());
    QCOMPARE(SelectedModule::instance().selectedRow, 0);
    QCOMPARE(r.dialog->windowTitle(), QStringLiteral("参数配置选项"));
    QCOMPARE(r.bus.requests(), requests);
    QStringList shown;
    for (const char* name : {"Text1", "Text2", "Text3", "Text4", "Text5", "Text6"})
        shown << r.text(name);
    QCOMPARE(shown, texts);
    QCOMPARE(child<QPushButton>(r.dialog, "Command4")->isEnabled(), familyFrames);
    QCOMPARE(child<QPushButton>(r.dialog, "Command6")->isEnabled(), familyFrames);
    QCOMPARE(child<QPushButton>(r.dialog, "Command7")->isEnabled(), familyFrames);
    QCOMPARE(child<QPushButton>(r.dialog, "Command1")->isEnabled(), modelWritable);
    // Each of the seven response options is visible exactly when its expected caption is
    // non-empty, and then it must show that caption.
    for (int i = 0; i < 7; ++i) {
        auto* option = child<QRadioButton>(r.dialog, QStringLiteral("Option1(%1)").arg(i));
        QCOMPARE(option->isVisibleTo(r.dialog), !responseCaptions[i].isEmpty());
        if (!responseCaptions[i].isEmpty()) QCOMPARE(option->text(), responseCaptions[i]);
    }
    QCOMPARE(r.text("Label2"), QStringLiteral("QD-"));
    QCOMPARE(r.text("Label5"), QStringLiteral("(最大屏蔽0.5%)"));
    QCOMPARE(r.text("Label6(1)"), QStringLiteral("0"));
    QCOMPARE(child<QPushButton>(r.dialog, "Command1")->text(), QStringLiteral("设置1"));
    QCOMPARE(child<QPushButton>(r.dialog, "Command9")->text(), QStringLiteral("读响应"));
    QCOMPARE(child<QPushButton>(r.dialog, "cmdCancel")->text(), QStringLiteral("退出"));
    QVERIFY(prompts.shown.isEmpty());

    // "退出" closes; the main window was never disabled and the selection is used up.
    r.press(r.dialog, "cmdCancel");
    QVERIFY(!topLevel(QStringLiteral("frmOptions")));
    // Pressing Command5 again shows the "select a sensor first" prompt, which proves that opening
    // the dialog used up the selection.
    r.press(r.window, "Command5");
    QCOMPARE(prompts.lastText(), QStringLiteral("请先选中需要设定的传感器！"));
}

// Writes use function 0x10 with a register count and a byte count, or function 6 for a single
// register. In extended mode the register is 0xA0 higher: 0x4E becomes 0xEE, 0x53 becomes 0xF3 and
// 0x4F becomes 0xEF. Ranges go out as whole 16-bit words: 40000 is 0x9C40, 65535 is 0xFFFF and 380
// is 0x017C. The upload interval 35999 goes to 0x58 as 0x8C9F. Refused rows expect no frame and
// unchanged state: zero suppression 201 or "2O" leaves 37, and an upload interval of 36000 or a
// count of 48 leaves 150 and 20.
void TestOptions::writes_data() {
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QStringList>("typed"); // "box=text", or an option to tick
    QTest::addColumn<QString>("command");
    QTest::addColumn<QByteArray>("request"); // empty: nothing may be sent
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("title");
    QTest::addColumn<Icon>("icon");
    QTest::addColumn<QString>("state"); // of the module afterwards

    const QString ok = QStringLiteral("模块配置成功!");
    const QString success = QStringLiteral("成功!");
    const QString failed = QStringLiteral("失败!");
    const QString range = QStringLiteral("数据超范围，应小于65536!");
    const QString zero = QStringLiteral("请输入小于101的值(最大屏蔽零点值为1%)!");
    const auto info = Icon::Information;
    const auto error = Icon::Critical;
    QTest::newRow("zero suppression 200 sent")
        << false << QStringList{"Text4=200"} << "Command5" << frame({5, 0x10, 0, 0x4E, 0, 1, 2, 0, 200}) << ok
        << success << info << "zero 200";
    QTest::newRow("zero suppression 201 refused") << false << QStringList{"Text4=201"} << "Command5"
                                                  << QByteArray() << zero << "提示" << info << "zero 37";
    QTest::newRow("zero suppression, extended")
        << true << QStringList{"Text4=0"} << "Command5" << frame({5, 0x10, 0, 0xEE, 0, 1, 2, 0, 0}) << ok
        << success << info << "zero 0";
    QTest::newRow("zero suppression not a number") << false << QStringList{"Text4=2O"} << "Command5"
                                                   << QByteArray() << zero << "提示" << info << "zero 37";
    QTest::newRow("ranges as whole words") << false << QStringList{"Text2=40000", "Text3=65535"} << "Command2"
                                           << frame({5, 0x10, 0, 0x53, 0, 2, 4, 0x9C, 0x40, 0xFF, 0xFF}) << ok
                                           << success << info << "ranges 40000 65535 selected 40000 65535";
    QTest::newRow("ranges, extended") << true << QStringList{"Text2=380", "Text3=10"} << "Command2"
                                      << frame({5, 0x10, 0, 0xF3, 0, 2, 4, 0x01, 0x7C, 0, 10}) << ok
                                      << success << info << "ranges 380 10 selected 380 10";
    QTest::newRow("range 65536 refused") << false << QStringList{"Text2=65536"} << "Command2" << QByteArray()
                                         << range << failed << error << "ranges 380 10 selected 260 5";
    QTest::newRow("negative range refused") << false << QStringList{"Text3=-1"} << "Command2" << QByteArray()
                                            << range << failed << error << "ranges 380 10 selected 260 5";
    QTest::newRow("response time") << false << QStringList{"Option1(5)"} << "Command3"
                                   << frame({5, 0x10, 0, 0x4F, 0, 1, 2, 0, 5}) << ok << success << info
                                   << "response 5";
    QTest::newRow("response time, extended")
        << true << QStringList{"Option1(4)"} << "Command3" << frame({5, 0x10, 0, 0xEF, 0, 1, 2, 0, 4}) << ok
        << success << info << "response 4";
    QTest::newRow("upload interval 35999")
        << false << QStringList{"Text5=35999"} << "Command6" << frame({5, 6, 0, 0x58, 0x8C, 0x9F})
        << "模块配置成功!时间写入10代表1秒" << success << info << "upload 35999 20";
    QTest::newRow("upload interval 36000 refused")
        << false << QStringList{"Text5=36000"} << "Command6" << QByteArray() << "数据超范围，时间应小于36000"
        << failed << error << "upload 150 20";
    QTest::newRow("upload count 47 sent")
        << false << QStringList{"Text6=47"} << "Command7" << frame({5, 6, 0, 0x59, 0, 47})
        << "主动上传参数个数配置成功!" << success << info << "upload 150 47";
    QTest::newRow("upload count 48 refused")
        << false << QStringList{"Text6=48"} << "Command7" << QByteArray() << "数据超范围，时间应小于48"
        << failed << error << "upload 150 20";
}

// The bus log is cleared again after opening, so the log holds only what the pressed command
// sends. Every row expects exactly one prompt.
void TestOptions::writes() {
    QFETCH(bool, extended);
    QFETCH(QStringList, typed);
    QFETCH(QString, command);
    QFETCH(QByteArray, request);
    QFETCH(QString, message);
    QFETCH(QString, title);
    QFETCH(Icon, icon);
    QFETCH(QString, state);
    ScriptedPrompts prompts;
    Rig r(QStringLiteral("MQ28D1"), extended);
    QVERIFY(r.dialog);
    r.bus.clearRequests();
    for (const QString& entry : typed)
        r.type(entry);
    r.press(r.dialog, qPrintable(command));

    // An empty request column means that no frame at all may go out.
    QCOMPARE(r.bus.requests(), request.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{request});
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, message);
    QCOMPARE(prompts.shown[0].title, title);
    QCOMPARE(prompts.shown[0].icon, icon);
    const qd::sim::Module& m = *r.module;
    const SelectedModule& sel = SelectedModule::instance();
    // The first word of the expected state ("zero", "ranges", "response" or anything else for
    // upload) chooses which values are read back to build the actual string.
    const QString kind = state.section(QLatin1Char(' '), 0, 0);
    QString actual;
    if (kind == QLatin1String("zero"))
        actual = QStringLiteral("zero %1").arg(m.zeroSuppression());
    else if (kind == QLatin1String("ranges"))
        actual = QStringLiteral("ranges %1 %2 selected %3 %4")
                     .arg(m.voltageRange())
                     .arg(m.currentRange())
                     .arg(sel.voltageRange)
                     .arg(sel.currentRange);
    else if (kind == QLatin1String("response"))
        actual = QStringLiteral("response %1").arg(m.responseCode());
    else
        actual = QStringLiteral("upload %1 %2").arg(m.uploadInterval()).arg(m.uploadCount());
    QCOMPARE(actual, state);
    // The dialog stays for the next setting.
    QVERIFY(topLevel(QStringLiteral("frmOptions")));
}

// A six-character model is written to 0x55 (0xF5 in extended mode) as three registers of six ASCII
// bytes. A four-character model is written to 0x21 as two registers. Leading and trailing blanks
// are trimmed first. A wrong length, an inner blank or a non-ASCII character sends nothing, and so
// does a cancelled confirmation. In those cases the next search still lists the old model.
void TestOptions::modelWrite_data() {
    QTest::addColumn<QString>("model");
    QTest::addColumn<bool>("extended");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<Answer>("answer");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("row"); // of the next search

    const auto ok = Answer::Ok;
    QTest::newRow("six characters, blanks trimmed")
        << "AH1001" << false << " AQ1002 " << ok
        << frame({5, 0x10, 0, 0x55, 0, 3, 6, 'A', 'Q', '1', '0', '0', '2'}) << "5(05H) AQ1002";
    QTest::newRow("six characters, extended")
        << "AH1001" << true << "AH1003" << ok
        << frame({5, 0x10, 0, 0xF5, 0, 3, 6, 'A', 'H', '1', '0', '0', '3'}) << "5(05H) AH1003";
    QTest::newRow("four characters") << "LFKY" << false << "LFKZ" << ok
                                     << frame({5, 0x10, 0, 0x21, 0, 2, 4, 'L', 'F', 'K', 'Z'})
                                     << "5(05H) LFKZ";
    QTest::newRow("five characters") << "AH1001" << false << "AH100" << ok << QByteArray() << "5(05H) AH1001";
    QTest::newRow("seven characters")
        << "AH1001" << false << "AH10010" << ok << QByteArray() << "5(05H) AH1001";
    QTest::newRow("a blank inside") << "AH1001" << false << "AH 001" << ok << QByteArray() << "5(05H) AH1001";
    QTest::newRow("not plain ASCII") << "AH1001" << false << QStringLiteral("AH100①") << ok << QByteArray()
                                     << "5(05H) AH1001";
    QTest::newRow("cancelled") << "AH1001" << false << "AH1002" << Answer::Cancel << QByteArray()
                               << "5(05H) AH1001";
}

// The first prompt is always the confirmation question, with OK and Cancel buttons and Cancel as
// the default. A cancel ends with that single prompt. After OK, the last prompt is either the
// length error (no frame sent) or the success message.
void TestOptions::modelWrite() {
    QFETCH(QString, model);
    QFETCH(bool, extended);
    QFETCH(QString, typed);
    QFETCH(Answer, answer);
    QFETCH(QByteArray, request);
    QFETCH(QString, row);
    ScriptedPrompts prompts;
    Rig r(model, extended);
    QVERIFY(r.dialog);
    r.bus.clearRequests();
    // The answer is queued before the press so that the confirmation prompt receives it.
    prompts.answers = {answer};
    child<QLineEdit>(r.dialog, "Text1")->setText(typed);
    r.press(r.dialog, "Command1");

    QCOMPARE(prompts.shown[0].text,
             QStringLiteral(
                 "请勿随意更改模块名,否则有可能会导致在本软件上无法正常测试！按确定执行修改否则按取消"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("提示"));
    QCOMPARE(prompts.shown[0].icon, Icon::Question);
    QCOMPARE(prompts.shown[0].buttons, qd::Prompts::Buttons::OkCancelDefaultCancel);
    QCOMPARE(r.bus.requests(), request.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{request});
    if (answer == Answer::Cancel)
        QCOMPARE(prompts.shown.size(), 1);
    else
        QCOMPARE(prompts.lastText(), request.isEmpty() ? QStringLiteral("长度错误，6个字符长度!")
                                                       : QStringLiteral("模块配置成功!"));
    // The next search lists the module under the code it now has.
    r.press(r.dialog, "cmdCancel");
    // The dialog is closed first, then a new search shows whether the model stored in the module
    // changed.
    QCOMPARE(r.search(QStringLiteral("5"), QStringLiteral("5")), QStringList{row});
}

// Wiring rewrites the model through register 0x55: Option2 gives MQ46E1 and Option3 gives MQ35C1.
// With no option ticked, the user is asked to choose a method, no frame is sent and the model
// stays MQ28D1.
void TestOptions::wiring_data() {
    QTest::addColumn<QString>("option");
    QTest::addColumn<QByteArray>("request");
    QTest::addColumn<QString>("model");
    QTest::newRow("three-phase four-wire")
        << "Option2" << frame({5, 0x10, 0, 0x55, 0, 3, 6, 'M', 'Q', '4', '6', 'E', '1'}) << "MQ46E1";
    QTest::newRow("three-phase three-wire")
        << "Option3" << frame({5, 0x10, 0, 0x55, 0, 3, 6, 'M', 'Q', '3', '5', 'C', '1'}) << "MQ35C1";
    QTest::newRow("nothing ticked") << "" << QByteArray() << "MQ28D1";
}

void TestOptions::wiring() {
    QFETCH(QString, option);
    QFETCH(QByteArray, request);
    QFETCH(QString, model);
    ScriptedPrompts prompts;
    Rig r(QStringLiteral("MQ28D1"), false);
    QVERIFY(r.dialog);
    r.bus.clearRequests();
    if (!option.isEmpty()) r.type(option);
    r.press(r.dialog, "Command4");
    QCOMPARE(r.bus.requests(), request.isEmpty() ? QList<QByteArray>() : QList<QByteArray>{request});
    QCOMPARE(prompts.lastText(),
             request.isEmpty() ? QStringLiteral("请选择测量方式！") : QStringLiteral("模块配置成功!"));
    QCOMPARE(r.module->model(), model);
}

// Code 6 ticks Option1(6) "1S" when not extended, but matches no shown option in extended mode,
// where Option1(6) is hidden. Code 12 matches no option in either mode. label7 is the expected
// Label7 text for each case.
void TestOptions::readResponse_data() {
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("code");
    QTest::addColumn<QString>("ticked");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QString>("label7");
    QTest::newRow("6 ticks 1S") << false << 6 << "Option1(6)"
                                << "1S"
                                << "";
    QTest::newRow("12 has no option") << false << 12 << ""
                                      << ""
                                      << "12";
    QTest::newRow("extended 5 ticks 200ms") << true << 5 << "Option1(5)"
                                            << "200ms"
                                            << "5";
    QTest::newRow("extended 6 has no option") << true << 6 << ""
                                              << ""
                                              << "6";
}

// Option1(0) is ticked before the read. When the code has no option, an empty ticked() therefore
// proves that the read cleared the earlier tick. The read is one register at 0x4F, or 0xEF in
// extended mode.
void TestOptions::readResponse() {
    QFETCH(bool, extended);
    QFETCH(int, code);
    QFETCH(QString, ticked);
    QFETCH(QString, caption);
    QFETCH(QString, label7);
    ScriptedPrompts prompts;
    Rig r(QStringLiteral("MQ46G1"), extended);
    QVERIFY(r.dialog);
    r.module->setResponseCode(code);
    r.type(QStringLiteral("Option1(0)"));
    r.bus.clearRequests();
    r.press(r.dialog, "Command9");
    QCOMPARE(r.bus.requests(), QList<QByteArray>{read(extended ? 0xEF : 0x4F, 1)});
    QCOMPARE(r.ticked(), ticked);
    if (!ticked.isEmpty()) QCOMPARE(child<QRadioButton>(r.dialog, ticked)->text(), caption);
    QCOMPARE(r.text("Label7"), label7);
    QVERIFY(prompts.shown.isEmpty());
}

// The high byte is taken as the major number and the low byte as the minor: 0x0205 shows "2.5版"
// and 0x0A00 shows "10.0版".
void TestOptions::version_data() {
    QTest::addColumn<bool>("extended");
    QTest::addColumn<int>("word");
    QTest::addColumn<QString>("shown");
    QTest::newRow("2.5") << false << 0x0205 << "2.5版";
    QTest::newRow("extended 10.0") << true << 0x0A00 << "10.0版";
}

void TestOptions::version() {
    QFETCH(bool, extended);
    QFETCH(int, word);
    QFETCH(QString, shown);
    ScriptedPrompts prompts;
    Rig r(QStringLiteral("AH1001"), extended);
    QVERIFY(r.dialog);
    r.module->setVersion(static_cast<quint16>(word));
    r.bus.clearRequests();
    r.press(r.dialog, "Command8");
    QCOMPARE(r.bus.requests(), QList<QByteArray>{read(extended ? 0xF8 : 0x58, 1)});
    QCOMPARE(r.text("Label6(1)"), shown);
}

// A write that gets no answer reports "模块配置失败!" with a critical icon. The module keeps 37, the
// dialog stays open and keeps the typed 90, and closing it leaves the main window enabled.
void TestOptions::noReplyKeepsDialog() {
    ScriptedPrompts prompts;
    Rig r(QStringLiteral("MQ28D1"), false);
    QVERIFY(r.dialog);
    // At the wrong parity the module hears nothing.
    QVERIFY(r.link->setSettings(QStringLiteral("9600,o,8,1")));
    r.type(QStringLiteral("Text4=90"));
    r.press(r.dialog, "Command5");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("模块配置失败!"));
    QCOMPARE(prompts.shown[0].title, QStringLiteral("失败!"));
    QCOMPARE(prompts.shown[0].icon, Icon::Critical);
    QCOMPARE(r.module->zeroSuppression(), 37);
    QVERIFY(topLevel(QStringLiteral("frmOptions")));
    QCOMPARE(r.text("Text4"), QStringLiteral("90"));
    r.dialog->close();
    QVERIFY(!topLevel(QStringLiteral("frmOptions")));
    QVERIFY(r.window->isEnabled());
}

// With the port closed, the same write sends no frame and shows a warning that the port is not
// open, instead of the failure message for a module that does not answer.
void TestOptions::closedPortIsNotASilentModule() {
    ScriptedPrompts prompts;
    Rig r(QStringLiteral("MQ28D1"), false);
    QVERIFY(r.dialog);
    // A panel's port toggle can close the port while this dialog is open.
    QVERIFY(r.link->setPortOpen(false));
    r.bus.clearRequests();
    r.type(QStringLiteral("Text4=90"));
    r.press(r.dialog, "Command5");
    QCOMPARE(prompts.shown.size(), 1);
    QCOMPARE(prompts.shown[0].text, QStringLiteral("端口未打开"));
    QCOMPARE(prompts.shown[0].icon, Icon::Warning);
    QVERIFY(r.bus.requests().isEmpty());
    QCOMPARE(r.module->zeroSuppression(), 37);
    QVERIFY(topLevel(QStringLiteral("frmOptions")));
}

// Uses a plain ShellRig and calls Command5_Click directly, so the state right after the click can
// be checked. The dialog exists and nothing has been sent; Text4 shows "20", not the module's 37.
// Only after the event loop runs does settingsRead become true, with exactly one read of 0x4E sent
// and 37 shown.
void TestOptions::readsOnceShown() {
    ScriptedPrompts prompts;
    ShellRig s;
    s.add(5, QStringLiteral("AH1001")).setZeroSuppression(37);
    s.search(QStringLiteral("5"), QStringLiteral("5"));
    s.clickRow(0);
    s.bus.clearRequests();
    s.window->Command5_Click();
    // The window is up before anything is asked of the module.
    auto* dialog = qobject_cast<qd::frmOptions*>(topLevel(QStringLiteral("frmOptions")));
    QVERIFY(dialog);
    QVERIFY(s.bus.requests().isEmpty());
    QCOMPARE(child<QLineEdit>(dialog, "Text4")->text(), QStringLiteral("20"));
    QTRY_VERIFY(dialog->settingsRead());
    QCOMPARE(s.bus.requests(), QList<QByteArray>{read(0x4E, 1)});
    QCOMPARE(child<QLineEdit>(dialog, "Text4")->text(), QStringLiteral("37"));
}

// QTEST_MAIN supplies main(), which creates the application object the widgets need and runs every
// private slot of TestOptions.
QTEST_MAIN(TestOptions)
#include "tst_options.moc"
