/*
 * Runs the read command without windows: opens the port when needed, puts the search options on
 * the shared SelectedModule, opens the module's panel offscreen through openHeadlessPanel, then
 * polls it. With a CSV target it writes one row of value boxes per tick, paced at the panel's poll
 * interval. A CSV on `out` ends the run there, while a CSV file still leads to the JSON. Without
 * CSV it polls back to back, then prints every named control as one JSON object. The exit code
 * follows the last tick's success, with 2 for port or CSV trouble and the opener's own code when
 * no panel opens.
 */
#include "shell/ReadCommand.h"

#include "core/SelectedModule.h"
#include "link/ExchangeFrame.h"
#include "link/SerialLink.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/ValueRecorder.h"
#include "shell/HeadlessPanel.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QElapsedTimer>
#include <QEventLoop>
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

namespace {
// Lets events run for `ms`, or less when a stop is asked for meanwhile.
void waitUnlessStopped(int ms, const std::function<bool()>& stop) {
    // Each round runs a nested event loop for at most 50 ms, so a stop is noticed within about 50
    // ms. For example, ms = 120 gives rounds of 50, 50 and 20 ms. A zero or negative ms returns at
    // once.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms && !(stop && stop())) {
        QEventLoop loop;
        QTimer::singleShot(qMin<qint64>(50, ms - t.elapsed()), &loop, &QEventLoop::quit);
        loop.exec();
    }
}
} // namespace

int runRead(SerialLink& link, const ReadOptions& options, QTextStream& out, QTextStream& err) {
    // An already open port is used as is; a failed open returns 2 with the link's error text.
    if (!link.portOpen() && !link.setPortOpen(true)) {
        err << link.errorString() << Qt::endl;
        return 2;
    }
    SelectedModule& selected = SelectedModule::instance();
    // These go on the shared instance, so they are set before the panel is opened.
    selected.batterySearch = options.battery ? 1 : 0;
    selected.extendedSearch = options.extended ? 1 : 0;
    HeadlessPanel opened = openHeadlessPanel(link, options.address, options.model, err);
    // No panel: the opener has already reported, and its exit code is passed on unchanged.
    if (!opened.panel) return opened.exitCode;
    TestPanel* panel = opened.panel.get();
    const QString panelName = opened.panelName;
    // A stopped clock timer keeps the run-time text fixed, so repeated runs print identical
    // output.
    if (options.stillClock) panel->clockTimer()->stop();

    if (!options.csv.isEmpty()) {
        ValueRecorder recorder(valueColumns(panel));
        const bool toOut = options.csv == QLatin1String("-");
        QBuffer buffer; // `out` on a string has no device: the rows go there at the end
        QString why;
        bool ok = false;
        if (toOut) {
            // Flushing first keeps text already buffered in `out` ahead of the CSV rows written
            // straight to its device.
            out.flush();
            QIODevice* device = out.device();
            // A stream on a QString has no device: rows collect in the buffer and are appended to
            // `out` as text once recording ends.
            if (!device) {
                buffer.open(QIODevice::WriteOnly);
                device = &buffer;
            }
            ok = recorder.open(device, false, &why);
        } else {
            ok = recorder.open(options.csv, &why);
        }
        if (!ok) {
            err << "cannot write " << options.csv << ": " << why << Qt::endl;
            return 2;
        }
        bool written = true;
        // Each tick waits out the rest of the poll period. For example, a period of 500 ms and a
        // poll of 180 ms leave a 320 ms wait. A poll longer than the period gives a non-positive
        // wait, which returns at once.
        const int period = panel->pollTimer()->interval();
        // ticks == 0 keeps going until stopRequested returns true.
        for (int i = 0; options.ticks == 0 || i < options.ticks; ++i) {
            if (options.stopRequested && options.stopRequested()) break;
            QElapsedTimer tick;
            tick.start();
            panel->pollOnce();
            if (!recorder.writeRow(panel->lastTickGood())) {
                err << "cannot write " << options.csv << ": " << recorder.errorString() << Qt::endl;
                written = false;
                break;
            }
            // No wait follows the final tick, so a run of N ticks ends right after the Nth row.
            if (options.ticks == 0 || i + 1 < options.ticks)
                waitUnlessStopped(static_cast<int>(period - tick.elapsed()), options.stopRequested);
        }
        recorder.close();
        if (buffer.isOpen()) out << QString::fromUtf8(buffer.data());
        out.flush();
        // A write failure (2), or CSV sent to `out` (0 or 1 from the last tick), ends here without
        // JSON; a CSV file run goes on to print the JSON.
        if (!written || toOut) {
            return !written ? 2 : panel->lastTickGood() ? 0 : 1;
        }
    } else {
        // Ticks run back to back here, at least once even when ticks is 0 or negative.
        for (int i = 0; i < qMax(1, options.ticks); ++i)
            panel->pollOnce();
    }

    QJsonArray controls;
    // Walks every descendant widget; unnamed ones, Qt-internal "qt_" ones and "Label_" ones are
    // left out.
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
        // "enabled" is reported only for buttons, line edits, combo boxes, plain text edits and
        // group boxes.
        if (qobject_cast<QAbstractButton*>(w) || qobject_cast<QLineEdit*>(w) || qobject_cast<QComboBox*>(w) ||
            qobject_cast<QPlainTextEdit*>(w) || qobject_cast<QGroupBox*>(w))
            c.insert(QStringLiteral("enabled"), w->isEnabled());
        // Any checkable button gets "checked", overwriting the value set above for check boxes and
        // radio buttons with the same state.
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
    // Exit 0 only when every read of the last tick succeeded.
    return panel->lastTickGood() ? 0 : 1;
}

} // namespace qd
