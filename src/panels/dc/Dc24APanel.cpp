/*
 * Defines a 24-channel DC panel as an AcPanel definition: one block of 24 registers shown in 21
 * boxes, the first a total voltage and the rest channel currents, plus its own calibration
 * commands. The constructor relabels the boxes, adds four hidden boxes captioned for channels
 * 21-24, and adds a range-write button to the calibration frame. beforeReads keeps those four
 * boxes hidden and the two rated-correction captions in place.
 */
#include "panels/dc/Dc24APanel.h"

#include "core/SelectedModule.h"
#include "panels/dc/Dc24Panel.h"

#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace qd {
namespace {
const QString kName = QStringLiteral("Dc24APanel");
using Kind = CommandRow::Kind;

// Text3(1) is the total voltage (register 0, Text1(0)); Text3(2..21) channels 1-20 (Text1(1)).
constexpr int kShownBoxes = 21;

AcPanel::Definition dc24ADefinition() {
    // These buttons are enabled in setup mode and disabled while reading, and ComPhaseAngle is
    // disabled along with them.
    const QStringList calibration{"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7", "FraOrder"};
    // An unanswered step keeps its echo alone.
    const auto plain = [](const char* name, const char* caption, quint8 group, quint8 code, const char* log,
                          bool added, const QString& confirm = {}) {
        // Every plain step sends only its group and code, waits up to 13 for 38 bytes, and passes
        // added on as addCount.
        return CommandRow{.name = name,
                          .caption = caption,
                          .step = {.request = cal::request(group, code),
                                   .expected = 38,
                                   .timeout = 13,
                                   .confirmText = confirm,
                                   .log = log,
                                   .addCount = added}};
    };
    // The one field reads 21 of the block's 24 registers, in magnitude form, into boxes starting
    // at Text3(1). All of them are described as currents against Text1(1) until the constructor
    // redescribes the first.
    return {
        .panel = kName,
        .title = "QD-6240 24路/10直流全隔离产品测试窗口",
        .channels = kShownBoxes,
        .split = 1,
        .rangeCaptions = {"电压量程:", "1-24路电流量程:"},
        .rangeDefaults = {"200", "5"},
        .rangeUnits = {"V", "A"},
        .ranges = AcPanel::Ranges::FromSelection,
        .rangeHint = "请在文本框中输入实际量程(量程值详见产品标签)",
        .blocks = {{.start = 0x0000,
                    .count = 24,
                    .fields = {{.reg = 0,
                                .n = kShownBoxes,
                                .enc = AcPanel::Enc::Magnitude,
                                .box = 1,
                                .title = "通道值",
                                .caption = "%1路:",
                                // Text3(1), the total voltage, is described by the panel.
                                .what = {.kind = qd::Kind::Current, .range = "Text1(1)"}}}}},
        .commands =
            {
                plain("comi", "零点调试1", 0x0A, 0x30, " 0A 30 =>", false),
                plain("Comv", "零点调试2", 0x0A, 0x31, " CE 0A 31 =>", false),
                plain("comzbzj", "额定值校正1-10", 0x1A, 0x32, " 1A 32 =>", true, cal::ratedConfirm()),
                plain("Command10", "额定值校正11-20", 0x1A, 0x33, " 1A 33 =>", true, cal::ratedConfirm()),
                {.name = "Comfzjz",
                 .caption = "单路校正",
                 .kind = Kind::Channel,
                 .step = {.expected = 5, .timeout = 13}},
                {.name = "Command7",
                 .caption = "置初始相位值",
                 .kind = Kind::PhaseValue,
                 .step = {.expected = 8, .timeout = 0.5}},
            },
        .channelButtons = dc24ChannelButtons(),
        .linearity = AcPanel::Linearity::EmptyLists,
        .modes = {.setupEnables = calibration, .readDisables = calibration + QStringList{"ComPhaseAngle"}},
    };
}
} // namespace

Dc24APanel::Dc24APanel(const PanelEnv& env) : AcPanel(env, dc24ADefinition()) {
    setTextOf(QStringLiteral("Label_Text3(1)"), QStringLiteral("总电压:"));
    // Box k carries channel k - 1: Text3(2) is 1路 and Text3(21) is 20路.
    for (int k = 2; k <= kShownBoxes; ++k)
        setTextOf(QStringLiteral("Label_Text3(%1)").arg(k), QStringLiteral("%1路:").arg(k - 1));
    // Channels 21-24 have boxes but the module shows no value there.
    QList<QPair<int, QString>> unused;
    // Boxes 22-25 are captioned 21路 to 24路 and described like the other currents; then their whole
    // section is hidden.
    for (int k = 22; k <= 25; ++k)
        unused.append({k, QStringLiteral("%1路:").arg(k - 1)});
    addValueSection(QString(), unused, {.kind = qd::Kind::Current, .range = QStringLiteral("Text1(1)")})
        ->hide();
    describe({QStringLiteral("Text3(1)")}, {.kind = qd::Kind::Voltage, .range = QStringLiteral("Text1(0)")});

    auto* frame = findChild<QGroupBox*>(QStringLiteral("FraCal"));
    // The two range boxes are written to register 0x00F3 when the selection uses extended search,
    // and to 0x0053 otherwise.
    addButton(frame, QStringLiteral("Command5"), QStringLiteral("量程写入"), [this] {
        writeRanges(QStringLiteral("Text1(0)"), QStringLiteral("Text1(1)"),
                    selected().extendedSearch ? 0x00F3 : 0x0053);
    });
    // Called once here so the hidden boxes and the captions are in place before load.
    beforeReads();
    load();
}

void Dc24APanel::beforeReads() {
    // Hides each of boxes 22-25 with its label, shows box 1, and sets the rated-correction buttons
    // back to their definition captions.
    for (int k = 22; k <= 25; ++k) {
        valueBox(k)->hide();
        control(QStringLiteral("Label_Text3(%1)").arg(k))->hide();
    }
    valueBox(1)->show();
    setTextOf(QStringLiteral("comzbzj"), QStringLiteral("额定值校正1-10"));
    setTextOf(QStringLiteral("Command10"), QStringLiteral("额定值校正11-20"));
}

namespace {
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 200},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Dc24APanel(env); },
});
} // namespace

} // namespace qd
