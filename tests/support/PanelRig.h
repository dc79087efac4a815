#pragma once
#include "core/ChangeConfirmation.h"
#include "core/SelectedModule.h"
#include "link/VirtualSerialLink.h"
#include "panels/framework/PanelEnv.h"
#include "sim/Bus.h"

#include <QWidget>
#include <memory>

// A simulated bus on an open virtual port, a selection and a main window: what a panel needs to run.
struct PanelRig {
    qd::sim::Bus bus;
    qd::VirtualSerialLink link{&bus, 1};
    qd::SelectedModule selected;
    QWidget mainWindow;
    qd::PanelEnv env;

    explicit PanelRig(double timeScale = 0) {
        bus.setTimeScale(timeScale);
        link.setPortOpen(true);
        selected.address = QStringLiteral("1");
        env.link = &link;
        env.selected = &selected;
        env.mainWindow = &mainWindow;
        mainWindow.setEnabled(false);
        // Panels as on a line that clears every unit: no question before a clear (tests of it turn it on).
        qd::ChangeConfirmation::setEnabled(false);
    }
    // A plain module whose registers the test sets itself.
    qd::sim::Module& plainModule(const QString& model, quint16 v = 250, quint16 i = 5, int address = 1) {
        return bus.add(std::make_unique<qd::sim::Module>(address, model, v, i));
    }
    // Requests seen on the wire since the last call.
    QList<QByteArray> takeRequests() {
        QList<QByteArray> r = bus.requests();
        bus.clearRequests();
        return r;
    }
    // Requests since the last call, without their CRC, as upper-case hex ("010300000018").
    QStringList wire() {
        QStringList out;
        for (const QByteArray& r : takeRequests())
            out << QString::fromLatin1(r.chopped(2).toHex().toUpper());
        return out;
    }
};
