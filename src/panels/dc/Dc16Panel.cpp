/*
 * Builds the 16-channel DC test panel on DcIsolatedPanel: four sections of sixteen value boxes, a
 * row of sixteen converter gain boxes, and frames for calibration, gain for all converters and
 * single-channel commands. Each poll reads five register blocks in order. The first two are 16-bit
 * words and the next two are 32-bit values, all scaled through dc16Scale by the range of the
 * channel's half (channels 1-8 take the voltage range, 9-16 the current range); the fifth fills
 * the gain boxes. The single-channel frame works in two steps: a channel button, together with the
 * checked gain option, puts a gain register or a channel number into Text7, and the amplify or
 * calibrate button then sends it.
 */
#include "panels/dc/Dc16Panel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qd {
namespace {
const QString kName = QStringLiteral("Dc16Panel");

QList<QPair<int, QString>> channelBoxes(int first) {
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 16; ++c)
        boxes.append({first + c - 1, QStringLiteral("%1路:").arg(c)});
    return boxes;
}

// The buttons that set every converter's gain at once: register and value.
struct GainAll {
    QString name;
    QString caption;
    int reg;
    int value;
    QString log;
};
// Each button writes its value to its own register; the log text repeats the register's low byte
// and the value in hex.
const QList<GainAll>& gainAllButtons() {
    static const QList<GainAll> buttons{
        {.name = "Command8", .caption = "1", .reg = 0x00D0, .value = 1, .log = " D0 01 =>"},
        {.name = "Command10", .caption = "2", .reg = 0x00D1, .value = 2, .log = " D1 02 =>"},
        {.name = "Command12", .caption = "4", .reg = 0x00D2, .value = 4, .log = " D2 04 =>"},
        {.name = "Command13", .caption = "8", .reg = 0x00D3, .value = 8, .log = " D3 08 =>"},
    };
    return buttons;
}

// The gain options and the gain each selects.
struct GainOption {
    QString name;
    QString caption;
    int gain;
};
// The gain also serves as the option's id in gains_, so "无" has id 0, which selectedGain and
// channelButton treat as no gain.
const QList<GainOption>& gainOptions() {
    static const QList<GainOption> options{
        {.name = "Option3", .caption = "1", .gain = 1},  {.name = "Option4", .caption = "2", .gain = 2},
        {.name = "Option5", .caption = "4", .gain = 4},  {.name = "Option6", .caption = "8", .gain = 8},
        {.name = "Option7", .caption = "无", .gain = 0},
    };
    return options;
}

// Channel buttons: "1路" is Command5, "2路".."16路" are Command14..Command28.
QString channelButtonName(int channel) {
    // Channel 1 breaks the pattern; for 2..16 the name is Command(12 + channel), so channel 2 is
    // Command14 and channel 16 is Command28.
    return channel == 1 ? QStringLiteral("Command5") : QStringLiteral("Command%1").arg(12 + channel);
}

// Converters' gain registers 0x00D7..0x00E6, written through Text7.
constexpr int kFirstGainRegister = 215;
// Text7 from 231 on names nothing the module takes.
constexpr int kText7Limit = 231;
} // namespace

Dc16Panel::Dc16Panel(const PanelEnv& env)
    : DcIsolatedPanel(env, kName, QStringLiteral("QD-6216 16路直流产品测试窗口"),
                      {.split = 8,
                       .firstCaption = QStringLiteral("1-8量程系数:"),
                       .secondCaption = QStringLiteral("9-16量程系数:")}) {
    // The four sections start at box indices 0, 16, 32 and 48, the same first indices the read
    // blocks below pass to showWords and showLongs.
    addValueSection(QStringLiteral("万分之一分辨率"), channelBoxes(0), 4);
    addValueSection(QStringLiteral("最大值"), channelBoxes(16), 4);
    addValueSection(QStringLiteral("十万分之一分辨率"), channelBoxes(32), 4);
    addValueSection(QStringLiteral("极性测量"), channelBoxes(48), 4);
    for (int first : {0, 16, 32, 48})
        describeHalves(first, 16);
    QGroupBox* gainsShown = addValueSection(QStringLiteral("放大倍数设置(1,2,4,8)"), {});
    auto* gainGrid = qobject_cast<QGridLayout*>(gainsShown->layout());
    // Two rows of eight label-box pairs: converter k sits at row k / 8, columns 2*(k%8) and the
    // one after, so AD10 (k = 9) is row 1, columns 2 and 3.
    for (int k = 0; k < 16; ++k) {
        auto* box = new QLineEdit(gainsShown);
        box->setObjectName(QStringLiteral("Text5(%1)").arg(k));
        box->setMaximumWidth(60);
        gainGrid->addWidget(addLabel(gainsShown, QStringLiteral("Label_Text5(%1)").arg(k),
                                     QStringLiteral("AD%1:").arg(k + 1)),
                            k / 8, 2 * (k % 8));
        gainGrid->addWidget(box, k / 8, 2 * (k % 8) + 1);
    }

    // The coefficient boxes only count where a half's range is 1.
    const bool unitRanges = selected().voltageRange == 1 && selected().currentRange == 1;
    // An emptied coefficient box is set back to 1 straight away, so the coefficient falls back to
    // 1 instead of reading as nothing.
    for (QLineEdit* box : {firstBox(), secondBox()}) {
        box->setEnabled(unitRanges);
        connect(box, &QLineEdit::textChanged, box, [box](const QString& text) {
            if (text.isEmpty()) box->setText(QStringLiteral("1"));
        });
    }

    // Five blocks per poll. Blocks 0x0020 and 0x0040 each span 32 registers because every channel
    // there is a 32-bit value taking two. Only the first block passes reportRange, so the
    // out-of-range message comes at most once per poll.
    setReads({
        {.start = 0x0000,
         .count = 16,
         .timeout = 5,
         .accept = Accept::AtLeast,
         .decode = [this](const QByteArray& reply, bool) { showWords(reply, 0, true); }},
        {.start = 0x0010,
         .count = 16,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = [this](const QByteArray& reply, bool) { showWords(reply, 16, false); }},
        {.start = 0x0020,
         .count = 32,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = [this](const QByteArray& reply, bool) { showLongs(reply, 32, Long::SignStripped); }},
        {.start = 0x0040,
         .count = 32,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = [this](const QByteArray& reply, bool) { showLongs(reply, 48, Long::Signed); }},
        {.start = 0x00D7,
         .count = 16,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Gain word k sits at reply bytes 3 + 2k and 4 + 2k, so converter 16 (k = 15)
                 // uses bytes 33 and 34.
                 for (int k = 0; k < 16; ++k)
                     setTextOf(QStringLiteral("Text5(%1)").arg(k),
                               fmt::generalNumber(
                                   dc::dc16Word(replyByte(reply, 3 + 2 * k), replyByte(reply, 4 + 2 * k))));
             }},
    });

    QGroupBox* cal = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // Rated calibration of all channels asks for confirmation, then waits up to 25 for a 359-byte
    // answer. The zero step below expects 358 bytes and does not add to the count.
    addCommand(cal, {.name = "Command11",
                     .caption = "所有额定值校准",
                     .step = {.request = cal::request(0x1A, 0x31),
                              .expected = 359,
                              .timeout = 25,
                              .confirmText = cal::ratedConfirm(),
                              .log = QStringLiteral(" ce 1a 31 ") + cal::tailHex() + QStringLiteral("=>")}});
    addCommand(cal, {.name = "comi",
                     .caption = "零点调试",
                     .step = {.request = cal::request(0x1A, 0x37),
                              .expected = 358,
                              .timeout = 25,
                              .log = " 1A 37=>",
                              .addCount = false}});
    addEnergyClear(cal, EnergyClear{});

    QGroupBox* gainAll = addCommandFrame(QStringLiteral("FraGain"), QStringLiteral("放大倍数"));
    // Each button writes one register in the same step shape amplifyOne uses, but with 25 in the
    // place where amplifyOne passes 5.
    for (const GainAll& b : gainAllButtons()) {
        addCommand(gainAll, {.name = b.name,
                             .caption = b.caption,
                             .step = registerWrite(b.reg, b.value, 8, 25, b.log, false)});
    }

    // "16路放大倍数更改": channel buttons fill Text7 for the two single-channel commands.
    QGroupBox* single = addCommandFrame(QStringLiteral("Fra16"), QString());
    auto* grid = qobject_cast<QGridLayout*>(single->layout());
    // The caption spans the four button columns of row 0.
    grid->addWidget(addLabel(single, QStringLiteral("Label5"), QStringLiteral("16路放大倍数更改")), 0, 0, 1,
                    4);
    for (int c = 1; c <= 16; ++c) {
        auto* button = new QPushButton(QStringLiteral("%1路").arg(c), single);
        button->setObjectName(channelButtonName(c));
        // Buttons fill rows 1-4, four per row, so channel 6 lands at row 2, column 1.
        grid->addWidget(button, 1 + (c - 1) / 4, (c - 1) % 4);
        connect(button, &QPushButton::clicked, this, [this, c] { channelButton(c); });
    }
    gains_ = new QButtonGroup(this);
    int column = 0;
    for (const GainOption& o : gainOptions()) {
        auto* option = new QRadioButton(o.caption, single);
        option->setObjectName(o.name);
        // The option's gain becomes its button id. The five options fill rows 5 and 6, so "无", the
        // fifth, sits alone at row 6, column 0.
        gains_->addButton(option, o.gain);
        grid->addWidget(option, 5 + column / 4, column % 4);
        ++column;
    }
    auto* text7 = new QLineEdit(single);
    text7->setObjectName(QStringLiteral("Text7"));
    text7->setMaximumWidth(80);
    grid->addWidget(text7, 7, 0);
    QPushButton* amplify =
        addButton(single, QStringLiteral("Command7"), QStringLiteral("单路放大"), [this] { amplifyOne(); });
    QPushButton* calibrate = addButton(single, QStringLiteral("Command29"), QStringLiteral("单路校准"),
                                       [this] { calibrateOne(); });
    // addButton places the two buttons itself; they are taken out and put back beside Text7 on row
    // 7.
    for (QPushButton* b : {amplify, calibrate})
        grid->removeWidget(b);
    grid->addWidget(amplify, 7, 1);
    grid->addWidget(calibrate, 7, 2);

    const QStringList setup{
        QStringLiteral("Command11"), QStringLiteral("comi"),      QStringLiteral("Command8"),
        QStringLiteral("Command10"), QStringLiteral("Command12"), QStringLiteral("Command13"),
        QStringLiteral("Command7"),  QStringLiteral("Command29"), QStringLiteral("Command30")};
    // Command30 is the port toggle named in the registration below, so it follows the same mode
    // switches as the calibration and gain commands.
    setModes({.setupEnables = setup, .readDisables = setup});
    load();
}

double Dc16Panel::rangeOf(int channel) const {
    // Any channel number above 8 takes the current range.
    return channel <= 8 ? selected().voltageRange : selected().currentRange;
}

// Channel c's word is at reply bytes 1 + 2c and 2 + 2c (3 and 4 for channel 1). A scale of Nothing
// leaves the box as it was, and OutOfRange disables the half's coefficient box and is remembered
// for the single log line. Otherwise the word is multiplied by the channel's coefficient only when
// the scale allows one, divided by the scale's word divisor and shown with four decimals. Each
// half's coefficient box ends up as the last channel of that half left it.
void Dc16Panel::showWords(const QByteArray& reply, int first, bool reportRange) {
    bool outOfRange = false;
    for (int c = 1; c <= 16; ++c) {
        const dc::Dc16Scale scale = dc::dc16Scale(rangeOf(c));
        QLineEdit* coefficientBox = c <= 8 ? firstBox() : secondBox();
        if (scale.show == dc::Dc16Scale::Show::Nothing) continue;
        if (scale.show == dc::Dc16Scale::Show::OutOfRange) {
            coefficientBox->setEnabled(false);
            outOfRange = true;
            continue;
        }
        const double word = dc::dc16Word(replyByte(reply, 1 + 2 * c), replyByte(reply, 2 + 2 * c));
        const double value = (scale.coefficient ? word * coefficient(c) : word) / scale.wordDivisor;
        valueBox(first + c - 1)->setText(fmt::fixed(value, 4));
        coefficientBox->setEnabled(scale.coefficient);
    }
    // A range the module cannot have is said once, not counted as a communication error.
    if (outOfRange && reportRange) logSet(QStringLiteral("Error! 量程值超范围 "));
}

// Same rules as showWords, but each channel takes four bytes from 3 + 4(c - 1), so channel 16 uses
// bytes 63-66. The value is read signed or with its sign stripped and divided by the scale's long
// divisor. No range message is logged here.
void Dc16Panel::showLongs(const QByteArray& reply, int first, Long kind) {
    for (int c = 1; c <= 16; ++c) {
        const dc::Dc16Scale scale = dc::dc16Scale(rangeOf(c));
        QLineEdit* coefficientBox = c <= 8 ? firstBox() : secondBox();
        if (scale.show == dc::Dc16Scale::Show::Nothing) continue;
        if (scale.show == dc::Dc16Scale::Show::OutOfRange) {
            coefficientBox->setEnabled(false);
            continue;
        }
        const int at = 3 + 4 * (c - 1);
        const int b0 = replyByte(reply, at), b1 = replyByte(reply, at + 1), b2 = replyByte(reply, at + 2),
                  b3 = replyByte(reply, at + 3);
        const double v = kind == Long::Signed ? dc::dc16Signed(b0, b1, b2, b3)
                                              : static_cast<double>(dc::strippedLong(b0, b1, b2, b3));
        valueBox(first + c - 1)
            ->setText(fmt::generalNumber((scale.coefficient ? v * coefficient(c) : v) / scale.longDivisor));
        coefficientBox->setEnabled(scale.coefficient);
    }
}

int Dc16Panel::selectedGain() const {
    // checkedId is -1 when nothing is checked and 0 for "无"; both give 0.
    return gains_->checkedId() > 0 ? gains_->checkedId() : 0;
}

void Dc16Panel::channelButton(int channel) {
    // With no gain option checked the button does nothing. A positive gain puts the converter's
    // gain register into Text7, so channel 3 gives 217 (0x00D9); "无" puts the plain channel
    // number, 3.
    if (!gains_->checkedButton()) return;
    if (gains_->checkedId() > 0)
        setTextOf(QStringLiteral("Text7"), QString::number(kFirstGainRegister + channel - 1));
    else
        setTextOf(QStringLiteral("Text7"), QString::number(channel));
}

std::optional<int> Dc16Panel::text7Number() {
    const QString text = textOf(QStringLiteral("Text7"));
    // A leading number of 231 or more returns nothing without a prompt; any other text that is not
    // a whole number from 0 to 230 gets the prompt.
    if (fmt::leadingNumber(text) >= kText7Limit) return std::nullopt;
    const auto n = wholeInRange(text, 0, kText7Limit - 1);
    if (!n) inform(this, QStringLiteral("请输入0到230之间的整数！"), QStringLiteral("提示"));
    return n;
}

void Dc16Panel::amplifyOne() {
    const auto reg = text7Number();
    if (!reg) return;
    // The register named in Text7 gets the selected gain, or 0 when none is selected; the log line
    // starts with Text7's text.
    CalibrationStep step = registerWrite(
        *reg, selectedGain(), 8, 5, textOf(QStringLiteral("Text7")) + QStringLiteral(" ce 1A 37 =>"), false);
    step.silenceText = QStringLiteral("数据无返回,请确认输入值是否正常");
    runCalibration(step);
}

void Dc16Panel::calibrateOne() {
    const auto channel = text7Number();
    if (!channel) return;
    // Text7 is taken as a channel number here. It goes out after the first calibration tail byte,
    // with the same group and code as Command11, and the answer is expected to be 8 bytes.
    runCalibration({.request = cal::requestWith(0x1A, 0x31, {guard::kCalibrationTail[0], *channel}),
                    .expected = 8,
                    .timeout = 5,
                    .log = textOf(QStringLiteral("Text7")) + QStringLiteral(" ce 1A 31 =>"),
                    .addCount = false,
                    .silenceText = QStringLiteral("数据无返回,请确认输入值是否正常")});
}

namespace {
// Runs during static initialisation of this file, so the panel kind is registered before any panel
// of it is created.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 300,
                 .sentCounter = Skeleton::Counter::Labtx1,
                 .portToggle = QStringLiteral("Command30")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Dc16Panel(env); },
});
} // namespace

} // namespace qd
