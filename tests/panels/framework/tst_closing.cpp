// Closing a panel is prompt: every panel class, closed at ten moments of its ticks (inside a read's wait,
// in the pause after a reply, between ticks), is hidden at once, sends nothing more, gives the main window
// back and is gone within a second; so is one closed while "电量清零" waits for its answer.
#include "link/TrafficTap.h"
#include "panels/framework/CommandRows.h"
#include "panels/framework/TestPanel.h"
#include "shell/PanelDispatch.h"
#include "shell/PanelFactory.h"
#include "sim/Catalog.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QAbstractButton>
#include <QPointer>
#include <QScopeGuard>
#include <QStandardPaths>
#include <QTimer>
#include <QtTest>

using namespace qd;

namespace {

// A model code the demo bus has for `panel`.
QString modelFor(const QString& panel) {
    for (const QString& model : sim::demoModelCodes())
        if (PanelDispatch::panelFor(model) == panel) return model;
    return {};
}

constexpr int kMoments = 10;

} // namespace

class TestClosing : public QObject {
    Q_OBJECT
private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void closedAtTenMomentsOfItsTicks_data() {
        QTest::addColumn<QString>("panel");
        for (const QString& panel : PanelDispatch::panels())
            QTest::newRow(qPrintable(panel)) << panel;
    }
    void closedAtTenMomentsOfItsTicks() {
        QFETCH(QString, panel);
        const QString model = modelFor(panel);
        QVERIFY2(!model.isEmpty(), qPrintable(panel));
        ScriptedPrompts prompts;
        // Moment k: the close comes with the first turn of the event loop after the k-th frame of the
        // panel's ticks. After a request that is inside its wait; after a reply, in the pause before the
        // next read, in the next read's wait, or between two ticks.
        for (int moment = 0; moment < kMoments; ++moment) {
            PanelRig rig(0.1); // the wire takes a tenth of its time: waits are real waits, and short
            rig.bus.add(sim::createModule(1, model));
            rig.selected.modelCode = model;
            rig.selected.voltageRange = 250;
            rig.selected.currentRange = 5;
            QPointer<QWidget> window = PanelFactory::instance().create(panel, rig.env);
            QVERIFY(window);
            auto* testPanel = qobject_cast<TestPanel*>(window.data());
            QVERIFY(testPanel);
            window->show();
            testPanel->pollTimer()->stop(); // the test runs the ticks back to back
            QCoreApplication::processEvents();

            int frames = 0;
            int framesAfterClose = 0;
            bool asked = false;
            bool hiddenAtOnce = false;
            const int tap = TrafficTap::addListener([&](const FrameEvent& e) {
                if (e.window != window.data()) return;
                if (asked) {
                    // Nothing new after the close: at most the reply row of the wait it ended.
                    if (e.direction == FrameDirection::Sent) ++framesAfterClose;
                    return;
                }
                if (frames++ != moment) return;
                QTimer::singleShot(0, window.data(), [&] {
                    asked = true;
                    window->close();
                    hiddenAtOnce = !window->isVisible();
                });
            });
            const auto untap = qScopeGuard([tap] { TrafficTap::removeListener(tap); });
            for (int ticks = 0; window && !asked && ticks < 50; ++ticks) {
                testPanel->pollOnce();
                QCoreApplication::processEvents();
            }
            QVERIFY2(asked, qPrintable(QStringLiteral("%1: moment %2 never came").arg(panel).arg(moment)));
            QVERIFY2(hiddenAtOnce, qPrintable(QStringLiteral("%1, moment %2").arg(panel).arg(moment)));
            QTRY_VERIFY2_WITH_TIMEOUT(
                !window, qPrintable(QStringLiteral("%1, moment %2").arg(panel).arg(moment)), 1000);
            QCOMPARE(framesAfterClose, 0);
            QVERIFY(rig.mainWindow.isEnabled());
            QVERIFY(!rig.link.taken());
        }
    }

    // The same inside a command's wait: "电量清零" pressed (run at once, or with the next tick where the
    // panel defers it), and the close comes while the clear waits for its answer.
    void closedDuringAnEnergyClear_data() { closedAtTenMomentsOfItsTicks_data(); }
    void closedDuringAnEnergyClear() {
        QFETCH(QString, panel);
        const QString model = modelFor(panel);
        ScriptedPrompts prompts;
        PanelRig rig(0.1);
        rig.bus.add(sim::createModule(1, model));
        rig.selected.modelCode = model;
        QPointer<QWidget> window = PanelFactory::instance().create(panel, rig.env);
        auto* testPanel = qobject_cast<TestPanel*>(window.data());
        QVERIFY(testPanel);
        QString button;
        for (const CommandRow& row : testPanel->commandRows())
            if (row.changes == QStringLiteral("电量")) button = row.name;
        if (button.isEmpty()) {
            delete window.data();
            QSKIP("no energy clear");
        }
        window->show();
        testPanel->pollTimer()->stop();
        QCoreApplication::processEvents();

        bool asked = false;
        int framesAfterClose = 0;
        const int tap = TrafficTap::addListener([&](const FrameEvent& e) {
            if (e.window != window.data() || e.direction != FrameDirection::Sent) return;
            if (asked) {
                ++framesAfterClose;
                return;
            }
            const int function = e.bytes.size() > 1 ? static_cast<quint8>(e.bytes[1]) : -1;
            if (function != 0x10 && function != 0x06) return;
            QTimer::singleShot(0, window.data(), [&] {
                asked = true;
                window->close();
            });
        });
        const auto untap = qScopeGuard([tap] { TrafficTap::removeListener(tap); });
        qobject_cast<QAbstractButton*>(testPanel->control(button))->click();
        for (int ticks = 0; window && !asked && ticks < 3; ++ticks)
            testPanel->pollOnce();
        QVERIFY2(asked, "the clear was never sent");
        QTRY_VERIFY_WITH_TIMEOUT(!window, 1000);
        QCOMPARE(framesAfterClose, 0);
        QVERIFY(rig.mainWindow.isEnabled());
        QVERIFY(!rig.link.taken());
    }
};

QTEST_MAIN(TestClosing)
#include "tst_closing.moc"
