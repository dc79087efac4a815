/*
 * Checks one module reply against the test points chosen in the panel's lists, writing each
 * decoded value into a Text3(k) box and marking out-of-tolerance ones red with "超标". Both check
 * entry points read registers through replyWord. Each selects a list item from the measured
 * fraction of the range and then reads that item's number back through point(), so every select
 * must come before the point() that uses it. Failure names accumulate in Text5, and only check()
 * clears it, by overwriting it on a phase-A voltage failure.
 */
#include "panels/framework/AutoVerify.h"

#include "core/Format.h"
#include "panels/framework/TestPanel.h"
#include "core/ValueHelpers.h"

#include <QComboBox>
#include <QLineEdit>
#include <QPalette>
#include <QTime>

namespace qd {

namespace {
// Drops the sign bit; sign-and-magnitude words keep their size in bits 0-14.
int masked(int w) {
    return w & 0x7FFF;
}
// Sign and magnitude: bit 15 is the sign, the rest the value.
double signedMagnitude(int w) {
    // Example: 0x8000 | 5000 gives -5000, and 5000 gives +5000.
    return (w & 0x8000) ? -masked(w) : masked(w);
}
// Always carries an explicit sign, so a positive power reads like "+12.3400".
QString signedText(double v) {
    return (v < 0 ? QStringLiteral("-") : QStringLiteral("+")) + fmt::fixed(std::abs(v), 4);
}
// Colours only the text role, so the box background stays as it was; a missing control is ignored.
void paint(QWidget* w, const QColor& colour) {
    if (!w) return;
    QPalette pal = w->palette();
    pal.setColor(QPalette::Text, colour);
    w->setPalette(pal);
}
// The bounds themselves pass: 50.16 is inside a point of 50 with tolerance 0.16.
bool outside(double value, double expected, double tolerance) {
    return value < expected - tolerance || value > expected + tolerance;
}
} // namespace

AutoVerify::AutoVerify(TestPanel& panel, std::function<void(const QString&)> appendLog, AutoVerifyLayout layout)
    : panel_(panel), appendLog_(std::move(appendLog)), layout_(layout) {}

QStringList AutoVerify::voltagePoints() {
    return {QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("20"), QStringLiteral("0 ")};
}

QStringList AutoVerify::currentPoints() {
    return {QStringLiteral("100"), QStringLiteral("70"), QStringLiteral("50"), QStringLiteral("20"),
            QStringLiteral("10"),  QStringLiteral("5   "), QStringLiteral("0")};
}

QStringList AutoVerify::anglePoints() {
    return {QStringLiteral("0 "), QStringLiteral("30"),  QStringLiteral("45"), QStringLiteral("60"),
            QStringLiteral("135"), QStringLiteral("225"), QStringLiteral("315")};
}

// Picks from voltagePoints by the third character: " .5" gives '5' and item 1 (50), " .2" gives
// item 2 (20), " .9987" gives item 0 (100). " 1" has no third character and starts with '1', so it
// gives item 0. Anything else, such as " .0517", gives item 3 ("0 ").
int AutoVerify::voltageItem(const QString& ratioText) {
    const QChar third = ratioText.size() >= 3 ? ratioText[2] : QChar();
    if (third == '5' || third == '4') return 1;
    if (third == '2' || third == '1') return 2;
    if (third == '9') return 0;
    return ratioText.trimmed().startsWith('1') ? 0 : 3;
}

// Picks from currentPoints. Example: " .7" gives "7", which sorts between "68" and "72", so it
// gives item 1 (70). " .0517" gives "05", which is item 5, and " .1" gives item 4. " 1" has an
// empty pair and starts with '1', so it gives item 0. " .0" matches nothing and gives item 6.
int AutoVerify::currentItem(const QString& ratioText) {
    // Text comparisons, as the digits come: " .5" gives "5", which lies between "48" and "52".
    const QString two = ratioText.mid(2, 2);
    const auto between = [&](const char* low, const char* high) {
        return two.compare(QLatin1String(low)) >= 0 && two.compare(QLatin1String(high)) <= 0;
    };
    if (between("68", "72")) return 1;
    if (between("48", "52")) return 2;
    if (between("18", "22")) return 3;
    if (between("08", "12") || two == QLatin1String("1")) return 4;
    if (between("04", "05")) return 5;
    if (ratioText.trimmed().startsWith('1') || two.compare(QLatin1String("98")) >= 0) return 0;
    return 6;
}

// The item indexes anglePoints: "+0.7" gives 45 degrees, or 315 when the reactive power is
// negative. "-0.7" gives 135, or 225 when it is negative. Any other text gives item -1 with cos
// and sin 0.
AutoVerify::Angle AutoVerify::angle(const QString& pfText, bool reactiveNegative) {
    const QString head = pfText.left(4);
    if (head == QLatin1String("+1.0") || head == QLatin1String("+0.9")) return {0, 1.0, 0.0};
    if (head == QLatin1String("+0.8")) return {1, 0.866, 0.5};
    if (head == QLatin1String("+0.7")) return reactiveNegative ? Angle{6, 0.7071, -0.7071} : Angle{2, 0.7071, 0.7071};
    if (head == QLatin1String("+0.5")) return {3, 0.5, 0.866};
    if (head == QLatin1String("-0.7"))
        return reactiveNegative ? Angle{5, -0.7071, -0.7071} : Angle{4, -0.7071, 0.7071};
    return {-1, 0.0, 0.0};
}

// Bounds are ±0.35 % of cos. When cos is negative, as -0.7071 is, cos*0.9965 lies above
// cos*1.0035, so the second-quadrant branch tests against the two bounds the other way round. With
// cos 0 both bounds are 0, and any nonzero value fails.
bool AutoVerify::powerFactorFails(double value, double cos, bool secondQuadrant) {
    const double lower = cos * 0.9965;
    const double upper = cos * 1.0035;
    if (secondQuadrant) return value > lower || value < upper;
    return value < lower || value > upper;
}

QString AutoVerify::box(int k) const {
    return QStringLiteral("Text3(%1)").arg(k);
}

void AutoVerify::setBox(int k, const QString& text) {
    panel_.setTextOf(box(k), text);
}

// Appends to whatever the box already holds, so a value that fails twice before the box is
// rewritten carries "超标" twice.
void AutoVerify::fail(int k) {
    panel_.setTextOf(box(k), panel_.textOf(box(k)) + QStringLiteral("超标"));
    paint(panel_.control(box(k)), Qt::red);
}

void AutoVerify::select(const QString& list, int item) {
    if (auto* combo = qobject_cast<QComboBox*>(panel_.control(list))) combo->setCurrentIndex(item);
}

// Reads the number at the start of the list's current text, for example 50 from "50", and gives
// 0.0 when the control is not a combo box.
double AutoVerify::point(const QString& list) const {
    auto* combo = qobject_cast<QComboBox*>(panel_.control(list));
    return combo ? fmt::leadingNumber(combo->currentText()) : 0.0;
}

// Writes "1" into an empty or zero range box, so the scaling below never multiplies by zero, and
// returns the number now in the box.
double AutoVerify::rangeOf(const QString& name) {
    const QString text = panel_.textOf(name);
    if (text.isEmpty() || fmt::leadingNumber(text) == 0) panel_.setTextOf(name, QStringLiteral("1"));
    return fmt::leadingNumber(panel_.textOf(name));
}

void AutoVerify::check(const QByteArray& reply) {
    const auto word = [&](int k) { return replyWord(reply, k); };
    const QString text5 = QStringLiteral("Text5");
    const QString names[3] = {QStringLiteral("A相"), QStringLiteral(" B相"), QStringLiteral(" C相")};

    // Voltages.
    const double v = rangeOf(layout_.voltageRangeBox);
    // 0.16 % of the range: with v = 100, a phase of 50 passes between 49.84 and 50.16.
    double tolerance = v * 0.16 / 100.0;
    bool failed = false;
    for (int p = 0; p < 3; ++p) {
        // Word 10000 is the full range: a word of 5000 with v = 100 gives 50, ratio " .5", item 1,
        // point 50.
        const double value = masked(word(layout_.voltageRegs[p])) * v / 10000.0;
        setBox(layout_.voltageBoxes[p], fmt::generalNumber(value));
        // Each phase reselects ComVolt, so phase C's choice is the one left for vp below.
        select(QStringLiteral("ComVolt"), voltageItem(fmt::strNumber(value / v)));
        if (outside(value, v * point(QStringLiteral("ComVolt")) / 100.0, tolerance)) {
            fail(layout_.voltageBoxes[p]);
            // A phase-A failure replaces Text5, so a new reply starts fresh; B and C append their
            // names.
            panel_.setTextOf(text5, p == 0 ? names[0] : panel_.textOf(text5) + names[p]);
            failed = true;
        }
    }
    if (failed) panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral("电压超标"));

    // Currents.
    const double i = rangeOf(layout_.currentRangeBox);
    tolerance = i * 0.16 / 100.0;
    QString collected;
    for (int p = 0; p < 3; ++p) {
        // Same scaling as the voltages; the log line below is written only when some phase failed.
        const double value = masked(word(layout_.currentRegs[p])) * i / 10000.0;
        setBox(layout_.currentBoxes[p], fmt::generalNumber(value));
        select(QStringLiteral("ComCurren"), currentItem(fmt::strNumber(value / i)));
        if (outside(value, i * point(QStringLiteral("ComCurren")) / 100.0, tolerance)) {
            fail(layout_.currentBoxes[p]);
            collected += QLatin1Char(' ') + names[p].trimmed();
        }
    }
    if (!collected.isEmpty()) {
        panel_.setTextOf(text5, panel_.textOf(text5) + collected + QStringLiteral("电流超标"));
        appendLog_(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + QStringLiteral(" A:") +
                   panel_.textOf(box(layout_.currentBoxes[0])) + QStringLiteral(" B:") +
                   panel_.textOf(box(layout_.currentBoxes[1])) + QStringLiteral(" C:") +
                   panel_.textOf(box(layout_.currentBoxes[2])));
    }
    // Modules without power registers end here, and their remaining registers are never read.
    if (layout_.extent == AutoVerifyLayout::Extent::VoltagesAndCurrents) return;

    // Power factor and the test angle.
    const double pf = signedMagnitude(word(layout_.pfReg)) / 10000.0;
    // The shown power factor keeps the sign bit separately, so "+0.7071" or "-0.7071" can be
    // matched by angle().
    const QString pfText = ((word(layout_.pfReg) & 0x8000) ? QStringLiteral("-") : QStringLiteral("+")) +
                           fmt::fixed(masked(word(layout_.pfReg)) / 10000.0, 4);
    setBox(layout_.pfBox, pfText);
    const Angle a = angle(pfText, (word(layout_.reactiveReg) & 0x8000) != 0);
    select(QStringLiteral("Comphase"), a.item);

    const double vp = point(QStringLiteral("ComVolt"));
    const double ip = point(QStringLiteral("ComCurren"));
    // Power tolerance is 0.3 % of the three-phase full scale 3·v·i. The phase powers below use
    // this same value.
    const double powerTolerance = 3.0 * v * i * 0.3 / 100.0;
    const double active = signedMagnitude(word(layout_.activeReg)) * 3.0 * v * i / 10000.0;
    setBox(layout_.activeBox, signedText(active));
    // Expected total active power: 3·v·i scaled by the current and voltage points and cos. Only
    // this failure makes Text5 visible.
    if (outside(active, 3.0 * v * i * ip / 100.0 * vp / 100.0 * a.cos, powerTolerance)) {
        fail(layout_.activeBox);
        if (QWidget* w = panel_.control(text5)) w->setVisible(true);
        panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral(" 有功功率超标"));
    }
    const double reactive = signedMagnitude(word(layout_.reactiveReg)) * 3.0 * v * i / 10000.0;
    setBox(layout_.reactiveBox, signedText(reactive));
    if (outside(reactive, 3.0 * v * i * ip / 100.0 * vp / 100.0 * a.sin, powerTolerance)) {
        fail(layout_.reactiveBox);
        panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral(" 无功功率超标"));
    }
    // The "-0.7" head selects the swapped bounds for 135 and 225 degrees.
    if (powerFactorFails(pf, a.cos, pfText.left(4) == QLatin1String("-0.7"))) {
        fail(layout_.pfBox);
        panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral(" 功率因数超标"));
    }

    // Frequency, in thousandths here.
    const double f = word(layout_.frequencyReg) / 1000.0;
    setBox(layout_.frequencyBox, fmt::generalNumber(f));
    // Frequency is judged only while phase A shows a nonzero voltage text, so a source switched
    // off does not flag it.
    if (panel_.textOf(box(layout_.voltageBoxes[0])) != QLatin1String("0") && (f < 49 || f > 61)) {
        paint(panel_.control(box(layout_.frequencyBox)), Qt::red);
        setBox(layout_.frequencyBox, panel_.textOf(box(layout_.frequencyBox)) + QStringLiteral("不正常"));
    }

    const QString phaseNames[3] = {QStringLiteral(" Pa有功功率超标"), QStringLiteral(" Pb有功功率超标"),
                                   QStringLiteral(" Pc有功功率超标")};
    for (int p = 0; p < 3; ++p) {
        // A single phase scales by v·i rather than 3·v·i, so its expected value is a third of the
        // total's.
        const double power = signedMagnitude(word(layout_.phasePowerRegs[p])) * v * i / 10000.0;
        setBox(layout_.phasePowerBoxes[p], signedText(power));
        if (outside(power, v * i * ip / 100.0 * vp / 100.0 * a.cos, powerTolerance)) {
            fail(layout_.phasePowerBoxes[p]);
            panel_.setTextOf(text5, panel_.textOf(text5) + phaseNames[p]);
        }
    }
}

void AutoVerify::checkChannels(const QByteArray& reply, const ChannelVerifyLayout& layout) {
    const auto word = [&](int k) { return replyWord(reply, k); };
    // The normal decode's signed values: 65536 - w below zero.
    const auto twos = [](int w) { return (w & 0x8000) ? w - 65536 : w; };
    const QString text5 = QStringLiteral("Text5");

    const double v = rangeOf(layout.voltageRangeBox);
    // The voltage box is not rewritten here; fail() appends to the text left by the normal decode.
    const double voltage = masked(word(layout.voltageReg)) * v / 10000.0;
    select(QStringLiteral("ComVolt"), voltageItem(fmt::strNumber(voltage / v)));
    if (outside(voltage, v * point(QStringLiteral("ComVolt")) / 100.0, v * 0.16 / 100.0)) {
        fail(layout.voltageBox);
        panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral("电压超标"));
    }
    const double vp = point(QStringLiteral("ComVolt"));

    // Each current picks its own point; its power is checked against that point.
    const double i = rangeOf(layout.currentRangeBox);
    // Holds one point per channel in layout order, so index c below matches channels[c].
    QList<double> currentPoints;
    QString collected;
    QString logged;
    for (const auto& ch : layout.channels) {
        const double value = masked(word(ch.currentReg)) * i / 10000.0;
        select(QStringLiteral("ComCurren"), currentItem(fmt::strNumber(value / i)));
        currentPoints.append(point(QStringLiteral("ComCurren")));
        if (outside(value, i * currentPoints.last() / 100.0, i * 0.16 / 100.0)) {
            fail(ch.currentBox);
            collected += QStringLiteral(" I%1").arg(ch.number);
            logged += QStringLiteral(" I%1:").arg(ch.number) + panel_.textOf(box(ch.currentBox));
        }
    }
    if (!collected.isEmpty()) {
        panel_.setTextOf(text5, panel_.textOf(text5) + collected + QStringLiteral("电流超标"));
        appendLog_(QTime::currentTime().toString(QStringLiteral("HH:mm:ss")) + logged);
    }

    const double tolerance = v * i * 0.3 / 100.0;
    for (int c = 0; c < layout.channels.size(); ++c) {
        const auto& ch = layout.channels[c];
        const int pfWord = word(ch.pfReg);
        const QString pfText = ((pfWord & 0x8000) ? QStringLiteral("-") : QStringLiteral("+")) +
                               fmt::fixed(std::abs(twos(pfWord)) / 10000.0, 4);
        // A channel without a reactive register counts as positive, giving 45 rather than 315, or
        // 135 rather than 225.
        const bool reactiveNegative = ch.reactiveReg >= 0 && (word(ch.reactiveReg) & 0x8000) != 0;
        const Angle a = angle(pfText, reactiveNegative);
        select(QStringLiteral("Comphase"), a.item);
        // Per channel the full scale is v·i, and the tolerance is 0.3 % of it.
        const double power = twos(word(ch.powerReg)) * v * i / 10000.0;
        if (outside(power, v * i * currentPoints[c] / 100.0 * vp / 100.0 * a.cos, tolerance)) {
            fail(ch.powerBox);
            panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral(" P%1有功功率超标").arg(ch.number));
        }
        if (powerFactorFails(twos(pfWord) / 10000.0, a.cos, pfText.left(4) == QLatin1String("-0.7"))) {
            fail(ch.pfBox);
            panel_.setTextOf(text5, panel_.textOf(text5) + QStringLiteral(" COS%1功率因数超标").arg(ch.number));
        }
    }
}

} // namespace qd
