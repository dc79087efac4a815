/*
 * Checks that the AC and meter panels refuse a bad typed entry with one warning prompt and put
 * nothing on the bus, and that a good entry sends the expected request. Bench builds a named panel
 * on either a plain PanelRig or a MeterRig, stops its poll, enters set-up mode and drains its
 * startup traffic. Each Box expands through addRows into six data rows, and
 * refusedWithAMessageAndNothingSent types the row's entry, clicks the button and checks either the
 * prompt or the wire. sendPeriod does the same for the Text6 period and the Check1 box, where the
 * result is a timer interval rather than a request.
 */
#include "panels/ac/AcPanels.h"
#include "panels/ac/MeterPanels.h"
#include "support/MeterRig.h"
#include "support/ScriptedPrompts.h"

#include <QCheckBox>
#include <QTimer>

using namespace qd;
using Layout = sim::MeterModule::Layout;
using Icon = Prompts::Icon;

namespace {

// A panel in set-up mode on its own bus, the poll stopped, nothing on the wire yet.
struct Bench {
    // Exactly one of plain and meter is set, depending on which panel family the name picks.
    std::unique_ptr<PanelRig> plain; // the AC panels
    std::unique_ptr<MeterRig> meter; // the meter panels
    std::unique_ptr<TestPanel> panel;

    explicit Bench(const QString& name) {
        if (name == QLatin1String("Meter1RelayPanel")) {
            meter = std::make_unique<MeterRig>(QStringLiteral("MA1001"), Layout::SinglePhase);
            panel = std::make_unique<Meter1RelayPanel>(meter->env);
        } else if (name == QLatin1String("Meter3RelayPanel")) {
            meter = std::make_unique<MeterRig>(QStringLiteral("XX9999"), Layout::ThreePhaseRelay);
            panel = std::make_unique<Meter3RelayPanel>(meter->env);
        } else if (name == QLatin1String("Meter3Panel")) {
            meter = std::make_unique<MeterRig>(QStringLiteral("MQ28D1"), Layout::ThreePhase);
            panel = std::make_unique<Meter3Panel>(meter->env);
        } else {
            plain = std::make_unique<PanelRig>();
            if (name == QLatin1String("Ac8Panel")) {
                plain->bus.add(1, QStringLiteral("AH1001"));
                panel = std::make_unique<Ac8Panel>(plain->env);
            } else if (name == QLatin1String("Ac24Panel")) {
                plain->bus.add(1, QStringLiteral("AW1001"));
                panel = std::make_unique<Ac24Panel>(plain->env);
            } else if (name == QLatin1String("Ac14Panel")) {
                plain->bus.add(1, QStringLiteral("AN1001"));
                panel = std::make_unique<Ac14Panel>(plain->env);
            }
        }
        // With the timer stopped, traffic comes only from clicks and explicit pollOnce calls, so
        // each check sees a known sequence.
        panel->pollTimer()->stop();
        enterSetupMode(*panel);
        // Drains what entering set-up mode sent, so later checks start from an empty request list.
        rig().takeRequests();
    }
    // Hides which rig was built, so tests reach the bus and requests the same way for both
    // families.
    PanelRig& rig() { return meter ? static_cast<PanelRig&>(*meter) : *plain; }
    // "box=text" types into a box, a bare name clicks that button.
    void prepare(const QStringList& steps) {
        for (const QString& s : steps) {
            // Splits at the first '=' only: "Text3(10)=+0.7071" puts "+0.7071" into Text3(10),
            // while "ComN" has none and is clicked.
            const int eq = s.indexOf(QLatin1Char('='));
            if (eq < 0)
                clickOn(*panel, s);
            else
                panel->setTextOf(s.left(eq), s.mid(eq + 1));
        }
    }
};

// One input box under test: where it lives, what submits it, what must happen first, the messages
// it should raise and one accepted value with its request.
struct Box {
    QString panel, box, button;
    QStringList prepare;
    QString tooLarge, message, tooLargeMessage; // empty tooLargeMessage: the same message
    QString good, sent;                         // a good entry and the request it gives (hex, no CRC)
};

void addRows(const Box& b) {
    const QString tag = b.panel + QLatin1Char(' ') + b.box + QLatin1Char(' ');
    // Most boxes give the same message for every refusal; the range boxes give a separate one when
    // the value is too large.
    const QString large = b.tooLargeMessage.isEmpty() ? b.message : b.tooLargeMessage;
    const QList<std::tuple<const char*, QString, QString>> entries = {
        {"empty", QString(), b.message},
        {"not a number", QStringLiteral("abc"), b.message},
        {"negative", QStringLiteral("-1"), b.message},
        {"fraction", QStringLiteral("1.5"), b.message},
        {"too large", b.tooLarge, large},
        {"good", b.good, QString()},
    };
    // Each box gives six rows named "panel box kind", such as "Ac24Panel Txt_Phase too large";
    // only the "good" row has an empty message, which sends the test down its accepted path.
    for (const auto& [kind, entry, message] : entries)
        QTest::newRow(qPrintable(tag + QLatin1String(kind)))
            << b.panel << b.box << b.button << b.prepare << entry << message << b.sent;
}

// Requests other than the poll's reads, without their last two bytes, in upper-case hex.
QStringList commandsOnWire(PanelRig& rig) {
    QStringList out;
    // takeRequests drains the rig, so a second call only sees what went out in between.
    for (const QByteArray& r : rig.takeRequests())
        if (r.size() > 1 && r[1] != '\x03') out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
    return out;
}

} // namespace

class TestBadInputPanels : public QObject {
    Q_OBJECT
private slots:
    // Columns shared by every row; sent is only compared on the good row.
    void refusedWithAMessageAndNothingSent_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("box");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QStringList>("prepare");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("message"); // empty: the entry is good and goes out
        QTest::addColumn<QString>("sent");

        const QString phase = QStringLiteral("相位值应为0到255之间的整数！");
        const QString range = QStringLiteral("量程应为0到65535之间的整数!");
        const QString rangeTooLarge = QStringLiteral("数据超范围，应小于65536!");
        const QString pulse = QStringLiteral("脉冲值应为0到65535之间的整数！");
        // Builds the message for a named setting from its upper bound, with high filling the %2
        // placeholder, so 255 or 65535 appear in the text.
        auto setting = [](const char* name, int high) {
            return QStringLiteral("%1应为0到%2之间的整数！").arg(QString::fromUtf8(name)).arg(high);
        };
        // Fills two neighbouring boxes before the Meter3RelayPanel Text3(9) row, so only the box
        // under test holds the entry.
        const QStringList pfOthers = {QStringLiteral("Text3(10)=+0.7071"),
                                      QStringLiteral("Text3(11)=+0.7071")};

        // clang-format off
        const QList<Box> boxes = {
            {"Ac24Panel", "Txt_Phase", "Command7", {}, "256", phase, {}, "20", "01CE1A371453"},
            {"Ac14Panel", "Txt_Phase", "Command7", {}, "256", phase, {}, "255", "01CE1A37FF53"},
            {"Meter1RelayPanel", "Text7(0)", "Command8", {}, "256", setting("报警参数", 255), {}, "2", "0106012C0002"},
            {"Meter1RelayPanel", "Text7(1)", "Command8", {}, "65536", setting("报警阀值1", 65535), {}, "1200", "0106012D04B0"},
            {"Meter1RelayPanel", "Text7(2)", "Command8", {}, "65536", setting("报警阀值2", 65535), {}, "300", "0106012E012C"},
            {"Meter1RelayPanel", "Text7(3)", "Command8", {}, "256", setting("报警功能", 255), {}, "5", "0106012F0005"},
            {"Meter1RelayPanel", "Text7(5)", "Command8", {}, "256", setting("报警回差", 255), {}, "100", "010601310064"},
            {"Meter1RelayPanel", "Txtmc", "Command5", {}, "65536", pulse, {}, "300", "01060130012C"},
            {"Meter1RelayPanel", "Text1", "Command10", {}, "65536", range, rangeTooLarge, "400", "0110005300020401900005"},
            {"Meter1RelayPanel", "Text3(4)", "ComPhaseAngle", {"ComN"}, "2", phase, {}, "+0.7000", "01CE1A406AB738"},
            {"Meter3RelayPanel", "Text7(0)", "Command8", {}, "256", setting("报警参数", 255), {}, "2", "0106012C0002"},
            {"Meter3RelayPanel", "Text7(1)", "Command8", {}, "256", setting("报警阀值1", 255), {}, "12", "0106012D000C"},
            {"Meter3RelayPanel", "Text7(2)", "Command8", {}, "256", setting("报警阀值2", 255), {}, "255", "0106012E00FF"},
            {"Meter3RelayPanel", "Text7(3)", "Command8", {}, "256", setting("报警功能", 255), {}, "4", "0106012F0004"},
            {"Meter3RelayPanel", "Txtmc", "Command10", {}, "65536", pulse, {}, "62580", "01060130FF00"},
            {"Meter3RelayPanel", "Text1", "Command5", {}, "65536", range, rangeTooLarge, "300", "01100053000204012C0005"},
            {"Meter3RelayPanel", "Text2", "Command5", {}, "65536", range, rangeTooLarge, "10", "0110005300020400FA000A"},
            {"Meter3RelayPanel", "Text3(9)", "ComPhaseAngle", pfOthers, "2", phase, {}, "+0.7071", "01CE2A191818"},
            {"Meter3Panel", "Text1", "Command5", {}, "65536", range, rangeTooLarge, "380", "01100053000204017C0005"},
        };
        // clang-format on
        for (const Box& b : boxes)
            addRows(b);
    }

    void refusedWithAMessageAndNothingSent() {
        QFETCH(QString, panel);
        QFETCH(QString, box);
        QFETCH(QString, button);
        QFETCH(QStringList, prepare);
        QFETCH(QString, entry);
        QFETCH(QString, message);
        QFETCH(QString, sent);
        // Declared before the bench so prompts raised while the panel is built or used are
        // recorded here.
        ScriptedPrompts prompts;
        Bench bench(panel);
        bench.prepare(prepare);
        // Drains whatever the prepare clicks sent, so the checks below see only what the submit
        // click causes.
        bench.rig().takeRequests();
        bench.panel->setTextOf(box, entry);
        clickOn(*bench.panel, button);

        if (message.isEmpty()) {
            bench.panel->pollOnce(); // the pulse goes out with the tick
            // Uses contains rather than equality because the tick may send other commands besides
            // the expected one.
            QVERIFY2(commandsOnWire(bench.rig()).contains(sent), qPrintable(sent));
            return;
        }
        // Exactly one prompt with the expected text, and its icon must be neither None nor
        // Question, so it reads as a notice and not a choice.
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, message);
        QVERIFY(prompts.shown[0].icon != Icon::None && prompts.shown[0].icon != Icon::Question);
        // Read straight after the click and before any tick, so anything the click sent directly
        // fails here.
        QVERIFY(bench.rig().bus.requests().isEmpty());
        // Nor does anything follow with the next tick.
        bench.panel->pollOnce();
        // Also catches a command queued by the click that only leaves with the next poll tick.
        QCOMPARE(commandsOnWire(bench.rig()), QStringList());
    }

    // The send period is a timer interval: a refused one leaves the poll at its old pace.
    void sendPeriod_data() {
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("interval"); // 0: refused
        for (const char* panel : {"Ac8Panel", "Meter3RelayPanel"}) {
            const QString p = QString::fromLatin1(panel);
            QTest::newRow(qPrintable(p + " empty")) << p << "" << 0;
            QTest::newRow(qPrintable(p + " not a number")) << p << "abc" << 0;
            QTest::newRow(qPrintable(p + " negative")) << p << "-1" << 0;
            QTest::newRow(qPrintable(p + " fraction")) << p << "100.5" << 0;
            QTest::newRow(qPrintable(p + " below 50 ms")) << p << "49" << 0;
            QTest::newRow(qPrintable(p + " too large")) << p << "3600001" << 0;
            QTest::newRow(qPrintable(p + " 50 ms")) << p << "50" << 50;
            QTest::newRow(qPrintable(p + " one hour")) << p << "3600000" << 3600000;
        }
    }
    void sendPeriod() {
        QFETCH(QString, panel);
        QFETCH(QString, entry);
        QFETCH(int, interval);
        ScriptedPrompts prompts;
        Bench bench(panel);
        // Kept so a refused entry can be shown to leave the interval as it was.
        const int before = bench.panel->pollTimer()->interval();
        auto* check1 = qobject_cast<QCheckBox*>(bench.panel->control(QStringLiteral("Check1")));
        bench.panel->setTextOf(QStringLiteral("Text6"), entry);
        // Clicking Check1 is what validates Text6 and applies it to the poll timer.
        check1->click();
        // Neither outcome puts anything on the bus, since the period only changes the timer.
        QVERIFY(bench.rig().bus.requests().isEmpty());
        if (interval > 0) {
            QVERIFY(prompts.shown.isEmpty());
            QVERIFY(check1->isChecked());
            QCOMPARE(bench.panel->pollTimer()->interval(), interval);
            return;
        }
        // When refused, there is one Information prompt, the box is unticked again and the timer
        // keeps its earlier interval.
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QStringLiteral("发送周期应为50到3600000之间的整数(毫秒)！"));
        QCOMPARE(prompts.shown[0].icon, Icon::Information);
        QVERIFY(!check1->isChecked());
        QCOMPARE(bench.panel->pollTimer()->interval(), before);
    }
};

// Runs every private slot, each _data slot feeding its test row by row; the moc include is needed
// because the Q_OBJECT class is declared in this .cpp.
QTEST_MAIN(TestBadInputPanels)
#include "tst_badinput_panels.moc"
