// No two exchanges on the line at once, whatever the user clicks and however slow the module answers;
// and nothing is touched after its window is gone.
#include "panels/ac/AcPanels.h"
#include "panels/framework/TestPanel.h"
#include "shell/BusScanner.h"
#include "shell/PanelFactory.h"
#include "shell/ShellRig.h"
#include "shell/frmComm.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"
#include "support/Waits.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

using namespace qd;

namespace {
QPointer<TestPanel> openPanelFrom(frmComm& window, int address, const QString& model) {
    window.addRow(ScanHit{address, model, 260, 5});
    window.LV_ItemClick(window.list()->topLevelItem(window.list()->topLevelItemCount() - 1));
    window.Command4_Click();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TestPanel*>(w); p && p->isVisible()) return p;
    return {};
}

// Runs `action` `ms` after the next request has gone out on `link`.
void afterNextRequest(SerialLink& link, int ms, QObject* context, std::function<void()> action) {
    auto once = std::make_shared<QMetaObject::Connection>();
    *once = QObject::connect(&link, &SerialLink::exchangeStarted, context, [=] {
        QObject::disconnect(*once);
        QTimer::singleShot(ms, context, action);
    });
}
} // namespace

class TestOverlap : public QObject {
    Q_OBJECT
private slots:

    void clicksAndFastTicksAgainstSlowReplies() {
        PanelRig rig(1.0);
        rig.bus.setTurnaroundMs(25);
        rig.bus.add(1, "AH1001");
        ScriptedPrompts prompts;
        for (int i = 0; i < 500; ++i)
            prompts.answers << Prompts::Answer::Ok;
        Ac8Panel panel(rig.env);
        panel.setTextOf("Text6", "50");
        clickOn(panel, "Check1");
        QCOMPARE(panel.pollTimer()->interval(), 50);
        QTimer clicker;
        int n = 0;
        connect(&clicker, &QTimer::timeout, &panel, [&] {
            // Energy clear works in read mode too; the others are harmless clicks in between.
            pressIfEnabled(&panel, ++n % 3 ? "Command9" : "Command5");
            pressIfEnabled(&panel, "Check2");
        });
        clicker.start(17);
        QTest::qWait(2500);
        clicker.stop();
        // Polling stops; whatever was queued still runs, one after the other.
        enterSetupMode(panel);
        QTest::qWait(1500);
        QCOMPARE(rig.link.overlapAttempts(), 0);
        QVERIFY(rig.bus.requests().size() > 20);
    }

    void calibrationClicksInSetUpMode() {
        PanelRig rig(1.0);
        rig.bus.setTurnaroundMs(40);
        rig.bus.add(1, "AW1001");
        ScriptedPrompts prompts;
        for (int i = 0; i < 500; ++i)
            prompts.answers << Prompts::Answer::Ok;
        Ac24Panel panel(rig.env);
        enterSetupMode(panel);
        const QStringList buttons{"comi", "Comv", "comzbzj", "Command10", "Comfzjz", "Command7", "ComV3"};
        QTimer clicker;
        int n = 0;
        connect(&clicker, &QTimer::timeout, &panel,
                [&] { pressIfEnabled(&panel, buttons[n++ % buttons.size()]); });
        clicker.start(11);
        QTest::qWait(2000);
        clicker.stop();
        QTest::qWait(1500);
        QCOMPARE(rig.link.overlapAttempts(), 0);
        QVERIFY(rig.bus.requests().size() > 5);
    }

    void panelOpenedFromTheMainWindowClosedDuringALongWait() {
        sim::Bus bus;
        bus.setTimeScale(0);
        bus.add(1, "AH1001").setFault(sim::Fault::Silence);
        auto* link = new VirtualSerialLink(&bus, 1); // the main window owns the link
        link->setPortOpen(true);
        ScriptedPrompts prompts;
        prompts.answers = {Prompts::Answer::Ok};
        frmComm window(link);
        window.show();
        QPointer<TestPanel> panel = openPanelFrom(window, 1, "AH1001");
        QVERIFY(panel);
        QVERIFY(!window.isEnabled());
        enterSetupMode(*panel);
        // The close ends the wait: the press returns before a timer of 1.9 s started with it runs out.
        RunsOut afterClose;
        QTimer::singleShot(150, panel, [&] {
            afterClose.start(1900);
            panel->close();
        });
        pressIfEnabled(panel, "comzbzj"); // would wait 16 s
        QVERIFY(!afterClose.ranOut());
        QVERIFY(window.isEnabled());
        QTRY_VERIFY(panel.isNull());
    }

    // A dialog closed while its command waits on a silent module: the wait ends, the dialog goes once the
    // command has returned, and nothing is reported about the module.
    void dialogClosedDuringItsWait_data() {
        QTest::addColumn<QString>("toolbar");
        QTest::addColumn<QString>("dialog");
        QTest::addColumn<QString>("command");
        QTest::addColumn<QString>("closer"); // a button of the dialog; empty: the window is closed
        QTest::addColumn<int>("waitMs");     // the command's wait for an answer
        QTest::addColumn<int>("closeAfterMs");
        QTest::newRow("address, 确定 then 取消") << "Command3"
                                                 << "frmConfig"
                                                 << "Command1"
                                                 << "Command2" << 1000 << 150;
        QTest::newRow("address, 确定 then the title bar") << "Command3"
                                                          << "frmConfig"
                                                          << "Command1"
                                                          << "" << 1000 << 150;
        QTest::newRow("parity, 确定 then 退出") << "Command3"
                                                << "frmConfig"
                                                << "Command5"
                                                << "Command6" << 500 << 150;
        QTest::newRow("options, 读响应 then 退出") << "Command5"
                                                   << "frmOptions"
                                                   << "Command9"
                                                   << "cmdCancel" << 2000 << 150;
        QTest::newRow("options, 读响应 then the title bar") << "Command5"
                                                            << "frmOptions"
                                                            << "Command9"
                                                            << "" << 2000 << 150;
        QTest::newRow("options, 读版本 then 退出") << "Command5"
                                                   << "frmOptions"
                                                   << "Command8"
                                                   << "cmdCancel" << 300 << 60;
        QTest::newRow("options, range write then the title bar") << "Command5"
                                                                 << "frmOptions"
                                                                 << "Command2"
                                                                 << "" << 200 << 60;
    }
    void dialogClosedDuringItsWait() {
        QFETCH(QString, toolbar);
        QFETCH(QString, dialog);
        QFETCH(QString, command);
        QFETCH(QString, closer);
        QFETCH(int, waitMs);
        QFETCH(int, closeAfterMs);
        ScriptedPrompts prompts;
        ShellRig s;
        sim::Module& module = s.add(5, QStringLiteral("MQ28D1"));
        QPointer<QWidget> d = s.open(5, qPrintable(toolbar), qPrintable(dialog));
        QVERIFY(d);
        module.setFault(sim::Fault::Silence);
        s.bus.clearRequests();
        RunsOut afterClose;
        afterNextRequest(*s.link, closeAfterMs, d, [&] {
            afterClose.start((waitMs - closeAfterMs) / 2);
            if (closer.isEmpty())
                d->close();
            else
                s.press(d, qPrintable(closer));
        });
        s.press(d, qPrintable(command));
        // Before a timer started with the close, half as long as what was left of the wait, runs out.
        QVERIFY2(!afterClose.ranOut(), "the wait went on after the dialog closed");
        QCOMPARE(s.bus.requests().size(), 1);
        QTRY_VERIFY(d.isNull());
        QVERIFY(prompts.shown.isEmpty()); // in particular no "模块配置失败!"
        QVERIFY(s.window->isEnabled());
        QCOMPARE(SelectedModule::instance().address, QStringLiteral("5"));
        QVERIFY(!s.link->taken());
        // The port serves the next window at once.
        module.setFault(sim::Fault::None);
        QVERIFY(s.openWith("Command5", "frmOptions") == nullptr); // the selection was used up
        s.clickRow(0);
        QVERIFY(s.openWith("Command5", "frmOptions"));
        QCOMPARE(s.link->overlapAttempts(), 0);
    }

    // "参数设置" → "设置" while a panel's tick waits on slow replies: the write waits for the tick, then
    // goes out and succeeds.
    void dialogCommandWaitsForAPanelTick() {
        ScriptedPrompts prompts;
        ShellRig s;
        sim::Module& module = s.bus.add(1, QStringLiteral("AH1001"));
        QPointer<QWidget> options = s.open(1, "Command5", "frmOptions");
        QVERIFY(options);
        s.clickRow(0);
        s.press(s.window, "Command4");
        QPointer<TestPanel> panel = qobject_cast<TestPanel*>(topLevel(QStringLiteral("Ac8Panel")));
        QVERIFY(panel);
        s.bus.setTimeScale(1.0);
        s.bus.setTurnaroundMs(40); // slow enough to click during a read, quick enough for the 0.1 s write
        child<QLineEdit>(options, "Text4")->setText(QStringLiteral("90"));
        qsizetype sentBefore = -1;
        afterNextRequest(*s.link, 30, options, [&] {
            QVERIFY(s.link->busy()); // a read of the tick is waiting
            sentBefore = s.bus.requests().size();
            s.press(options, "Command5");
            QVERIFY(prompts.shown.isEmpty()); // queued, not refused
        });
        QTRY_VERIFY_WITH_TIMEOUT(!prompts.shown.isEmpty(), 5000);
        QVERIFY(sentBefore > 0);
        QCOMPARE(prompts.shown.size(), 1);
        QCOMPARE(prompts.shown[0].text, QStringLiteral("模块配置成功!"));
        QCOMPARE(module.zeroSuppression(), 90);
        // The rest of the tick went first: only reads between the click and the write.
        const QList<QByteArray> sent = s.bus.requests();
        const QByteArray write = frame({1, 0x10, 0, 0x4E, 0, 1, 2, 0, 90});
        const qsizetype at = sent.indexOf(write);
        QVERIFY(at >= sentBefore);
        for (qsizetype i = sentBefore; i < at; ++i)
            QCOMPARE(static_cast<quint8>(sent[i][1]), quint8(3));
        QCOMPARE(s.link->overlapAttempts(), 0);
        QCOMPARE(panel->textOf(QStringLiteral("LabErr")), QStringLiteral("0"));
        panel->close();
        QTRY_VERIFY(panel.isNull());
    }

    void mainWindowGoneWhileADialogWaits() {
        ScriptedPrompts prompts;
        ShellRig s;
        sim::Module& module = s.add(5, QStringLiteral("MQ28D1"));
        QPointer<QWidget> d = s.open(5, "Command5", "frmOptions");
        QVERIFY(d);
        module.setFault(sim::Fault::Silence);
        // The main window takes the port with it.
        RunsOut afterIt;
        afterNextRequest(*s.link, 150, d, [&] {
            afterIt.start(900);
            delete s.window;
        });
        s.press(d, "Command9");     // would wait 2 s
        QVERIFY(!afterIt.ranOut()); // the wait ended with the window

        QVERIFY(s.window.isNull());
        QTRY_VERIFY(d.isNull());
        QVERIFY(prompts.shown.isEmpty());
    }

    void mainWindowGoneWhileAPanelPolls() {
        sim::Bus bus;
        bus.setTimeScale(1.0);
        bus.add(1, "AH1001").setFault(sim::Fault::Silence); // every read waits its full second
        auto* link = new VirtualSerialLink(&bus, 1);
        link->setPortOpen(true);
        auto* window = new frmComm(link);
        window->show();
        QPointer<TestPanel> panel = openPanelFrom(*window, 1, "AH1001");
        QVERIFY(panel);
        RunsOut afterIt;
        QTimer::singleShot(300, [&] {
            afterIt.start(350);
            delete window;
        });
        panel->pollOnce();          // inside a wait when the main window goes
        QVERIFY(!afterIt.ranOut()); // the wait ended with the window, not at its deadline 0.7 s later
        QTRY_VERIFY(panel.isNull());
    }
};

QTEST_MAIN(TestOverlap)
#include "tst_overlap.moc"
