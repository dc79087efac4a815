// What a simulated AC input is fed and how far it reads off, and the calibration steps of the panel that
// put it right, as on a bench: only the channels fed what the step expects change.
#include "panels/framework/PanelKind.h"
#include "panels/framework/TestPanel.h"
#include "sim/AcModules.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"
#include "support/ScriptedPrompts.h"

#include <QtTest>
#include <memory>

using namespace qd;

namespace {
// One AC acquisition module at address 1 and its panel, ranges typed from the module's label.
struct AcBench : PanelRig {
    sim::AcModule* module = nullptr;
    std::unique_ptr<TestPanel> panel;
    ScriptedPrompts prompts;

    AcBench(const QString& model, const QString& panelName) {
        module = dynamic_cast<sim::AcModule*>(&bus.add(1, model));
        selected.modelCode = model;
        panel.reset(findPanelKind(panelName)->create(env));
        panel->pollTimer()->stop();
        panel->setTextOf(QStringLiteral("Text1(0)"), QString::number(module->voltageRange()));
        panel->setTextOf(QStringLiteral("Text1(1)"), QString::number(module->currentRange()));
    }
    // The fraction of its range channel c (from 0) shows after a tick.
    double shown(int c) {
        panel->pollOnce();
        const double range = c < module->channels() / 2 ? module->voltageRange() : module->currentRange();
        return panel->textOf(QStringLiteral("Text3(%1)").arg(c + 1)).toDouble() / range;
    }
    void press(const QString& button, const QString& typed = {}) {
        enterSetupMode(*panel);
        if (!typed.isEmpty()) panel->setTextOf(QStringLiteral("checkoutsendtxt"), typed);
        prompts.answers = {Prompts::Answer::Ok};
        clickOn(*panel, button);
        enterReadMode(*panel);
    }
};
} // namespace

class TestSimInputs : public QObject {
    Q_OBJECT
private slots:
    // Out of the box every channel reads what it is fed within class 0.5; a pushed error shows as such.
    void channelsReadWhatTheyAreFed() {
        AcBench b(QStringLiteral("AH1001"), QStringLiteral("Ac8Panel"));
        QVERIFY(b.module);
        for (int c = 0; c < b.module->channels(); ++c) {
            b.module->setApplied(c, 0.8);
            QVERIFY2(std::abs(b.shown(c) - 0.8) < 0.005, qPrintable(QString::number(c)));
        }
        b.module->setError(2, {.gain = 1.01, .offset = 0});
        QCOMPARE(b.shown(2), 0.808);
        b.module->setApplied(2, std::nullopt); // the plant's own voltage again
        QVERIFY(std::abs(b.shown(2) - 0.808) > 0.01);
    }

    void steps_data() {
        QTest::addColumn<QString>("model");
        QTest::addColumn<QString>("panel");
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<double>("fed");        // what the first two channels and the last are fed
        QTest::addColumn<QList<bool>>("fixed"); // whether each of them reads right afterwards
        QTest::newRow("all rated values") << "AH1001" << "Ac8Panel" << "comzbzj" << "" << 1.0
                                          << QList<bool>{true, true, true};
        QTest::newRow("one channel") << "AH1001" << "Ac8Panel" << "Comfzjz" << "2" << 1.0
                                     << QList<bool>{false, true, false};
        QTest::newRow("rated, first half") << "AW1001" << "Ac24Panel" << "comzbzj" << "" << 1.0
                                           << QList<bool>{true, true, false};
        QTest::newRow("rated, second half") << "AW1001" << "Ac24Panel" << "Command10" << "" << 1.0
                                            << QList<bool>{false, false, true};
        QTest::newRow("zero, first half") << "AW1001" << "Ac24Panel" << "comi" << "" << 0.0
                                          << QList<bool>{true, true, false};
        QTest::newRow("no rated value fed") << "AH1001" << "Ac8Panel" << "comzbzj" << "" << 0.5
                                            << QList<bool>{false, false, false};
    }
    // A step puts right the channels it covers that are fed what it expects, and no other.
    void steps() {
        QFETCH(QString, model);
        QFETCH(QString, panel);
        QFETCH(QString, button);
        QFETCH(QString, typed);
        QFETCH(double, fed);
        QFETCH(QList<bool>, fixed);
        AcBench b(model, panel);
        const int channels[] = {0, 1, b.module->channels() - 1};
        const sim::AcModule::InputError off{.gain = 1.01, .offset = 0.003};
        for (int c : channels) {
            b.module->setApplied(c, fed);
            b.module->setError(c, off);
        }
        b.press(button, typed);
        for (int i = 0; i < 3; ++i) {
            const int c = channels[i];
            const double wrong = fed * off.gain + off.offset;
            QCOMPARE(b.shown(c), fixed[i] ? fed : wrong);
        }
    }
};

QTEST_MAIN(TestSimInputs)
#include "tst_siminputs.moc"
