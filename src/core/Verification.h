#pragma once
#include "core/Kind.h"

#include <QDate>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <optional>

namespace qd {

struct CalibrationEntry;

// A value box as a verification session sees it: what it measures and the range its values are read
// against (none for frequencies, power factors and the like).
struct VerifiedBox {
    QString name;    // "Text3(1)"
    QString caption; // "A相电压"; empty when the box has none
    Kind kind = Kind::Unknown;
    QString unit;                // "V"; empty for kinds shown bare
    std::optional<double> range; // in the box's unit

    // "A相电压 Text3(1)", or the name alone.
    QString heading() const;
};

// One quantity of a point: "U=220" (in the box's unit) or "I=100%" (of each box's range).
struct PointValue {
    Kind kind = Kind::Unknown;
    double value = 0;
    bool percent = false;
};

// What is applied to the module for one point, as the operator typed it ("U=220,I=100%").
struct Point {
    QString text; // normalised: "U=220,I=100%"
    QList<PointValue> values;

    std::optional<PointValue> valueOf(Kind kind) const;
};

// The point `text` for a panel showing `boxes`. A key no panel kind has, a kind these boxes do not show,
// an empty or unreadable value, a key given twice, and a percentage for a kind none of these boxes has a
// range for are refused: nullopt, and `why` names the offending text.
std::optional<Point> parsePoint(const QString& text, const QList<VerifiedBox>& boxes, QString* why);

// The name of a kind as the certificate and messages say it ("电压", "功率因数").
QString kindName(Kind kind);

// How far a reading may be from the nominal.
enum class ToleranceBasis {
    Range,   // the accuracy class in % of the box's range
    Reading, // the accuracy class in % of the nominal applied
};

struct Limit {
    enum class How { OfRange, OfReading, Absolute };
    double value = 0; // allowed |error|, in the box's unit
    How how = How::Absolute;
};

struct Tolerance {
    double accuracyClass = 0.5; // percent
    ToleranceBasis basis = ToleranceBasis::Range;
    // An absolute tolerance for a kind applies to every box of that kind; the kinds a range never
    // describes have one by default.
    QMap<Kind, double> absolute = defaultAbsolute();

    static QMap<Kind, double> defaultAbsolute(); // F 0.02 Hz, PF 0.01, T 1 ℃

    // The limit for `box` at `nominal`: the kind's absolute tolerance, else the class of the box's range
    // (when judged by range and the box has one), else the class of the nominal.
    Limit limitFor(const VerifiedBox& box, double nominal) const;
    // "0.5级（量程%）；F ±0.02 Hz；PF ±0.01；T ±1 ℃"
    QString text() const;
};

// |error| within the limit, with room for the binary rounding of decimal readings (a reading exactly on
// the limit passes); `scale` is the size of the values the error came from.
bool withinLimit(double error, double limit, double scale = 0);

enum class Verdict { Pass, Fail, NotMeasured };
// "合格", "不合格", "未测"; the codes the files and the command line use: "PASS", "FAIL", "NOT_MEASURED".
QString verdictText(Verdict v);
QString verdictCode(Verdict v);

// Captures before the first calibration of the session find the module as it came; captures after the
// last one show it as it leaves.
enum class Phase { AsFound, AsLeft };
QString phaseText(Phase p); // "校准前", "校准后"
QString phaseCode(Phase p); // "asFound", "asLeft"

struct ReferenceStandard {
    QString identity;    // the standard source or meter: type and serial number
    QString certificate; // its calibration certificate number
    QDate due;           // its calibration due date
};

// A warning when the reference's calibration is past due on `today`; empty otherwise. It never stops a
// session: the certificate carries the warning.
QString referenceWarning(const ReferenceStandard& reference, const QDate& today = QDate::currentDate());

struct SessionHeader {
    QString serial;
    QString operatorName;
    ReferenceStandard reference;
    std::optional<double> ambient; // ℃
    Tolerance tolerance;
    int ticksPerPoint = 5; // good ticks averaged per point
    // A capture that meets this many bad ticks gives up: the module is taken as silent.
    int maxBadTicks = 10;

    QString model;
    int address = 0;
    QList<QPair<QString, QString>> identity; // what the module said about itself at the start
    QString toolVersion;                     // the application's version unless set
    QString panel;                           // panel class
    QDateTime started;
};

// One box at one captured point.
struct BoxResult {
    std::optional<double> mean;         // of the numeric readings of the good ticks
    std::optional<double> nominal;      // none: the point names no value for this kind (recorded, not judged)
    std::optional<double> error;        // mean - nominal
    std::optional<double> errorPercent; // of the range or of the nominal, as the limit is
    std::optional<Limit> limit;
    bool judged = false;
    bool passed = false;
    QString note;     // why a judged box failed without a number ("读数非数值：断线")
    int decimals = 0; // of the readings as the panel showed them
};

// One attempt at a point.
struct Capture {
    int point = -1;
    Phase phase = Phase::AsFound;
    QDateTime started;
    QDateTime ended;
    bool complete = false; // took its full count of good ticks
    QString reason;        // why it did not ("模块无应答", "采集已取消")
    int needed = 0;        // good ticks it was to take
    int badTicks = 0;
    QList<QStringList> ticks; // the good ticks used: the text of every box
};

struct CalibrationEvent {
    QDateTime time;
    QString text;
    QJsonObject detail; // the calibration record's entry, when it came from there
};

// A judged box that failed, for lists that name failures first.
struct Failure {
    int point = -1;
    Phase phase = Phase::AsFound;
    int box = -1;
};

// A verification of one module: the header, the value boxes of its panel, the points and what was
// captured at them, and the calibrations done meanwhile. A plain object a panel or the command line
// drives tick by tick: beginCapture(), then feed() with every poll tick until it says done.
class VerificationSession {
public:
    VerificationSession(SessionHeader header, QList<VerifiedBox> boxes);

    const SessionHeader& header() const { return header_; }
    // The header stays editable (a serial scanned late, the operator's name): the certificate takes it
    // as it is when written.
    SessionHeader& header() { return header_; }
    const QList<VerifiedBox>& boxes() const { return boxes_; }

    // ---- points ----
    // The new point's index, or -1 and why.
    int addPoint(const QString& text, QString* why = nullptr);
    int pointCount() const { return static_cast<int>(points_.size()); }
    const Point& point(int index) const { return points_.at(index).point; }
    // Removes a point and what was captured at it (not while it is being captured).
    bool removePoint(int index);

    // ---- capture ----
    // Starts taking the point's next good ticks; false when there is no such point or a capture is
    // under way.
    bool beginCapture(int point, const QDateTime& at = QDateTime::currentDateTime());
    bool capturing() const { return current_.has_value(); }
    int capturingPoint() const { return current_ ? current_->point : -1; }

    struct Progress {
        int good = 0;
        int bad = 0;
        int needed = 0;
        bool done = false;     // the capture ended (complete or given up)
        bool complete = false; // it got its good ticks
    };
    // One poll tick: whether it read good, and the text of every box in the order of boxes(). A bad
    // tick (or one without a text for every box) is counted and not used. Outside a capture it is
    // ignored.
    Progress feed(bool good, const QStringList& texts, const QDateTime& at = QDateTime::currentDateTime());
    Progress feed(bool good, const QList<double>& values, const QDateTime& at = QDateTime::currentDateTime());
    Progress progress() const;
    // Ends the capture under way without its count: the point stays not measured, for that reason.
    void cancelCapture(const QString& reason = {}, const QDateTime& at = QDateTime::currentDateTime());

    // ---- calibration ----
    // A calibration done on the module: the points captured from now on show it as left. A capture
    // under way and captures as left before this one no longer show the module as it leaves: they are
    // set aside.
    void logCalibration(const QDateTime& at, const QString& text, const QJsonObject& detail = {});
    void logCalibration(const CalibrationEntry& entry);
    const QList<CalibrationEvent>& calibrations() const { return calibrations_; }
    bool calibrated() const { return !calibrations_.isEmpty(); }

    // ---- results ----
    // Judged with the header's tolerance as it is now, so the verdicts always match what the
    // certificate states.
    QList<BoxResult> evaluate(const Capture& capture) const;
    // Not measured unless complete (or when no box could be judged); failed when a judged box failed.
    Verdict verdictOf(const Capture& capture) const;
    // The last capture of the point in that phase (complete or not), or null.
    const Capture* result(int point, Phase phase) const;
    // The phase the verdict is about: as left once the module was calibrated.
    Phase finalPhase() const { return calibrated() ? Phase::AsLeft : Phase::AsFound; }
    // PASS only when every point has a complete capture in the phase and every judged box passed; FAIL
    // when a judged box failed; otherwise not measured.
    Verdict verdict(Phase phase) const;
    Verdict verdict() const { return verdict(finalPhase()); }
    // Failed boxes of the phase, by point and then box order.
    QList<Failure> failures(Phase phase) const;
    QList<Failure> failures() const { return failures(finalPhase()); }
    // Captures replaced by a later one of the same phase, or taken between two calibrations.
    const QList<Capture>& superseded() const { return superseded_; }

private:
    struct PointState {
        Point point;
        std::optional<Capture> asFound;
        std::optional<Capture> asLeft;
    };
    std::optional<Capture>& slot(int point, Phase phase);
    void finish(const QDateTime& at);

    SessionHeader header_;
    QList<VerifiedBox> boxes_;
    QList<PointState> points_;
    std::optional<Capture> current_;
    QList<CalibrationEvent> calibrations_;
    QList<Capture> superseded_;
};

} // namespace qd
