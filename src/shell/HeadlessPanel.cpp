/*
 * Opens a module's test panel without a window. It reads the identity at the address into the
 * shared selection and fills the model and ranges from the answer. Then it picks the panel name
 * for the model, creates the panel through the factory and stops its poll timer, so the caller
 * drives the ticks. Each failure is written to err and sets exit code 1.
 */
#include "shell/HeadlessPanel.h"

#include "core/SelectedModule.h"
#include "link/ExchangeFrame.h"
#include "link/SerialLink.h"
#include "panels/framework/TestPanel.h"
#include "shell/PanelDispatch.h"
#include "shell/PanelFactory.h"

#include <QTextStream>
#include <QTimer>

namespace qd {

// Defined here, where TestPanel is a complete type, because unique_ptr<TestPanel> needs the full
// type to destroy it.
HeadlessPanel::HeadlessPanel() = default;
HeadlessPanel::HeadlessPanel(HeadlessPanel&&) noexcept = default;
HeadlessPanel::~HeadlessPanel() = default;

HeadlessPanel openHeadlessPanel(SerialLink& link, int address, const QString& model, QTextStream& err) {
    HeadlessPanel opened;
    SelectedModule& selected = SelectedModule::instance();
    selected.address = QString::number(address);
    // One identity request, expecting 21 reply bytes. A missing or bad reply leaves identity
    // empty.
    const Reply reply = exchangeOnce(
        link, BusScanner::request(address, selected.identityStart()),
        {.expect = 21, .timeout = BusScanner::kTimeoutSeconds, .input = Input::Keep, .pumpBeforeRead = true});
    opened.identity = BusScanner::parse(address, reply.bytes, selected.batterySearch != 0);
    if (opened.identity) {
        selected.modelCode = opened.identity->model;
        selected.voltageRange = opened.identity->voltageRange;
        selected.currentRange = opened.identity->currentRange;
    } else if (model.isEmpty()) {
        err << "no module answered at address " << address << Qt::endl;
        opened.exitCode = 1;
        return opened;
    }
    // A given model overrides the reported one, which lets a silent module still open a panel.
    if (!model.isEmpty()) selected.modelCode = model;

    opened.panelName = PanelDispatch::panelFor(selected.modelCode);
    PanelEnv env;
    env.link = &link;
    env.selected = &selected;
    std::unique_ptr<QWidget> widget(PanelFactory::instance().create(opened.panelName, env));
    // Ownership passes from widget to panel only when the cast succeeds. Otherwise widget deletes
    // the created object on return.
    if (auto* panel = qobject_cast<TestPanel*>(widget.get())) {
        widget.release();
        opened.panel.reset(panel);
        opened.panel->pollTimer()->stop();
    } else {
        err << "no panel for " << opened.panelName << " yet" << Qt::endl;
        opened.exitCode = 1;
    }
    return opened;
}

} // namespace qd
