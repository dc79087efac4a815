/*
 * Describes a panel's value boxes as columns and writes their texts as CSV. valueColumns finds the
 * boxes by object name and caption label, and reads the kind, unit and range that describeBox
 * stored on each box as properties; heading() names each column for the header. A ValueRecorder
 * opens a file or a device, writes the header once, then one row per writeRow call. On the first
 * failed write it closes itself, so isOpen() turns false and errorString() keeps the reason.
 */
#include "panels/framework/ValueRecorder.h"

#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <algorithm>

namespace qd {

bool saysUnit(const QString& text, const QString& unit) {
    // An empty unit never counts as said.
    if (unit.isEmpty()) return false;
    // The unit must not touch a letter on either side, though digits and punctuation may: "V"
    // matches "V1:" and "电压 (V)" but not "kV" or "VA". The unit is escaped, so characters such as
    // "." or "(" in it match literally.
    const QRegularExpression word(
        QStringLiteral("(?<![A-Za-z])%1(?![A-Za-z])").arg(QRegularExpression::escape(unit)),
        QRegularExpression::CaseInsensitiveOption);
    return word.match(text).hasMatch();
}

QString ValueColumn::heading() const {
    // "A相电压 (V) · Text3(0)": what a person reads first, the control's name for engineers after it. A
    // caption that says its unit already keeps it once.
    QString shown = caption.isEmpty() ? name : caption;
    // Only the caption is checked, so a box without a caption always gets " (unit)" after its
    // name.
    if (!unit.isEmpty() && !saysUnit(caption, unit)) shown += QStringLiteral(" (%1)").arg(unit);
    return caption.isEmpty() ? shown : shown + QStringLiteral(" · ") + name;
}

namespace {
QString withoutColon(QString caption) {
    // Trims, drops any run of trailing ASCII or full-width colons, and trims again: "电压 ：" becomes
    // "电压".
    caption = caption.trimmed();
    while (caption.endsWith(QLatin1Char(':')) || caption.endsWith(QChar(0xFF1A))) // ":" or "："
        caption.chop(1);
    return caption.trimmed();
}
} // namespace

void describeBox(QWidget* box, const Measure& what) {
    box->setProperty(kKindProperty, static_cast<int>(what.kind));
    const KindInfo& info = infoOf(what.kind);
    // An empty unit falls back to the kind's usual unit only when the kind has one; otherwise it
    // stays empty.
    box->setProperty(kUnitProperty,
                     what.unit.isEmpty() && info.hasUnit ? QString::fromUtf8(info.unit) : what.unit);
    box->setProperty(kRangeProperty, what.range);
}

QList<ValueColumn> valueColumns(const QWidget* panel, Shown shown) {
    // Splits a name into array and decimal index, so "Text3(12)" gives "Text3" and 12; a name not
    // of this form is never a value box.
    static const QRegularExpression arrayName(QStringLiteral("^(\\w+)\\((\\d+)\\)$"));
    struct Found {
        QString array;
        int index;
        ValueColumn column;
    };
    QList<Found> found;
    for (QLineEdit* box : panel->findChildren<QLineEdit*>()) {
        const QString name = box->objectName();
        const QString labelName = box->property(kCaptionLabelProperty).toString();
        const auto m = arrayName.match(name);
        // Value boxes are the Text3 array and the arrays the framework's value sections made.
        if (!m.hasMatch() || (m.captured(1) != QLatin1String("Text3") && labelName.isEmpty())) continue;
        // With Shown::Only a box counts when it would be visible if the panel were shown, so the
        // result does not depend on the panel itself being on screen.
        if (shown == Shown::Only && !box->isVisibleTo(panel)) continue;
        // Boxes carrying a caption label property use that label; others look for "Label_"
        // followed by the box's name. When no label is found the caption stays empty.
        const auto* label =
            panel->findChild<QLabel*>(labelName.isEmpty() ? QStringLiteral("Label_") + name : labelName);
        found.append({m.captured(1),
                      m.captured(2).toInt(),
                      {.name = name,
                       .caption = label ? withoutColon(label->text()) : QString(),
                       .box = box,
                       .kind = static_cast<Kind>(box->property(kKindProperty).toInt()),
                       .unit = box->property(kUnitProperty).toString(),
                       .range = box->property(kRangeProperty).toString()}});
    }
    // Text3 boxes come first. Indices compare as numbers, so "Text3(2)" precedes "Text3(10)",
    // which plain string order would not give.
    std::sort(found.begin(), found.end(), [](const Found& a, const Found& b) {
        const bool aText3 = a.array == QLatin1String("Text3"), bText3 = b.array == QLatin1String("Text3");
        if (aText3 != bText3) return aText3;
        if (a.array != b.array) return a.array < b.array;
        return a.index < b.index;
    });
    QList<ValueColumn> columns;
    for (const Found& f : found)
        columns.append(f.column);
    return columns;
}

QString csvField(const QString& text) {
    // Text with no comma, quote or line break is returned as it is; otherwise quotes are doubled
    // and the whole field is quoted, so a"b becomes "a""b".
    if (!text.contains(QLatin1Char(',')) && !text.contains(QLatin1Char('"')) &&
        !text.contains(QLatin1Char('\n')) && !text.contains(QLatin1Char('\r')))
        return text;
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

QString csvTime(const QDateTime& at) {
    return at.toLocalTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss.zzz"));
}

ValueRecorder::ValueRecorder(QList<ValueColumn> columns) : columns_(std::move(columns)) {}

ValueRecorder::~ValueRecorder() {
    // Closes the owned file, if any; a device given by the caller is only let go.
    close();
}

QString ValueRecorder::header() const {
    QStringList fields{QStringLiteral("时间"), QStringLiteral("轮次"), QStringLiteral("状态")};
    for (const ValueColumn& c : columns_)
        fields << csvField(c.heading());
    return fields.join(QLatin1Char(','));
}

bool ValueRecorder::open(const QString& path, QString* why) {
    close();
    // path_ is set before the file opens, so path() names the file even when opening fails.
    path_ = path;
    auto file = std::make_unique<QFile>(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        error_ = file->errorString();
        if (why) *why = error_;
        return false;
    }
    file_ = std::move(file);
    // The file is now file_, so the device overload sees it as its own and does not close it.
    return open(file_.get(), true, why);
}

bool ValueRecorder::open(QIODevice* device, bool byteOrderMark, QString* why) {
    // Opening on another device drops the previous one first. Skipping close when the device is
    // file_ keeps the file that the path overload has just opened.
    if (device != file_.get()) close();
    device_ = device;
    rows_ = 0;
    error_.clear();
    // The byte-order mark is written as three UTF-8 bytes. A failed header write has already
    // closed the recorder inside put.
    if ((byteOrderMark && device_->write("\xEF\xBB\xBF") != 3) || !put(header())) {
        if (why) *why = error_;
        return false;
    }
    return true;
}

void ValueRecorder::close() {
    if (file_) file_->close();
    file_.reset();
    device_ = nullptr;
}

bool ValueRecorder::writeRow(bool good, const QDateTime& at) {
    // Rows are refused before open and after a failed write.
    if (!device_) return false;
    // Row numbers count the rows written since open, starting from 1.
    QStringList fields{csvTime(at), QString::number(rows_ + 1),
                       good ? QStringLiteral("good") : QStringLiteral("error")};
    for (const ValueColumn& c : columns_)
        fields << csvField(c.box ? c.box->text() : QString());
    if (!put(fields.join(QLatin1Char(',')))) return false;
    ++rows_;
    return true;
}

bool ValueRecorder::put(const QString& line) {
    // Every line ends with CR LF and is written as UTF-8.
    const QByteArray bytes = (line + QStringLiteral("\r\n")).toUtf8();
    bool ok = device_->write(bytes) == bytes.size();
    if (ok) {
        // Out of our buffer at once: what a crash or a pulled adapter may lose is the tick in progress.
        if (auto* file = qobject_cast<QFileDevice*>(device_)) ok = file->flush();
    }
    // On failure the device's error text is kept, or a generic message when the device gives none.
    // The recorder then closes, so later rows are refused.
    if (!ok) {
        error_ = device_->errorString();
        if (error_.isEmpty()) error_ = QStringLiteral("写入失败");
        close();
    }
    return ok;
}

} // namespace qd
