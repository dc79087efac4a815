/*
 * Turns the points an operator types into checked quantities, judges captured readings against a
 * tolerance, and keeps the state of one verification session. A capture runs as addPoint(), then
 * beginCapture(), then feed() once per poll tick until it reports done; finish() then stores the
 * capture in its point's slot for its phase and moves whatever held that slot into the superseded
 * list. logCalibration() sets aside the capture under way and every as-left capture. evaluate(),
 * verdictOf(), verdict() and failures() only read the stored captures and judge them with the
 * header's current tolerance.
 */
#include "core/Verification.h"

#include "core/CalibrationRecord.h"
#include "core/Format.h"

#include <QCoreApplication>
#include <QLocale>
#include <QRegularExpression>
#include <algorithm>
#include <cmath>

namespace qd {

namespace {

// Pairs each kind with its displayed name. kindName() searches the table linearly, so the first
// entry for a kind wins, and any kind not listed is shown as "未描述".
struct KindName {
    Kind kind;
    const char* name;
};
constexpr KindName kKindNames[] = {
    {Kind::Voltage, "电压"},
    {Kind::Current, "电流"},
    {Kind::ActivePower, "有功功率"},
    {Kind::ReactivePower, "无功功率"},
    {Kind::ApparentPower, "视在功率"},
    {Kind::PowerFactor, "功率因数"},
    {Kind::Frequency, "频率"},
    {Kind::Energy, "电能"},
    {Kind::Angle, "相角"},
    {Kind::Temperature, "温度"},
    {Kind::Resistance, "电阻"},
    {Kind::Output, "输出"},
    {Kind::Ratio, "比例"},
    {Kind::Time, "时间"},
    {Kind::RawCount, "计数"},
    {Kind::Text, "文本"},
};

// Builds the list of usable keys for the unknown-key message. Kinds whose key is empty are
// skipped, and the keys are joined with the Chinese enumeration comma.
QString pointKeys() {
    QStringList keys;
    for (const KindName& k : kKindNames)
        if (*infoOf(k.kind).key) keys << QString::fromLatin1(infoOf(k.kind).key);
    return keys.join(QStringLiteral("、"));
}

QString quoted(const QString& text) {
    return QStringLiteral("“%1”").arg(text);
}

// Uses the C locale so that '.' is always the decimal point, whatever the system locale is.
// Non-finite results are refused, so no NaN or infinity ever reaches a point or a mean.
std::optional<double> number(const QString& text) {
    bool ok = false;
    const double v = QLocale::c().toDouble(text, &ok);
    if (!ok || !std::isfinite(v)) return std::nullopt;
    return v;
}

// The number a value box starts with, and its decimals; nullopt for a text ("断线", "----").
struct Reading {
    double value = 0;
    int decimals = 0;
};
std::optional<Reading> readingOf(const QString& text) {
    // Matches only the leading number, so trailing text is allowed: "220.5 V" gives 220.5 with 1
    // decimal. Group 3 is the fraction after whole digits and group 4 the fraction of a bare ".5";
    // at most one of them matches. The exponent is not counted, so "1.5e3" gives 1500 with 1
    // decimal.
    static const QRegularExpression re(
        QStringLiteral(R"(^\s*([+-]?\s*(?:(\d+)(?:\.(\d*))?|\.(\d+))(?:[eE][+-]?\d+)?))"));
    const QRegularExpressionMatch m = re.match(text);
    if (!m.hasMatch()) return std::nullopt;
    QString digits = m.captured(1);
    // The pattern allows whitespace between the sign and the digits ("- 5"). Only plain spaces are
    // removed here, so any other whitespace makes the conversion fail and the box text counts as a
    // non-numeric reading.
    digits.remove(QLatin1Char(' '));
    const std::optional<double> v = number(digits);
    if (!v) return std::nullopt;
    return Reading{*v, static_cast<int>(std::max(m.capturedLength(3), m.capturedLength(4)))};
}

} // namespace

QString VerifiedBox::heading() const {
    return caption.isEmpty() ? name : caption + QLatin1Char(' ') + name;
}

// Returns the first value of that kind. parsePoint refuses a repeated key, so a parsed point holds
// at most one value per kind.
std::optional<PointValue> Point::valueOf(Kind kind) const {
    for (const PointValue& v : values)
        if (v.kind == kind) return v;
    return std::nullopt;
}

QString kindName(Kind kind) {
    for (const KindName& k : kKindNames)
        if (k.kind == kind) return QString::fromUtf8(k.name);
    return QStringLiteral("未描述");
}

std::optional<Point> parsePoint(const QString& text, const QList<VerifiedBox>& boxes, QString* why) {
    auto refuse = [why](const QString& message) -> std::optional<Point> {
        if (why) *why = message;
        return std::nullopt;
    };
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) return refuse(QStringLiteral("检验点为空：请写如 U=220,I=100% 的点"));
    // Full-width commas come from a Chinese input method as often as plain ones.
    static const QRegularExpression separators(QStringLiteral("[,，]"));
    Point point;
    QStringList normal;
    // A doubled or trailing comma ("U=220,,I=1") leaves an empty part, and the whole point is
    // refused.
    for (const QString& raw : trimmed.split(separators)) {
        const QString part = raw.trimmed();
        if (part.isEmpty()) return refuse(QStringLiteral("检验点 %1 中有空项").arg(quoted(trimmed)));
        // Splits on the first '=' only, so "U=1=2" keeps "1=2" as its value, which is then refused
        // as not a number.
        const qsizetype eq = part.indexOf(QLatin1Char('='));
        if (eq < 0)
            return refuse(QStringLiteral("%1 应写成 键=数值（如 U=220 或 I=100%）").arg(quoted(part)));
        const QString key = part.left(eq).trimmed();
        QString value = part.mid(eq + 1).trimmed();
        if (key.isEmpty()) return refuse(QStringLiteral("%1 缺少量的键").arg(quoted(part)));
        const Kind kind = kindOfKey(key);
        if (kind == Kind::Unknown)
            return refuse(QStringLiteral("未知的量 %1（可用：%2）").arg(quoted(key), pointKeys()));
        // The duplicate check runs before the value is read, so "U=220,U=x" is reported as given
        // twice rather than as unreadable.
        if (point.valueOf(kind)) return refuse(QStringLiteral("%1 给了两次").arg(quoted(key)));
        if (value.isEmpty()) return refuse(QStringLiteral("%1 缺少数值").arg(quoted(part)));
        // Only a trailing '%' marks a percentage. The value is trimmed again after the chop, so
        // "100 %" is also read as 100 percent.
        const bool percent = value.endsWith(QLatin1Char('%'));
        if (percent) value.chop(1);
        const std::optional<double> v = number(value.trimmed());
        if (!v) return refuse(QStringLiteral("%1 中的 %2 不是数值").arg(quoted(part), quoted(value)));
        const auto ofKind = [kind](const VerifiedBox& b) { return b.kind == kind; };
        if (std::none_of(boxes.begin(), boxes.end(), ofKind))
            return refuse(QStringLiteral("%1：本面板没有%2值").arg(quoted(part), kindName(kind)));
        // A percentage needs at least one box of the kind with a range; evaluate() notes any other
        // box of that kind as unjudged.
        if (percent && std::none_of(boxes.begin(), boxes.end(),
                                    [kind](const VerifiedBox& b) { return b.kind == kind && b.range; }))
            return refuse(
                QStringLiteral("%1：%2没有量程，不能写百分数，请写绝对值").arg(quoted(part), kindName(kind)));
        point.values.append({.kind = kind, .value = *v, .percent = percent});
        // The normalised text is rebuilt from the kind's own key and the reformatted number and
        // joined with plain commas, so different spellings of the same point come out alike.
        normal << QString::fromLatin1(infoOf(kind).key) + QLatin1Char('=') + fmt::generalNumber(*v) +
                      (percent ? QStringLiteral("%") : QString());
    }
    point.text = normal.join(QLatin1Char(','));
    return point;
}

// ---- tolerance ----

QMap<Kind, double> Tolerance::defaultAbsolute() {
    return {{Kind::Frequency, 0.02}, {Kind::PowerFactor, 0.01}, {Kind::Temperature, 1.0}};
}

// An absolute tolerance for the kind always wins. Otherwise, with class 0.5 on a 300 V range the
// limit is 1.5 V; judged by reading at a nominal of 220 V it is 1.1 V. std::abs keeps the limit
// positive for negative ranges or nominals.
Limit Tolerance::limitFor(const VerifiedBox& box, double nominal) const {
    if (const auto it = absolute.constFind(box.kind); it != absolute.cend())
        return {.value = std::abs(*it), .how = Limit::How::Absolute};
    if (basis == ToleranceBasis::Range && box.range)
        return {.value = accuracyClass / 100 * std::abs(*box.range), .how = Limit::How::OfRange};
    return {.value = accuracyClass / 100 * std::abs(nominal), .how = Limit::How::OfReading};
}

// The class and its basis come first, then each absolute tolerance in the map's key order.
QString Tolerance::text() const {
    QStringList parts{QStringLiteral("%1%（%2）")
                          .arg(fmt::generalNumber(accuracyClass), basis == ToleranceBasis::Range
                                                                      ? QStringLiteral("量程")
                                                                      : QStringLiteral("读数"))};
    for (auto it = absolute.cbegin(); it != absolute.cend(); ++it) {
        const KindInfo& info = infoOf(it.key());
        QString part = QString::fromLatin1(info.key) + QStringLiteral(" ±") + fmt::generalNumber(*it);
        if (*info.unit) part += QLatin1Char(' ') + QString::fromUtf8(info.unit);
        parts << part;
    }
    return parts.join(QStringLiteral("；"));
}

// The slack grows with the largest of the limit, the scale and 1e-6. For a limit of 1.1 and a
// scale of 221.1 the slack is about 2.2e-7, so an error of 221.1 - 220 (slightly above 1.1 in
// binary) still passes.
bool withinLimit(double error, double limit, double scale) {
    // Readings are decimal texts: 221.1 - 220 comes out a hair above 1.1 in binary.
    const double slack = 1e-9 * std::max({std::abs(limit), std::abs(scale), 1e-6});
    return std::abs(error) <= limit + slack;
}

// ---- texts ----

QString verdictText(Verdict v) {
    // Each enumerator returns its own text; the empty string after the switch is only reached for
    // a value outside the enum.
    switch (v) {
    case Verdict::Pass:
        return QStringLiteral("合格");
    case Verdict::Fail:
        return QStringLiteral("不合格");
    case Verdict::NotMeasured:
        return QStringLiteral("未测");
    }
    return {};
}

QString verdictCode(Verdict v) {
    switch (v) {
    case Verdict::Pass:
        return QStringLiteral("PASS");
    case Verdict::Fail:
        return QStringLiteral("FAIL");
    case Verdict::NotMeasured:
        return QStringLiteral("NOT_MEASURED");
    }
    return {};
}

QString phaseText(Phase p) {
    return p == Phase::AsFound ? QStringLiteral("校准前") : QStringLiteral("校准后");
}

QString phaseCode(Phase p) {
    return p == Phase::AsFound ? QStringLiteral("asFound") : QStringLiteral("asLeft");
}

// An invalid (unset) due date gives no warning, and a due date equal to today still counts as
// valid.
QString referenceWarning(const ReferenceStandard& reference, const QDate& today) {
    if (!reference.due.isValid() || reference.due >= today) return {};
    return QStringLiteral("参考标准已过校准有效期（%1）").arg(reference.due.toString(Qt::ISODate));
}

// ---- session ----

VerificationSession::VerificationSession(SessionHeader header, QList<VerifiedBox> boxes)
    : header_(std::move(header)), boxes_(std::move(boxes)) {
    if (header_.toolVersion.isEmpty()) header_.toolVersion = QCoreApplication::applicationVersion();
    if (!header_.started.isValid()) header_.started = QDateTime::currentDateTime();
}

int VerificationSession::addPoint(const QString& text, QString* why) {
    std::optional<Point> p = parsePoint(text, boxes_, why);
    if (!p) return -1;
    points_.append({.point = std::move(*p)});
    return pointCount() - 1;
}

// A point is never removed while it is being captured. Its superseded captures are dropped, and
// every capture index above it, in superseded_, in the slots and in current_, shifts down by one
// so each capture still names its own point.
bool VerificationSession::removePoint(int index) {
    if (index < 0 || index >= pointCount() || capturingPoint() == index) return false;
    points_.removeAt(index);
    superseded_.removeIf([index](const Capture& c) { return c.point == index; });
    auto renumber = [index](Capture& c) {
        if (c.point > index) --c.point;
    };
    for (Capture& c : superseded_)
        renumber(c);
    for (PointState& s : points_) {
        if (s.asFound) renumber(*s.asFound);
        if (s.asLeft) renumber(*s.asLeft);
    }
    if (current_) renumber(*current_);
    return true;
}

// Precondition: point must be a valid index, because QList::operator[] does no bounds check.
std::optional<Capture>& VerificationSession::slot(int point, Phase phase) {
    PointState& s = points_[point];
    return phase == Phase::AsFound ? s.asFound : s.asLeft;
}

// The phase is fixed when the capture starts: as left once any calibration has been logged. needed
// is at least 1, so a ticksPerPoint of zero or less still takes one good tick.
bool VerificationSession::beginCapture(int point, const QDateTime& at) {
    if (current_ || point < 0 || point >= pointCount()) return false;
    current_ = Capture{
        .point = point, .phase = finalPhase(), .started = at, .needed = std::max(1, header_.ticksPerPoint)};
    return true;
}

VerificationSession::Progress VerificationSession::progress() const {
    if (!current_) return {};
    return {.good = static_cast<int>(current_->ticks.size()),
            .bad = current_->badTicks,
            .needed = current_->needed};
}

VerificationSession::Progress VerificationSession::feed(bool good, const QStringList& texts,
                                                        const QDateTime& at) {
    if (!current_) return {};
    // A tick counts as good only when it also has exactly one text per box, so every stored tick
    // lines up with boxes().
    if (good && texts.size() == boxes_.size()) {
        current_->ticks.append(texts);
    } else {
        ++current_->badTicks;
    }
    // Progress is read before finish(), which clears current_, so the returned counts describe the
    // final tick. Completion is checked before the bad-tick limit. With the defaults, the fifth
    // good tick ends the capture as complete, and the tenth bad tick ends it incomplete with a
    // reason.
    Progress p = progress();
    if (p.good >= p.needed) {
        current_->complete = true;
        p.done = p.complete = true;
        finish(at);
    } else if (p.bad >= std::max(1, header_.maxBadTicks)) {
        current_->reason = QStringLiteral("模块无应答（%1 次无效）").arg(p.bad);
        p.done = true;
        finish(at);
    }
    return p;
}

VerificationSession::Progress VerificationSession::feed(bool good, const QList<double>& values,
                                                        const QDateTime& at) {
    // The numbers are turned into texts so that evaluate() reads them in the same way as panel
    // texts.
    QStringList texts;
    for (double v : values)
        texts << fmt::generalNumber(v);
    return feed(good, texts, at);
}

void VerificationSession::cancelCapture(const QString& reason, const QDateTime& at) {
    if (!current_) return;
    current_->reason = reason.isEmpty() ? QStringLiteral("采集已取消") : reason;
    finish(at);
}

// The new capture takes the slot even when it is incomplete, so a given-up retry replaces an
// earlier complete capture, which moves to superseded_. Moving from an optional leaves it engaged,
// so the reset is what makes capturing() false again.
void VerificationSession::finish(const QDateTime& at) {
    current_->ended = at;
    std::optional<Capture>& s = slot(current_->point, current_->phase);
    if (s) superseded_.append(*s);
    s = std::move(current_);
    current_.reset();
}

// After this call finalPhase() is AsLeft. The interrupted capture goes straight to superseded_ and
// never reaches a slot, while as-found captures stay in place.
void VerificationSession::logCalibration(const QDateTime& at, const QString& text,
                                         const QJsonObject& detail) {
    // A capture spanning a calibration shows neither state of the module: it is set aside, and what was
    // found before it stays.
    if (current_) {
        current_->reason = QStringLiteral("采集中做了校准");
        current_->ended = at;
        superseded_.append(*current_);
        current_.reset();
    }
    calibrations_.append({.time = at, .text = text, .detail = detail});
    for (PointState& s : points_) {
        if (!s.asLeft) continue;
        superseded_.append(*s.asLeft);
        s.asLeft.reset();
    }
}

void VerificationSession::logCalibration(const CalibrationEntry& entry) {
    QString text = entry.caption.isEmpty() ? entry.control : entry.caption + QLatin1Char(' ') + entry.control;
    text += QStringLiteral("：") + frameHex(entry.request) + QStringLiteral(" → ") + entry.outcomeText();
    if (!entry.values.isEmpty()) text += QStringLiteral("（") + entry.valuesText() + QStringLiteral("）");
    logCalibration(entry.time, text, entry.toJson());
}

const Capture* VerificationSession::result(int point, Phase phase) const {
    if (point < 0 || point >= pointCount()) return nullptr;
    const PointState& s = points_.at(point);
    const std::optional<Capture>& c = phase == Phase::AsFound ? s.asFound : s.asLeft;
    return c ? &*c : nullptr;
}

// Each box is judged on its own: numeric readings are averaged over the ticks and the most
// decimals seen is kept. Ticks shorter than the box index are skipped. With a 5 A range and
// I=100%, the nominal is 5; a mean of 5.01 gives an error of 0.01, which is 0.2% of the range,
// inside class 0.5 (0.025), so the box passes.
QList<BoxResult> VerificationSession::evaluate(const Capture& capture) const {
    QList<BoxResult> results;
    if (capture.point < 0 || capture.point >= pointCount()) return results;
    const Point& p = point(capture.point);
    for (qsizetype b = 0; b < boxes_.size(); ++b) {
        const VerifiedBox& box = boxes_.at(b);
        BoxResult r;
        double sum = 0;
        int count = 0;
        QString text; // the first reading that is no number
        for (const QStringList& tick : capture.ticks) {
            if (b >= tick.size()) continue;
            if (const std::optional<Reading> reading = readingOf(tick.at(b))) {
                sum += reading->value;
                ++count;
                r.decimals = std::max(r.decimals, reading->decimals);
            } else if (text.isNull()) {
                text = tick.at(b).trimmed();
            }
        }
        if (count) r.mean = sum / count;
        if (const std::optional<PointValue> v = p.valueOf(box.kind)) {
            if (!v->percent)
                r.nominal = v->value;
            else if (box.range)
                r.nominal = v->value / 100 * *box.range;
            else
                r.note = QStringLiteral("无量程，未判定");
        }
        if (r.nominal && capture.complete) {
            r.judged = true;
            r.limit = header_.tolerance.limitFor(box, *r.nominal);
            // One non-numeric reading among numeric ones still fails a judged box, because passed
            // stays false. When no reading was numeric at all, mean is empty and the note shows
            // the first text.
            if (!text.isNull() || !r.mean) {
                r.note = QStringLiteral("读数非数值：%1").arg(text);
            } else {
                r.error = *r.mean - *r.nominal;
                // errorPercent stays empty for absolute limits and whenever the divisor is zero.
                if (r.limit->how == Limit::How::OfRange && *box.range != 0)
                    r.errorPercent = *r.error / std::abs(*box.range) * 100;
                else if (r.limit->how == Limit::How::OfReading && *r.nominal != 0)
                    r.errorPercent = *r.error / std::abs(*r.nominal) * 100;
                r.passed =
                    withinLimit(*r.error, r.limit->value, std::max(std::abs(*r.mean), std::abs(*r.nominal)));
            }
        }
        results.append(r);
    }
    return results;
}

Verdict VerificationSession::verdictOf(const Capture& capture) const {
    if (!capture.complete) return Verdict::NotMeasured;
    bool judged = false;
    for (const BoxResult& r : evaluate(capture)) {
        if (!r.judged) continue;
        if (!r.passed) return Verdict::Fail;
        judged = true;
    }
    return judged ? Verdict::Pass : Verdict::NotMeasured;
}

// A session with no points is not measured. A failure anywhere outweighs missing points, so the
// result is FAIL even when some points were never captured.
Verdict VerificationSession::verdict(Phase phase) const {
    bool missing = points_.isEmpty();
    bool failed = false;
    for (int i = 0; i < pointCount(); ++i) {
        const Capture* c = result(i, phase);
        const Verdict v = c ? verdictOf(*c) : Verdict::NotMeasured;
        failed = failed || v == Verdict::Fail;
        missing = missing || v == Verdict::NotMeasured;
    }
    return failed ? Verdict::Fail : missing ? Verdict::NotMeasured : Verdict::Pass;
}

// Only complete captures are listed. box is an index into boxes() and into evaluate()'s results,
// which follow the same order.
QList<Failure> VerificationSession::failures(Phase phase) const {
    QList<Failure> list;
    for (int i = 0; i < pointCount(); ++i) {
        const Capture* c = result(i, phase);
        if (!c || !c->complete) continue;
        const QList<BoxResult> results = evaluate(*c);
        for (int b = 0; b < results.size(); ++b)
            if (results.at(b).judged && !results.at(b).passed)
                list.append({.point = i, .phase = phase, .box = b});
    }
    return list;
}

} // namespace qd
