// No two exchanges on the line at once, whatever the user clicks and however slow the module answers;
// and nothing is touched after its window is gone.
#include "panels/ac/AcPanels.h"
#include "panels/framework/TestPanel.h"
#include "shell/BusScanner.h"
#include "shell/PanelFactory.h"
#include "shell/frmComm.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QPointer>
#include <QRadioButton>
#include <QTreeWidget>
#include <QtTest>

using namespace qd;

namespace {
void press(TestPanel* panel, const QString& name) {
    if (!panel) return;
    auto* b = qobject_cast<QAbstractButton*>(panel->control(name));
    if (b && b->isEnabled()) b->click();
}
QPointer<TestPanel> openPanelFrom(frmComm& window, int address, const QString& model) {
    window.addRow(ScanHit{address, model, 260, 5});
    window.LV_ItemClick(window.list()->topLevelItem(window.list()->topLevelItemCount() - 1));
    window.Command4_Click();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (auto* p = qobject_cast<TestPanel*>(w); p && p->isVisible()) return p;
    return {};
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
        qobject_cast<QCheckBox*>(panel.control("Check1"))->click();
        QCOMPARE(panel.pollTimer()->interval(), 50);
        QTimer clicker;
        int n = 0;
        connect(&clicker, &QTimer::timeout, &panel, [&] {
            // Energy clear works in read mode too; the others are harmless clicks in between.
            press(&panel, ++n % 3 ? "Command9" : "Command5");
            press(&panel, "Check2");
        });
        clicker.start(17);
        QTest::qWait(2500);
        clicker.stop();
        // Polling stops; whatever was queued still runs, one after the other.
        qobject_cast<QRadioButton*>(panel.control("Option1"))->click();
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
        qobject_cast<QRadioButton*>(panel.control("Option1"))->click();
        const QStringList buttons{"comi", "Comv", "comzbzj", "Command10", "Comfzjz", "Command7", "ComV3"};
        QTimer clicker;
        int n = 0;
        connect(&clicker, &QTimer::timeout, &panel, [&] { press(&panel, buttons[n++ % buttons.size()]); });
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
        qobject_cast<QRadioButton*>(panel->control("Option1"))->click();
        QTimer::singleShot(150, panel, [&] { panel->close(); });
        QElapsedTimer t;
        t.start();
        press(panel, "comzbzj"); // would wait 16 s
        QVERIFY(t.elapsed() < 2000);
        QVERIFY(window.isEnabled());
        QTRY_VERIFY(panel.isNull());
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
        QTimer::singleShot(300, [&] { delete window; });
        QElapsedTimer t;
        t.start();
        panel->pollOnce(); // inside a wait when the main window goes
        QVERIFY(t.elapsed() < 1000);
        QTRY_VERIFY(panel.isNull());
    }
};

QTEST_MAIN(TestOverlap)
#include "tst_overlap.moc"
