#pragma once
#include "panels/framework/TestPanel.h"
#include "sim/MeterModules.h"
#include "support/PanelClicks.h"
#include "support/PanelRig.h"

#include <QtTest>

// A meter module at address 1 on a simulated bus, for the meter panel tests.
struct MeterRig : PanelRig {
    qd::sim::MeterModule* meter = nullptr;

    MeterRig(const QString& model, qd::sim::MeterModule::Layout layout, quint16 v = 250, quint16 i = 5) {
        meter = static_cast<qd::sim::MeterModule*>(
            &bus.add(std::make_unique<qd::sim::MeterModule>(1, model, v, i, layout)));
        selected.modelCode = model;
        selected.voltageRange = v;
        selected.currentRange = i;
    }
    // Only the requests of one function code.
    static QStringList withFunction(const QStringList& requests, const QString& fn) {
        QStringList out;
        for (const QString& r : requests)
            if (r.mid(2, 2) == fn) out << r;
        return out;
    }
};
