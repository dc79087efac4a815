/*
 * Drives each input box of the search, address and options dialogs through a table of bad entries
 * and one good entry, using ShellRig and scripted prompts. addRows turns one Box into rows for
 * empty, non-numeric, negative and fractional text, an optional too-large value, and a final good
 * row. Every bad row expects its box's message, a non-question icon and no request. The good row
 * expects exactly the frame that entry should send.
 */
#include "shell/ShellRig.h"
#include "support/ScriptedPrompts.h"

using qd::SelectedModule;
using Icon = qd::Prompts::Icon;

namespace {

// One box under test: its dialog, its line edit and the button that submits it, then the message
// every bad entry should raise.
struct Box {
    QString window, box, button;
    QStringList prepare; // "box=text" typed first
    bool confirm;        // a question comes first and is answered Ok
    QString tooLarge, message;
    QString good;
    QByteArray sent; // the request the good entry gives
};

// Bad rows carry an empty QByteArray and the good row an empty message; the test picks its branch
// from the empty message.
void addRows(const Box& b) {
    const QString tag = b.window + QLatin1Char(' ') + b.box + QLatin1Char(' ');
    QList<std::pair<const char*, QString>> entries = {
        {"empty", QString()},
        {"not a number", QStringLiteral("abc")},
        {"negative", QStringLiteral("-1")},
        {"fraction", QStringLiteral("1.5")},
    };
    // A null tooLarge adds no such row, as for the frmConfig address box.
    if (!b.tooLarge.isNull()) entries.append({"too large", b.tooLarge});
    for (const auto& [kind, entry] : entries)
        QTest::newRow(qPrintable(tag + QLatin1String(kind)))
            << b.window << b.box << b.button << b.prepare << b.confirm << entry << b.message << QByteArray();
    QTest::newRow(qPrintable(tag + QLatin1String("good")))
        << b.window << b.box << b.button << b.prepare << b.confirm << b.good << QString() << b.sent;
}

} // namespace

class TestBadInputDialogs : public QObject {
    Q_OBJECT

private slots:
    // The selected-module singleton outlives each row, so it is cleared before the next one runs.
    void init() { SelectedModule::instance() = {}; }

    void refusedWithAMessageAndNothingSent_data() {
        QTest::addColumn<QString>("window");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("prepare");
        QTest::addColumn<bool>("confirm");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message"); // empty: the entry is good and goes out
        QTest::addColumn<QByteArray>("sent");

        const QString bounds =
            QStringLiteral("搜索地址范围应为0到255之间的整数，且起始地址不能大于结束地址！");
        // Text2 and Text3 of frmOptions write the same two registers from 0x53, so each good entry
        // goes out with the module's other default. 380 is sent as 0x01 0x7C followed by 0 5, and
        // 10 is sent after 0x01 0x04, which is the default 260.
        const QString range = QStringLiteral("数据超范围，应小于65536!");
        // A Modbus read, function 3, of eight registers from 0x50 at address 5; this is the frame
        // a search of 5 to 5 sends.
        const QByteArray probe5 = frame({5, 3, 0, 0x50, 0, 8});
        // clang-format off
        const QList<Box> boxes = {
            {"frmSearch", "Text2", "OK", {"Text1=5"}, false, "256", bounds, "5", probe5},
            // From 0, so that an end read as 0 would be taken.
            {"frmSearch", "Text1", "OK", {"Text2=0"}, false, "256", bounds, "0", frame({0, 3, 0, 0x50, 0, 8})},
            // An address above 254 turns into 1 while it is typed, so it never reaches the button.
            {"frmConfig", "Text1", "Command1", {}, false, QString(), QStringLiteral("请输入0到254之间的地址！"), "9",
             frame({5, 0x10, 0, 0x50, 0, 2, 4, 0, 9, 0, 1})},
            {"frmOptions", "Text1", "Command1", {}, true, "MQ28D1X", QStringLiteral("长度错误，6个字符长度!"), "MQ28F3",
             frame({5, 0x10, 0, 0x55, 0, 3, 6, 'M', 'Q', '2', '8', 'F', '3'})},
            {"frmOptions", "Text2", "Command2", {}, false, "65536", range, "380",
             frame({5, 0x10, 0, 0x53, 0, 2, 4, 0x01, 0x7C, 0, 5})},
            {"frmOptions", "Text3", "Command2", {}, false, "65536", range, "10",
             frame({5, 0x10, 0, 0x53, 0, 2, 4, 0x01, 0x04, 0, 10})},
            {"frmOptions", "Text4", "Command5", {}, false, "201", QStringLiteral("请输入小于101的值(最大屏蔽零点值为1%)!"), "20",
             frame({5, 0x10, 0, 0x4E, 0, 1, 2, 0, 20})},
            {"frmOptions", "Text5", "Command6", {}, false, "36000", QStringLiteral("数据超范围，时间应小于36000"), "100",
             frame({5, 6, 0, 0x58, 0, 100})},
            {"frmOptions", "Text6", "Command7", {}, false, "48", QStringLiteral("数据超范围，时间应小于48"), "31",
             frame({5, 6, 0, 0x59, 0, 31})},
        };
        // clang-format on
        for (const Box& b : boxes)
            addRows(b);
    }

    void refusedWithAMessageAndNothingSent() {
        QFETCH(QString, window);
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(QStringList, prepare);
        QFETCH(bool, confirm);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(QByteArray, sent);
        ScriptedPrompts prompts;
        ShellRig s;
        QWidget* d = nullptr;
        // Search rows use the dialog at once; the other dialogs need a search for 5 and a selected
        // row first, which ShellRig::open does.
        if (window == QLatin1String("frmSearch")) {
            s.add(5, QStringLiteral("AH1001"));
            d = s.searchDialog();
        } else if (window == QLatin1String("frmConfig")) {
            s.add(5, QStringLiteral("AH1001"));
            d = s.open(5, "Command3", "frmConfig");
        } else {
            s.add(5, QStringLiteral("MQ28D1")); // its upload settings are offered
            d = s.open(5, "Command5", "frmOptions");
        }
        QVERIFY(d);
        // Drops the search and opening reads, so only what the button sends is compared.
        s.bus.clearRequests();
        // Each step is split at its first '=', and the text keeps any further '='.
        for (const QString& step : prepare)
            child<QLineEdit>(d, step.section(QLatin1Char('='), 0, 0))
                ->setText(step.section(QLatin1Char('='), 1));
        child<QLineEdit>(d, box)->setText(entry);
        // Queued before the press so the confirmation is answered Ok, which is why two prompts are
        // counted below.
        if (confirm) prompts.answers = {qd::Prompts::Answer::Ok};
        s.press(d, qPrintable(button));

        if (message.isEmpty()) {
            // The scan goes on in its own window.
            QPointer<QWidget> scan = topLevel(QStringLiteral("frmSearching"));
            // Shortening the scan timer lets the scan window finish well within the wait.
            if (QTimer* t = child<QTimer>(scan, "Timer1")) t->setInterval(1);
            QVERIFY(QTest::qWaitFor([&] { return !scan; }, 20000));
            QCOMPARE(s.bus.requests(), QList<QByteArray>{sent});
            return;
        }
        QCOMPARE(prompts.shown.size(), confirm ? 2 : 1);
        const auto& shown = prompts.shown.last();
        QCOMPARE(shown.text, message);
        // A refusal must carry a warning-type icon and must not be phrased as a question.
        QVERIFY(shown.icon != Icon::None && shown.icon != Icon::Question);
        QVERIFY(s.bus.requests().isEmpty());
        // The dialog stays for another try.
        QVERIFY(topLevel(window));
    }
};

QTEST_MAIN(TestBadInputDialogs)
#include "tst_badinput_dialogs.moc"
