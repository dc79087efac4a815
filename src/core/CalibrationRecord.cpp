/*
 * Keeps a per-user JSON Lines record of requests that change a module, by listening to the traffic
 * tap. A sent frame that changes a module is held in request_. The reply with the same exchange
 * number turns it into a CalibrationEntry, which is appended to the file and announced through
 * appended. The entry's model, caption, control and box values come from the CommandTrail child of
 * the reply's window. Button presses start a trail entry, note fills it while the handler
 * computes, and keepFor and resume carry it across deferred commands. Write failures warn once per
 * record, through writeFailed and, under a QApplication, a non-modal box.
 */
#include "core/CalibrationRecord.h"

#include "core/Prompts.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMessageBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace qd {
namespace {

// The table works both ways: toJson looks up the name of an entry's outcome, and fromJson looks up
// the outcome of a name. An outcome without a row is written with no outcome field. An unknown
// name reads back as Nothing, the default.
struct OutcomeName {
    FrameOutcome outcome;
    const char* name;
};
// The outcome as the file spells it: stable words, whatever the screen shows.
constexpr OutcomeName kOutcomeNames[] = {
    {FrameOutcome::Waiting, "waiting"},
    {FrameOutcome::Complete, "complete"},
    {FrameOutcome::Short, "short"},
    {FrameOutcome::Nothing, "nothing"},
    {FrameOutcome::Longer, "longer"},
    {FrameOutcome::LongerTaken, "longer-accepted"},
    {FrameOutcome::Exception, "exception"},
    {FrameOutcome::DeviceLost, "device-lost"},
    {FrameOutcome::Aborted, "aborted"},
    {FrameOutcome::Refused, "refused"},
};

// A new settings object for each read or write. enabledSetting and rememberEnabled both use it
// under the same names and key.
std::unique_ptr<QSettings> settings() {
    return std::make_unique<QSettings>(QStringLiteral("QD"), QStringLiteral("QD"));
}
const QString kEnabledKey = QStringLiteral("Record/Enabled");

} // namespace

// ---- entry ----

QJsonObject CalibrationEntry::toJson() const {
    QJsonObject o;
    // With its offset, so records written in another time zone still sort and filter right.
    o.insert(QStringLiteral("time"), time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODateWithMs));
    o.insert(QStringLiteral("address"), address);
    o.insert(QStringLiteral("model"), model);
    o.insert(QStringLiteral("window"), window);
    o.insert(QStringLiteral("caption"), caption);
    o.insert(QStringLiteral("control"), control);
    o.insert(QStringLiteral("request"), frameHex(request));
    o.insert(QStringLiteral("reply"), frameHex(reply));
    for (const OutcomeName& n : kOutcomeNames)
        if (n.outcome == outcome) o.insert(QStringLiteral("outcome"), QString::fromLatin1(n.name));
    // The exception code is written only for Exception outcomes; fromJson reads a missing one as
    // -1.
    if (outcome == FrameOutcome::Exception) o.insert(QStringLiteral("exception"), exceptionCode);
    QJsonObject v;
    // As keys of a JSON object the values come back from fromJson in key order, not in the order
    // they were noted.
    for (const auto& [box, value] : values)
        v.insert(box, value);
    o.insert(QStringLiteral("values"), v);
    return o;
}

std::optional<CalibrationEntry> CalibrationEntry::fromJson(const QJsonObject& o) {
    CalibrationEntry e;
    // An entry without a readable time is rejected whole. Other missing fields fall back to 0,
    // empty or -1. The time keeps its written offset while parsing and is then turned into local
    // time.
    e.time = QDateTime::fromString(o.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
    if (!e.time.isValid()) return std::nullopt;
    e.time = e.time.toLocalTime();
    e.address = o.value(QStringLiteral("address")).toInt();
    e.model = o.value(QStringLiteral("model")).toString();
    e.window = o.value(QStringLiteral("window")).toString();
    e.caption = o.value(QStringLiteral("caption")).toString();
    e.control = o.value(QStringLiteral("control")).toString();
    // request and reply are stored as hex text, and fromHex skips any character that is not a hex
    // digit.
    e.request = QByteArray::fromHex(o.value(QStringLiteral("request")).toString().toLatin1());
    e.reply = QByteArray::fromHex(o.value(QStringLiteral("reply")).toString().toLatin1());
    const QString outcome = o.value(QStringLiteral("outcome")).toString();
    for (const OutcomeName& n : kOutcomeNames)
        if (outcome == QLatin1String(n.name)) e.outcome = n.outcome;
    e.exceptionCode = o.value(QStringLiteral("exception")).toInt(-1);
    const QJsonObject v = o.value(QStringLiteral("values")).toObject();
    for (auto it = v.begin(); it != v.end(); ++it)
        e.values.append({it.key(), it.value().toString()});
    return e;
}

// Pairs are joined as name=text with "; " between them. For example, {Text3(0), 0} and {Text1,
// 250} give "Text3(0)=0; Text1=250". No values give an empty string.
QString CalibrationEntry::valuesText() const {
    QStringList parts;
    for (const auto& [box, value] : values)
        parts << box + QLatin1Char('=') + value;
    return parts.join(QStringLiteral("; "));
}

// ---- trail ----

CommandTrail::CommandTrail(QObject* window) : QObject(window) {
    // The fixed object name is how of and find recognise the trail among the window's direct
    // children.
    setObjectName(QStringLiteral("qt_commandtrail"));
}

// Makes the trail on first use as a child of window, so it is deleted with the window; later calls
// return the same object. find never creates one, and returns null for a null window or a window
// without a trail.
CommandTrail& CommandTrail::of(QObject* window) {
    if (auto* t =
            window->findChild<CommandTrail*>(QStringLiteral("qt_commandtrail"), Qt::FindDirectChildrenOnly))
        return *t;
    return *new CommandTrail(window);
}

const CommandTrail* CommandTrail::find(const QObject* window) {
    if (!window) return nullptr;
    return window->findChild<CommandTrail*>(QStringLiteral("qt_commandtrail"), Qt::FindDirectChildrenOnly);
}

// Only buttons that exist under the window at the time of the call are connected.
void CommandTrail::watch(QWidget* window, const QString& model) {
    model_ = model;
    // Pressed comes before clicked, so the command's own handler already runs under its name.
    for (QAbstractButton* b : window->findChildren<QAbstractButton*>())
        connect(b, &QAbstractButton::pressed, this, [this, b] { begin(b->objectName(), b->text()); });
}

void CommandTrail::begin(const QString& control, const QString& caption) {
    // Clears the values, so a value noted for one command never shows up in the entry of the next.
    current_ = {control, caption, {}};
}

void CommandTrail::note(const QString& box, const QString& value) {
    // A box noted twice keeps its first place and its latest text. Noting Text1=248 and then
    // Text1=250 leaves one pair, Text1=250.
    for (auto& [name, text] : current_.values) {
        if (name == box) {
            text = value;
            return;
        }
    }
    current_.values.append({box, value});
}

void CommandTrail::keepFor(const QString& flag) {
    // Stores a copy of the command as it stands, and a later keepFor with the same flag replaces
    // it. resume leaves the copy in place, so it can be resumed again, and does nothing for an
    // unknown flag.
    deferred_.insert(flag, current_);
}

void CommandTrail::resume(const QString& flag) {
    if (auto it = deferred_.constFind(flag); it != deferred_.cend()) current_ = *it;
}

// ---- record ----

CalibrationRecord::CalibrationRecord(const QString& path, QObject* parent) : QObject(parent), path_(path) {}

CalibrationRecord::~CalibrationRecord() {
    stop();
}

// Built on the first call and never deleted, so it lasts to the end of the process. Its switch is
// read from the settings at that moment.
CalibrationRecord& CalibrationRecord::instance() {
    static CalibrationRecord* record = [] {
        auto* r = new CalibrationRecord(defaultPath());
        r->setEnabled(enabledSetting());
        return r;
    }();
    return *record;
}

QString CalibrationRecord::defaultPath() {
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) +
           QStringLiteral("/calibration-record.jsonl");
}

bool CalibrationRecord::enabledSetting() {
    return settings()->value(kEnabledKey, true).toBool();
}

void CalibrationRecord::rememberEnabled(bool on) {
    settings()->setValue(kEnabledKey, on);
}

void CalibrationRecord::start() {
    // A second start does nothing; listener_ keeps the id that stop passes to removeListener.
    if (listener_) return;
    listener_ = TrafficTap::addListener([this](const FrameEvent& e) { onFrame(e); });
}

void CalibrationRecord::stop() {
    if (!listener_) return;
    TrafficTap::removeListener(listener_);
    listener_ = 0;
}

void CalibrationRecord::onFrame(const FrameEvent& e) {
    // Every sent frame clears the pending request first. So a reply completes an entry only when
    // it answers the latest sent frame, and that frame changed a module. The held copy drops its
    // window, because the trail is looked up from the reply's window.
    if (e.direction == FrameDirection::Sent) {
        // Reads, poll ticks and requests that never went out change nothing.
        const bool changes =
            enabled_ && !e.poll && e.outcome != FrameOutcome::Refused && FrameEvent::changesModule(e.bytes);
        request_.exchange = 0;
        if (!changes) return;
        request_ = e;
        request_.window = nullptr;
        return;
    }
    // Turning the record off between request and reply drops the entry. The entry's time is the
    // request's wall-clock time, not the reply's.
    if (request_.exchange != e.exchange || !enabled_) return;
    CalibrationEntry entry;
    entry.time = QDateTime::fromMSecsSinceEpoch(request_.wallMs);
    entry.address = request_.address;
    entry.window = e.source;
    entry.request = request_.bytes;
    entry.reply = e.bytes;
    entry.outcome = e.outcome;
    entry.exceptionCode = e.exceptionCode;
    if (const CommandTrail* trail = CommandTrail::find(e.window)) {
        entry.model = trail->model();
        entry.caption = trail->caption();
        entry.control = trail->control();
        entry.values = trail->values();
    }
    // Cleared before append, so a second reply with the same exchange number is not recorded
    // again.
    request_.exchange = 0;
    append(entry);
}

// The folder is created on every append, so a deleted folder comes back. The file is opened for
// append and closed after each line, so nothing stays open between requests.
bool CalibrationRecord::append(const CalibrationEntry& entry) {
    const QFileInfo info(path_);
    if (!QDir().mkpath(info.absolutePath())) {
        warnOnce(QStringLiteral("无法建立文件夹 %1").arg(QDir::toNativeSeparators(info.absolutePath())));
        return false;
    }
    QFile file(path_);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) {
        warnOnce(file.errorString());
        return false;
    }
    // Compact JSON plus a newline keeps one entry per line, which is how load reads it.
    const QByteArray line = QJsonDocument(entry.toJson()).toJson(QJsonDocument::Compact) + '\n';
    // A full disk shows when the buffer is written out.
    if (file.write(line) != line.size() || !file.flush()) {
        warnOnce(file.errorString());
        return false;
    }
    file.close();
    emit appended(entry);
    return true;
}

// A missing or unreadable file gives an empty list. Blank lines, lines that are not JSON objects
// and objects without a valid time are skipped.
QList<CalibrationEntry> CalibrationRecord::load(const QString& path) {
    QList<CalibrationEntry> entries;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) return entries;
    while (!file.atEnd()) {
        const QByteArray line = file.readLine().trimmed();
        if (line.isEmpty()) continue;
        const QJsonDocument doc = QJsonDocument::fromJson(line);
        if (!doc.isObject()) continue;
        if (auto e = CalibrationEntry::fromJson(doc.object())) entries.append(*e);
    }
    return entries;
}

// warned_ is never reset, so only the first failure of this record is reported. Later failures
// still return false from append.
void CalibrationRecord::warnOnce(const QString& why) {
    if (warned_) return;
    warned_ = true;
    const QString text = QStringLiteral("校准记录无法写入：%1\n%2\n命令照常执行，本次运行不再提示。")
                             .arg(QDir::toNativeSeparators(path_), why);
    emit writeFailed(text);
    // Told beside the command, never in its way: the box waits for nobody.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance())) return;
    // Queued to the event loop, so the frame handler that called append returns first. The box
    // deletes itself when closed.
    QTimer::singleShot(0, qApp, [text] {
        auto* box = new QMessageBox(QMessageBox::Warning, appTitle(), text, QMessageBox::Ok);
        box->setObjectName(QStringLiteral("RecordWarning"));
        box->setAttribute(Qt::WA_DeleteOnClose);
        box->setWindowModality(Qt::NonModal);
        box->show();
    });
}

} // namespace qd
