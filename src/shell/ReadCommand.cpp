#include "shell/ReadCommand.h"

#include "link/ExchangeFrame.h"
#include "link/SerialLink.h"
#include "panels/framework/TestPanel.h"
#include "shell/BusScanner.h"
#include "shell/PanelDispatch.h"
#include "shell/PanelFactory.h"
#include "core/SelectedModule.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QRadioButton>
#include <QTextStream>
#include <QTimer>

namespace qd {

int runRead(SerialLink& link, const ReadOptions& options, QTextStream& out, QTextStream& err) {
    if (!link.portOpen() && !link.setPortOpen(true)) {
        err << link.errorString() << Qt::endl;
        return 2;
    }
    SelectedModule& selected = SelectedModule::instance();
    selected.batterySearch = options.battery ? 1 : 0;
    selected.extendedSearch = options.extended ? 1 : 0;
    selected.address = QString::number(options.address);

    const Reply reply = exchangeOnce(
        link, BusScanner::request(options.address, selected.identityStart()),
        {.expect = 21, .timeout = BusScanner::kTimeoutSeconds, .input = Input::Keep, .pumpBeforeRead = true});
    const auto hit = BusScanner::parse(options.address, reply.bytes, options.battery);
    if (hit) {
        selected.modelCode = hit->model;
        selected.voltageRange = hit->voltageRange;
        selected.currentRange = hit->currentRange;
    } else if (options.model.isEmpty()) {
        err << "no module answered at address " << options.address << Qt::endl;
        return 1;
    }
    if (!options.model.isEmpty()) selected.modelCode = options.model;

    const QString panelName = PanelDispatch::panelFor(selected.modelCode);
    PanelEnv env;
    env.link = &link;
    env.selected = &selected;
    QWidget* widget = PanelFactory::instance().create(panelName, env);
    auto* panel = qobject_cast<TestPanel*>(widget);
    if (!panel) {
        delete widget;
        err << "no panel for " << panelName << " yet" << Qt::endl;
        return 1;
    }
    panel->pollTimer()->stop();
    for (int i = 0; i < qMax(1, options.ticks); ++i)
        panel->pollOnce();

    QJsonArray controls;
    for (QWidget* w : panel->findChildren<QWidget*>()) {
        const QString name = w->objectName();
        if (name.isEmpty() || name.startsWith(QLatin1String("qt_")) ||
            name.startsWith(QLatin1String("Label_")))
            continue;
        // A combo box shows its current entry.
        const auto* combo = qobject_cast<QComboBox*>(w);
        QJsonObject c{{QStringLiteral("name"), name},
                      {QStringLiteral("text"), combo ? combo->currentText() : panel->textOf(name)}};
        if (qobject_cast<QCheckBox*>(w) || qobject_cast<QRadioButton*>(w))
            c.insert(QStringLiteral("checked"), qobject_cast<QAbstractButton*>(w)->isChecked());
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QGroupBox*>(w))
            c.insert(QStringLiteral("enabled"), w->isEnabled());
        if (auto* b = qobject_cast<QAbstractButton*>(w); b && b->isCheckable())
            c.insert(QStringLiteral("checked"), b->isChecked());
        controls.append(c);
    }
    const QJsonObject result{{QStringLiteral("panel"), panelName},
                             {QStringLiteral("model"), selected.modelCode},
                             {QStringLiteral("address"), options.address},
                             {QStringLiteral("controls"), controls}};
    out << QJsonDocument(result).toJson(QJsonDocument::Indented);
    out.flush();
    const int code = panel->lastTickGood() ? 0 : 1;
    delete panel;
    return code;
}

} // namespace qd
