/*
 * Implements the base shared by the DC power panels: range boxes Text1/Text2 with defaults 250 V
 * and 10 A, the message box Text5, the signed display, a kept copy of the first polled block, and
 * the calibration frame. Subclasses call buildCommands() while building, pass their first read's
 * reply through keep(), and call showEnergies() after each tick. data_ is always 112 bytes: zero
 * at first, and replaced only by an equally long slice, so the energy words it indexes always
 * exist.
 */
#include "panels/dc/DcPowerPanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QCheckBox>
#include <QColor>
#include <QGroupBox>
#include <QLineEdit>
#include <cmath>

namespace qd {

namespace {
// Registers 0x0000-0x0037: the whole first block of the 8- and 4-channel modules.
constexpr int kBlockRegisters = 56;

// Word k of the kept data, high byte first; k must stay below 56 for the 112-byte data_.
int wordAt(const QByteArray& data, int k) {
    return (static_cast<quint8>(data[2 * k]) << 8) | static_cast<quint8>(data[2 * k + 1]);
}

// The number a typed box starts with ("6C" gives 6), when it is whole and within low..high.
std::optional<int> leadingWhole(const QString& text, int low, int high) {
    // Example: "6C" gives 6 and " 12" gives 12, while "-1", ".5", "2.5", or "300" with high 255
    // give nothing.
    const QString t = text.trimmed();
    if (t.isEmpty() || !t[0].isDigit()) return std::nullopt;
    const double v = fmt::leadingNumber(t);
    if (v != std::floor(v) || v < low || v > high) return std::nullopt;
    return static_cast<int>(v);
}
} // namespace

DcPowerPanel::DcPowerPanel(const PanelEnv& env, const QString& panelName, const QString& title,
                           const Shape& shape)
    : TestPanel(env, panelName, title), shape_(shape), data_(2 * kBlockRegisters, '\0') {
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("电压量程:"), QStringLiteral("电流量程:")},
                  {QStringLiteral("250"), QStringLiteral("10")}, {QStringLiteral("V"), QStringLiteral("A")},
                  shape.hint);
    text1_ = findChild<QLineEdit*>(QStringLiteral("Text1"));
    text2_ = findChild<QLineEdit*>(QStringLiteral("Text2"));
    // An untitled section that holds only Text5, where the verification results go.
    QGroupBox* message = addValueSection(QString(), {});
    text5_ = addLineEdit(message, QStringLiteral("Text5"), QString(), QStringLiteral("检验结果:"));
}

double DcPowerPanel::voltageRange() const {
    return fmt::leadingNumber(text1_->text());
}

double DcPowerPanel::currentRange() const {
    return fmt::leadingNumber(text2_->text());
}

void DcPowerPanel::showSigned(const QByteArray& reply, int reg, int box, double factor) {
    const QString text =
        dc::signedDisplay(replyByte(reply, 3 + 2 * reg), replyByte(reply, 4 + 2 * reg), factor, 10000, 4);
    QLineEdit* edit = valueBox(box);
    edit->setText(text);
    if (text.startsWith(QLatin1Char('+'))) setTextColour(edit, Qt::black);
}

void DcPowerPanel::keep(const QByteArray& reply) {
    // The reply needs 117 bytes: 3 before the data, 112 of data and 2 after. Only the data are
    // kept, so data_ keeps its 112-byte length.
    if (reply.size() >= 5 + 2 * kBlockRegisters) data_ = reply.mid(3, 2 * kBlockRegisters);
}

void DcPowerPanel::showEnergies() {
    // The energies scale with the product of both ranges.
    const double scale = voltageRange() * currentRange();
    // Counter k takes the two words at energyReg + 2k. On eight channels, counter 0 reads
    // 0x18/0x19 into box 24, and counter 8 reads 0x28/0x29 into box 32, the first reverse one.
    for (int k = 0; k < 2 * shape_.channels; ++k) {
        const int reg = shape_.energyReg + 2 * k;
        valueBox(shape_.energyBox + k)
            ->setText(dc::energy(wordAt(data_, reg), wordAt(data_, reg + 1), scale, 4));
    }
}

QGroupBox* DcPowerPanel::buildCommands() {
    QGroupBox* f = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    addButton(f, QStringLiteral("comi"), QStringLiteral("零点调试1"),
              [this] { zeroStep(0x30, QStringLiteral(" 0A 30 =>")); });
    addButton(f, QStringLiteral("Comv"), QStringLiteral("零点调试2"),
              [this] { zeroStep(0x31, QStringLiteral(" CE 0A 31 =>")); });
    addButton(f, QStringLiteral("comzbzj"), QStringLiteral("额定值校正1"),
              [this] { ratedStep(0x32, QStringLiteral(" 1A 32 =>")); });
    addButton(f, QStringLiteral("Command10"), QStringLiteral("额定值校正2"),
              [this] { ratedStep(0x33, QStringLiteral(" 1A 33 =>")); });
    addButton(f, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"), [this] { singleChannel(); });
    addButton(f, QStringLiteral("Command7"), QStringLiteral("置初始相位值"),
              [this] { runPhaseValue(8, 0.5); });
    addButton(f, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"), [this] { phaseByChannel(); });
    // Whatever comes back is shown, so a longer answer is taken.
    addEnergyClear(f, {.accept = Accept::AtLeast});
    addCommandBox(f, QStringLiteral("6C"));
    addLineEdit(f, QStringLiteral("Txt_Phase"), shape_.phaseDefault, QStringLiteral("相位值:"));
    checkPhase_ = addCheckBox(f, QStringLiteral("Check_Phase"), shape_.phaseCheck);

    // Voltage channel k has the code 2k, current channel k the code 2k - 1.
    for (int k = 1; k <= 12; ++k) {
        const QString number = QString::number(k);
        // From 10 on, the caption drops the letter: ComV10 is captioned "10" and sends code 20.
        addChannelButton(QStringLiteral("ComV%1").arg(k), k <= 9 ? QStringLiteral("V") + number : number,
                         QString::number(2 * k));
    }
    for (int k = 1; k <= 12; ++k) {
        const QString number = QString::number(k);
        addChannelButton(QStringLiteral("ComI%1").arg(k), k <= 9 ? QStringLiteral("I") + number : number,
                         QString::number(2 * k - 1));
    }
    return f;
}

// A step the module does not answer leaves its echo line alone in the debug box.
void DcPowerPanel::zeroStep(quint8 code, const QString& log) {
    // The zero steps await 26 bytes and do not add to the reply count.
    runCalibration(
        {.request = cal::request(0x0A, code), .expected = 26, .timeout = 13, .log = log, .addCount = false});
}

void DcPowerPanel::ratedStep(quint8 code, const QString& log) {
    // The rated steps ask for confirmation first, then await 26 bytes and count the reply.
    runCalibration({.request = cal::request(0x1A, code),
                    .expected = 26,
                    .timeout = 13,
                    .confirmText = cal::ratedConfirm(),
                    .log = log});
}

void DcPowerPanel::singleChannel() {
    // The channel goes out as one byte: a typo must not become another channel's calibration.
    const auto channel = leadingWhole(textOf(QStringLiteral("checkoutsendtxt")), 0, 255);
    if (!channel) {
        inform(this, QStringLiteral("通道号应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // No echo line: the debug box shows the reply alone.
    logSet(QString());
    // The byte after 0x1A is the channel itself, so "6C" sends 6; the module's answer is awaited
    // as 5 bytes.
    runCalibration({.request = cal::request(0x1A, static_cast<quint8>(*channel)),
                    .expected = 5,
                    .timeout = 5,
                    .noLog = true,
                    .addCount = false,
                    .spacing = CalibrationStep::Spacing::Before});
}

void DcPowerPanel::phaseByChannel() {
    // These modules measure no power factor: the phase byte can only be typed.
    if (!checkPhase_->isChecked()) {
        inform(this, QStringLiteral("本模块无功率因数，请勾选手动并输入相位值！"), QStringLiteral("提示"));
        return;
    }
    // 191 is the highest channel whose byte, channel + 64, still fits: 191 + 64 = 255, and channel
    // 3 goes out as 67.
    const auto channel = leadingWhole(textOf(QStringLiteral("checkoutsendtxt")), 0, 191);
    if (!channel) {
        inform(this, QStringLiteral("通道号应为0到191之间的整数！"), QStringLiteral("提示"));
        return;
    }
    const auto phase = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 255);
    if (!phase) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    const Reply r = exchange(
        cal::requestWith(0x2A, static_cast<quint8>(*channel + 64), {*phase, guard::kCalibrationTail[1]}),
        {.expect = 8, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    // The debug box is cleared once the exchange ends. An empty reply leaves it empty, and an
    // aborted one leaves it as it was.
    logSet(QString());
    if (r.bytes.isEmpty()) return;
    logSet(fmt::dumpBytes(r.bytes, 8));
    setReplyCount(static_cast<int>(r.size()));
}

} // namespace qd
