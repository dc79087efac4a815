/*
 * Runs a verification without windows. It opens the port and the module's panel offscreen and
 * types the module's reported ranges into the panel's range boxes. A VerificationSession is then
 * built from the options and the panel's value boxes. For each point it applies the signal through
 * the apply callback and feeds poll ticks until the session reports the capture done. A JSON
 * summary gives the overall verdict, failures and per-point verdicts, with an optional
 * certificate. Exit 0 on pass, 1 otherwise, 2 for port, point or certificate errors.
 */
#include "shell/VerifyCommand.h"

#include "core/Certificate.h"
#include "core/Format.h"
#include "core/SelectedModule.h"
#include "core/Verification.h"
#include "link/ExchangeFrame.h"
#include "link/SerialLink.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/ValueRecorder.h"
#include "shell/HeadlessPanel.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLineEdit>
#include <QTextStream>
#include <QTimer>
#include <memory>

namespace qd {

namespace {

// The panel's value boxes as the session judges them: what they measure and the range each is read
// against, from its range box.
QList<VerifiedBox> boxesOf(const TestPanel& panel, const QList<ValueColumn>& columns) {
    QList<VerifiedBox> boxes;
    for (const ValueColumn& c : columns) {
        VerifiedBox b{.name = c.name, .caption = c.caption, .kind = c.kind, .unit = c.unit};
        // A box whose range control is absent, or whose leading number is not positive, gets no
        // range.
        if (!c.range.isEmpty() && panel.hasControl(c.range)) {
            const double range = fmt::leadingNumber(panel.textOf(c.range));
            if (range > 0) b.range = range;
        }
        boxes << b;
    }
    return boxes;
}

// Range boxes the panel keeps at its form's values take the ranges the module reported, as the
// technician types them from the label: a point in % of range, and every error, is read against them.
void typeReportedRanges(TestPanel& panel, const QList<ValueColumn>& columns, const SelectedModule& selected) {
    for (const ValueColumn& c : columns) {
        if (c.range.isEmpty() || !panel.hasControl(c.range)) continue;
        // Only voltage and current columns take a reported range; a range of 0 leaves the box as
        // the form has it.
        const int range = c.kind == Kind::Voltage   ? selected.voltageRange
                          : c.kind == Kind::Current ? selected.currentRange
                                                    : 0;
        // Only line-edit range controls are written; any other kind of range control keeps its own
        // value.
        if (range > 0 && qobject_cast<QLineEdit*>(panel.control(c.range)))
            panel.setTextOf(c.range, QString::number(range));
    }
}

QJsonObject failureJson(const VerificationSession& s, const Failure& f) {
    const VerifiedBox& box = s.boxes().at(f.box);
    // No capture for that point and phase means the object holds only point, caption and control.
    const Capture* capture = s.result(f.point, f.phase);
    QJsonObject o{{QStringLiteral("point"), s.point(f.point).text},
                  {QStringLiteral("caption"), box.caption},
                  {QStringLiteral("control"), box.name}};
    if (!capture) return o;
    // A missing box gives a default BoxResult, so none of its optional fields is added.
    const BoxResult r = s.evaluate(*capture).value(f.box);
    if (r.mean) o.insert(QStringLiteral("reading"), *r.mean);
    if (r.nominal) o.insert(QStringLiteral("nominal"), *r.nominal);
    if (r.error) o.insert(QStringLiteral("error"), *r.error);
    if (r.limit) o.insert(QStringLiteral("limit"), r.limit->value);
    if (!box.unit.isEmpty()) o.insert(QStringLiteral("unit"), box.unit);
    if (!r.note.isEmpty()) o.insert(QStringLiteral("note"), r.note);
    return o;
}

} // namespace

int runVerify(SerialLink& link, const VerifyOptions& options, QTextStream& out, QTextStream& err) {
    if (!link.portOpen() && !link.setPortOpen(true)) {
        err << link.errorString() << Qt::endl;
        return 2;
    }
    // Checked before the panel opens, so a missing point costs no module exchange.
    if (options.points.isEmpty()) {
        err << "no --point given: name at least one, such as --point \"U=100%,I=100%\"" << Qt::endl;
        return 2;
    }
    SelectedModule& selected = SelectedModule::instance();
    // Verification always reads the standard identity block: battery and extended search are
    // turned off.
    selected.batterySearch = 0;
    selected.extendedSearch = 0;
    HeadlessPanel opened = openHeadlessPanel(link, options.address, options.model, err);
    if (!opened.panel) return opened.exitCode;
    TestPanel* panel = opened.panel.get();
    const QString panelName = opened.panelName;
    const std::optional<ScanHit>& hit = opened.identity;
    const QList<ValueColumn> columns = panel->valueFields();
    // The ranges must be typed before boxesOf reads the range boxes when the session is built.
    typeReportedRanges(*panel, columns, selected);

    SessionHeader header;
    header.serial = options.serial;
    header.operatorName = options.operatorName;
    header.reference.identity = options.reference;
    header.tolerance.accuracyClass = options.accuracyClass;
    header.tolerance.basis = options.ofReading ? ToleranceBasis::Reading : ToleranceBasis::Range;
    header.ticksPerPoint = options.ticks;
    header.model = selected.modelCode;
    header.address = options.address;
    if (hit)
        header.identity = {{QStringLiteral("型号"), fmt::shownModel(hit->model)},
                           {QStringLiteral("电压量程"), QString::number(hit->voltageRange)},
                           {QStringLiteral("电流量程"), QString::number(hit->currentRange)}};
    if (!options.toolVersion.isEmpty()) header.toolVersion = options.toolVersion;
    header.panel = panelName;
    header.started = QDateTime::currentDateTime();
    VerificationSession session(header, boxesOf(*panel, columns));
    for (const QString& text : options.points) {
        QString why;
        // A point that does not parse ends the run with 2 before any point is measured.
        if (session.addPoint(text, &why) < 0) {
            err << "point " << text << ": " << why << Qt::endl;
            return 2;
        }
    }

    // Each point from the next good ticks after its signal is applied; a silent module gives up the
    // point (not measured), and a stop leaves the rest not measured.
    for (int p = 0; p < session.pointCount(); ++p) {
        // A stop is checked before each point and each tick; cancelCapture closes the point in
        // progress, and later points stay not measured.
        if (options.stopRequested && options.stopRequested()) break;
        // The signal is applied before beginCapture, so only ticks taken under the new signal
        // count.
        if (options.apply) options.apply(session.point(p));
        session.beginCapture(p);
        VerificationSession::Progress progress = session.progress();
        while (!progress.done) {
            if (options.stopRequested && options.stopRequested()) {
                session.cancelCapture(QStringLiteral("检验已停止"));
                break;
            }
            panel->pollOnce();
            QStringList texts;
            // A column without a box feeds an empty text, keeping the texts aligned with the
            // session's boxes.
            for (const ValueColumn& c : columns)
                texts << (c.box ? c.box->text() : QString());
            progress = session.feed(panel->lastTickGood(), texts);
        }
    }

    const Verdict verdict = session.verdict();
    QJsonArray failed;
    for (const Failure& f : session.failures())
        failed.append(failureJson(session, f));
    QJsonArray points;
    for (int p = 0; p < session.pointCount(); ++p) {
        // Only the final phase's capture counts; none gives NotMeasured and 0 good ticks.
        const Capture* c = session.result(p, session.finalPhase());
        points.append(QJsonObject{
            {QStringLiteral("point"), session.point(p).text},
            {QStringLiteral("verdict"), verdictCode(c ? session.verdictOf(*c) : Verdict::NotMeasured)},
            {QStringLiteral("goodTicks"), c ? static_cast<int>(c->ticks.size()) : 0}});
    }
    QJsonObject result{{QStringLiteral("verdict"), verdictCode(verdict)},
                       {QStringLiteral("model"), selected.modelCode},
                       {QStringLiteral("address"), options.address},
                       {QStringLiteral("panel"), panelName},
                       {QStringLiteral("serial"), options.serial},
                       {QStringLiteral("failed"), failed},
                       {QStringLiteral("points"), points}};

    int code = verdict == Verdict::Pass ? 0 : 1;
    if (!options.report.isEmpty() || !options.json.isEmpty()) {
        QString why;
        QString sha;
        if (writeCertificate(session, {.json = options.json, .pdf = options.report},
                             QDateTime::currentDateTime(), &why, &sha)) {
            if (!options.report.isEmpty()) result.insert(QStringLiteral("report"), options.report);
            if (!options.json.isEmpty()) result.insert(QStringLiteral("json"), options.json);
            result.insert(QStringLiteral("sha256"), sha);
        } else {
            err << "certificate not written: " << why << Qt::endl;
            result.insert(QStringLiteral("certificateError"), why);
            // A certificate failure turns any verdict's code into 2, but the JSON is still printed
            // with certificateError.
            code = 2;
        }
    }
    out << QJsonDocument(result).toJson(QJsonDocument::Indented);
    out.flush();
    return code;
}

} // namespace qd
