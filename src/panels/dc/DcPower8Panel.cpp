/*
 * Builds the eight-channel DC power panel with forty value boxes: voltages 0..7, currents 8..15,
 * powers 16..23, forward energies 24..31 and reverse energies 32..39. It adds the shared
 * calibration frame, a polarity switch and an automatic check. One read of registers 0x0000-0x0037
 * per tick either shows the instant values or, with CheAutodata ticked, checks them against test
 * points picked through the AutoVerify tables. Failures are marked red and summed up in the
 * message box. The kept reply feeds the energies that afterReads() shows.
 */
#include "panels/dc/DcPowerPanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "panels/framework/AutoVerify.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QTime>

namespace qd {

namespace {
const QString kName = QStringLiteral("DcPower8Panel");

// Eight boxes from `first`, captioned "<prefix>1:".."<prefix>8:".
QList<QPair<int, QString>> channelBoxes(const QString& prefix, int first) {
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 8; ++c)
        boxes.append({first + c - 1, QStringLiteral("%1%2:").arg(prefix).arg(c)});
    return boxes;
}

// The magnitude a signed display shows: 65536 − w below zero.
double magnitude(const QByteArray& reply, int reg, double factor) {
    const int w = replyWord(reply, reg);
    // Example: w = 0xFFF6 gives 65536 − 65526 = 10, and with factor 250 the magnitude is 10 × 250
    // / 10000 = 0.25; w = 5000 gives 125.
    return (w >= 0x8000 ? 65536 - w : w) * factor / 10000.0;
}

// True only strictly outside the band, so a value exactly at expected ± tolerance passes.
bool outside(double value, double expected, double tolerance) {
    return value < expected - tolerance || value > expected + tolerance;
}
} // namespace

// energyReg 0x18 with eight channels reads sixteen two-word counters from registers 0x18..0x37,
// the last words of the polled block.
DcPower8Panel::DcPower8Panel(const PanelEnv& env)
    : DcPowerPanel(env, kName, QStringLiteral("QD-6418/6428/6438 8路单相直流功率产品测试－岚峰科仪"),
                   {.channels = 8,
                    .hint = QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)"),
                    .phaseDefault = QStringLiteral("24"),
                    .phaseCheck = QStringLiteral("相位手动"),
                    .energyReg = 0x18,
                    .energyBox = 24}) {
    // Power and energy are scaled by both ranges, so neither box alone is theirs.
    addValueSection(QStringLiteral("电压 (V)"), channelBoxes(QStringLiteral("V"), 0), kVoltage);
    addValueSection(QStringLiteral("电流 (A)"), channelBoxes(QStringLiteral("I"), 8), kCurrent);
    addValueSection(QStringLiteral("功率"), channelBoxes(QStringLiteral("P"), 16),
                    {.kind = Kind::ActivePower});
    addValueSection(QStringLiteral("正向电能"), channelBoxes(QStringLiteral("kWH"), 24),
                    {.kind = Kind::Energy});
    addValueSection(QStringLiteral("反向电能"), channelBoxes(QStringLiteral("-kWH"), 32),
                    {.kind = Kind::Energy});

    buildCommands();
    QGroupBox* settings = addCommandFrame(QStringLiteral("FraSet"), QStringLiteral("设置"));
    // Text7 holds the polarity byte that switchPolarity() sends; it starts at 1.
    addLineEdit(settings, QStringLiteral("Text7"), QStringLiteral("1"), QStringLiteral("极性(1正负/0单):"));
    addButton(settings, QStringLiteral("Command5"), QStringLiteral("极性切换"), [this] { switchPolarity(); });
    autoData_ = addCheckBox(settings, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));
    buildLinearityFrames(true);

    // A reply of at least the block's length feeds the energies; only an exact one is shown and counted.
    setReads({{.start = 0x0000,
               .count = 56,
               .timeout = 3,
               .before = [this] { valueMessage()->clear(); },
               .decode =
                   [this](const QByteArray& reply, bool) {
                       // The choice is made per reply; verify() also calls showInstant(), so
                       // ticking the box adds the comparison on top of the usual display.
                       if (autoData_->isChecked())
                           verify(reply);
                       else
                           showInstant(reply);
                   },
               .received = [this](const QByteArray& reply) { keep(reply); }}});

    // Rated value 1, the phase step, the polarity switch and the energy clear stay usable while polling.
    const QStringList setupOnly = {QStringLiteral("comi"), QStringLiteral("Comv"), QStringLiteral("Comfzjz"),
                                   QStringLiteral("Command7"), QStringLiteral("Command10")};
    // The five setupOnly controls are enabled on entering setup and disabled on entering read mode
    // and on load, so they work only while setting up.
    setModes({.setupEnables = setupOnly, .readDisables = setupOnly, .loadDisables = setupOnly});
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

void DcPower8Panel::afterReads() {
    showEnergies();
}

// Channel c uses registers c, 8 + c and 16 + c for voltage, current and power; the power is scaled
// by the product of both ranges.
void DcPower8Panel::showInstant(const QByteArray& reply) {
    const double v = voltageRange();
    const double i = currentRange();
    for (int c = 0; c < 8; ++c) {
        showSigned(reply, c, c, v);
        showSigned(reply, 8 + c, 8 + c, i);
        showSigned(reply, 16 + c, 16 + c, v * i);
    }
}

void DcPower8Panel::verify(const QByteArray& reply) {
    // An empty or zero range box becomes "1" before anything is compared with it.
    for (const QString& name : {QStringLiteral("Text1"), QStringLiteral("Text2")})
        if (fmt::leadingNumber(textOf(name)) == 0) setTextOf(name, QStringLiteral("1"));
    showInstant(reply);
    const double v = voltageRange();
    const double i = currentRange();
    // These combos are set as a side effect of each check, so afterwards they show the test point
    // matched for channel 8.
    auto* volts = qobject_cast<QComboBox*>(control(QStringLiteral("ComVolt")));
    auto* amps = qobject_cast<QComboBox*>(control(QStringLiteral("ComCurren")));
    // Marks a failing box by prefixing its text with 超标 and turning it red; a later reading shown
    // with a plus sign turns it black again.
    const auto fail = [this](int box) {
        QLineEdit* edit = valueBox(box);
        edit->setText(QStringLiteral("超标") + edit->text());
        setTextColour(edit, Qt::red);
    };
    // Each step collects its failing channels ("2路 5路") and names the step after them.
    QString message;
    // An empty list adds nothing, so the message names only failing steps, separated by one space.
    const auto report = [&message](const QStringList& channels, const QString& what) {
        if (channels.isEmpty()) return;
        message +=
            (message.isEmpty() ? QString() : QStringLiteral(" ")) + channels.join(QLatin1Char(' ')) + what;
    };

    double voltagePoint[8] = {};
    double currentPoint[8] = {};
    QStringList failed;
    for (int c = 0; c < 8; ++c) {
        // The entry AutoVerify picks for reading/range gives the test point in percent: with v =
        // 250 and an entry reading 50, the expected value is 125, and with a tolerance of 0.16% of
        // 250 (0.4) anything from 124.6 to 125.4 passes.
        const double value = magnitude(reply, c, v);
        volts->setCurrentIndex(AutoVerify::voltageItem(fmt::strNumber(value / v)));
        // voltagePoint is kept per channel for the power check further down.
        voltagePoint[c] = fmt::leadingNumber(volts->currentText());
        if (outside(value, v * voltagePoint[c] / 100.0, v * 0.16 / 100.0)) {
            fail(c);
            failed << QStringLiteral("%1路").arg(c + 1);
        }
    }
    report(failed, QStringLiteral("电压超标"));

    failed.clear();
    for (int c = 0; c < 8; ++c) {
        const double value = magnitude(reply, 8 + c, i);
        amps->setCurrentIndex(AutoVerify::currentItem(fmt::strNumber(value / i)));
        currentPoint[c] = fmt::leadingNumber(amps->currentText());
        if (outside(value, i * currentPoint[c] / 100.0, i * 0.16 / 100.0)) {
            fail(8 + c);
            failed << QStringLiteral("%1路").arg(c + 1);
        }
    }
    report(failed, QStringLiteral("电流超标"));
    // A failing current step also logs the time and all eight current boxes, including their 超标
    // marks.
    if (!failed.isEmpty()) {
        QString line = QTime::currentTime().toString(QStringLiteral("HH:mm:ss"));
        for (int c = 0; c < 8; ++c)
            line += QStringLiteral(" I%1:").arg(c + 1) + valueBox(8 + c)->text();
        logAppend(line);
    }

    failed.clear();
    for (int c = 0; c < 8; ++c) {
        const double value = magnitude(reply, 16 + c, v * i);
        // Power expects the range product times both test points: 250 V, 10 A, current point 50
        // and voltage point 100 give 1250, with a tolerance of 0.3% of 2500, which is 7.5.
        const double expected = v * i * currentPoint[c] / 100.0 * voltagePoint[c] / 100.0;
        if (outside(value, expected, v * i * 0.3 / 100.0)) {
            fail(16 + c);
            failed << QStringLiteral("%1路").arg(c + 1);
        }
    }
    report(failed, QStringLiteral(" 有功功率超标"));
    // The message box is set even when the message is empty, which clears the previous tick's
    // text.
    valueMessage()->setText(message);
}

void DcPower8Panel::switchPolarity() {
    // This explanation appears before every switch, whatever Text7 holds.
    inform(this,
           QStringLiteral("量程切换在以下文本框中输入1时代表为正负极性测量；在文本框中输入0切换单极性测量！"),
           QStringLiteral("提示"));
    const auto polarity = wholeInRange(textOf(QStringLiteral("Text7")), 0, 1);
    if (!polarity) {
        inform(this, QStringLiteral("极性值应为1(正负极性)或0(单极性)！"), QStringLiteral("提示"));
        return;
    }
    // The polarity byte, 0 or 1, is appended to the fixed request prefix.
    QByteArray request = QByteArray::fromHex("06004E00");
    request.append(static_cast<char>(*polarity));
    const Reply r = exchange(request, {.expect = 8, .timeout = 0.5});
    // An aborted or unanswered switch is neither counted nor logged.
    if (r.outcome == Outcome::Aborted || r.bytes.isEmpty()) return;
    setReplyCount(static_cast<int>(r.size()));
    logAppend(fmt::dumpBytes(r.bytes, 8));
}

namespace {
// Registered with the AutoVerify guard in its skeleton and a factory the framework calls by name.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new DcPower8Panel(env); },
});
} // namespace

} // namespace qd
