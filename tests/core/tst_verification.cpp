// A verification session without a panel: points as typed, tolerance and verdict arithmetic, averaging over
// good ticks, points not measured, the as found / as left split, and the certificate written from it.
#include "core/CalibrationRecord.h"
#include "core/Verification.h"

#include <QtTest>

using namespace qd;

Q_DECLARE_METATYPE(qd::ToleranceBasis)
Q_DECLARE_METATYPE(qd::Verdict)

namespace {

// A small AC panel: two voltage channels and a current with ranges, a voltage without one, frequency,
// power factor, temperature and a state text.
QList<VerifiedBox> acBoxes() {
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
enum Box { U1, U2, I1, Bus, Freq, Pf, Temp, State };

// Texts of one tick: every box at a healthy value, `changes` put over them.
QStringList tick(const QList<QPair<int, QString>>& changes = {}) {
    QStringList t{"220.00", "220.00", "5.000", "220.0", "50.00", "1.000", "25.0", "正常"};
    for (const auto& [box, text] : changes)
        t[box] = text;
    return t;
}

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
    QVERIFY(s.beginCapture(point));
    VerificationSession::Progress p;
    for (int i = 0; i < s.header().ticksPerPoint; ++i)
        p = s.feed(true, texts);
    QVERIFY(p.done && p.complete);
}

} // namespace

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
};

void TestVerification::parsePoint_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normal"); // empty: refused
    QTest::addColumn<QString>("message");

    QTest::newRow("absolute") << "U=220"
                              << "U=220"
                              << "";
    QTest::newRow("percent, spaces, lower case") << " u = 100 % , i=50%"
                                                 << "U=100%,I=50%"
                                                 << "";
    QTest::newRow("full-width comma") << "U=220，I=5"
                                      << "U=220,I=5"
                                      << "";
    QTest::newRow("kinds without range, absolute") << "F=50,PF=1,T=25"
                                                   << "F=50,PF=1,T=25"
                                                   << "";
    QTest::newRow("negative percent, exponent") << "U=-10%,I=5e-1"
                                                << "U=-10%,I=0.5"
                                                << "";
    QTest::newRow("empty") << "  "
                           << ""
                           << "检验点为空";
    QTest::newRow("empty item") << "U=220,,I=5"
                                << ""
                                << "“U=220,,I=5” 中有空项";
    QTest::newRow("trailing comma") << "U=220,"
                                    << ""
                                    << "中有空项";
    QTest::newRow("no equals") << "U220"
                               << ""
                               << "“U220” 应写成 键=数值";
    QTest::newRow("no key") << "=220"
                            << ""
                            << "“=220” 缺少量的键";
    QTest::newRow("unknown key") << "U=220,X=1"
                                 << ""
                                 << "未知的量 “X”";
    QTest::newRow("no value") << "U="
                              << ""
                              << "“U=” 缺少数值";
    QTest::newRow("percent alone") << "U=%"
                                   << ""
                                   << "“U=%” 中的 “” 不是数值";
    QTest::newRow("garbage") << "U=abc"
                             << ""
                             << "“U=abc” 中的 “abc” 不是数值";
    QTest::newRow("unit typed") << "U=220V"
                                << ""
                                << "“220V” 不是数值";
    QTest::newRow("two percent signs") << "U=100%%"
                                       << ""
                                       << "“100%” 不是数值";
    QTest::newRow("not a finite number") << "U=nan"
                                         << ""
                                         << "“nan” 不是数值";
    QTest::newRow("key twice") << "U=1,u=2"
                               << ""
                               << "“u” 给了两次";
    QTest::newRow("percent without range") << "U=220,F=100%"
                                           << ""
                                           << "“F=100%”：频率没有量程";
    QTest::newRow("power factor percent") << "PF=50%"
                                          << ""
                                          << "功率因数没有量程";
    QTest::newRow("kind the panel lacks") << "R=100"
                                          << ""
                                          << "“R=100”：本面板没有电阻值";
}

void TestVerification::parsePoint() {
    QFETCH(QString, text);
    QFETCH(QString, normal);
    QFETCH(QString, message);
    QString why;
    const std::optional<Point> p = qd::parsePoint(text, acBoxes(), &why);
    if (normal.isEmpty()) {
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
    QTest::addColumn<QString>("point");
    QTest::addColumn<ToleranceBasis>("basis");
    QTest::addColumn<double>("accuracyClass");
    QTest::addColumn<QString>("absolute"); // "F=0.05": overrides the kind's absolute tolerance
    QTest::addColumn<int>("box");
    QTest::addColumn<QString>("reading");
    QTest::addColumn<double>("nominal");
    QTest::addColumn<double>("limit");
    QTest::addColumn<bool>("passed");

    const auto range = ToleranceBasis::Range;
    const auto reading = ToleranceBasis::Reading;
    // 0.5 % of the 250 V range is 1.25 V wherever the point lies.
    QTest::newRow("range: on the limit above")
        << "U=220" << range << 0.5 << "" << int(U1) << "221.25" << 220.0 << 1.25 << true;
    QTest::newRow("range: on the limit below")
        << "U=220" << range << 0.5 << "" << int(U1) << "218.75" << 220.0 << 1.25 << true;
    QTest::newRow("range: just over")
        << "U=220" << range << 0.5 << "" << int(U1) << "221.26" << 220.0 << 1.25 << false;
    QTest::newRow("range: second channel too")
        << "U=220" << range << 0.5 << "" << int(U2) << "218.70" << 220.0 << 1.25 << false;
    QTest::newRow("range: class 0.2")
        << "U=220" << range << 0.2 << "" << int(U1) << "220.50" << 220.0 << 0.5 << true;
    QTest::newRow("range: class 0.2 over")
        << "U=220" << range << 0.2 << "" << int(U1) << "220.51" << 220.0 << 0.5 << false;
    QTest::newRow("range: percent nominal")
        << "U=80%" << range << 0.5 << "" << int(U1) << "201.25" << 200.0 << 1.25 << true;
    QTest::newRow("range: current percent")
        << "U=220,I=100%" << range << 0.5 << "" << int(I1) << "4.975" << 5.0 << 0.025 << true;
    QTest::newRow("range: current percent over")
        << "U=220,I=100%" << range << 0.5 << "" << int(I1) << "4.974" << 5.0 << 0.025 << false;
    // 0.5 % of 220 V is 1.1 V: 221.1 - 220 is a hair above 1.1 in binary, and still on the limit.
    QTest::newRow("reading: on the limit")
        << "U=220" << reading << 0.5 << "" << int(U1) << "221.1" << 220.0 << 1.1 << true;
    QTest::newRow("reading: over, where range passes")
        << "U=220" << reading << 0.5 << "" << int(U1) << "221.2" << 220.0 << 1.1 << false;
    QTest::newRow("range: same reading passes")
        << "U=220" << range << 0.5 << "" << int(U1) << "221.2" << 220.0 << 1.25 << true;
    QTest::newRow("reading: percent of range nominal")
        << "U=40%" << reading << 0.5 << "" << int(U1) << "100.5" << 100.0 << 0.5 << true;
    // A box without a range is judged by the reading whatever the basis.
    QTest::newRow("no range: by reading")
        << "U=100" << range << 0.5 << "" << int(Bus) << "100.5" << 100.0 << 0.5 << true;
    QTest::newRow("no range: over") << "U=100" << range << 0.5 << "" << int(Bus) << "99.49" << 100.0 << 0.5
                                    << false;
    QTest::newRow("F default 0.02 Hz")
        << "F=50" << range << 0.5 << "" << int(Freq) << "50.02" << 50.0 << 0.02 << true;
    QTest::newRow("F over") << "F=50" << range << 0.5 << "" << int(Freq) << "49.97" << 50.0 << 0.02 << false;
    QTest::newRow("F overridden") << "F=50" << range << 0.5 << "F=0.05" << int(Freq) << "49.96" << 50.0
                                  << 0.05 << true;
    QTest::newRow("PF default 0.01") << "PF=1" << range << 0.5 << "" << int(Pf) << "0.990" << 1.0 << 0.01
                                     << true;
    QTest::newRow("PF over") << "PF=1" << range << 0.5 << "" << int(Pf) << "0.9899" << 1.0 << 0.01 << false;
    QTest::newRow("T default 1") << "T=25" << reading << 0.5 << "" << int(Temp) << "26.0" << 25.0 << 1.0
                                 << true;
    QTest::newRow("T over") << "T=25" << reading << 0.5 << "" << int(Temp) << "23.9" << 25.0 << 1.0 << false;
    // An absolute tolerance given for a ranged kind wins over the class.
    QTest::newRow("U absolute") << "U=220" << range << 0.5 << "U=0.3" << int(U1) << "220.31" << 220.0 << 0.3
                                << false;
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
        const QStringList kv = absolute.split('=');
        h.tolerance.absolute[kindOfKey(kv[0])] = kv[1].toDouble();
    }
    VerificationSession s(h, acBoxes());
    QString why;
    QCOMPARE(s.addPoint(point, &why), 0);
    capture(s, 0, tick({{box, reading}}));

    const Capture* c = s.result(0, Phase::AsFound);
    QVERIFY(c);
    const BoxResult r = s.evaluate(*c).at(box);
    QVERIFY(r.judged);
    QVERIFY(r.nominal && r.limit && r.error && r.mean);
    QCOMPARE(*r.nominal, nominal);
    QVERIFY2(qAbs(r.limit->value - limit) < 1e-12, qPrintable(QString::number(r.limit->value, 'g', 17)));
    QVERIFY(qAbs(*r.error - (reading.toDouble() - nominal)) < 1e-9);
    QCOMPARE(r.passed, passed);
    // Other boxes of the kind are judged at the same nominal; only this one's entry is asked about.
    const QList<Failure> failures = s.failures();
    QCOMPARE(std::any_of(failures.begin(), failures.end(), [box](const Failure& f) { return f.box == box; }),
             !passed);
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
    QVERIFY(!s.beginCapture(0)); // one capture at a time

    VerificationSession::Progress p = s.feed(true, tick({{U1, "219.0"}, {I1, "4.990"}}));
    QCOMPARE(p.good, 1);
    p = s.feed(false, tick({{U1, "999.0"}})); // a tick that failed: its stale values are not used
    QCOMPARE(p.bad, 1);
    QVERIFY(!p.done);
    p = s.feed(true, tick({{U1, "220.0"}}).mid(0, 3)); // not every box read: not used either
    QCOMPARE(p.bad, 2);
    p = s.feed(true, tick({{U1, "221.5"}, {I1, "5.010"}}));
    QCOMPARE(p.good, 2);
    QVERIFY(!p.done);
    p = s.feed(true, tick({{U1, "222.5"}, {I1, "5.030"}}));
    QVERIFY(p.done && p.complete);
    QCOMPARE(p.good, 3);
    QCOMPARE(p.needed, 3);
    QVERIFY(!s.capturing());

    const Capture* c = s.result(0, Phase::AsFound);
    QVERIFY(c && c->complete);
    QCOMPARE(c->badTicks, 2);
    QCOMPARE(c->ticks.size(), 3);
    for (const QStringList& t : c->ticks)
        QVERIFY(!t.contains("999.0"));
    const QList<BoxResult> r = s.evaluate(*c);
    QCOMPARE(*r.at(U1).mean, 221.0);
    QCOMPARE(r.at(U1).decimals, 1);
    QVERIFY(r.at(U1).judged && r.at(U1).passed);
    QVERIFY(qAbs(*r.at(U1).errorPercent - 0.4) < 1e-9); // 1 V of the 250 V range
    // The current is not in the point: its mean is kept, unjudged.
    QVERIFY(!r.at(I1).judged);
    QVERIFY(qAbs(*r.at(I1).mean - 5.01) < 1e-12);
    QCOMPARE(r.at(I1).decimals, 3);
    QVERIFY(!r.at(State).mean);
}

void TestVerification::readingThatIsNoNumber() {
    // A good tick whose judged box shows a word (open circuit) fails that box: a number is missing,
    // not merely late.
    VerificationSession s(header(2), acBoxes());
    QCOMPARE(s.addPoint("U=220,F=50"), 0);
    QVERIFY(s.beginCapture(0));
    s.feed(true, tick());
    QVERIFY(s.feed(true, tick({{U2, "断线"}})).complete);
    const QList<BoxResult> r = s.evaluate(*s.result(0, Phase::AsFound));
    QVERIFY(r.at(U2).judged && !r.at(U2).passed);
    QCOMPARE(r.at(U2).note, "读数非数值：断线");
    QVERIFY(r.at(U1).passed && r.at(Freq).passed);
    QCOMPARE(s.verdict(), Verdict::Fail);
    QCOMPARE(s.failures().size(), 1);
    QCOMPARE(s.boxes().at(s.failures().first().box).heading(), "2路电压 Text3(1)");
}

void TestVerification::notMeasuredIsNeverPass_data() {
    QTest::addColumn<QStringList>("script"); // per point: "pass", "fail", "silent", "cancel", "none",
                                             // "pass+silent" (measured, then measured again in vain)
    QTest::addColumn<Verdict>("verdict");
    QTest::addColumn<QString>("reason"); // of the last point's capture

    QTest::newRow("no point") << QStringList{} << Verdict::NotMeasured << "";
    QTest::newRow("all measured in tolerance") << QStringList{"pass", "pass"} << Verdict::Pass << "";
    QTest::newRow("second never captured") << QStringList{"pass", "none"} << Verdict::NotMeasured << "";
    QTest::newRow("module silent mid-point")
        << QStringList{"pass", "silent"} << Verdict::NotMeasured << "模块无应答";
    QTest::newRow("capture cancelled")
        << QStringList{"pass", "cancel"} << Verdict::NotMeasured << "采集已取消";
    QTest::newRow("measured again in vain")
        << QStringList{"pass+silent"} << Verdict::NotMeasured << "模块无应答";
    QTest::newRow("a failure beside a gap") << QStringList{"fail", "none"} << Verdict::Fail << "";
}

void TestVerification::notMeasuredIsNeverPass() {
    QFETCH(QStringList, script);
    QFETCH(Verdict, verdict);
    QFETCH(QString, reason);

    VerificationSession s(header(3), acBoxes());
    for (int i = 0; i < script.size(); ++i) {
        QCOMPARE(s.addPoint(i ? "U=100%" : "U=220"), i);
        const double nominal = i ? 250 : 220;
        const QStringList good = tick({{U1, QString::number(nominal)}, {U2, QString::number(nominal)}});
        const QString& what = script.at(i);
        if (what.startsWith("pass")) capture(s, i, good);
        if (what == "fail")
            capture(s, i, tick({{U1, QString::number(nominal + 2)}, {U2, QString::number(nominal)}}));
        if (what.endsWith("silent")) {
            QVERIFY(s.beginCapture(i));
            // Two good ticks in tolerance, then the module stops answering.
            s.feed(true, good);
            s.feed(true, good);
            VerificationSession::Progress p;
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
    QVERIFY(!s.capturing());
    QCOMPARE(s.verdict(), verdict);
    if (!reason.isEmpty()) {
        const Capture* c = s.result(script.size() - 1, Phase::AsFound);
        QVERIFY(c && !c->complete);
        QVERIFY2(c->reason.contains(reason), qPrintable(c->reason));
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
    s.logCalibration(e);
    QVERIFY(!s.capturing());
    QVERIFY(s.calibrated());
    QCOMPARE(s.calibrations().size(), 1);
    const QString text = s.calibrations().first().text;
    QVERIFY2(text.contains("额定值校准") && text.contains("Comv") && text.contains("05 CE 1A 30") &&
                 text.contains("Text3(1)=252.5"),
             qPrintable(text));
    QCOMPARE(s.calibrations().first().detail, e.toJson());
    const Capture* cut = s.result(0, Phase::AsFound);
    QVERIFY(cut && !cut->complete);
    QVERIFY(cut->reason.contains("校准"));

    // As left: nothing measured yet, whatever was found.
    QCOMPARE(s.finalPhase(), Phase::AsLeft);
    QCOMPARE(s.verdict(), Verdict::NotMeasured);
    capture(s, 0, tick({{U1, "250.0"}, {U2, "250.2"}}));
    QCOMPARE(s.verdict(), Verdict::NotMeasured);
    capture(s, 1, tick({{U1, "220.0"}, {U2, "220.1"}, {Freq, "50.01"}}));
    QCOMPARE(s.verdict(), Verdict::Pass);
    QVERIFY(s.failures().isEmpty());
    // Both are kept: point 1's as-found capture was complete and still fails.
    QCOMPARE(s.result(1, Phase::AsFound)->ticks.first().at(U2), "222.2");
    QCOMPARE(s.verdict(Phase::AsFound), Verdict::Fail);
    QCOMPARE(s.failures(Phase::AsFound).size(), 2);

    // A second calibration: what was left before it is no longer how the module leaves.
    s.logCalibration(QDateTime(QDate(2026, 3, 1), QTime(9, 40)), "零点校准");
    QVERIFY(!s.result(0, Phase::AsLeft) && !s.result(1, Phase::AsLeft));
    QCOMPARE(s.verdict(), Verdict::NotMeasured);
    QVERIFY(s.superseded().size() >= 3);
    QVERIFY(s.result(1, Phase::AsFound));

    // Removing a point renumbers what was kept of the others.
    QVERIFY(s.removePoint(0));
    QCOMPARE(s.pointCount(), 1);
    QCOMPARE(s.result(0, Phase::AsFound)->point, 0);
    for (const Capture& c : s.superseded())
        QCOMPARE(c.point, 0);
}

void TestVerification::referenceDue_data() {
    QTest::addColumn<QDate>("due");
    QTest::addColumn<bool>("warned");
    const QDate today(2026, 6, 15);
    QTest::newRow("past") << today.addDays(-1) << true;
    QTest::newRow("today") << today << false;
    QTest::newRow("future") << today.addYears(1) << false;
    QTest::newRow("not given") << QDate() << false;
}

void TestVerification::referenceDue() {
    QFETCH(QDate, due);
    QFETCH(bool, warned);
    const QString w =
        referenceWarning({.identity = "标准源 S/N 1", .certificate = "JD-1", .due = due}, QDate(2026, 6, 15));
    QCOMPARE(!w.isEmpty(), warned);
    if (warned) QVERIFY(w.contains(due.toString(Qt::ISODate)));
    // A past due date never stops the session.
    SessionHeader h = header(1);
    h.reference.due = due;
    VerificationSession s(h, acBoxes());
    QCOMPARE(s.addPoint("U=220"), 0);
    QVERIFY(s.beginCapture(0));
}

QTEST_MAIN(TestVerification)
#include "tst_verification.moc"
