/*
 * Defines the 24-channel fully isolated DC panel as an AcPanel definition: one block of 24
 * registers shown in 24 boxes and split into halves of 12. The constructor redescribes channels
 * 13-24 as currents against the second range and adds a single-channel correction button. That
 * button sends group 0x1A with a code and a 16-bit value. The value is either typed by hand or
 * computed by automaticCorrection from the range and the value on screen. The channel-button list
 * defined here is also used by the 24-channel panel with the total voltage.
 */
#include "panels/dc/Dc24Panel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace qd {
namespace {
const QString kName = QStringLiteral("Dc24Panel");
using Definition = AcPanel::Definition;
using Kind = CommandRow::Kind;

// The channels whose automatic correction is always 0.
bool fixedChannel(int c) {
    // Every fourth channel from 1: 1, 5, 9, 13, 17 and 21.
    return c == 1 || c == 5 || c == 9 || c == 13 || c == 17 || c == 21;
}

Definition dc24Definition() {
    // Command7 is not in this list, so setup mode never enables it, while read mode still disables
    // it.
    const QStringList calibration{"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "FraOrder"};
    return {
        .panel = kName,
        .title = "QD-624 24路全隔离直流产品测试窗口",
        .channels = 24,
        .split = 12,
        .rangeCaptions = {"1-12路量程:", "13-24路量程:"},
        .rangeDefaults = {"10000", "10000"},
        .rangeUnits = {"V/A", "V/A"},
        .ranges = AcPanel::Ranges::FromSelection,
        .rangeHint = "注:量程参数请对照产品标签上的输入量程填入",
        .blocks = {{.start = 0x0000,
                    .count = 24,
                    .fields = {{.reg = 0,
                                .n = 24,
                                .enc = AcPanel::Enc::Magnitude,
                                .box = 1,
                                .title = "通道值",
                                .caption = "%1路:",
                                // Channels 13-24 are currents, described by the panel.
                                .what = {.kind = qd::Kind::Voltage, .range = "Text1(0)"}}}}},
        // A step the module leaves unanswered keeps its echo alone.
        .commands =
            {
                {.name = "comi",
                 .caption = "零点调试1",
                 .step =
                     {.request = cal::request(0x0A, 0x30), .expected = 18, .timeout = 13, .addCount = false}},
                {.name = "Comv",
                 .caption = "额定2置初值",
                 .step = {.request = cal::request(0x1A, 0x34),
                          .expected = 5,
                          .timeout = 13,
                          .log = " CE 1A 34 =>",
                          .addCount = false}},
                {.name = "comzbzj",
                 .caption = "额定值校正1",
                 .step = {.request = cal::request(0x1A, 0x32),
                          .expected = 18,
                          .timeout = 13,
                          .confirmText = cal::ratedConfirm()}},
                {.name = "Command10",
                 .caption = "额定值校正2",
                 .step = {.request = cal::request(0x1A, 0x33),
                          .expected = 48,
                          .timeout = 5,
                          .confirmText = cal::ratedConfirm()}},
                // Present but never enabled on this panel.
                {.name = "Command7",
                 .caption = "置初始相位值",
                 .kind = Kind::PhaseValue,
                 .step = {.expected = 8, .timeout = 0.5}},
            },
        .channelButtons = dc24ChannelButtons(),
        .linearity = AcPanel::Linearity::EmptyLists,
        .modes = {.setupEnables = calibration,
                  .readDisables = calibration + QStringList{"ComPhaseAngle", "Command7"}},
    };
}
} // namespace

// Returns 24 tuples of name, caption and the channel the button writes. ComV1..ComV12 are
// captioned V1..V9 and then 10..12; ComI1..ComI12 are captioned, and write, 13..24.
QList<std::tuple<QString, QString, QString>> dc24ChannelButtons() {
    QList<std::tuple<QString, QString, QString>> buttons;
    for (int c = 1; c <= 12; ++c) {
        const QString n = QString::number(c);
        buttons.append({QStringLiteral("ComV") + n, c <= 9 ? QStringLiteral("V") + n : n, n});
    }
    for (int k = 1; k <= 12; ++k)
        buttons.append({QStringLiteral("ComI%1").arg(k), QString::number(12 + k), QString::number(12 + k)});
    return buttons;
}

Dc24Panel::Dc24Panel(const PanelEnv& env) : AcPanel(env, dc24Definition()) {
    // The halves take the voltage and the current range of the selected module.
    QStringList currents;
    for (int k = 13; k <= 24; ++k)
        currents << QStringLiteral("Text3(%1)").arg(k);
    // The definition describes all 24 boxes as voltages against Text1(0); this overrides the
    // second half.
    describe(currents, {.kind = qd::Kind::Current, .range = QStringLiteral("Text1(1)")});
    auto* frame = findChild<QGroupBox*>(QStringLiteral("FraCal"));
    // Comfzjz appears in the mode lists but not among the definition's commands, so its button is
    // added here.
    addButton(frame, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"), [this] { correctChannel(); });
    setTextOf(QStringLiteral("Label_checkoutsendtxt"), QStringLiteral("对应单路校准路号:"));
    setTextOf(QStringLiteral("Label_Txt_Phase"), QStringLiteral("单路校准修正值"));
    setTextOf(QStringLiteral("Check_Phase"), QStringLiteral("手动"));
    auto* note = addLabel(frame, QStringLiteral("Label_decrease"), QStringLiteral("25-48为偏高减少命令"));
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // The note goes on a new last row spanning two columns.
    grid->addWidget(note, grid->rowCount(), 0, 1, 2);
    load();
}

std::optional<Dc24Panel::Correction> Dc24Panel::automaticCorrection(int c, double range, double shown) {
    // Fixed channels send their own code with 0. For any other channel the code is c when the
    // shown value is at or below the range, and c + 24 when it is above. Channel 2 at range 10000
    // showing 10012.5 gives d = 12 (half to even) and code 26; showing 9990.4 it gives 10 and code
    // 2.
    if (fixedChannel(c)) return Correction{.code = c, .value = 0};
    // One rounding of the whole difference, so the low byte can never reach 256.
    const bool high = range < shown;
    const double d = fmt::roundHalfEven(high ? shown - range : range - shown);
    // A difference above 65535 cannot be sent as two bytes.
    if (d > 65535) return std::nullopt;
    return Correction{.code = high ? c + 24 : c, .value = static_cast<int>(d)};
}

void Dc24Panel::correctChannel() {
    const QString box = textOf(QStringLiteral("checkoutsendtxt"));
    // A leading number of 49 or more returns without a prompt; other text outside 1..48 gets the
    // prompt.
    if (fmt::leadingNumber(box) >= 49) return;
    const auto c = wholeInRange(box, 1, 48);
    if (!c) {
        inform(this, QStringLiteral("单路校准路号应为1到48之间的整数！"), QStringLiteral("提示"));
        return;
    }
    Correction correction{.code = *c, .value = 0};
    // In manual mode the typed code is sent unchanged, so codes 25-48 choose the decrease form
    // directly.
    if (findChild<QCheckBox*>(QStringLiteral("Check_Phase"))->isChecked()) {
        const auto v = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 65535);
        if (!v) {
            inform(this, QStringLiteral("修正值应为0到65535之间的整数！"), QStringLiteral("提示"));
            return;
        }
        correction.value = *v;
    } else if (*c > 24) {
        // Codes 25-48 have no value box to compute from.
        inform(this, QStringLiteral("请勾选手动并输入修正值"), QStringLiteral("提示"));
        return;
    } else {
        // Channels 1-12 take the first range box and 13-24 the second; the shown value is the
        // leading number in the channel's box.
        const double range = rangeValue(*c <= 12 ? QStringLiteral("Text1(0)") : QStringLiteral("Text1(1)"));
        const double shown = fmt::leadingNumber(textOf(QStringLiteral("Text3(%1)").arg(*c)));
        const auto automatic = automaticCorrection(*c, range, shown);
        if (!automatic) {
            inform(this, QStringLiteral("修正值超出范围，应小于65536！"), QStringLiteral("提示"));
            return;
        }
        correction = *automatic;
    }
    // The value goes high byte first, so 300 is sent as 0x01, 0x2C. The log shows the channel text
    // as it was typed.
    runCalibration({.request = cal::requestWith(0x1A, static_cast<quint8>(correction.code),
                                                {correction.value >> 8, correction.value & 0xFF}),
                    .expected = 5,
                    .timeout = 13,
                    .log = QStringLiteral(" 1A  =>第") + box + QStringLiteral("路返回:")});
}

namespace {
// Polls every 200 and uses the skeleton's defaults otherwise.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 200},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Dc24Panel(env); },
});
} // namespace

} // namespace qd
