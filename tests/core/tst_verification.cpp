// A verification session without a panel: points as typed, tolerance and verdict arithmetic, averaging over
// good ticks, points not measured, the as found / as left split, and the certificate written from it.
#include "core/CalibrationRecord.h"
#include "core/Certificate.h"
#include "core/Format.h"
#include "core/Verification.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QtTest>

using namespace qd;

// Registering both enums lets the data tables carry them as columns and lets QFETCH read them
// back.
Q_DECLARE_METATYPE(qd::ToleranceBasis)
Q_DECLARE_METATYPE(qd::Verdict)

namespace {

// A small AC panel: two voltage channels and a current with ranges, a voltage without one, frequency,
// power factor, temperature and a state text.
QList<VerifiedBox> acBoxes() {
    // The order here must match the Box enum below, because tick texts and evaluate() results are
    // indexed by a box's position. Ranges of 250 V and 5 A make percent points and range
    // tolerances possible; the bus voltage has none, so it is judged by the reading.
    return {
        {.name = "Text3(0)", .caption = "1路电压", .kind = Kind::Voltage, .unit = "V", .range = 250},
        {.name = "Text3(1)", .caption = "2路电压", .kind = Kind::Voltage, .unit = "V", .range = 250},
        {.name = "Text3(2)", .caption = "1路电流", .kind = Kind::Current, .unit = "A", .range = 5},
        {.name = "Text4(0)", .caption = "母线电压", .kind = Kind::Voltage, .unit = "V"},
        {.name = "Text3(3)", .caption = "频率", .kind = Kind::Frequency, .unit = "Hz"},
        {.name = "Text3(4)", .caption = "功率因数", .kind = Kind::PowerFactor},
        {.name = "Text3(5)", .caption = "温度", .kind = Kind::Temperature, .unit = "℃"},
        {.name = "Text5", .caption = "状态", .kind = Kind::Text},
    };
}
// These are positions in acBoxes(). They index tick() texts and the per-box results, so reordering
// one list without the other breaks every test.
enum Box { U1, U2, I1, Bus, Freq, Pf, Temp, State };

// Texts of one tick: every box at a healthy value, `changes` put over them.
QStringList tick(const QList<QPair<int, QString>>& changes = {}) {
    // There are eight texts, one per box in acBoxes() order. A shorter list counts as a bad tick
    // even when the read itself succeeded, as averageSkipsBadTicks shows.
    QStringList t{"220.00", "220.00", "5.000", "220.0", "50.00", "1.000", "25.0", "正常"};
    // Changes are applied in order, so a later change to the same box wins.
    for (const auto& [box, text] : changes)
        t[box] = text;
    return t;
}

// ticksPerPoint is the number of good ticks that completes a capture. Once maxBadTicks bad ticks
// have arrived, the capture ends done but incomplete, as notMeasuredIsNeverPass shows with four
// failed feeds.
SessionHeader header(int ticks = 5) {
    SessionHeader h;
    h.serial = "SN-0001";
    h.operatorName = "张工";
    h.model = "AX1001";
    h.address = 5;
    h.panel = "Ac8Panel";
    h.ticksPerPoint = ticks;
    h.maxBadTicks = 4;
    return h;
}

// Captures `point` from `ticks` good ticks of the same texts.
void capture(VerificationSession& s, int point, const QStringList& texts) {
    // A failing check here returns from this helper only, but the failure is still recorded
    // against the running test.
    QVERIFY(s.beginCapture(point));
    VerificationSession::Progress p;
    // The tick count is read from the session's own header, so exactly enough good ticks are fed
    // to finish the capture on the last one.
    for (int i = 0; i < s.header().ticksPerPoint; ++i)
        p = s.feed(true, texts);
    QVERIFY(p.done && p.complete);
}

// A bench session: AX1001 at address 5, channel 2 found 1 % high at both points, calibrated, then left
// in tolerance; a third point captured as found only.
std::unique_ptr<VerificationSession> benchSession() {
    // Two good ticks finish each capture. The reference, ambient, identity and tool version set
    // here are what certificateJson and certificatePdf look for in the written certificate.
    SessionHeader h = header(2);
    h.reference = {.identity = "三相标准源 SN-778", .certificate = "JZ2026-0412", .due = QDate(2027, 1, 31)};
    h.ambient = 23.5;
    h.identity = {{"型号", "AX1001"}, {"电压量程", "250"}, {"电流量程", "5"}};
    h.toolVersion = "0.1.0";
    h.started = QDateTime(QDate(2026, 3, 1), QTime(9, 0));
    auto s = std::make_unique<VerificationSession>(h, acBoxes());
    s->addPoint("U=100%,I=100%");
    s->addPoint("U=220,F=50");
    // Each tick moves `at` forward 200 ms, so the timestamps are fixed. The four captures end one
    // second after the start, and the calibration 30 s later lands at 09:00:31, the time
    // certificateJson expects.
    QDateTime at = h.started;
    // With badFirst, one failed tick is fed before the good ones. It is left out of the average
    // but counted, which gives badTicks 1 in the certificate.
    auto take = [&](int point, const QStringList& texts, bool badFirst) {
        s->beginCapture(point, at);
        if (badFirst) s->feed(false, tick({{U1, "0"}}), at = at.addMSecs(200));
        s->feed(true, texts, at = at.addMSecs(200));
        s->feed(true, texts, at = at.addMSecs(200));
    };
    // Point 0 is "U=100%,I=100%", so the U nominal is 250. U2 at 252.5 is 2.5 V off, beyond the
    // 1.25 V limit, so it fails. I1 at 5.000 matches its 5 A nominal.
    take(0, tick({{U1, "250.0"}, {U2, "252.5"}, {I1, "5.000"}}), true);
    // At point 1, U2 at 222.2 is 2.2 V off 220 and fails. The frequency of 50.01 is within the
    // default 0.02 Hz.
    take(1, tick({{U1, "220.0"}, {U2, "222.2"}, {Freq, "50.01"}}), false);
    // Logging a calibration switches later captures to the as-left phase, so the next two calls
    // fill as left beside the as-found results.
    s->logCalibration(at = at.addSecs(30), "额定值校准 Comzbzj：05 CE 1A 31 → 完整");
    // As left, U2 is only 0.1 V over, so point 0 passes.
    take(0, tick({{U1, "250.0"}, {U2, "250.1"}, {I1, "5.000"}}), false);
    take(1, tick({{U1, "220.0"}, {U2, "219.9"}, {Freq, "50.01"}}), true);
    return s;
}

// Only standard output is returned, decoded as UTF-8. Standard error and the exit code are
// dropped, so a tool that fails shows up only through the caller's content checks.
QString run(const QString& program, const QStringList& args) {
    QProcess p;
    p.start(program, args);
    p.waitForFinished(60000);
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

// Each *_data slot feeds the test slot of the same name, and QtTest runs that test once per row.
class TestVerification : public QObject {
    Q_OBJECT

private slots:
    void parsePoint_data();
    void parsePoint();
    void judgement_data();
    void judgement();
    void averageSkipsBadTicks();
    void readingThatIsNoNumber();
    void notMeasuredIsNeverPass_data();
    void notMeasuredIsNeverPass();
    void asFoundAndAsLeft();
    void referenceDue_data();
    void referenceDue();
    void certificateJson();
    void fileNames_data();
    void fileNames();
    void certificatePdf();
    void unwritable_data();
    void unwritable();
};

void TestVerification::parsePoint_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    // An empty normal form means the text must be refused, and the reason must then contain the
    // message as a substring.
    QTest::addColumn<QString>("normal"); // empty: refused
    QTest::addColumn<QString>("message");

    QTest::newRow("absolute") << "U=220" << "U=220" << "";
    // Blanks are dropped, keys are upper-cased and the percent sign stays attached to its value in
    // the normal form.
    QTest::newRow("percent, spaces, lower case") << " u = 100 % , i=50%" << "U=100%,I=50%" << "";
    // A full-width comma separates items just like an ASCII one.
    QTest::newRow("full-width comma") << "U=220，I=5" << "U=220,I=5" << "";
    QTest::newRow("kinds without range, absolute") << "F=50,PF=1,T=25" << "F=50,PF=1,T=25" << "";
    // A negative percent is accepted, and an exponent is rewritten as a plain number in the normal
    // form.
    QTest::newRow("negative percent, exponent") << "U=-10%,I=5e-1" << "U=-10%,I=0.5" << "";
    QTest::newRow("empty") << "  " << "" << "检验点为空";
    QTest::newRow("empty item") << "U=220,,I=5" << "" << "“U=220,,I=5” 中有空项";
    // A trailing comma leaves an empty last item, which is refused like one in the middle.
    QTest::newRow("trailing comma") << "U=220," << "" << "中有空项";
    QTest::newRow("no equals") << "U220" << "" << "“U220” 应写成 键=数值";
    QTest::newRow("no key") << "=220" << "" << "“=220” 缺少量的键";
    QTest::newRow("unknown key") << "U=220,X=1" << "" << "未知的量 “X”";
    QTest::newRow("no value") << "U=" << "" << "“U=” 缺少数值";
    // Once the percent sign is stripped nothing is left, so the message quotes an empty value.
    QTest::newRow("percent alone") << "U=%" << "" << "“U=%” 中的 “” 不是数值";
    QTest::newRow("garbage") << "U=abc" << "" << "“U=abc” 中的 “abc” 不是数值";
    QTest::newRow("unit typed") << "U=220V" << "" << "“220V” 不是数值";
    // Only one percent sign is stripped, so "100%" remains and is not a number.
    QTest::newRow("two percent signs") << "U=100%%" << "" << "“100%” 不是数值";
    QTest::newRow("not a finite number") << "U=nan" << "" << "“nan” 不是数值";
    // Keys are compared without regard to case, so "u" repeats "U".
    QTest::newRow("key twice") << "U=1,u=2" << "" << "“u” 给了两次";
    // A percent needs a range to be a percent of, and frequency has none.
    QTest::newRow("percent without range") << "U=220,F=100%" << "" << "“F=100%”：频率没有量程";
    QTest::newRow("power factor percent") << "PF=50%" << "" << "功率因数没有量程";
    // A key whose kind has no box on this panel is refused.
    QTest::newRow("kind the panel lacks") << "R=100" << "" << "“R=100”：本面板没有电阻值";
    // clang-format on
}

void TestVerification::parsePoint() {
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QFETCH(QString, message);
    QString why;
    // The boxes are passed so the parser can check that each key's kind exists on the panel and
    // that a percent has a range.
    const std::optional<Point> p = qd::parsePoint(text, acBoxes(), &why);
    if (normal.isEmpty()) {
        // If the text was unexpectedly accepted, its normal form is printed.
        QVERIFY2(!p, qPrintable(p ? p->text : QString()));
        QVERIFY2(why.contains(message), qPrintable(why));
        return;
    }
    QVERIFY2(p, qPrintable(why));
    QCOMPARE(p->text, normal);
    // The normal form reads back as the same point.
    const std::optional<Point> again = qd::parsePoint(p->text, acBoxes(), &why);
    QVERIFY(again);
    QCOMPARE(again->values.size(), p->values.size());
    for (const PointValue& v : p->values) {
        QVERIFY(again->valueOf(v.kind));
        QCOMPARE(again->valueOf(v.kind)->value, v.value);
        QCOMPARE(again->valueOf(v.kind)->percent, v.percent);
    }
}

void TestVerification::judgement_data() {
    // clang-format off
    QTest::addColumn<QString>("point");
    QTest::addColumn<ToleranceBasis>("basis");
    QTest::addColumn<double>("accuracyClass");
    // An empty string keeps the default tolerances.
    QTest::addColumn<QString>("absolute"); // "F=0.05": overrides the kind's absolute tolerance
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<double>("nominal");
    // The expected tolerance in the box's unit, with a pass allowed up to and including it.
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("passed");

    // These are short aliases to keep the rows on one line.
    const auto range = ToleranceBasis::Range;
    const auto reading = ToleranceBasis::Reading;
    // 0.5 % of the 250 V range is 1.25 V wherever the point lies.
    QTest::newRow("range: on the limit above") << "U=220" << range << 0.5 << "" << int(U1) << "221.25" << 220.0 << 1.25 << true;
    QTest::newRow("range: on the limit below") << "U=220" << range << 0.5 << "" << int(U1) << "218.75" << 220.0 << 1.25 << true;
    // An error of 1.26 V exceeds 1.25 V by 0.01 V.
    QTest::newRow("range: just over") << "U=220" << range << 0.5 << "" << int(U1) << "221.26" << 220.0 << 1.25 << false;
    // U2 is judged at the same nominal. An error of −1.30 V fails.
    QTest::newRow("range: second channel too") << "U=220" << range << 0.5 << "" << int(U2) << "218.70" << 220.0 << 1.25 << false;
    // Class 0.2 of 250 V gives 0.002 × 250 = 0.5 V.
    QTest::newRow("range: class 0.2") << "U=220" << range << 0.2 << "" << int(U1) << "220.50" << 220.0 << 0.5 << true;
    QTest::newRow("range: class 0.2 over") << "U=220" << range << 0.2 << "" << int(U1) << "220.51" << 220.0 << 0.5 << false;
    // The nominal of 80 % is 0.8 × 250 = 200 V, while the limit stays 1.25 V because it comes from
    // the range.
    QTest::newRow("range: percent nominal") << "U=80%" << range << 0.5 << "" << int(U1) << "201.25" << 200.0 << 1.25 << true;
    // I=100% of 5 A gives 5 A, with a limit of 0.005 × 5 = 0.025 A. 4.975 is exactly at it, and
    // 4.974 in the next row is 0.001 A beyond.
    QTest::newRow("range: current percent") << "U=220,I=100%" << range << 0.5 << "" << int(I1) << "4.975" << 5.0 << 0.025 << true;
    QTest::newRow("range: current percent over") << "U=220,I=100%" << range << 0.5 << "" << int(I1) << "4.974" << 5.0 << 0.025 << false;
    // 0.5 % of 220 V is 1.1 V: 221.1 - 220 is a hair above 1.1 in binary, and still on the limit.
    QTest::newRow("reading: on the limit") << "U=220" << reading << 0.5 << "" << int(U1) << "221.1" << 220.0 << 1.1 << true;
    // An error of 1.2 V is more than 1.1 V. The next row shows the same reading passing against
    // the range's 1.25 V.
    QTest::newRow("reading: over, where range passes") << "U=220" << reading << 0.5 << "" << int(U1) << "221.2" << 220.0 << 1.1 << false;
    QTest::newRow("range: same reading passes") << "U=220" << range << 0.5 << "" << int(U1) << "221.2" << 220.0 << 1.25 << true;
    // The nominal is 40 % of 250 = 100 V, and the reading basis gives 0.5 % of 100 = 0.5 V.
    QTest::newRow("reading: percent of range nominal") << "U=40%" << reading << 0.5 << "" << int(U1) << "100.5" << 100.0 << 0.5 << true;
    // A box without a range is judged by the reading whatever the basis.
    QTest::newRow("no range: by reading") << "U=100" << range << 0.5 << "" << int(Bus) << "100.5" << 100.0 << 0.5 << true;
    // An error of −0.51 V is beyond the 0.5 V taken from the reading.
    QTest::newRow("no range: over") << "U=100" << range << 0.5 << "" << int(Bus) << "99.49" << 100.0 << 0.5 << false;
    // Frequency uses its own absolute default and ignores the class. In the next row, 49.97 is
    // 0.03 Hz off and fails.
    QTest::newRow("F default 0.02 Hz") << "F=50" << range << 0.5 << "" << int(Freq) << "50.02" << 50.0 << 0.02 << true;
    QTest::newRow("F over") << "F=50" << range << 0.5 << "" << int(Freq) << "49.97" << 50.0 << 0.02 << false;
    // Raising the frequency tolerance to 0.05 Hz lets an error of −0.04 Hz pass.
    QTest::newRow("F overridden") << "F=50" << range << 0.5 << "F=0.05" << int(Freq) << "49.96" << 50.0 << 0.05 << true;
    QTest::newRow("PF default 0.01") << "PF=1" << range << 0.5 << "" << int(Pf) << "0.990" << 1.0 << 0.01 << true;
    // An error of −0.0101 is just beyond 0.01.
    QTest::newRow("PF over") << "PF=1" << range << 0.5 << "" << int(Pf) << "0.9899" << 1.0 << 0.01 << false;
    // Temperature keeps its absolute 1 degree even on the reading basis. Class 0.5 of 25 would be
    // only 0.125.
    QTest::newRow("T default 1") << "T=25" << reading << 0.5 << "" << int(Temp) << "26.0" << 25.0 << 1.0 << true;
    QTest::newRow("T over") << "T=25" << reading << 0.5 << "" << int(Temp) << "23.9" << 25.0 << 1.0 << false;
    // An absolute tolerance given for a ranged kind wins over the class.
    QTest::newRow("U absolute") << "U=220" << range << 0.5 << "U=0.3" << int(U1) << "220.31" << 220.0 << 0.3 << false;
    // clang-format on
}

void TestVerification::judgement() {
    QFETCH(QString, point);
    QFETCH(ToleranceBasis, basis);
    QFETCH(double, accuracyClass);
    QFETCH(QString, absolute);
    QFETCH(int, box);
    QFETCH(QString, reading);
    QFETCH(double, nominal);
    QFETCH(double, limit);
    QFETCH(bool, passed);

    SessionHeader h = header(2);
    h.tolerance.basis = basis;
    h.tolerance.accuracyClass = accuracyClass;
    if (!absolute.isEmpty()) {
        // "F=0.05" splits into a key, which is mapped to its kind, and a tolerance.
        const QStringList kv = absolute.split('=');
        h.tolerance.absolute[kindOfKey(kv[0])] = kv[1].toDouble();
    }
    VerificationSession s(h, acBoxes());
    QString why;
    // addPoint returns the new point's index, so 0 means the first point was accepted.
    QCOMPARE(s.addPoint(point, &why), 0);
    // Every other box keeps its healthy text. With "U=80%", for example, U2 at 220 is then 20 V
    // off its 200 V nominal.
    capture(s, 0, tick({{box, reading}}));

    const Capture* c = s.result(0, Phase::AsFound);
    QVERIFY(c);
    // evaluate() gives one result per box, in acBoxes() order.
    const BoxResult r = s.evaluate(*c).at(box);
    QVERIFY(r.judged);
    QVERIFY(r.nominal && r.limit && r.error && r.mean);
    QCOMPARE(*r.nominal, nominal);
    // The limit is a product of doubles, so it is compared within 1e-12, and on failure it is
    // printed to 17 digits.
    QVERIFY2(qAbs(r.limit->value - limit) < 1e-12, qPrintable(QString::number(r.limit->value, 'g', 17)));
    // The error is signed: mean minus nominal, negative below the nominal.
    QVERIFY(qAbs(*r.error - (reading.toDouble() - nominal)) < 1e-9);
    QCOMPARE(r.passed, passed);
    // Other boxes of the kind are judged at the same nominal; only this one's entry is asked about.
    const QList<Failure> failures = s.failures();
    // This box appears among the failures exactly when it failed.
    QCOMPARE(std::any_of(failures.begin(), failures.end(), [box](const Failure& f) { return f.box == box; }),
             !passed);
    // A pass says nothing about the verdict, because other boxes of the same kind may fail at this
    // nominal.
    if (!passed) QCOMPARE(s.verdict(), Verdict::Fail);
    // Boxes of kinds the point does not name are recorded, not judged.
    const BoxResult state = s.evaluate(*c).at(State);
    QVERIFY(!state.judged && !state.nominal);
}

void TestVerification::averageSkipsBadTicks() {
    VerificationSession s(header(3), acBoxes());
    QCOMPARE(s.addPoint("U=220"), 0);
    // Outside a capture a tick is no one's.
    QCOMPARE(s.feed(true, tick()).needed, 0);
    QVERIFY(s.beginCapture(0));
    // A second begin is refused while a capture is running.
    QVERIFY(!s.beginCapture(0)); // one capture at a time

    VerificationSession::Progress p = s.feed(true, tick({{U1, "219.0"}, {I1, "4.990"}}));
    QCOMPARE(p.good, 1);
    p = s.feed(false, tick({{U1, "999.0"}})); // a tick that failed: its stale values are not used
    QCOMPARE(p.bad, 1);
    QVERIFY(!p.done);
    // Only three of the eight boxes are read, so the tick counts as bad although the read
    // succeeded.
    p = s.feed(true, tick({{U1, "220.0"}}).mid(0, 3)); // not every box read: not used either
    QCOMPARE(p.bad, 2);
    p = s.feed(true, tick({{U1, "221.5"}, {I1, "5.010"}}));
    QCOMPARE(p.good, 2);
    QVERIFY(!p.done);
    // The third good tick reaches ticksPerPoint, which ends the capture on its own.
    p = s.feed(true, tick({{U1, "222.5"}, {I1, "5.030"}}));
    QVERIFY(p.done && p.complete);
    QCOMPARE(p.good, 3);
    QCOMPARE(p.needed, 3);
    QVERIFY(!s.capturing());

    const Capture* c = s.result(0, Phase::AsFound);
    QVERIFY(c && c->complete);
    // Both bad ticks are counted, but only the three good ticks' texts are kept.
    QCOMPARE(c->badTicks, 2);
    QCOMPARE(c->ticks.size(), 3);
    for (const QStringList& t : c->ticks)
        QVERIFY(!t.contains("999.0"));
    const QList<BoxResult> r = s.evaluate(*c);
    // The mean is (219.0 + 221.5 + 222.5) / 3 = 221.0. It keeps one decimal, like the texts.
    QCOMPARE(*r.at(U1).mean, 221.0);
    QCOMPARE(r.at(U1).decimals, 1);
    QVERIFY(r.at(U1).judged && r.at(U1).passed);
    // The percent error is taken against the 250 V range, not the 220 V nominal.
    QVERIFY(qAbs(*r.at(U1).errorPercent - 0.4) < 1e-9); // 1 V of the 250 V range
    // The current is not in the point: its mean is kept, unjudged.
    QVERIFY(!r.at(I1).judged);
    // The mean is (4.990 + 5.010 + 5.030) / 3 = 5.01. A binary sum is not exact, hence the
    // tolerance.
    QVERIFY(qAbs(*r.at(I1).mean - 5.01) < 1e-12);
    QCOMPARE(r.at(I1).decimals, 3);
    // A text box has no mean.
    QVERIFY(!r.at(State).mean);
}

void TestVerification::readingThatIsNoNumber() {
    // A good tick whose judged box shows a word (open circuit) fails that box: a number is missing,
    // not merely late.
    VerificationSession s(header(2), acBoxes());
    QCOMPARE(s.addPoint("U=220,F=50"), 0);
    QVERIFY(s.beginCapture(0));
    // The first tick is healthy throughout.
    s.feed(true, tick());
    // The tick succeeded, so it still counts as good and completes the capture.
    QVERIFY(s.feed(true, tick({{U2, "断线"}})).complete);
    const QList<BoxResult> r = s.evaluate(*s.result(0, Phase::AsFound));
    QVERIFY(r.at(U2).judged && !r.at(U2).passed);
    // The note quotes the text that was shown instead of a number.
    QCOMPARE(r.at(U2).note, "读数非数值：断线");
    QVERIFY(r.at(U1).passed && r.at(Freq).passed);
    QCOMPARE(s.verdict(), Verdict::Fail);
    QCOMPARE(s.failures().size(), 1);
    // A box heading is its caption followed by its control name.
    QCOMPARE(s.boxes().at(s.failures().first().box).heading(), "2路电压 Text3(1)");
}

void TestVerification::notMeasuredIsNeverPass_data() {
    // clang-format off
    QTest::addColumn<QStringList>("script"); // per point: "pass", "fail", "silent", "cancel", "none",
                                             // "pass+silent" (measured, then measured again in vain)
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("reason"); // of the last point's capture

    // With no points at all there is nothing to pass, so the verdict is NotMeasured.
    QTest::newRow("no point") << QStringList{} << Verdict::NotMeasured << "";
    QTest::newRow("all measured in tolerance") << QStringList{"pass", "pass"} << Verdict::Pass << "";
    // One point never captured makes the whole session NotMeasured, even though the other passed.
    QTest::newRow("second never captured") << QStringList{"pass", "none"} << Verdict::NotMeasured << "";
    QTest::newRow("module silent mid-point") << QStringList{"pass", "silent"} << Verdict::NotMeasured << "模块无应答";
    QTest::newRow("capture cancelled") << QStringList{"pass", "cancel"} << Verdict::NotMeasured << "采集已取消";
    QTest::newRow("measured again in vain") << QStringList{"pass+silent"} << Verdict::NotMeasured << "模块无应答";
    // A failure outranks a gap.
    QTest::newRow("a failure beside a gap") << QStringList{"fail", "none"} << Verdict::Fail << "";
    // clang-format on
}

void TestVerification::notMeasuredIsNeverPass() {
    QFETCH(QStringList, script);
    QFETCH(Verdict, verdict);
    QFETCH(QString, reason);

    VerificationSession s(header(3), acBoxes());
    for (int i = 0; i < script.size(); ++i) {
        // The first point is 220 V and every later one 100 % of 250 V, matching the nominal on the
        // next line.
        QCOMPARE(s.addPoint(i ? "U=100%" : "U=220"), i);
        const double nominal = i ? 250 : 220;
        const QStringList good = tick({{U1, QString::number(nominal)}, {U2, QString::number(nominal)}});
        const QString& what = script.at(i);
        if (what.startsWith("pass")) capture(s, i, good);
        if (what == "fail")
            capture(s, i, tick({{U1, QString::number(nominal + 2)}, {U2, QString::number(nominal)}}));
        // This matches both "silent" and "pass+silent". In the latter, a complete capture of the
        // same point already exists.
        if (what.endsWith("silent")) {
            QVERIFY(s.beginCapture(i));
            // Two good ticks in tolerance, then the module stops answering.
            s.feed(true, good);
            s.feed(true, good);
            VerificationSession::Progress p;
            // Checking done before each feed proves the capture ends exactly at the maxBadTicks-th
            // failed tick, not earlier.
            for (int bad = 0; bad < s.header().maxBadTicks; ++bad) {
                QVERIFY(!p.done);
                p = s.feed(false, QStringList{});
            }
            QVERIFY(p.done && !p.complete);
            QCOMPARE(p.good, 2);
        }
        if (what == "cancel") {
            QVERIFY(s.beginCapture(i));
            s.feed(true, good);
            s.cancelCapture();
        }
    }
    // No script leaves a capture open: silent ones end by themselves and cancelled ones by
    // cancelCapture.
    QVERIFY(!s.capturing());
    QCOMPARE(s.verdict(), verdict);
    if (!reason.isEmpty()) {
        // The newest capture of the last point is its result even when incomplete. With
        // "pass+silent", the complete one is moved to superseded.
        const Capture* c = s.result(script.size() - 1, Phase::AsFound);
        QVERIFY(c && !c->complete);
        QVERIFY2(c->reason.contains(reason), qPrintable(c->reason));
        // A single incomplete capture is judged NotMeasured, never Pass.
        QCOMPARE(s.verdictOf(*c), Verdict::NotMeasured);
    }
    if (script.contains("pass+silent")) QCOMPARE(s.superseded().size(), 1); // the good capture is kept aside
}

void TestVerification::asFoundAndAsLeft() {
    VerificationSession s(header(2), acBoxes());
    QCOMPARE(s.addPoint("U=100%"), 0);
    QCOMPARE(s.addPoint("U=220,F=50"), 1);
    // As found: channel 2 reads 1 % high at both points.
    capture(s, 0, tick({{U1, "250.0"}, {U2, "252.5"}}));
    // U2 is 2.2 V off and fails, and 50.03 Hz is 0.03 Hz off against 0.02 Hz, giving the three
    // failures below.
    capture(s, 1, tick({{U1, "220.0"}, {U2, "222.2"}, {Freq, "50.03"}}));
    QCOMPARE(s.verdict(), Verdict::Fail);
    QCOMPARE(s.finalPhase(), Phase::AsFound);
    QList<Failure> f = s.failures();
    QCOMPARE(f.size(), 3); // by point, then box
    QCOMPARE(f[0].point, 0);
    QCOMPARE(f[0].box, int(U2));
    QCOMPARE(f[1].point, 1);
    QCOMPARE(f[1].box, int(U2));
    QCOMPARE(f[2].box, int(Freq));

    // The rated-value calibration through the calibration record; a capture under way is not measured.
    QVERIFY(s.beginCapture(0));
    s.feed(true, tick());
    CalibrationEntry e;
    e.time = QDateTime(QDate(2026, 3, 1), QTime(9, 30));
    e.address = 5;
    e.caption = "额定值校准";
    e.control = "Comv";
    e.request = QByteArray::fromHex("05CE1A30");
    e.reply = QByteArray::fromHex("05CE1A30");
    e.outcome = FrameOutcome::Complete;
    e.values = {{"Text3(1)", "252.5"}};
    // Logging cuts the running capture short and moves the session into the as-left phase.
    s.logCalibration(e);
    QVERIFY(!s.capturing());
    QVERIFY(s.calibrated());
    QCOMPARE(s.calibrations().size(), 1);
    // The record's text holds the caption, the control, the request bytes as spaced hex and each
    // value as name=value.
    const QString text = s.calibrations().first().text;
    QVERIFY2(text.contains("额定值校准") && text.contains("Comv") && text.contains("05 CE 1A 30") &&
                 text.contains("Text3(1)=252.5"),
             qPrintable(text));
    // The entry's full JSON is kept beside the text.
    QCOMPARE(s.calibrations().first().detail, e.toJson());
    // The capture cut by it is set aside; what was found at point 0 stays.
    QCOMPARE(s.superseded().size(), 1);
    QVERIFY(!s.superseded().first().complete);
    QVERIFY(s.superseded().first().reason.contains("校准"));
    // The cut capture did not replace point 0's as-found result, which still holds the earlier
    // texts.
    QCOMPARE(s.result(0, Phase::AsFound)->ticks.first().at(U2), "252.5");

    // As left: nothing measured yet, whatever was found.
    QCOMPARE(s.finalPhase(), Phase::AsLeft);
    QCOMPARE(s.verdict(), Verdict::NotMeasured);
    capture(s, 0, tick({{U1, "250.0"}, {U2, "250.2"}}));
    // One of the two points measured as left is not enough for a verdict.
    QCOMPARE(s.verdict(), Verdict::NotMeasured);
    capture(s, 1, tick({{U1, "220.0"}, {U2, "220.1"}, {Freq, "50.01"}}));
    // Both as-left points pass, so the verdict is Pass although as found failed.
    QCOMPARE(s.verdict(), Verdict::Pass);
    QVERIFY(s.failures().isEmpty());
    // Both are kept: point 1's as-found capture was complete and still fails.
    QCOMPARE(s.result(1, Phase::AsFound)->ticks.first().at(U2), "222.2");
    // Asking for a phase explicitly still gives the as-found verdict and its three failures.
    QCOMPARE(s.verdict(Phase::AsFound), Verdict::Fail);
    QCOMPARE(s.failures(Phase::AsFound).size(), 3);

    // A second calibration: what was left before it is no longer how the module leaves.
    s.logCalibration(QDateTime(QDate(2026, 3, 1), QTime(9, 40)), "零点校准");
    // Both as-left captures are moved to superseded, making three together with the cut capture.
    QVERIFY(!s.result(0, Phase::AsLeft) && !s.result(1, Phase::AsLeft));
    QCOMPARE(s.verdict(), Verdict::NotMeasured);
    QCOMPARE(s.superseded().size(), 3);
    // As-found results survive any number of calibrations.
    QVERIFY(s.result(1, Phase::AsFound));

    // Removing a point renumbers what was kept of the others.
    QVERIFY(s.removePoint(0));
    QCOMPARE(s.pointCount(), 1);
    QCOMPARE(s.result(0, Phase::AsFound)->point, 0);
    for (const Capture& c : s.superseded())
        QCOMPARE(c.point, 0);
}

void TestVerification::referenceDue_data() {
    // clang-format off
    QTest::addColumn<QDate>("due");
    QTest::addColumn<bool>("warned");
    const QDate today(2026, 6, 15);
    // Only a due date before the check day warns. On the due day itself the reference is still
    // valid.
    QTest::newRow("past") << today.addDays(-1) << true;
    QTest::newRow("today") << today << false;
    QTest::newRow("future") << today.addYears(1) << false;
    // With no due date there is nothing to warn about.
    QTest::newRow("not given") << QDate() << false;
    // clang-format on
}

void TestVerification::referenceDue() {
    QFETCH(QDate, due);
    QFETCH(bool, warned);
    // The check day is passed in, so the result does not depend on the clock.
    const QString w =
        referenceWarning({.identity = "标准源 S/N 1", .certificate = "JD-1", .due = due}, QDate(2026, 6, 15));
    QCOMPARE(!w.isEmpty(), warned);
    // The warning quotes the due date in ISO form.
    if (warned) QVERIFY(w.contains(due.toString(Qt::ISODate)));
    // A past due date never stops the session.
    SessionHeader h = header(1);
    h.reference.due = due;
    VerificationSession s(h, acBoxes());
    QCOMPARE(s.addPoint("U=220"), 0);
    // Capturing still starts whatever the due date.
    QVERIFY(s.beginCapture(0));
}

void TestVerification::certificateJson() {
    const auto s = benchSession();
    // A fixed writing time keeps the certificate's content the same on every run.
    const QDateTime written(QDate(2026, 3, 1), QTime(9, 45, 12));
    const QJsonObject o = QJsonDocument::fromJson(certificateJsonBytes(*s, written)).object();
    // The overall verdict is that of the final phase, as left, while the as-found verdict is
    // reported beside it.
    QCOMPARE(o["verdict"].toString(), "PASS");
    QCOMPARE(o["asFoundVerdict"].toString(), "FAIL");
    QCOMPARE(o["phase"].toString(), "asLeft");
    QCOMPARE(o["tool"]["version"].toString(), "0.1.0");
    QCOMPARE(o["module"]["model"].toString(), "AX1001");
    QCOMPARE(o["module"]["address"].toInt(), 5);
    QCOMPARE(o["module"]["panel"].toString(), "Ac8Panel");
    // Identity pairs keep their order as a list of name and value objects.
    QCOMPARE(o["module"]["identity"][1]["name"].toString(), "电压量程");
    QCOMPARE(o["module"]["identity"][1]["value"].toString(), "250");
    const QJsonObject session = o["session"].toObject();
    QCOMPARE(session["serial"].toString(), "SN-0001");
    QCOMPARE(session["operator"].toString(), "张工");
    QCOMPARE(session["reference"]["identity"].toString(), "三相标准源 SN-778");
    QCOMPARE(session["reference"]["due"].toString(), "2027-01-31");
    QCOMPARE(session["ambient"].toDouble(), 23.5);
    QCOMPARE(session["tolerance"]["class"].toDouble(), 0.5);
    QCOMPARE(session["tolerance"]["basis"].toString(), "range");
    // header() sets no tolerance, so these are the defaults: class 0.5, range basis and 0.02 Hz
    // for frequency.
    QCOMPARE(session["tolerance"]["absolute"]["F"].toDouble(), 0.02);
    QCOMPARE(session["ticksPerPoint"].toInt(), 2);
    QCOMPARE(o["boxes"].toArray().size(), acBoxes().size());
    QCOMPARE(o["boxes"][int(U2)]["range"].toDouble(), 250.0);
    // A box without a range writes null rather than 0.
    QVERIFY(o["boxes"][int(Bus)]["range"].isNull());
    QCOMPARE(o["boxes"][int(Pf)]["kind"].toString(), "PF");
    QCOMPARE(o["boxes"][int(State)]["kind"].toString(), "text");

    const QJsonArray points = o["points"].toArray();
    QCOMPARE(points.size(), 2);
    QCOMPARE(points[0]["text"].toString(), "U=100%,I=100%");
    QCOMPARE(points[0]["values"][1]["key"].toString(), "I");
    QVERIFY(points[0]["values"][1]["percent"].toBool());
    // As found: the raw texts of the good ticks used, the bad one left out but counted.
    const QJsonObject found = points[0]["asFound"].toObject();
    QCOMPARE(found["verdict"].toString(), "FAIL");
    // The one failed tick fed before point 0's as-found ticks.
    QCOMPARE(found["badTicks"].toInt(), 1);
    QCOMPARE(found["goodTicks"].toInt(), 2);
    QCOMPARE(found["ticks"].toArray().size(), 2);
    QCOMPARE(found["ticks"][0].toArray().size(), acBoxes().size());
    // The ticks are the raw texts as shown, indexed by box.
    QCOMPARE(found["ticks"][1][int(U2)].toString(), "252.5");
    const QJsonObject u2 = found["results"][int(U2)].toObject();
    QCOMPARE(u2["box"].toString(), "Text3(1)");
    // The nominal is 100 % of 250 V. Its limit is 0.5 % of that range.
    QCOMPARE(u2["nominal"].toDouble(), 250.0);
    QCOMPARE(u2["mean"].toDouble(), 252.5);
    QCOMPARE(u2["limit"].toDouble(), 1.25);
    QCOMPARE(u2["limitBasis"].toString(), "range");
    QVERIFY(!u2["passed"].toBool());
    // Point 0 names only U and I, so the frequency is recorded but not judged.
    QVERIFY(!found["results"][int(Freq)]["judged"].toBool()); // no F in this point
    QVERIFY(found["results"][int(State)]["mean"].isNull());
    // As left: kept beside it, and passing.
    QCOMPARE(points[0]["asLeft"]["verdict"].toString(), "PASS");
    // Point 1's as-left capture began with one failed tick.
    QCOMPARE(points[1]["asLeft"]["badTicks"].toInt(), 1);
    QVERIFY(points[1]["asLeft"]["results"][int(U2)]["passed"].toBool());
    QVERIFY(o["failures"].toArray().isEmpty());
    QVERIFY(o["notMeasured"].toArray().isEmpty());
    QCOMPARE(o["calibrations"].toArray().size(), 1);
    QCOMPARE(o["calibrations"][0]["text"].toString(), "额定值校准 Comzbzj：05 CE 1A 31 → 完整");
    // The last tick was at one second past the start, and the calibration 30 s after it.
    QVERIFY(o["calibrations"][0]["time"].toString().startsWith("2026-03-01T09:00:31"));

    // A failed box and a point not measured, each named where a reader of the verdict looks first.
    QCOMPARE(s->addPoint("U=50%"), 2);
    QCOMPARE(s->addPoint("U=10%"), 3);
    // Point 2 is 50 % of 250 = 125 V. U2 at 126.6 is 1.6 V off and fails, while U1 passes.
    capture(*s, 2, tick({{U1, "125.0"}, {U2, "126.6"}}));
    QVERIFY(s->beginCapture(3));
    // Point 3 is cancelled, so it is listed as not measured with the cancel reason.
    s->cancelCapture();
    const QJsonObject failed = QJsonDocument::fromJson(certificateJsonBytes(*s, written)).object();
    // A failure outranks the point that was not measured.
    QCOMPARE(failed["verdict"].toString(), "FAIL");
    const QJsonArray failures = failed["failures"].toArray();
    QCOMPARE(failures.size(), 1);
    QCOMPARE(failures[0]["pointText"].toString(), "U=50%");
    QCOMPARE(failures[0]["phase"].toString(), "asLeft");
    QCOMPARE(failures[0]["caption"].toString(), "2路电压");
    QCOMPARE(failures[0]["control"].toString(), "Text3(1)");
    QCOMPARE(failures[0]["nominal"].toDouble(), 125.0);
    QCOMPARE(failures[0]["mean"].toDouble(), 126.6);
    QCOMPARE(failures[0]["limit"].toDouble(), 1.25);
    const QJsonArray notMeasured = failed["notMeasured"].toArray();
    QCOMPARE(notMeasured.size(), 1);
    QCOMPARE(notMeasured[0]["pointText"].toString(), "U=10%");
    QCOMPARE(notMeasured[0]["reason"].toString(), "采集已取消");
}

void TestVerification::fileNames_data() {
    // clang-format off
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("serial");
    QTest::addColumn<QString>("name");
    // The name is model, serial and writing time as yyyyMMdd-HHmmss, joined by underscores.
    QTest::newRow("plain") << "AX1001" << "SN-0001" << "AX1001_SN-0001_20260301-094512";
    // Path separators, blanks and wildcard characters each become one underscore per run, and a
    // run at the end is dropped.
    QTest::newRow("separators and blanks") << "AX1001" << "A/B\\C: 7*?" << "AX1001_A_B_C_7_20260301-094512";
    QTest::newRow("Chinese kept") << "AX1001" << "甲-01" << "AX1001_甲-01_20260301-094512";
    // Blanks in the model become underscores, and a blank serial is replaced by its placeholder.
    QTest::newRow("unknown model, no serial") << "未知型号 41 00" << "  " << "未知型号_41_00_无序列号_20260301-094512";
    // A model or serial with nothing usable left falls back to its placeholder.
    QTest::newRow("dots only") << ".." << "<>|\"" << "未知型号_无序列号_20260301-094512";
    // clang-format on
}

void TestVerification::fileNames() {
    QFETCH(QString, model);
    QFETCH(QString, serial);
    QFETCH(QString, name);
    QCOMPARE(certificateBaseName(model, serial, QDateTime(QDate(2026, 3, 1), QTime(9, 45, 12))), name);
}

void TestVerification::certificatePdf() {
    const QString pdftotext = QStandardPaths::findExecutable("pdftotext");
    // The PDF can only be checked through its extracted text.
    if (pdftotext.isEmpty()) QSKIP("pdftotext is not installed");
    // A failed point beside the bench session's: verdict FAIL, that point first.
    auto s = benchSession();
    QCOMPARE(s->addPoint("U=50%,I=50%"), 2);
    capture(*s, 2, tick({{U1, "125.0"}, {U2, "126.6"}, {I1, "2.500"}}));
    // A due date before the writing time makes the PDF carry the warning about the reference.
    s->header().reference.due = QDate(2026, 2, 1);
    QTemporaryDir dir;
    const QDateTime written(QDate(2026, 3, 1), QTime(9, 45, 12));
    // Both paths are built in the given folder from the base name.
    const CertificateFiles files = certificateFiles(dir.path(), *s, written);
    QCOMPARE(QFileInfo(files.pdf).fileName(), "AX1001_SN-0001_20260301-094512.pdf");
    QString why;
    QString sha;
    // sha receives the SHA-256 of the JSON as written.
    QVERIFY2(writeCertificate(*s, files, written, &why, &sha), qPrintable(why));

    QFile json(files.json);
    QVERIFY(json.open(QIODevice::ReadOnly));
    // Hashing the bytes on disk proves the reported hash is that of the stored file.
    const QString fileSha = QCryptographicHash::hash(json.readAll(), QCryptographicHash::Sha256).toHex();
    QCOMPARE(sha, fileSha);

    // -layout keeps each table row on one line, which hasRow relies on, and "-" sends the text to
    // standard output.
    const QString text = run(pdftotext, {"-layout", files.pdf, "-"});
    QVERIFY2(text.contains("结论：不合格 FAIL"), qPrintable(text));
    QVERIFY(text.contains("校准前：不合格"));
    QVERIFY(text.contains("参考标准已过校准有效期（2026-02-01）"));
    for (const char* field :
         {"SN-0001", "AX1001", "地址5", "张工", "三相标准源 SN-778", "JZ2026-0412", "23.5 ℃", "Ac8Panel"})
        QVERIFY2(text.contains(QString::fromUtf8(field)), field);
    // The hash on every page's foot is the file's.
    const QStringList pages = text.split('\f', Qt::SkipEmptyParts);
    QVERIFY(pages.size() >= 2);
    for (const QString& page : pages)
        QVERIFY2(page.contains("JSON SHA-256：" + fileSha), qPrintable(page.right(300)));
    // Verdict first, then what failed, then the points of the final phase, the failed one first.
    const qsizetype failedList = text.indexOf("不合格项");
    const qsizetype info = text.indexOf("检验信息");
    const qsizetype asLeft = text.indexOf("校准后测量结果");
    const qsizetype asFound = text.indexOf("校准前测量结果");
    // The section order is: verdict, failures, session information, as left, then as found.
    QVERIFY(text.indexOf("结论") < failedList && failedList < info && info < asLeft && asLeft < asFound);
    // Within the as-left section, failed point 3 comes before passing point 1.
    QVERIFY(text.indexOf("点3 U=50%,I=50%", asLeft) < text.indexOf("点1 U=100%,I=100%", asLeft));
    // The calibration record appears in the as-found part.
    QVERIFY(text.indexOf("额定值校准 Comzbzj", asFound) > asFound);

    // Every row of every table: box, nominal and reading on one line.
    auto hasRow = [&text](const QString& box, const QString& nominal, const QString& reading) {
        for (const QString& line : text.split('\n'))
            if (line.contains(box) && line.contains(nominal) && line.contains(reading)) return true;
        return false;
    };
    // Taking the rows from the JSON means every judged result of every phase must also appear in
    // the PDF.
    const QJsonObject o = QJsonDocument::fromJson(certificateJsonBytes(*s, written)).object();
    int rows = 0;
    for (const QJsonValue& point : o["points"].toArray()) {
        for (const char* phase : {"asFound", "asLeft"}) {
            for (const QJsonValue& r : point[phase]["results"].toArray()) {
                if (!r["judged"].toBool()) continue;
                const QString box = r["box"].toString();
                const VerifiedBox& b = *std::find_if(s->boxes().begin(), s->boxes().end(),
                                                     [&](const VerifiedBox& v) { return v.name == box; });
                // The nominal is written with generalNumber and the unit, the reading with two
                // decimals, as the PDF is expected to show them.
                const QString nominal = fmt::generalNumber(r["nominal"].toDouble()) + " " + b.unit;
                const QString reading = QString::number(r["mean"].toDouble(), 'f', 2);
                QVERIFY2(hasRow(b.heading(), nominal, reading),
                         qPrintable(b.heading() + " " + nominal + " " + reading));
                ++rows;
            }
        }
    }
    // Point 1: two ranged U and the I, point 2: three U and the F, as found and as left; point 3 as left.
    QCOMPARE(rows, 2 * (3 + 4) + 3);

    // The Chinese glyphs travel with the file.
    const QString pdffonts = QStandardPaths::findExecutable("pdffonts");
    if (!pdffonts.isEmpty()) {
        // The first two lines of pdffonts output are its header.
        const QStringList lines = run(pdffonts, {files.pdf}).split('\n', Qt::SkipEmptyParts).mid(2);
        QVERIFY(!lines.isEmpty());
        for (const QString& line : lines) {
            // name, type, encoding, then emb, sub, uni and the object id (two numbers)
            const QStringList columns = line.split(' ', Qt::SkipEmptyParts);
            // The fifth column from the end is "emb"; "yes" there means the font is embedded.
            QVERIFY2(columns.size() >= 6 && columns.at(columns.size() - 5) == "yes", qPrintable(line));
        }
    }
}

void TestVerification::unwritable_data() {
    // clang-format off
    QTest::addColumn<QString>("jsonFolder"); // under the temporary folder
    QTest::addColumn<QString>("pdfFolder");
    // The reason must name this path under the temporary folder.
    QTest::addColumn<QString>("named"); // the path the reason names
    QTest::newRow("missing folder") << "missing" << "missing" << "missing";
    QTest::newRow("folder is a file") << "file" << "file" << "file";
    QTest::newRow("read-only folder") << "readonly" << "readonly" << "readonly";
    // The JSON could be written: it must not stay without its PDF.
    QTest::newRow("PDF cannot follow") << "." << "file" << "file";
    // A folder holds the PDF's name: refused before the JSON is renamed into place.
    QTest::newRow("PDF name taken by a folder") << "." << "." << "taken.pdf";
    // clang-format on
}

void TestVerification::unwritable() {
    QFETCH(QString, jsonFolder);
    QFETCH(QString, pdfFolder);
    QFETCH(QString, named);
    QTemporaryDir dir;
    // A plain file makes any path beneath it unwritable.
    QFile file(dir.filePath("file"));
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.close();
    QDir(dir.path()).mkdir("readonly");
    // A folder named like the PDF blocks the PDF from being written.
    QDir(dir.path()).mkdir("taken.pdf");
    const QString readOnly = dir.filePath("readonly");
    // With no write permission for the owner, the folder accepts no new files.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::ExeOwner);
    if (named == "readonly") {
        // If the probe can still be written, permissions are not enforced for this user, and the
        // read-only row would prove nothing.
        QFile probe(readOnly + "/probe");
        if (probe.open(QIODevice::WriteOnly)) {
            probe.remove();
            QSKIP("this user writes into read-only folders (root)");
        }
    }
    // Hidden entries are listed too, so a temporary file left behind by a failed write would show.
    auto before = [&] {
        return QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
    };
    const QStringList entries = before();

    const auto s = benchSession();
    const QDateTime written(QDate(2026, 3, 1), QTime(9, 45, 12));
    const QString base = certificateBaseName("AX1001", "SN-0001", written);
    // For "taken.pdf", the PDF path is the blocking folder itself.
    const CertificateFiles files{.json = dir.filePath(jsonFolder + "/" + base + ".json"),
                                 .pdf = named == "taken.pdf" ? dir.filePath(named)
                                                             : dir.filePath(pdfFolder + "/" + base + ".pdf")};
    QString why;
    QVERIFY(!writeCertificate(*s, files, written, &why));
    // The reason names the path with native separators.
    QVERIFY2(why.contains(QDir::toNativeSeparators(dir.filePath(named))), qPrintable(why));
    QVERIFY2(why.contains("无法写入"), qPrintable(why));
    // Nothing is left behind, not even the JSON in the row where it could be written.
    QCOMPARE(before(), entries);
    QVERIFY(QDir(readOnly).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden).isEmpty());
    // Restoring write permission lets QTemporaryDir delete the folder.
    QFile::setPermissions(readOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// The class is declared in this .cpp with Q_OBJECT, so the generated moc file must be included
// here.
QTEST_MAIN(TestVerification)
#include "tst_verification.moc"
