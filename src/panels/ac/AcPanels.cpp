/*
 * Builds six multi-channel AC acquisition panels (8, 16, 16 with harmonics, 24, 24 with harmonics
 * and 14 channels) as data for the shared AcPanel engine. Each Definition gathers the register
 * blocks with their decoded fields, the calibration command rows, the channel-select buttons and
 * the mode lists that enable or disable controls. Each panel constructor passes its Definition to
 * AcPanel, describes the channel boxes group by group against the voltage range Text1(0) or the
 * current range Text1(1), and calls load() last. Ac8Panel adds a Check2 box that relabels the
 * range captions and changes which range scales each channel. The namespace-scope constants at the
 * end register every panel kind during static initialisation, each with or without the Command4
 * port toggle.
 */
#include "panels/ac/AcPanels.h"

#include "core/Format.h"
#include "core/ModelCatalog.h"
#include "core/SelectedModule.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>
#include <functional>

namespace qd {
namespace {

using Enc = AcPanel::Enc;
using Kind = CommandRow::Kind;
using Block = AcPanel::Block;
using Field = AcPanel::Field;
using Command = CommandRow;
using Definition = AcPanel::Definition;
using Ranges = AcPanel::Ranges;
using HintBox = AcPanel::HintBox;
using Linearity = AcPanel::Linearity;
using LogBefore = AcPanel::LogBefore;
using Buttons = QList<std::tuple<QString, QString, QString>>;

// What the value boxes measure. Powers are read against both ranges and energies against none, so they
// name no range box.
const Measure kFrequency{.kind = qd::Kind::Frequency};
const Measure kActivePower{.kind = qd::Kind::ActivePower};
const Measure kReactivePower{.kind = qd::Kind::ReactivePower};
const Measure kPowerFactor{.kind = qd::Kind::PowerFactor};
const Measure kEnergy{.kind = qd::Kind::Energy};
// Total harmonic content in percent.
const Measure kHarmonic{.kind = qd::Kind::Ratio, .unit = "%"};
// The order each converter sees the phases in: a state, not a measurement.
const Measure kPhaseSequence{.kind = qd::Kind::Text};
// The two group measures name the range boxes Text1(0) and Text1(1); the constructors' describe
// calls attach them to each channel box.
const Measure kGroupVoltage{.kind = qd::Kind::Voltage, .range = "Text1(0)"};
const Measure kGroupCurrent{.kind = qd::Kind::Current, .range = "Text1(1)"};

// The boxes Text3(first)... of a section that holds both groups: the first group measures voltages
// (Text1(0) is the voltage range), the second currents (Text1(1), the current range). `isVoltage`
// tells the group of the quantity counting from 1.
QList<std::pair<QString, Measure>> byGroup(int first, int n, const std::function<bool(int)>& isVoltage) {
    // Box names run consecutively from `first`, with quantity j in box first + j - 1: byGroup(22,
    // 14, ...) yields Text3(22) to Text3(35). If n is zero the list is empty.
    QList<std::pair<QString, Measure>> boxes;
    for (int j = 1; j <= n; ++j)
        boxes.append(
            {QStringLiteral("Text3(%1)").arg(first + j - 1), isVoltage(j) ? kGroupVoltage : kGroupCurrent});
    return boxes;
}

// Channels 1..split against the first range, the rest against the second.
QList<std::pair<QString, Measure>> halves(int first, int n, int split) {
    // Example: halves(1, 8, 4) gives Text3(1)-Text3(4) the voltage measure and Text3(5)-Text3(8)
    // the current measure.
    return byGroup(first, n, [split](int j) { return j <= split; });
}

// The log text is `before`, then the calibration tail in hex, then `after`, which defaults to "
// =>".
QString withTail(const char* before, const char* after = " =>") {
    return QString::fromUtf8(before) + cal::tailHex() + QString::fromUtf8(after);
}

// "单路校正" with the channel number in checkoutsendtxt.
Command channel(int expected, double timeout) {
    // No request bytes are set here, only the reply length and the timeout, so the layouts differ
    // in just those two numbers, as in channel(4, 16) or channel(5, 13).
    return {.name = "Comfzjz",
            .caption = "单路校正",
            .kind = Kind::Channel,
            .step = {.expected = expected, .timeout = timeout}};
}

// "置初始相位值" with the phase byte from Txt_Phase.
Command phaseValue() {
    // Every layout that uses this row gets the same one: an 8-byte reply within 0.5, under the
    // name Command7 that the mode lists refer to.
    return {.name = "Command7",
            .caption = "置初始相位值",
            .kind = Kind::PhaseValue,
            .step = {.expected = 8, .timeout = 0.5}};
}

// Channel markers inside the rated-value reply: " 2路=>" after byte 25, " 3路=>" after 49, ...
QList<QPair<int, QString>> groupMarks(int groups) {
    // There is one marker for each group after the first, at byte 1 + 24 × (g − 1). For example,
    // groupMarks(4) gives 25, 49 and 73, and groups of 1 or less give none.
    QList<QPair<int, QString>> marks;
    for (int g = 2; g <= groups; ++g)
        marks.append({1 + 24 * (g - 1), QStringLiteral(" %1路=>").arg(g)});
    return marks;
}

// "所有额定值校正" of the 8- and 16-channel layouts (the 16-channel harmonic one answers 72 bytes).
Command ratedAll(int expected, int groups) {
    // Callers pass 24 reply bytes per group: ratedAll(48, 2), ratedAll(72, 3) and ratedAll(96, 4).
    // Every marker from groupMarks therefore lies inside the expected reply; with 4 groups the
    // last one is at 73 of 96.
    return {.name = "comzbzj",
            .caption = "所有额定值校正",
            .step = {.request = cal::request(0x1A, 0x31),
                     .expected = expected,
                     .timeout = 16,
                     .confirmText = cal::ratedConfirm(),
                     .log = withTail("01 CE 1A 31 "),
                     .addCount = true,
                     .marks = groupMarks(groups)}};
}

// "置初始相位值(不保存)" of the 8- and 16-channel layouts.
Command initialPhaseUnsaved() {
    // This is sub-code 0x30 of command 0x1A, logged without adding to the count. Ac24HPanel writes
    // the same step inline under another caption.
    return {.name = "Comv",
            .caption = "置初始相位值(不保存)",
            .step = {.request = cal::request(0x1A, 0x30),
                     .expected = 30,
                     .timeout = 16,
                     .log = withTail(" CE 1A 30 "),
                     .addCount = false}};
}

// zero1 and zero2 are the 0x0A sub-codes 0x30 and 0x31, both expecting 38 bytes; only zero2
// carries a log text. Ac14Panel builds its own 0x30 step that expects 42 bytes.
Command zero1() {
    return {.name = "comi",
            .caption = "零点调试1",
            .step = {.request = cal::request(0x0A, 0x30), .expected = 38, .timeout = 13, .addCount = false}};
}

Command zero2() {
    return {.name = "Comv",
            .caption = "零点调试2",
            .step = {.request = cal::request(0x0A, 0x31),
                     .expected = 38,
                     .timeout = 13,
                     .log = " CE 0A 31 =>",
                     .addCount = false}};
}

// A rated-value step of the 24- and 14-channel layouts: code 0x32 (first half) or 0x33 (second half).
Command ratedHalf(const char* name, const char* caption, quint8 code, int expected) {
    // `expected` follows the layout: 38 bytes on the 24-channel layout and 21 on the 14-channel
    // one. Both halves share the timeout 13 and the rated confirmation text.
    return {.name = name,
            .caption = caption,
            .step = {.request = cal::request(0x1A, code),
                     .expected = expected,
                     .timeout = 13,
                     .confirmText = cal::ratedConfirm(),
                     .addCount = true}};
}

// Object names run from prefix+first to prefix+last, while caption and written number count from
// `from`. For example, numberButtons("ComI", 1, 12, 13) gives ComI1 "13" through ComI12 "24". If
// last < first, no buttons are made.
Buttons numberButtons(const QString& prefix, int first, int last, int from) {
    Buttons buttons;
    for (int i = first; i <= last; ++i) {
        const QString n = QString::number(from + i - first);
        buttons.append({prefix + QString::number(i), n, n});
    }
    return buttons;
}

// V1..V9, 10..12 and 13..24 on the 24-channel layouts.
Buttons buttons24() {
    // ComV1-ComV9 show "V1"-"V9" and write 1-9, ComV10-ComV12 write 10-12, and ComI1-ComI12 write
    // 13-24: one button for each of 24 channels. Ac14Panel uses this same 24-button list.
    Buttons b;
    for (int i = 1; i <= 9; ++i)
        b.append({QStringLiteral("ComV%1").arg(i), QStringLiteral("V%1").arg(i), QString::number(i)});
    b += numberButtons(QStringLiteral("ComV"), 10, 12, 10);
    b += numberButtons(QStringLiteral("ComI"), 1, 12, 13);
    return b;
}

// Set-up mode enables these; read mode (and the load) disables them and `alsoReadDisables`.
ModeLists modes(const QStringList& setupEnables, const QStringList& alsoReadDisables) {
    // Both disable lists start with the set-up list, so every control enabled in set-up mode is
    // turned off again in read mode and on load. For example, Ac8 read mode disables its five
    // set-up controls plus ComPhaseAngle.
    return {.setupEnables = setupEnables,
            .readDisables = setupEnables + alsoReadDisables,
            .loadDisables = setupEnables + alsoReadDisables};
}

// The value sections of each block, in register-map order. The channel sections (and Ac14Panel's auxiliary
// values) hold both range groups, so their boxes are described group by group in the constructors.
// clang-format off
QList<Field> ac8Values() {
    // These fields cover registers 0-27 of the first block, one register per quantity: 8 channels,
    // 2 frequencies, then 6 each of active power, power factor and reactive power. That adds up to
    // the block count 0x1C = 28. The sections start at boxes 11, 19 and 27, so boxes 17-18 and
    // 25-26 are filled by no field.
    return {
        {.reg = 0, .n = 8, .enc = Enc::Magnitude, .box = 1, .title = "通道值", .caption = "%1路:"},
        {.reg = 8, .n = 2, .enc = Enc::Hundredths, .box = 9, .title = "频率", .caption = "AD%1频率:", .what = kFrequency},
        {.reg = 10, .n = 6, .enc = Enc::SignedPower, .box = 11, .title = "有功功率", .caption = "%1路有功:", .what = kActivePower},
        {.reg = 16, .n = 6, .enc = Enc::SignedRatio, .box = 19, .title = "功率因数", .caption = "COS%1:", .what = kPowerFactor},
        {.reg = 22, .n = 6, .enc = Enc::SignedPower, .box = 27, .title = "无功功率", .caption = "%1路无功:", .what = kReactivePower},
    };
}
// Each energy takes two registers. The 6 forward values fill registers 0-11, the reverse ones
// start at 12, and the 24 registers in all make the block count 0x18.
QList<Field> ac8Energies() {
    return {
        {.reg = 0, .n = 6, .enc = Enc::Energy, .box = 35, .title = "正向电量", .caption = "KWh%1:", .what = kEnergy},
        {.reg = 12, .n = 6, .enc = Enc::Energy, .box = 43, .title = "反向电量", .caption = "-KWh%1:", .what = kEnergy},
    };
}
// The field sizes add up to 16 + 3 + 8 + 8 + 8 = 43 = 0x2B registers, the first block's count.
// Boxes 1-43 follow on without gaps.
QList<Field> ac16Values() {
    return {
        {.reg = 0, .n = 16, .enc = Enc::MagnitudeMulLast, .box = 1, .title = "通道值", .caption = "%1路:"},
        {.reg = 16, .n = 3, .enc = Enc::Hundredths, .box = 17, .title = "频率", .caption = "AD%1频率", .what = kFrequency},
        {.reg = 19, .n = 8, .enc = Enc::SignedPower, .box = 20, .title = "有功功率", .caption = "%1路有功:", .what = kActivePower},
        {.reg = 27, .n = 8, .enc = Enc::SignedRatio, .box = 28, .title = "功率因数", .caption = "COS%1:", .what = kPowerFactor},
        {.reg = 35, .n = 8, .enc = Enc::SignedPower, .box = 36, .title = "无功功率", .caption = "%1路无功:", .what = kReactivePower},
    };
}
// There are two sets of 8 two-register energies, in registers 0-15 and 16-31 (the block's 0x20).
// They go to boxes 44-51 and 52-59.
QList<Field> ac16Energies() {
    return {
        {.reg = 0, .n = 8, .enc = Enc::Energy, .box = 44, .title = "正向电量", .caption = "Kwh%1:", .what = kEnergy},
        {.reg = 16, .n = 8, .enc = Enc::Energy, .box = 52, .title = "反向电量", .caption = "-Kwh%1:", .what = kEnergy},
    };
}
// The frequencies sit at register 0x18 = 24, in boxes 25-27. Of the 32 registers read, 16-23 and
// 27-31 are decoded by no field.
QList<Field> ac16AValues() {
    return {
        {.reg = 0, .n = 16, .enc = Enc::Magnitude, .box = 1, .title = "通道值", .caption = "%1路:"},
        {.reg = 0x18, .n = 3, .enc = Enc::Hundredths, .box = 25, .title = "频率", .caption = "AD%1频率:", .what = kFrequency},
    };
}
// The harmonic block reads 0x18 = 24 registers, but only the first 16 are shown, in boxes 33-48.
QList<Field> ac16AHarmonics() {
    return {
        {.reg = 0, .n = 16, .enc = Enc::Hundredths, .box = 33, .title = "谐波含量", .caption = "%1谐波含量:", .what = kHarmonic},
    };
}
QList<Field> ac24Values() {
    return {
        {.reg = 0, .n = 24, .enc = Enc::Magnitude, .box = 1, .title = "通道值", .caption = "%1路:"},
    };
}
// 24 channels, 4 frequencies at 0x18 and 4 phase-sequence counts at 0x1C fill the 0x20 registers
// exactly, in boxes 1-32. The harmonics then start at box 33.
QList<Field> ac24HValues() {
    return {
        {.reg = 0, .n = 24, .enc = Enc::Magnitude, .box = 1, .title = "通道值", .caption = "%1路:"},
        {.reg = 0x18, .n = 4, .enc = Enc::Hundredths, .box = 25, .title = "频率", .caption = "AD%1频率", .what = kFrequency},
        {.reg = 0x1C, .n = 4, .enc = Enc::Count, .box = 29, .title = "相序", .caption = "AD%1相序", .what = kPhaseSequence},
    };
}
QList<Field> ac24HHarmonics() {
    return {
        {.reg = 0, .n = 24, .enc = Enc::Hundredths, .box = 33, .title = "谐波含量", .caption = "%1谐波含量", .what = kHarmonic},
    };
}
// 14 channels plus 7 frequencies make the block's 0x15 = 21 registers, shown in boxes 1-21.
QList<Field> ac14Values() {
    return {
        {.reg = 0, .n = 14, .enc = Enc::Magnitude, .box = 1, .title = "通道值", .caption = "%1路:"},
        {.reg = 0x0E, .n = 7, .enc = Enc::MaskedHundredths, .box = 15, .title = "频率", .caption = "频率%1:", .what = kFrequency},
    };
}
// The auxiliary block's 14 registers go to boxes 22-35. The captions here set no measure;
// Ac14Panel's constructor assigns the range groups.
QList<Field> ac14Auxiliary() {
    return {
        {.reg = 0, .n = 14, .enc = Enc::SignedGroup, .box = 22, .title = "辅助值", .caption = "D%1:"},
    };
}
// clang-format on

const char* const kValuesHintHarmonic = "以上测量的谐波为每个通道的谐波总含量";

// Field boxes start at 1, which leaves Text3(0) to the hint chosen here. The energy block starts
// at 0x1C, right where the 28 value registers end, and is read with a 50 ms pause before it. The
// rated step expects 48 bytes because this layout has 2 groups.
Definition ac8Definition() {
    return {
        .panel = "Ac8Panel",
        .title = "QD系列AH1000 8路交流采集模块产品测试窗口",
        .channels = 8,
        .split = 4,
        .rangeCaptions = {"1-4路量程:", "5-8路量程:"},
        .ranges = Ranges::FromSelection,
        .hintBox = HintBox::Text30,
        .blocks =
            {
                {.start = 0x0000, .count = 0x001C, .fields = ac8Values()},
                {.start = 0x001C,
                 .count = 0x0018,
                 .pauseBeforeMs = 50,
                 .errorText = "Error! 电量读取通讯错误 ",
                 .fields = ac8Energies()},
            },
        .commands =
            {
                channel(4, 16),
                ratedAll(48, 2),
                initialPhaseUnsaved(),
                {.name = "Command5",
                 .caption = "电量清零",
                 .step = {.request = QByteArray::fromHex("0600DF0000"),
                          .expected = 8,
                          .timeout = 16,
                          .confirmText = cal::ratedConfirm(),
                          .log = "01 06 00 DF 00 00 =>",
                          .addCount = true}},
            },
        .channelButtons = numberButtons(QStringLiteral("ComV"), 1, 8, 1),
        .modes = modes({"Comv", "Comfzjz", "comzbzj", "FraOrder", "Command4"}, {"ComPhaseAngle"}),
    };
}

// This has the same shape as the 8-channel layout, with the energy block at 0x2B just after the 43
// value registers. The energy clear sends 10 00 E0 00 01 02 00 00 instead of 06 00 DF 00 00.
Definition ac16Definition() {
    return {
        .panel = "Ac16Panel",
        .title = "QD系列AQ1000 16路交流采集模块产品测试窗口",
        .channels = 16,
        .split = 8,
        .rangeCaptions = {"1-8路量程:", "9-16路量程:"},
        .ranges = Ranges::FromSelection,
        .hintBox = HintBox::Text30,
        .blocks =
            {
                {.start = 0x0000, .count = 0x002B, .fields = ac16Values()},
                {.start = 0x002B,
                 .count = 0x0020,
                 .pauseBeforeMs = 50,
                 .errorText = "Error! 电量读取通讯错误 ",
                 .fields = ac16Energies()},
            },
        .commands =
            {
                channel(4, 16),
                ratedAll(48, 2),
                initialPhaseUnsaved(),
                {.name = "Command5",
                 .caption = "电量清零",
                 .step = {.request = QByteArray::fromHex("1000E00001020000"),
                          .expected = 8,
                          .timeout = 16,
                          .confirmText = cal::ratedConfirm(),
                          .log = "10 E0 00 01 02 00 00=>",
                          .addCount = true}},
            },
        .channelButtons = numberButtons(QStringLiteral("ComV"), 1, 8, 1),
        .modes = modes({"Comv", "Comfzjz", "comzbzj", "Command5", "FraOrder", "Command4"}, {"ComPhaseAngle"}),
    };
}

// The harmonic block is read from 0x023C and the rated reply is 72 bytes in 3 groups. The buttons
// are ComV1-ComV12, which write 1-12, and ComI1-ComI4, which write 13-16.
Definition ac16ADefinition() {
    return {
        .panel = "Ac16APanel",
        .title = "QD系列AP1000 16路交流采集模块(谐波)产品测试窗口",
        .channels = 16,
        .split = 8,
        .rangeCaptions = {"1-8路量程:", "9-16路量程:"},
        .ranges = Ranges::FromSelection,
        .hintBox = HintBox::Text30,
        .valuesHint = kValuesHintHarmonic,
        .blocks =
            {
                {.start = 0x0000, .count = 0x0020, .fields = ac16AValues()},
                {.start = 0x023C,
                 .count = 0x0018,
                 .pauseBeforeMs = 50,
                 .errorText = "Error! 谐波读取通讯错误 ",
                 .fields = ac16AHarmonics()},
            },
        // No energy clear here.
        .commands = {channel(4, 16), ratedAll(72, 3), initialPhaseUnsaved()},
        .channelButtons =
            numberButtons(QStringLiteral("ComV"), 1, 12, 1) + numberButtons(QStringLiteral("ComI"), 1, 4, 13),
        .linearity = Linearity::EmptyLists,
        .modes = modes({"Comv", "Comfzjz", "comzbzj", "FraOrder", "Command4"}, {"ComPhaseAngle"}),
    };
}

// This layout has neither ranges from the selection nor a hint box, so its hint is the range label
// text. It has a single block of 24 registers, and the rated values are calibrated in two halves,
// sub-codes 0x32 and 0x33.
Definition ac24Definition() {
    return {
        .panel = "Ac24Panel",
        .title = "QD系列AW1000 24路交流采集模块产品测试窗口",
        .channels = 24,
        .split = 12,
        .rangeCaptions = {"1-12路量程:", "13-24路量程:"},
        .rangeHint = "注:量程参数请对照产品标签上的输入量程填入",
        .blocks = {{.start = 0x0000, .count = 0x0018, .fields = ac24Values()}},
        .commands =
            {
                zero1(),
                zero2(),
                ratedHalf("comzbzj", "额定值校正1", 0x32, 38),
                ratedHalf("Command10", "额定值校正2", 0x33, 38),
                channel(5, 13),
                phaseValue(),
            },
        .channelButtons = buttons24(),
        .linearity = Linearity::TestPoints,
        .modes = modes({"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7", "FraOrder"},
                       {"ComPhaseAngle"}),
    };
}

Definition ac24HDefinition() {
    // The same marker list serves both half-range steps, each of which expects 48 bytes, half of
    // the 96-byte reply of ratedAll(96, 4).
    const QList<QPair<int, QString>> blanks = cal::blanksEvery12(48);
    return {
        .panel = "Ac24HPanel",
        .title = "QD系列AX1000 24路交流采集模块(谐波)产品测试窗口",
        .channels = 24,
        .split = 12,
        .rangeCaptions = {"1-12路量程:", "13-24路量程:"},
        .hintBox = HintBox::Text30,
        .valuesHint = kValuesHintHarmonic,
        .blocks =
            {
                {.start = 0x0000, .count = 0x0020, .fields = ac24HValues()},
                {.start = 0x023C,
                 .count = 0x0018,
                 .pauseBeforeMs = 50,
                 .errorText = "Error! 谐波读取通讯错误 ",
                 .fields = ac24HHarmonics()},
            },
        .commands =
            {
                {.name = "Comv",
                 .caption = "额定置初值(不保存)",
                 .step = {.request = cal::request(0x1A, 0x30),
                          .expected = 30,
                          .timeout = 16,
                          .log = withTail(" CE 1A 30 "),
                          .addCount = false}},
                ratedAll(96, 4),
                {.name = "Command11",
                 .caption = "额定值校正1-12路",
                 .step = {.request = cal::request(0x1A, 0x32),
                          .expected = 48,
                          .timeout = 16,
                          .confirmText = "你确定要校准1-12路额定值吗？按ENTER确认",
                          .log = withTail("01 CE 1A 32 "),
                          .addCount = true,
                          .marks = blanks}},
                {.name = "Command10",
                 .caption = "额定值校正13-24路",
                 .step = {.request = cal::request(0x1A, 0x33),
                          .expected = 48,
                          .timeout = 19,
                          .confirmText = cal::ratedConfirm(),
                          .log = withTail("CE 1A 33 "),
                          .addCount = true,
                          .marks = blanks}},
                channel(5, 16),
                zero1(),
                phaseValue(),
            },
        .channelButtons = buttons24(),
        .linearity = Linearity::EmptyLists,
        .modes = modes({"Comv", "Comfzjz", "comzbzj", "Command10", "FraOrder"},
                       {"comi", "Command7", "ComPhaseAngle"}),
    };
}

Definition ac14Definition() {
    // Read mode and load also turn off Comv and ComPhaseAngle, which set-up mode does not enable.
    const QStringList setup = {"comi", "Comfzjz", "comzbzj", "Command10", "Command7", "FraOrder"};
    const QStringList readOff = setup + QStringList{"Comv", "ComPhaseAngle"};
    return {
        .panel = "Ac14Panel",
        .title = "QD系列AN1000 14路交流采集模块产品测试窗口",
        .channels = 14,
        .split = 7,
        .rangeCaptions = {"1-7路量程:", "8-14路量程:"},
        .rangeHint = "请在文本框中输入实际量程(量程值详见产品标签)",
        .blocks =
            {
                {.start = 0x0000, .count = 0x0015, .fields = ac14Values()},
                // The block-A error text must not stay: the box is emptied before block B.
                {.start = 0x0024, .count = 0x000E, .log = LogBefore::Cleared, .fields = ac14Auxiliary()},
            },
        .commands =
            {
                {.name = "comi",
                 .caption = "零点调试1",
                 .step =
                     {.request = cal::request(0x0A, 0x30), .expected = 42, .timeout = 10, .addCount = false}},
                ratedHalf("comzbzj", "额定值校正1-7", 0x32, 21),
                ratedHalf("Command10", "额定值校正8-14", 0x33, 21),
                channel(5, 13),
                phaseValue(),
                zero2(),
            },
        .channelButtons = buttons24(),
        .linearity = Linearity::EmptyLists,
        // The port toggle works the other way round here: only in read mode.
        .modes = {.setupEnables = setup,
                  .setupDisables = {"Command4"},
                  .readEnables = {"Command4"},
                  .readDisables = readOff,
                  .loadDisables = readOff + QStringList{"Command4"}},
    };
}

} // namespace

// The Definition is built and handed to AcPanel first; the channel boxes are described only
// afterwards, and load() runs last.
Ac8Panel::Ac8Panel(const PanelEnv& env) : AcPanel(env, ac8Definition()) {
    // AH1005 measures one voltage and three currents in each half (what Check2 regroups the ranges for);
    // told by the selection's catalogue row when the panel opens, whatever Check2 says later.
    const bool oneVoltagePerHalf =
        ModelCatalog::standard().has(env.selected->modelCode, model_flag::OneVoltagePerHalf);
    // With the flag, boxes 1 and 5 get the voltage measure and boxes 2-4 and 6-8 the current
    // measure. Without it, boxes 1-4 are voltages and 5-8 currents.
    for (const auto& [box, what] :
         oneVoltagePerHalf ? byGroup(1, 8, [](int j) { return j == 1 || j == 5; }) : halves(1, 8, 4))
        describe({box}, what);
    // Check2 is created in its own frame and found later by object name in groupRange, so the name
    // must stay "Check2".
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraModel"), QStringLiteral("型号"));
    auto* check2 = new QCheckBox(QStringLiteral("AH1005勾选"), frame);
    check2->setObjectName(QStringLiteral("Check2"));
    frame->layout()->addWidget(check2);
    // The handler only rewrites the two range captions; the scaling change comes from groupRange.
    // QCheckBox::clicked is emitted on user clicks, not on setChecked calls.
    connect(check2, &QCheckBox::clicked, this, [this](bool ticked) {
        setTextOf(QStringLiteral("Label3(0)"),
                  ticked ? QStringLiteral("1,5路量程") : QStringLiteral("1-4路量程"));
        setTextOf(QStringLiteral("Label3(1)"),
                  ticked ? QStringLiteral("2-4,6-8路量程") : QStringLiteral("5-8路量程"));
    });
    load();
}

double Ac8Panel::groupRange(int channel) const {
    // Check2 is looked up at every call, so each decode uses the current tick. If the box is
    // missing or unticked, the channel falls back to the Definition's split of 4.
    auto* check2 = findChild<QCheckBox*>(QStringLiteral("Check2"));
    if (check2 && check2->isChecked())
        return rangeValue(channel == 1 || channel == 5 ? QStringLiteral("Text1(0)")
                                                       : QStringLiteral("Text1(1)"));
    return AcPanel::groupRange(channel);
}

// The halves follow each Definition's split: 8 of 16 here, 8 of 16 for Ac16APanel, and 12 of 24
// for both 24-channel panels.
Ac16Panel::Ac16Panel(const PanelEnv& env) : AcPanel(env, ac16Definition()) {
    for (const auto& [box, what] : halves(1, 16, 8))
        describe({box}, what);
    load();
}
Ac16APanel::Ac16APanel(const PanelEnv& env) : AcPanel(env, ac16ADefinition()) {
    for (const auto& [box, what] : halves(1, 16, 8))
        describe({box}, what);
    load();
}
Ac24Panel::Ac24Panel(const PanelEnv& env) : AcPanel(env, ac24Definition()) {
    for (const auto& [box, what] : halves(1, 24, 12))
        describe({box}, what);
    load();
}
Ac24HPanel::Ac24HPanel(const PanelEnv& env) : AcPanel(env, ac24HDefinition()) {
    for (const auto& [box, what] : halves(1, 24, 12))
        describe({box}, what);
    load();
}
// halves(1, 14, 7) covers boxes 1-14 and halves(22, 14, 7) covers boxes 22-35. Their union leaves
// the frequency boxes 15-21 to the measure set in ac14Values.
Ac14Panel::Ac14Panel(const PanelEnv& env) : AcPanel(env, ac14Definition()) {
    // D1-D7 are read against the first range, D8-D14 against the second, as the channels are.
    for (const auto& [box, what] : halves(1, 14, 7) + halves(22, 14, 7))
        describe({box}, what);
    load();
}

// ---- registration ----

namespace {
// Only Ac24Panel and Ac24HPanel are registered with an empty toggle name; the other four panels
// use this one.
constexpr auto kPortToggle4 = "Command4";
// There is one instantiation per panel class. The capture-less create lambda only constructs a new
// Panel from the environment it is given.
template <class Panel> QString acKind(const char* name, const char* toggle) {
    return registerPanel({.name = QString::fromLatin1(name),
                          .skeleton = {.portToggle = QString::fromLatin1(toggle)},
                          .create = [](const PanelEnv& env) -> TestPanel* { return new Panel(env); }});
}
// Each registerPanel call runs when its constant is initialised, in this order, during static
// initialisation of this file.
const QString kAc8 = acKind<Ac8Panel>("Ac8Panel", kPortToggle4);
const QString kAc16 = acKind<Ac16Panel>("Ac16Panel", kPortToggle4);
const QString kAc16A = acKind<Ac16APanel>("Ac16APanel", kPortToggle4);
const QString kAc24 = acKind<Ac24Panel>("Ac24Panel", "");
const QString kAc24H = acKind<Ac24HPanel>("Ac24HPanel", "");
const QString kAc14 = acKind<Ac14Panel>("Ac14Panel", kPortToggle4);
} // namespace

} // namespace qd
