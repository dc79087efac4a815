#pragma once
#include "panels/temperature/TemperaturePanels.h"
#include "sim/TemperatureModules.h"
#include "support/PanelRig.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QtTest>
#include <memory>

// One simulated temperature or resistance module on the bus, of the catalogue's kind for its model.
template <typename M> struct SensorRig : PanelRig {
    M* module = nullptr;

    explicit SensorRig(const QString& model, int address = 1) {
        module = dynamic_cast<M*>(&bus.add(address, model));
        if (!module) qFatal("%s is not simulated by the expected module class", qPrintable(model));
        selected.address = QString::number(address);
        selected.modelCode = model;
    }
    // Opens a panel (its opening reads run in its constructor) and stops its timer, so ticks are the
    // test's own; the requests so far are left for the test to take.
    template <typename P> std::unique_ptr<P> open() {
        auto panel = std::make_unique<P>(env);
        panel->pollTimer()->stop();
        return panel;
    }
};

inline void click(qd::TestPanel& panel, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(panel.control(name));
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isEnabled(), qPrintable(name + " disabled"));
    button->click();
}

inline bool ticked(qd::TestPanel& panel, const QString& name) {
    return qobject_cast<QAbstractButton*>(panel.control(name))->isChecked();
}

inline void setUpMode(qd::TestPanel& panel) {
    qobject_cast<QRadioButton*>(panel.control(QStringLiteral("Option1")))->click();
}

// Back to read mode; the timer stays stopped, so the test runs the ticks.
inline void readMode(qd::TestPanel& panel) {
    qobject_cast<QRadioButton*>(panel.control(QStringLiteral("Option2")))->click();
    panel.pollTimer()->stop();
}
