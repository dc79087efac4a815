/*
 * Turns a verification session into a certificate: a JSON document, and a PDF laid out from HTML
 * whose foot carries the SHA-256 of that JSON. writeCertificate serialises the JSON, hashes those
 * exact bytes and renders the PDF with the hash. It writes both through QSaveFile, commits the
 * JSON first, and removes it if the PDF cannot be committed. Both formats take their verdicts,
 * per-box results (evaluate), failures and final-phase captures from the same session queries, so
 * the PDF's failure table and the JSON's failures list name the same boxes. certificateBaseName
 * and certificateFiles derive the file names from model, serial and time.
 */
#include "core/Certificate.h"

#include "core/Format.h"

#include <QAbstractTextDocumentLayout>
#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocale>
#include <QPainter>
#include <QPdfWriter>
#include <QRegularExpression>
#include <QSaveFile>
#include <QTextDocument>
#include <algorithm>
#include <cmath>

namespace qd {

namespace {

// ---- JSON ----

struct KindCode {
    Kind kind;
    const char* code;
};
// Stable words for the kinds a point cannot name (the rest go by their key).
constexpr KindCode kKindCodes[] = {
    {Kind::Unknown, "unknown"}, {Kind::Angle, "angle"},        {Kind::Ratio, "ratio"},
    {Kind::Time, "time"},       {Kind::RawCount, "raw-count"}, {Kind::Text, "text"},
};

// A kind with a non-empty key from infoOf uses that key. The table covers kinds whose key is
// empty, and a kind found in neither is written as "unknown".
QString kindCode(Kind kind) {
    if (*infoOf(kind).key) return QString::fromLatin1(infoOf(kind).key);
    for (const KindCode& k : kKindCodes)
        if (k.kind == kind) return QString::fromLatin1(k.code);
    return QStringLiteral("unknown");
}

// An invalid time is written as an empty string.
QString isoTime(const QDateTime& t) {
    // With its offset, so a certificate read in another time zone still says when.
    return t.isValid() ? t.toOffsetFromUtc(t.offsetFromUtc()).toString(Qt::ISODateWithMs) : QString();
}

// A missing value becomes JSON null, so a reader can tell "no value" from zero.
QJsonValue optionalNumber(const std::optional<double>& v) {
    return v ? QJsonValue(*v) : QJsonValue(QJsonValue::Null);
}

// One fixed word per basis; these are the words stored under limitBasis.
QString limitCode(Limit::How how) {
    switch (how) {
    case Limit::How::OfRange:
        return QStringLiteral("range");
    case Limit::How::OfReading:
        return QStringLiteral("reading");
    case Limit::How::Absolute:
        return QStringLiteral("absolute");
    }
    return {};
}

// One capture as the JSON keeps it: times, completeness, verdict, tick counts and the raw ticks.
// Then comes one result per box, paired with s.boxes() by index. goodTicks counts the ticks stored
// in c.ticks. error, errorPercent, limit, limitBasis and passed appear only for judged boxes;
// other boxes carry only mean, nominal and note.
QJsonObject captureJson(const VerificationSession& s, const Capture& c) {
    QJsonObject o;
    o.insert(QStringLiteral("point"), c.point);
    o.insert(QStringLiteral("phase"), phaseCode(c.phase));
    o.insert(QStringLiteral("started"), isoTime(c.started));
    o.insert(QStringLiteral("ended"), isoTime(c.ended));
    o.insert(QStringLiteral("complete"), c.complete);
    if (!c.reason.isEmpty()) o.insert(QStringLiteral("reason"), c.reason);
    o.insert(QStringLiteral("verdict"), verdictCode(s.verdictOf(c)));
    o.insert(QStringLiteral("ticksNeeded"), c.needed);
    o.insert(QStringLiteral("goodTicks"), static_cast<int>(c.ticks.size()));
    o.insert(QStringLiteral("badTicks"), c.badTicks);
    QJsonArray ticks;
    for (const QStringList& t : c.ticks)
        ticks.append(QJsonArray::fromStringList(t));
    o.insert(QStringLiteral("ticks"), ticks);
    QJsonArray results;
    const QList<BoxResult> rs = s.evaluate(c);
    for (qsizetype b = 0; b < rs.size(); ++b) {
        const BoxResult& r = rs.at(b);
        QJsonObject j;
        j.insert(QStringLiteral("box"), s.boxes().at(b).name);
        j.insert(QStringLiteral("mean"), optionalNumber(r.mean));
        j.insert(QStringLiteral("judged"), r.judged);
        if (r.nominal) j.insert(QStringLiteral("nominal"), *r.nominal);
        if (r.judged) {
            j.insert(QStringLiteral("error"), optionalNumber(r.error));
            j.insert(QStringLiteral("errorPercent"), optionalNumber(r.errorPercent));
            j.insert(QStringLiteral("limit"), r.limit->value);
            j.insert(QStringLiteral("limitBasis"), limitCode(r.limit->how));
            j.insert(QStringLiteral("passed"), r.passed);
        }
        if (!r.note.isEmpty()) j.insert(QStringLiteral("note"), r.note);
        results.append(j);
    }
    o.insert(QStringLiteral("results"), results);
    return o;
}

// ---- PDF ----

QString html(const QString& text) {
    return text.toHtmlEscaped();
}

// One colour per verdict, shared by headings, verdict cells, the list of points not measured and
// the reference warning.
QString verdictColour(Verdict v) {
    switch (v) {
    case Verdict::Pass:
        return QStringLiteral("#1b7a2e");
    case Verdict::Fail:
        return QStringLiteral("#c62828");
    case Verdict::NotMeasured:
        return QStringLiteral("#b35c00");
    }
    return {};
}

// Escapes the text itself, so callers pass plain text, not HTML.
QString coloured(Verdict v, const QString& text) {
    return QStringLiteral("<span style=\"color:%1\">%2</span>").arg(verdictColour(v), html(text));
}

// Uses the C locale, so the decimal mark is a point whatever the machine's locale. For example,
// 1.5 with 3 decimals gives "1.500".
QString fixed(double v, int decimals) {
    return QLocale::c().toString(v, 'f', decimals);
}

// Zero and positive values get a plus sign: 0.05 with 2 decimals gives "+0.05", and -0.05 stays
// "-0.05".
QString signedFixed(double v, int decimals) {
    const QString s = fixed(v, decimals);
    return s.startsWith(QLatin1Char('-')) ? s : QLatin1Char('+') + s;
}

QString withUnit(const QString& number, const QString& unit) {
    return unit.isEmpty() ? number : number + QLatin1Char(' ') + unit;
}

// One row of a point's table: box, nominal, reading, error, tolerance, verdict.
QStringList rowCells(const VerifiedBox& box, const BoxResult& r) {
    // The mean of several readings shows one decimal more than a single reading.
    const int decimals = std::min(r.decimals + 1, 6);
    // Example: a box whose reading has 2 decimals shows its mean and error with 3. Decimals are
    // capped at 6.
    const QString dash = QStringLiteral("—");
    QStringList cells{html(box.heading())};
    cells << (r.nominal ? html(withUnit(fmt::generalNumber(*r.nominal), box.unit)) : dash);
    cells << (r.mean ? html(withUnit(fixed(*r.mean, decimals), box.unit)) : dash);
    // A box that is not judged gets dashes for error and tolerance, and its note (or a fixed text
    // when it has none) in the verdict cell.
    if (!r.judged) {
        cells << dash << dash << html(r.note.isEmpty() ? QStringLiteral("仅记录") : r.note);
        return cells;
    }
    QString error = dash;
    // The percent error follows in full-width brackets with two decimals. For example, an error of
    // 0.012 V at 3 decimals and 0.24 % gives "+0.012 V（+0.24%）".
    if (r.error) {
        error = withUnit(signedFixed(*r.error, decimals), box.unit);
        if (r.errorPercent) error += QStringLiteral("（%1%）").arg(signedFixed(*r.errorPercent, 2));
    }
    cells << html(error);
    // The limit prints with up to six significant digits, followed by its basis in brackets for
    // range or reading. An absolute limit has no suffix.
    QString limit = withUnit(QStringLiteral("±") + QString::number(r.limit->value, 'g', 6), box.unit);
    if (r.limit->how == Limit::How::OfRange) limit += QStringLiteral("（量程）");
    if (r.limit->how == Limit::How::OfReading) limit += QStringLiteral("（读数）");
    cells << html(limit);
    const Verdict v = r.passed ? Verdict::Pass : Verdict::Fail;
    cells << (r.note.isEmpty() ? coloured(v, verdictText(v))
                               : coloured(v, verdictText(v) + QLatin1Char(' ') + r.note));
    return cells;
}

// Cells are inserted as given, so callers escape them first. A background becomes the row's
// bgcolor.
QString tableRow(const QStringList& cells, bool head = false, const QString& background = {}) {
    const QString tag = head ? QStringLiteral("th") : QStringLiteral("td");
    QString row =
        background.isEmpty() ? QStringLiteral("<tr>") : QStringLiteral("<tr bgcolor=\"%1\">").arg(background);
    for (const QString& c : cells)
        row += QStringLiteral("<%1>%2</%1>").arg(tag, c);
    row += QStringLiteral("</tr>");
    // A table broken across pages repeats its head.
    return head ? QStringLiteral("<thead>") + row + QStringLiteral("</thead>") : row;
}

// The shared opening of every table; each caller closes it with its own </table>.
const QString kTable = QStringLiteral(
    "<table border=\"1\" cellspacing=\"0\" cellpadding=\"3\" width=\"100%\" style=\"border-color:#888\">");

// Points are numbered from 1 on the page, so index 0 reads as 点1 followed by the point's text.
QString pointLabel(const VerificationSession& s, int point) {
    return QStringLiteral("点%1 %2").arg(point + 1).arg(s.point(point).text);
}

// The points of one phase: failed first, then those not measured, then the rest, each in its order.
QString phaseSection(const VerificationSession& s, Phase phase) {
    // A stable sort by rank (fail 0, not measured 1, otherwise 2) keeps the original order within
    // each rank. For example, points 0 to 3 that pass, fail, are not measured and fail list as 1,
    // 3, 2, 0.
    QList<int> order;
    for (int i = 0; i < s.pointCount(); ++i)
        order << i;
    auto rank = [&](int i) {
        const Capture* c = s.result(i, phase);
        // A point with no capture in this phase ranks as not measured.
        const Verdict v = c ? s.verdictOf(*c) : Verdict::NotMeasured;
        return v == Verdict::Fail ? 0 : v == Verdict::NotMeasured ? 1 : 2;
    };
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) { return rank(a) < rank(b); });

    // The phase heading carries the phase's overall verdict in its colour.
    QString out = QStringLiteral("<h2>%1测量结果（%2）</h2>")
                      .arg(phaseText(phase), coloured(s.verdict(phase), verdictText(s.verdict(phase))));
    if (order.isEmpty()) out += QStringLiteral("<p>没有检验点。</p>");
    for (int i : order) {
        const Capture* c = s.result(i, phase);
        const Verdict v = c ? s.verdictOf(*c) : Verdict::NotMeasured;
        out += QStringLiteral("<h3>%1　%2</h3>").arg(html(pointLabel(s, i)), coloured(v, verdictText(v)));
        if (!c) {
            out += QStringLiteral("<p>未采集。</p>");
            continue;
        }
        // Shows start and end times, good ticks against ticks needed, bad ticks, and for an
        // incomplete capture its reason in the verdict colour. An incomplete capture gets no
        // table.
        out += QStringLiteral("<p>%1 至 %2；有效 %3/%4 次，无效 %5 次%6</p>")
                   .arg(c->started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")),
                        c->ended.toString(QStringLiteral("HH:mm:ss")))
                   .arg(c->ticks.size())
                   .arg(c->needed)
                   .arg(c->badTicks)
                   .arg(c->complete ? QString() : QStringLiteral("；") + coloured(v, c->reason));
        if (!c->complete) continue;
        out += kTable + tableRow({QStringLiteral("表框"), QStringLiteral("标称值"), QStringLiteral("读数"),
                                  QStringLiteral("误差"), QStringLiteral("允差"), QStringLiteral("结论")},
                                 true, QStringLiteral("#e8e8e8"));
        const QList<BoxResult> results = s.evaluate(*c);
        for (qsizetype b = 0; b < results.size(); ++b) {
            const BoxResult& r = results.at(b);
            // Results and s.boxes() are read by the same index. Judged rows that failed are
            // shaded.
            out += tableRow(rowCells(s.boxes().at(b), r), false,
                            r.judged && !r.passed ? QStringLiteral("#fde7e7") : QString());
        }
        out += QStringLiteral("</table>");
    }
    return out;
}

// Empty texts print as a dash, so every row has a value. The reference row joins identity,
// certificate number and due date, with a dash for each one missing or invalid. written is the
// report time, separate from the session's start.
QString headerSection(const VerificationSession& s, const QDateTime& written) {
    const SessionHeader& h = s.header();
    const QString none = QStringLiteral("—");
    auto orNone = [&none](const QString& t) { return t.isEmpty() ? none : t; };
    QStringList identity;
    for (const auto& [name, value] : h.identity)
        identity << name + QStringLiteral("：") + value;
    QString reference = orNone(h.reference.identity);
    reference += QStringLiteral("；证书编号 ") + orNone(h.reference.certificate);
    reference += QStringLiteral("；有效期至 ") +
                 (h.reference.due.isValid() ? h.reference.due.toString(Qt::ISODate) : none);
    const QList<QPair<QString, QString>> rows{
        {QStringLiteral("型号"), orNone(h.model)},
        {QStringLiteral("地址"), QString::number(h.address)},
        {QStringLiteral("序列号"), orNone(h.serial)},
        {QStringLiteral("测试面板"), orNone(h.panel)},
        {QStringLiteral("模块标识"), identity.isEmpty() ? none : identity.join(QStringLiteral("；"))},
        {QStringLiteral("操作员"), orNone(h.operatorName)},
        {QStringLiteral("参考标准"), reference},
        {QStringLiteral("环境温度"),
         h.ambient ? fmt::generalNumber(*h.ambient) + QStringLiteral(" ℃") : none},
        {QStringLiteral("允差"), h.tolerance.text()},
        {QStringLiteral("每点有效次数"), QString::number(h.ticksPerPoint)},
        {QStringLiteral("开始时间"), h.started.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("报告时间"), written.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"))},
        {QStringLiteral("工具版本"), QStringLiteral("qdtool ") + orNone(h.toolVersion)},
    };
    QString out = kTable;
    for (const auto& [name, value] : rows)
        out += QStringLiteral("<tr><td width=\"18%\" bgcolor=\"#f0f0f0\">%1</td><td>%2</td></tr>")
                   .arg(html(name), html(value));
    return out + QStringLiteral("</table>");
}

// Page order: title, module line, overall verdict, both phase verdicts when calibrated, and any
// reference warning. Then the failure table, the points not fully measured in the final phase, and
// the header. Last come the final phase's points, the as-found points when calibrated, and the
// calibration operations.
QString documentHtml(const VerificationSession& s, const QDateTime& written) {
    const SessionHeader& h = s.header();
    const Verdict verdict = s.verdict();
    QString out = QStringLiteral("<h1 align=\"center\">检验报告</h1>");
    out += QStringLiteral("<p align=\"center\" style=\"font-size:15pt\">%1 %2 地址%3</p>")
               .arg(html(h.model), html(h.serial))
               .arg(h.address);
    // The overall verdict shows both its display text and its stable code.
    out += QStringLiteral("<p style=\"font-size:20pt; font-weight:bold\">结论：%1</p>")
               .arg(coloured(verdict, verdictText(verdict) + QLatin1Char(' ') + verdictCode(verdict)));
    if (s.calibrated()) {
        const Verdict found = s.verdict(Phase::AsFound);
        out += QStringLiteral("<p>%1：%2　　%3：%4</p>")
                   .arg(phaseText(Phase::AsFound), coloured(found, verdictText(found)),
                        phaseText(Phase::AsLeft), coloured(verdict, verdictText(verdict)));
    }
    // The reference is judged against the report's date, so the same session written later may
    // gain a warning.
    if (const QString warning = referenceWarning(h.reference, written.date()); !warning.isEmpty())
        out += QStringLiteral("<p>%1</p>").arg(coloured(Verdict::Fail, warning));

    // What failed, by point, caption and control name, before anything else.
    const QList<Failure> failures = s.failures();
    if (!failures.isEmpty()) {
        out += QStringLiteral("<h2>不合格项</h2>") + kTable +
               tableRow({QStringLiteral("检验点"), QStringLiteral("表框"), QStringLiteral("标称值"),
                         QStringLiteral("读数"), QStringLiteral("误差"), QStringLiteral("允差")},
                        true, QStringLiteral("#e8e8e8"));
        for (const Failure& f : failures) {
            // The failing capture is evaluated again to get that box's cells. The verdict cell is
            // dropped because this table's heading has none, and the point label goes in front.
            const QList<BoxResult> results = s.evaluate(*s.result(f.point, f.phase));
            QStringList cells = rowCells(s.boxes().at(f.box), results.at(f.box));
            cells.removeLast();
            cells.prepend(html(pointLabel(s, f.point)));
            out += tableRow(cells);
        }
        out += QStringLiteral("</table>");
    }
    QStringList missing;
    for (int i = 0; i < s.pointCount(); ++i) {
        // Only the final phase counts here: a point missing or incomplete there is listed even
        // when its as-found capture was complete.
        const Capture* c = s.result(i, s.finalPhase());
        if (!c)
            missing << pointLabel(s, i) + QStringLiteral("（未采集）");
        else if (!c->complete)
            missing << pointLabel(s, i) + QStringLiteral("（") + c->reason + QStringLiteral("）");
    }
    if (!missing.isEmpty())
        out += QStringLiteral("<p>%1：%2</p>")
                   .arg(coloured(Verdict::NotMeasured, verdictText(Verdict::NotMeasured)),
                        html(missing.join(QStringLiteral("；"))));

    out += QStringLiteral("<h2>检验信息</h2>") + headerSection(s, written);
    out += phaseSection(s, s.finalPhase());
    if (s.calibrated()) out += phaseSection(s, Phase::AsFound);

    out += QStringLiteral("<h2>校准操作</h2>");
    // The calibration table lists each operation's time and text in session order; a session
    // without any says so in one line.
    if (s.calibrations().isEmpty()) {
        out += QStringLiteral("<p>本次检验未做校准。</p>");
    } else {
        out += kTable +
               tableRow({QStringLiteral("时间"), QStringLiteral("操作")}, true, QStringLiteral("#e8e8e8"));
        for (const CalibrationEvent& e : s.calibrations())
            out += tableRow({e.time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")), html(e.text)});
        out += QStringLiteral("</table>");
    }
    return out;
}

// A Latin family first and one that holds Chinese text next, so the PDF embeds glyphs rather than
// boxes: WenQuanYi Micro Hei maps "℃" to an empty glyph, which the Latin family draws.
QStringList certificateFamilies() {
    // At most one Latin family: the first of its list that is installed. Next comes the first
    // listed Chinese family that is installed, or else the first Chinese family the system has.
    // The result may be empty, which leaves the default font.
    QStringList chosen;
    const QStringList latin = QFontDatabase::families(QFontDatabase::Latin);
    for (const char* wanted : {"DejaVu Sans", "Noto Sans", "Segoe UI", "Arial"}) {
        if (latin.contains(QString::fromUtf8(wanted))) {
            chosen << QString::fromUtf8(wanted);
            break;
        }
    }
    const QStringList chinese = QFontDatabase::families(QFontDatabase::SimplifiedChinese);
    for (const char* wanted : {"WenQuanYi Micro Hei", "Noto Sans CJK SC", "Source Han Sans SC",
                               "Microsoft YaHei", "SimHei", "SimSun", "PingFang SC"}) {
        if (chinese.contains(QString::fromUtf8(wanted))) return chosen << QString::fromUtf8(wanted);
    }
    if (!chinese.isEmpty()) chosen << chinese.first();
    return chosen;
}

// Falls back to the system's fixed-pitch font when none of the listed families is installed.
QString fixedFamily() {
    const QStringList latin = QFontDatabase::families(QFontDatabase::Latin);
    for (const char* wanted : {"DejaVu Sans Mono", "Noto Sans Mono", "Consolas", "Courier New"})
        if (latin.contains(QString::fromUtf8(wanted))) return QString::fromUtf8(wanted);
    return QFontInfo(QFontDatabase::systemFont(QFontDatabase::FixedFont)).family();
}

// On failure the message names the file with native separators and gives the save file's error.
bool commitOrSay(QSaveFile& file, QString* why) {
    if (file.commit()) return true;
    if (why)
        *why = QStringLiteral("无法写入 %1：%2")
                   .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
    return false;
}

} // namespace

// format and formatVersion let a reader check the layout before reading on. verdict and phase
// describe the final phase, and asFoundVerdict is added only when the session was calibrated.
QJsonObject certificateJson(const VerificationSession& s, const QDateTime& written) {
    const SessionHeader& h = s.header();
    QJsonObject o;
    o.insert(QStringLiteral("format"), QStringLiteral("qdtool-verification"));
    o.insert(QStringLiteral("formatVersion"), 1);
    o.insert(QStringLiteral("tool"), QJsonObject{{QStringLiteral("name"), QStringLiteral("qdtool")},
                                                 {QStringLiteral("version"), h.toolVersion}});
    o.insert(QStringLiteral("written"), isoTime(written));
    o.insert(QStringLiteral("verdict"), verdictCode(s.verdict()));
    o.insert(QStringLiteral("phase"), phaseCode(s.finalPhase()));
    if (s.calibrated()) o.insert(QStringLiteral("asFoundVerdict"), verdictCode(s.verdict(Phase::AsFound)));

    QJsonArray identity;
    for (const auto& [name, value] : h.identity)
        identity.append(QJsonObject{{QStringLiteral("name"), name}, {QStringLiteral("value"), value}});
    o.insert(QStringLiteral("module"), QJsonObject{{QStringLiteral("model"), h.model},
                                                   {QStringLiteral("address"), h.address},
                                                   {QStringLiteral("panel"), h.panel},
                                                   {QStringLiteral("identity"), identity}});

    QJsonObject absolute;
    // Absolute tolerances are keyed by the same words used for box kinds and point values.
    for (auto it = h.tolerance.absolute.cbegin(); it != h.tolerance.absolute.cend(); ++it)
        absolute.insert(kindCode(it.key()), *it);
    // A Range basis is written as "range"; any other basis as "reading".
    const QJsonObject tolerance{{QStringLiteral("class"), h.tolerance.accuracyClass},
                                {QStringLiteral("basis"), h.tolerance.basis == ToleranceBasis::Range
                                                              ? QStringLiteral("range")
                                                              : QStringLiteral("reading")},
                                {QStringLiteral("absolute"), absolute}};
    const QJsonObject reference{{QStringLiteral("identity"), h.reference.identity},
                                {QStringLiteral("certificate"), h.reference.certificate},
                                {QStringLiteral("due"), h.reference.due.isValid()
                                                            ? h.reference.due.toString(Qt::ISODate)
                                                            : QString()},
                                {QStringLiteral("warning"), referenceWarning(h.reference, written.date())}};
    o.insert(QStringLiteral("session"), QJsonObject{{QStringLiteral("serial"), h.serial},
                                                    {QStringLiteral("operator"), h.operatorName},
                                                    {QStringLiteral("started"), isoTime(h.started)},
                                                    {QStringLiteral("reference"), reference},
                                                    {QStringLiteral("ambient"), optionalNumber(h.ambient)},
                                                    {QStringLiteral("tolerance"), tolerance},
                                                    {QStringLiteral("ticksPerPoint"), h.ticksPerPoint},
                                                    {QStringLiteral("maxBadTicks"), h.maxBadTicks}});

    // A box without a range writes range as null.
    QJsonArray boxes;
    for (const VerifiedBox& b : s.boxes())
        boxes.append(QJsonObject{{QStringLiteral("name"), b.name},
                                 {QStringLiteral("caption"), b.caption},
                                 {QStringLiteral("kind"), kindCode(b.kind)},
                                 {QStringLiteral("unit"), b.unit},
                                 {QStringLiteral("range"), optionalNumber(b.range)}});
    o.insert(QStringLiteral("boxes"), boxes);

    QJsonArray points;
    for (int i = 0; i < s.pointCount(); ++i) {
        QJsonArray values;
        for (const PointValue& v : s.point(i).values)
            values.append(QJsonObject{{QStringLiteral("key"), kindCode(v.kind)},
                                      {QStringLiteral("value"), v.value},
                                      {QStringLiteral("percent"), v.percent}});
        QJsonObject p{{QStringLiteral("text"), s.point(i).text}, {QStringLiteral("values"), values}};
        // Each point carries both phases, null where nothing was captured, so a reader sees the
        // as-found result even when the verdict is about as-left.
        for (Phase phase : {Phase::AsFound, Phase::AsLeft}) {
            const Capture* c = s.result(i, phase);
            p.insert(phaseCode(phase), c ? QJsonValue(captureJson(s, *c)) : QJsonValue(QJsonValue::Null));
        }
        points.append(p);
    }
    o.insert(QStringLiteral("points"), points);

    // What failed and what was not measured in the phase the verdict is about, for a reader who wants the
    // verdict's reasons without walking the points.
    QJsonArray failures;
    for (const Failure& f : s.failures()) {
        // The failure's box result is evaluated again from its capture. A result without a limit
        // writes limit as JSON null.
        const BoxResult r = s.evaluate(*s.result(f.point, f.phase)).at(f.box);
        failures.append(
            QJsonObject{{QStringLiteral("point"), f.point},
                        {QStringLiteral("pointText"), s.point(f.point).text},
                        {QStringLiteral("phase"), phaseCode(f.phase)},
                        {QStringLiteral("caption"), s.boxes().at(f.box).caption},
                        {QStringLiteral("control"), s.boxes().at(f.box).name},
                        {QStringLiteral("nominal"), optionalNumber(r.nominal)},
                        {QStringLiteral("mean"), optionalNumber(r.mean)},
                        {QStringLiteral("error"), optionalNumber(r.error)},
                        {QStringLiteral("limit"), r.limit ? QJsonValue(r.limit->value) : QJsonValue()}});
    }
    o.insert(QStringLiteral("failures"), failures);
    QJsonArray notMeasured;
    for (int i = 0; i < s.pointCount(); ++i) {
        const Capture* c = s.result(i, s.finalPhase());
        // A point counts as not measured when the final phase has no capture or an incomplete one.
        // Its reason is the capture's own, or a fixed text when nothing was captured.
        if (c && c->complete) continue;
        notMeasured.append(QJsonObject{{QStringLiteral("point"), i},
                                       {QStringLiteral("pointText"), s.point(i).text},
                                       {QStringLiteral("reason"), c ? c->reason : QStringLiteral("未采集")}});
    }
    o.insert(QStringLiteral("notMeasured"), notMeasured);

    QJsonArray calibrations;
    for (const CalibrationEvent& e : s.calibrations()) {
        QJsonObject c{{QStringLiteral("time"), isoTime(e.time)}, {QStringLiteral("text"), e.text}};
        // detail is written under the key "record", and only when present.
        if (!e.detail.isEmpty()) c.insert(QStringLiteral("record"), e.detail);
        calibrations.append(c);
    }
    o.insert(QStringLiteral("calibrations"), calibrations);

    QJsonArray superseded;
    // Superseded captures use the same layout as current ones, including their verdict.
    for (const Capture& c : s.superseded())
        superseded.append(captureJson(s, c));
    o.insert(QStringLiteral("superseded"), superseded);
    return o;
}

// Indented JSON. These exact bytes are what the PDF's hash covers, so any change in formatting
// changes the hash.
QByteArray certificateJsonBytes(const VerificationSession& session, const QDateTime& written) {
    return QJsonDocument(certificateJson(session, written)).toJson(QJsonDocument::Indented);
}

// In each part, every run of unsafe characters becomes one underscore, leading and trailing dots
// and underscores are stripped, and the part is cut to 64 characters. An empty result uses a fixed
// fallback text. For example, model "QD 3/4" gives "QD_3_4", and serial " .A1 " becomes "_.A1_"
// and then "A1". The time follows as yyyyMMdd-HHmmss.
QString certificateBaseName(const QString& model, const QString& serial, const QDateTime& at) {
    // What Windows refuses in a name, path separators, control characters and blanks.
    static const QRegularExpression unsafe(QStringLiteral(R"([\\/:*?"<>|\x00-\x1F\s]+)"));
    auto safe = [](QString part, const QString& fallback) {
        static const QRegularExpression ends(QStringLiteral("^[._]+|[._]+$"));
        part = part.replace(unsafe, QStringLiteral("_")).remove(ends).left(64);
        return part.isEmpty() ? fallback : part;
    };
    return safe(model, QStringLiteral("未知型号")) + QLatin1Char('_') +
           safe(serial, QStringLiteral("无序列号")) + QLatin1Char('_') +
           at.toString(QStringLiteral("yyyyMMdd-HHmmss"));
}

CertificateFiles certificateFiles(const QString& folder, const VerificationSession& session,
                                  const QDateTime& at) {
    // Both names share one base in folder and differ only in extension.
    const QString base =
        QDir(folder).filePath(certificateBaseName(session.header().model, session.header().serial, at));
    return {.json = base + QStringLiteral(".json"), .pdf = base + QStringLiteral(".pdf")};
}

// Builds the PDF in memory: A4 at 300 dpi, with the HTML laid out on pages shortened by the foot's
// height. Each page is drawn by shifting the painter up one page body and clipping to it, then the
// rule, hash and page number go underneath.
QByteArray certificatePdf(const VerificationSession& session, const QDateTime& written,
                          const QString& jsonSha256) {
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QPdfWriter pdf(&buffer);
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(15, 15, 15, 12), QPageLayout::Millimeter);
    pdf.setResolution(300);
    pdf.setTitle(QStringLiteral("检验报告 %1 %2").arg(session.header().model, session.header().serial));
    pdf.setCreator(QStringLiteral("qdtool ") + session.header().toolVersion);

    // 9 pt body text. The family list lets Latin glyphs and Chinese glyphs each come from a family
    // that has them.
    QFont font;
    font.setFamilies(certificateFamilies());
    font.setPointSizeF(9);
    QTextDocument doc;
    doc.documentLayout()->setPaintDevice(&pdf);
    doc.setDefaultFont(font);
    doc.setDocumentMargin(0);
    // page is in device pixels at the writer's resolution. Those are the units the document lays
    // out in, because its paint device is the writer.
    const QRectF page = pdf.pageLayout().paintRectPixels(pdf.resolution());
    // The foot: a rule and one line, below the text of every page.
    // Fixed width and no ligatures: the hash is read and typed back character by character.
    QFont footFont = font;
    // The fixed family goes first so the hash's characters are evenly spaced; the certificate
    // families follow for the Chinese labels.
    footFont.setFamilies(QStringList{fixedFamily()} + certificateFamilies());
    footFont.setPointSizeF(7.5);
    // The foot takes 2.2 lines of the foot font. The rule sits a quarter of the way down it and
    // the text fills the rest.
    const double footHeight = QFontMetricsF(footFont, &pdf).height() * 2.2;
    const QSizeF body(page.width(), page.height() - footHeight);
    doc.setPageSize(body);
    doc.setHtml(documentHtml(session, written));

    QPainter painter(&pdf);
    // pageCount is read after setHtml, so it reflects the laid-out body size.
    const int pages = doc.pageCount();
    for (int i = 0; i < pages; ++i) {
        if (i) pdf.newPage();
        painter.save();
        // Page i of the laid-out document starts at i times the body height, and translating up by
        // that amount puts it at the top of the PDF page. For example, with a body 3000 pixels
        // high, the third page (i = 2) draws content from 6000 to 9000.
        painter.translate(0, -i * body.height());
        QAbstractTextDocumentLayout::PaintContext context;
        context.clip = QRectF(0, i * body.height(), body.width(), body.height());
        // The layout draws every block the clip touches, also one pushed on to the next page.
        painter.setClipRect(context.clip);
        doc.documentLayout()->draw(&painter, context);
        painter.restore();

        const double top = body.height() + footHeight * 0.25;
        painter.setPen(QPen(Qt::gray, 2));
        painter.drawLine(QPointF(0, top), QPointF(body.width(), top));
        painter.setPen(Qt::black);
        painter.setFont(footFont);
        const QRectF line(0, top, body.width(), page.height() - top);
        painter.drawText(line, Qt::AlignLeft | Qt::AlignVCenter,
                         QStringLiteral("JSON SHA-256：") + jsonSha256);
        painter.drawText(line, Qt::AlignRight | Qt::AlignVCenter,
                         QStringLiteral("第 %1/%2 页").arg(i + 1).arg(pages));
    }
    // Ending the painter finishes the PDF into the buffer; bytes is complete only after this.
    painter.end();
    return bytes;
}

// The hash is taken from the JSON bytes before any file is written, handed to the caller and put
// in the PDF foot, so the printed hash matches the JSON file exactly. An empty file name skips
// that file: prepare returns true without opening it.
bool writeCertificate(const VerificationSession& session, const CertificateFiles& files,
                      const QDateTime& written, QString* why, QString* sha256) {
    const QByteArray json = certificateJsonBytes(session, written);
    const QString hash =
        QString::fromLatin1(QCryptographicHash::hash(json, QCryptographicHash::Sha256).toHex());
    if (sha256) *sha256 = hash;

    // Each file is written beside its name and renamed when whole; the JSON, renamed first, is taken back
    // when the PDF cannot follow.
    QSaveFile jsonFile(files.json);
    QSaveFile pdfFile(files.pdf);
    auto prepare = [why](QSaveFile& file, const QByteArray& bytes) {
        if (file.fileName().isEmpty()) return true;
        if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size()) return true;
        if (why)
            *why = QStringLiteral("无法写入 %1：%2")
                       .arg(QDir::toNativeSeparators(file.fileName()), file.errorString());
        file.cancelWriting();
        return false;
    };
    // Both files are fully written under temporary names before either is committed, so a
    // rendering or write failure leaves neither final file in place.
    if (!prepare(jsonFile, json)) return false;
    if (!files.pdf.isEmpty() && !prepare(pdfFile, certificatePdf(session, written, hash))) return false;
    if (!files.json.isEmpty() && !commitOrSay(jsonFile, why)) return false;
    if (!files.pdf.isEmpty() && !commitOrSay(pdfFile, why)) {
        // The JSON has already been committed; it is removed so the folder does not keep a
        // certificate without its PDF.
        if (!files.json.isEmpty()) QFile::remove(files.json);
        return false;
    }
    return true;
}

} // namespace qd
