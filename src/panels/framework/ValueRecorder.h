#pragma once
#include "core/Kind.h"

#include <QDateTime>
#include <QFile>
#include <QList>
#include <QPointer>
#include <QString>
#include <memory>

class QIODevice;
class QLineEdit;
class QWidget;

namespace qd {

// Property of a value box the framework made: the object name of its caption label, for boxes whose
// caption is not "Label_<box>".
inline constexpr char kCaptionLabelProperty[] = "captionLabel";
// Properties of a described value box: its Kind (as int), its unit and the range box scaling it.
inline constexpr char kKindProperty[] = "valueKind";
inline constexpr char kUnitProperty[] = "valueUnit";
inline constexpr char kRangeProperty[] = "valueRange";

// What the boxes of a section measure: the kind, the unit when it is not the kind's usual one (or the
// kind has no usual one), and the range box the values are read against, if any.
struct Measure {
    Kind kind = Kind::Unknown;
    QString unit;
    QString range; // "Text1(0)"
};

// One value box as a recorded column.
struct ValueColumn {
    QString name;    // "Text3(1)"
    QString caption; // "A相电压", without its colon; empty when the box has no caption
    QPointer<QLineEdit> box;
    Kind kind = Kind::Unknown;
    QString unit;  // "V"; empty for kinds shown bare
    QString range; // the range box, if the value is read against one

    // "A相电压 (V) · Text3(1)"; without a caption "Text3(1) (V)"; without a unit "A相功率因数 · Text3(19)".
    QString heading() const;
};

// Whether a caption says the unit already ("电压 (V)", "V1:", "KWh1"): the unit as a word of its own, in
// any case.
bool saysUnit(const QString& text, const QString& unit);

// The value boxes of a panel shown at the moment (or all of them), in a fixed order: Text3 by index,
// then the boxes of the other value arrays, array by array (by name), each by index.
enum class Shown { Only, AlsoHidden };
QList<ValueColumn> valueColumns(const QWidget* panel, Shown shown = Shown::Only);

// Marks a value box with what it measures (the unit defaults to the kind's usual one).
void describeBox(QWidget* box, const Measure& what);

// A field of a CSV row, quoted when it holds a separator, a quote or a line break.
QString csvField(const QString& text);
// ISO 8601 local time with milliseconds ("2024-05-01T08:30:00.125").
QString csvTime(const QDateTime& at);

// CSV of poll ticks: a header naming every column, then one row per finished tick, handed to the
// system at once so a crash loses at most the tick in progress. The columns are fixed when it opens.
class ValueRecorder {
public:
    explicit ValueRecorder(QList<ValueColumn> columns);
    ~ValueRecorder();
    ValueRecorder(const ValueRecorder&) = delete;
    ValueRecorder& operator=(const ValueRecorder&) = delete;

    // Creates or empties `path` and writes the byte-order mark and the header; false, with the reason,
    // when that fails.
    bool open(const QString& path, QString* why);
    // Writes to a device that stays the caller's (standard output: without a byte-order mark).
    bool open(QIODevice* device, bool byteOrderMark, QString* why);
    bool isOpen() const { return device_ != nullptr; }
    void close();

    // One row: time, tick number (from 1), "good" or "error", the text of every box. False when it could
    // not be written; the recorder is closed then and errorString() says why.
    bool writeRow(bool good, const QDateTime& at = QDateTime::currentDateTime());

    const QList<ValueColumn>& columns() const { return columns_; }
    QString path() const { return path_; } // the file's, also once closed
    qint64 rows() const { return rows_; }
    QString errorString() const { return error_; }

    // The header line, without its line end.
    QString header() const;

private:
    bool put(const QString& line);

    QList<ValueColumn> columns_;
    std::unique_ptr<QFile> file_;
    QIODevice* device_ = nullptr;
    QString path_;
    qint64 rows_ = 0;
    QString error_;
};

} // namespace qd
