#pragma once
#include "link/TrafficTap.h"

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPair>
#include <QString>
#include <optional>

class QJsonObject;
class QWidget;

namespace qd {

// One request that changed a module, as the record keeps it (one JSON object per line).
struct CalibrationEntry {
    QDateTime time;
    int address = 0;
    QString model;   // the module's model code as the window knew it
    QString window;  // panel class or dialog
    QString caption; // of the control the command came from
    QString control; // its object name
    QByteArray request;
    QByteArray reply;
    FrameOutcome outcome = FrameOutcome::Nothing;
    int exceptionCode = -1;
    QList<QPair<QString, QString>> values; // box name and text the request was computed from

    QJsonObject toJson() const;
    static std::optional<CalibrationEntry> fromJson(const QJsonObject& o);
    QString valuesText() const; // "Text3(0)=248; Text1=250"
    QString outcomeText() const { return qd::outcomeText(outcome, exceptionCode); }
};

// What the user of one window asked for last: the control and its caption, the module the window works
// on, and the box values the next requests are computed from. The record reads it when a request of that
// window changes a module. Lives as a child of the window.
class CommandTrail : public QObject {
    Q_OBJECT
public:
    static CommandTrail& of(QObject* window);
    static const CommandTrail* find(const QObject* window);

    // Every button, check box and option under `window` starts a command when pressed.
    void watch(QWidget* window, const QString& model);
    void setModel(const QString& model) { model_ = model; }
    // A new command: the values of the last one are forgotten.
    void begin(const QString& control, const QString& caption);
    void note(const QString& box, const QString& value);
    // A command deferred under `flag` (run later by the poll tick) keeps the control that raised it.
    void keepFor(const QString& flag);
    void resume(const QString& flag);

    QString model() const { return model_; }
    QString control() const { return current_.control; }
    QString caption() const { return current_.caption; }
    QList<QPair<QString, QString>> values() const { return current_.values; }

private:
    explicit CommandTrail(QObject* window);
    struct Command {
        QString control;
        QString caption;
        QList<QPair<QString, QString>> values;
    };
    QString model_;
    Command current_;
    QHash<QString, Command> deferred_;
};

// The per-user record of every request that changed a module (calibration, ranges, model code, address,
// baud and parity, options, energy clears, relays and outputs), as JSON Lines in the application data
// folder. It listens to the traffic tap; a record that cannot be written warns once per run and never
// holds up the command.
class CalibrationRecord : public QObject {
    Q_OBJECT
public:
    explicit CalibrationRecord(const QString& path = defaultPath(), QObject* parent = nullptr);
    ~CalibrationRecord() override;

    // The record of the windows, its switch read from the per-user settings.
    static CalibrationRecord& instance();
    static QString defaultPath();

    QString path() const { return path_; }
    void setPath(const QString& path) { path_ = path; }
    bool enabled() const { return enabled_; }
    void setEnabled(bool on) { enabled_ = on; }
    // The menu's switch "记录校准操作" in the per-user settings (on unless turned off).
    static bool enabledSetting();
    static void rememberEnabled(bool on);

    // Listening to the tap starts and ends with these.
    void start();
    void stop();

    // Appends one line; false when it could not be written (warned once per run).
    bool append(const CalibrationEntry& entry);
    // Every readable line of a record file, oldest first; lines that are not records are skipped.
    static QList<CalibrationEntry> load(const QString& path);

signals:
    void appended(const qd::CalibrationEntry& entry);
    // The first write that failed in this run.
    void writeFailed(const QString& message);

private:
    void onFrame(const FrameEvent& e);
    void warnOnce(const QString& why);

    QString path_;
    bool enabled_ = true;
    bool warned_ = false;
    int listener_ = 0;
    FrameEvent request_; // the request of the exchange under way
};

} // namespace qd
