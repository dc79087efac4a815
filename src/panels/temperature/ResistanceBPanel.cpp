/*
 * Builds the test panel for the newer eight-channel resistance module. It shows eight resistances,
 * their line-resistance compensations and range codes, and adds frames for the range, speed,
 * common point, auto segmentation and compensation writes. One polled list fills the resistances
 * (two registers per channel from 0x0000), the compensations (0x02E0) and the range codes
 * (0x0200). Three silent reads tick the common-point, segment and speed options. Every write here
 * runs straight from its button through writeWord and reports into a status label. The chosen
 * channel lives in Text5, which stays in step with the channel options and the row of channel
 * buttons; compensation writes take their channel from Text2 instead.
 */
#include "panels/temperature/TemperaturePanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

#include <climits>

namespace qd {

namespace {
// Channel n uses register kTypes + n - 1 for its range code and kCompensation + n - 1 for its
// compensation, so channel 3 has its range at 0x0202 and its compensation at 0x02E2.
constexpr int kChannels = 8;
constexpr int kTypes = 0x0200;
constexpr int kCompensation = 0x02E0;
constexpr int kSpeed = 0x0081;
constexpr int kSegment = 0x0085;
constexpr int kCommonPoint = 0x0089;
// The lock register; lock() writes either the guard's unlock value or its lock value here.
constexpr int kLock = 0x8000;
// A compensation outside ±370 (units of 0.001 Ω, as Label13 says) is written only after the user
// confirms, and it is then replaced by 0.
constexpr int kCompensationLimit = 370;
// The index of each caption is the speed code that addSpeedFrame gives its option, so codes run
// from 0 to 3.
const QStringList kSpeeds = {QStringLiteral("1档低速"), QStringLiteral("2档中低速"),
                             QStringLiteral("3档中快速"), QStringLiteral("4档快速")};
// The buttons beside the values that choose a channel, for channels 1-8.
const QStringList kChannelButtons = {QStringLiteral("Command4"),  QStringLiteral("Command5"),
                                     QStringLiteral("Comman8"),   QStringLiteral("Command12"),
                                     QStringLiteral("Command13"), QStringLiteral("Command14"),
                                     QStringLiteral("Command15"), QStringLiteral("Command16")};
// Shown whenever the channel box holds anything other than a whole number from 1 to 8.
const QString kChooseChannel = QStringLiteral("请先选择1到8路中的一路！");

// The object name is what textOf and setTextOf look the box up by later, as Text1 and Text2 are.
QLineEdit* box(QWidget* parent, const QString& name, const QString& text, int width) {
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(name);
    e->setMaximumWidth(width);
    return e;
}

// A frame of the command column whose grid the panel fills itself.
QGridLayout* gridOf(QGroupBox* frame) {
    // qobject_cast yields nullptr for any layout other than a grid, so every caller relies on
    // these frames having been built with a QGridLayout.
    return qobject_cast<QGridLayout*>(frame->layout());
}
} // namespace

ResistanceBPanel::ResistanceBPanel(const PanelEnv& env)
    : SensorPanel(env, QStringLiteral("ResistanceBPanel"),
                  QStringLiteral("新 8路/16路电阻值采集模块产品测试窗口")) {
    // Resistances, with the channel buttons below them.
    QGroupBox* values = addValueSection(QStringLiteral("电阻值"), {});
    // Each channel takes three grid columns (label, box, Ω) and there are four channels to a row,
    // so channel 6 lands at row 1, column 3.
    QGridLayout* vg = gridOf(values);
    for (int i = 1; i <= kChannels; ++i) {
        const int row = (i - 1) / 4;
        const int col = 3 * ((i - 1) % 4);
        vg->addWidget(
            addLabel(values, QStringLiteral("Label_Text3(%1)").arg(i), QStringLiteral("%1路:").arg(i)), row,
            col);
        resistances_.append(box(values, QStringLiteral("Text3(%1)").arg(i), {}, 120));
        describe({resistances_.last()->objectName()}, {.kind = Kind::Resistance});
        vg->addWidget(resistances_.last(), row, col + 1);
        vg->addWidget(addLabel(values, QStringLiteral("Label_Ohm(%1)").arg(i), QStringLiteral("Ω")), row,
                      col + 2);
    }
    // The channel-button frame is made straight after the resistance section, so it comes next in
    // the value column.
    buildChannelChoice();

    QGroupBox* line = addValueSection(QStringLiteral("线阻补偿"), {});
    line->setObjectName(QStringLiteral("FraLineResistance"));
    QGridLayout* lg = gridOf(line);
    for (int i = 1; i <= kChannels; ++i) {
        const int row = (i - 1) / 4;
        // Here each channel takes two columns (label and box), so channel 6 sits at row 1, column
        // 2, and rows 2 and 3 stay free for the notes below.
        const int col = 2 * ((i - 1) % 4);
        lg->addWidget(addLabel(line, QStringLiteral("Label_Txt3(%1)").arg(i), QStringLiteral("%1路:").arg(i)),
                      row, col);
        compensations_.append(box(line, QStringLiteral("Txt3(%1)").arg(i), {}, 100));
        lg->addWidget(compensations_.last(), row, col + 1);
    }
    lg->addWidget(addLabel(line, QStringLiteral("Label13"), QStringLiteral("单位：0.001Ω")), 2, 0, 1, 2);
    label6_ = addLabel(line, QStringLiteral("Label6"), QStringLiteral("写入状态"));
    lg->addWidget(label6_, 2, 2, 1, 2);
    lg->addWidget(addLabel(line, QStringLiteral("Label11"),
                           QStringLiteral("写入前先解锁，选择路数后再写入，写入后请加锁")),
                  3, 0, 1, 8);

    // Range or sensor of one channel.
    QGroupBox* range = addCommandFrame(QStringLiteral("FraRange"), QStringLiteral("电阻量程值修改"));
    QGridLayout* rg = gridOf(range);
    QList<Option> channels;
    // The option names run from Option3 to Option10, while each code equals the channel number, so
    // the group's ids are the channel numbers that tick() and idClicked use.
    for (int n = 1; n <= kChannels; ++n)
        channels.append({.name = QStringLiteral("Option%1").arg(n + 2),
                         .caption = QStringLiteral("%1路").arg(n),
                         .code = n});
    channels_ = addOptions(range, channels, 4);
    rg->addWidget(addLabel(range, QStringLiteral("Label10"), QStringLiteral("已选路数")), rg->rowCount(), 0);
    // Text5 starts at "1", so channel 1 is the one chosen at first.
    text5_ = box(range, QStringLiteral("Text5"), QStringLiteral("1"), 60);
    rg->addWidget(text5_, rg->rowCount() - 1, 1);
    // Text5 and the channel options stay in step, whichever of them (or the channel buttons) is used.
    connect(channels_, &QButtonGroup::idClicked, this, &ResistanceBPanel::chooseChannel);
    connect(text5_, &QLineEdit::textChanged, this, &ResistanceBPanel::showChosenChannel);
    // Setting the text in the constructor emits no textChanged, so this call ticks the option for
    // the starting "1" by hand.
    showChosenChannel(text5_->text());
    rg->addWidget(addLabel(range, QStringLiteral("Label5"), QStringLiteral("需先从下方选择路数")),
                  rg->rowCount(), 0, 1, 2);
    optR_ = new QComboBox(range);
    optR_->setObjectName(QStringLiteral("OptR"));
    optR_->setEditable(true);
    for (const sensor::CodeText& e : sensor::resistanceRanges())
        optR_->addItem(e.text);
    // With no item selected and a prompt as the edit text, the combo holds text that is not in
    // resistanceRanges(), so writeRange refuses it unless OptR0 is ticked.
    optR_->setCurrentIndex(-1);
    optR_->setEditText(QStringLiteral("型号或量程"));
    rg->addWidget(optR_, rg->rowCount(), 0);
    // Ticked alone and unticked by a second click, whatever channel is chosen.
    optR0_ = new QRadioButton(QStringLiteral("通道关闭 "), range);
    optR0_->setObjectName(QStringLiteral("OptR0"));
    // OptR0 belongs to no button group, and with auto-exclusion off a second click can untick it.
    optR0_->setAutoExclusive(false);
    rg->addWidget(optR0_, rg->rowCount() - 1, 1);
    auto* codes = new QWidget(range);
    auto* cg = new QGridLayout(codes);
    cg->setContentsMargins(0, 0, 0, 0);
    // These boxes are named from TXT_type(0) to TXT_type(7) and captioned channels 1 to 8, so
    // codes_[j] holds channel j + 1.
    for (int j = 0; j < kChannels; ++j) {
        cg->addWidget(
            addLabel(codes, QStringLiteral("Label_TXT_type(%1)").arg(j), QStringLiteral("%1路").arg(j + 1)),
            j / 4, 2 * (j % 4));
        codes_.append(box(codes, QStringLiteral("TXT_type(%1)").arg(j), QStringLiteral("0"), 50));
        cg->addWidget(codes_.last(), j / 4, 2 * (j % 4) + 1);
    }
    rg->addWidget(codes, rg->rowCount(), 0, 1, 2);
    // This write is not deferred: it runs as soon as the button is clicked.
    addButton(range, QStringLiteral("Comd2"), QStringLiteral("电阻量程设置"), [this] { writeRange(); });
    label4_ = addLabel(range, QStringLiteral("Label4"), QStringLiteral("读取状态"));
    rg->addWidget(label4_, rg->rowCount() - 1, 1);

    // Passing false gives immediate speed buttons, and Lab_speed starts with the caption shown
    // here.
    addSpeedFrame(kSpeeds, QStringLiteral("读取速度结果"), false);

    QGroupBox* common = addCommandFrame(QStringLiteral("FraCommon"), QStringLiteral("共点设置"));
    commonPoint_ = addOptions(
        common, {{.name = QStringLiteral("Opt_gd(0)"), .caption = QStringLiteral("共点关"), .code = 0},
                 {.name = QStringLiteral("Opt_gd(1)"), .caption = QStringLiteral("共点开"), .code = 1}});
    labGd_ = addLabel(common, QStringLiteral("Lab_gd"), QStringLiteral("读取共点结果"));
    addButton(common, QStringLiteral("cmd_gd"), QStringLiteral("共点设置"),
              [this] { writeSwitch(kCommonPoint, commonPoint_, labGd_, QStringLiteral("共点")); });
    // Moves the status label into column 1 of the frame's last grid row.
    gridOf(common)->addWidget(labGd_, gridOf(common)->rowCount() - 1, 1);

    QGroupBox* segment = addCommandFrame(QStringLiteral("FraSegment"), QStringLiteral("自动分段设置"));
    // The module's code is 0 for "on" and 1 for "off".
    segment_ = addOptions(
        segment, {{.name = QStringLiteral("Opt_gd(2)"), .caption = QStringLiteral("分段关"), .code = 1},
                  {.name = QStringLiteral("Opt_gd(3)"), .caption = QStringLiteral("分段开"), .code = 0}});
    label17_ = addLabel(segment, QStringLiteral("Label17"), QStringLiteral("读取自动分段结果"));
    addButton(segment, QStringLiteral("Command19"), QStringLiteral("分段设置"),
              [this] { writeSwitch(kSegment, segment_, label17_, QStringLiteral("分段")); });
    gridOf(segment)->addWidget(label17_, gridOf(segment)->rowCount() - 1, 1);

    QGroupBox* compensation =
        addCommandFrame(QStringLiteral("FraCompensation"), QStringLiteral("线阻补偿操作部分"));
    // Here Text1 and Text2 are the compensation value and its channel, not range boxes.
    QGridLayout* cmp = gridOf(compensation);
    cmp->addWidget(addLabel(compensation, QStringLiteral("Label12"), QStringLiteral("路数:")), 0, 0);
    cmp->addWidget(box(compensation, QStringLiteral("Text2"), QStringLiteral("1"), 80), 0, 1);
    cmp->addWidget(addLabel(compensation, QStringLiteral("Label7"), QStringLiteral("补偿值:")), 1, 0);
    cmp->addWidget(box(compensation, QStringLiteral("Text1"), QStringLiteral("0"), 80), 1, 1);
    auto* lockRow = new QGroupBox(compensation);
    lockRow->setObjectName(QStringLiteral("FraLockCommands"));
    lockRow->setFlat(true);
    // Takes away the border and title margin, so the lock buttons look like a plain row inside the
    // frame.
    lockRow->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin-top: 0px; }"));
    auto* lr = new QHBoxLayout(lockRow);
    lr->setContentsMargins(0, 0, 0, 0);
    addButton(lockRow, QStringLiteral("Command17"), QStringLiteral("解锁"), [this] { lock(true); });
    command8_ = addButton(lockRow, QStringLiteral("Command8"), QStringLiteral("写入"),
                          [this] { writeCompensation(); });
    addButton(lockRow, QStringLiteral("Command18"), QStringLiteral("加锁"), [this] { lock(false); });
    cmp->addWidget(lockRow, 2, 0, 1, 2);

    // Each read starts on an empty debug box, so a good tick leaves it empty.
    setReads({
        {.start = 0x0000,
         .count = 2 * kChannels,
         .timeout = 1.0,
         .errorText = QStringLiteral("Error! 通讯错误1 "),
         .clearLogBefore = true,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Channel i is read from two words starting at word 2*(i-1), high word first
                 // (channel 3 uses words 4 and 5). resistanceOhms drops bit 31 and divides by 100.
                 for (int i = 1; i <= kChannels; ++i)
                     resistances_[i - 1]->setText(
                         sensor::resistanceOhms(sensor::replyLong(reply, 2 * (i - 1))));
                 // The log holds the echoed request frame, followed by the reply dumped to the
                 // full frame size of a 16-register read.
                 logSet(echoOf(QStringLiteral(" >>读电阻:"), sensor::readRequest(0x0000, 2 * kChannels)) +
                        QStringLiteral("返回数据：") + fmt::dumpBytes(reply, fullFrameSize(2 * kChannels)));
             }},
        {.start = kCompensation,
         .count = kChannels,
         .timeout = 1.0,
         .pauseBeforeMs = 50,
         .errorText = QStringLiteral("Error! 通讯错误1 "),
         .clearLogBefore = true,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // One word per channel, read as signed 16-bit and divided by 1000, so 0xFFEC
                 // shows as -0.02.
                 for (int i = 0; i < kChannels; ++i)
                     compensations_[i]->setText(sensor::compensationOhms(replyWord(reply, i)));
             }},
        {.start = kTypes,
         .count = kChannels,
         .timeout = 1.0,
         .pauseBeforeMs = 50,
         .errorText = QStringLiteral("Error! 通讯错误1 "),
         .clearLogBefore = true,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Bit 15 is masked off before the code is shown, so 0x80C9 shows as 201.
                 for (int i = 0; i < kChannels; ++i)
                     codes_[i]->setText(QString::number(replyWord(reply, i) & 0x7FFF));
             }},
    });
    // The switches and the speed: shown as ticks, neither counted nor logged.
    const auto switchRead = [this](int reg, QButtonGroup* group, QLabel* status, const QString& name) {
        // A single-register read with a 0.5 s timeout that reports no error text and is never
        // counted as good or bad.
        return PollRead{.start = reg,
                        .count = 1,
                        .timeout = 0.5,
                        .onError = OnError::Silent,
                        .countWhen = CountWhen::Never,
                        .clearLogBefore = true,
                        .decode =
                            [group, status, name](const QByteArray& reply, bool) {
                                // The option to tick comes from byte 4 of the reply; an unknown
                                // code leaves the ticks as they were.
                                tick(group, replyByte(reply, 4));
                                status->setText(name + QStringLiteral("读取成功"));
                            },
                        .received =
                            [status, name](const QByteArray& reply) {
                                // A one-register reply is seven bytes long, so a reply of any
                                // other size is reported here as a read error.
                                if (reply.size() != 7) status->setText(name + QStringLiteral("读取错误"));
                            }};
    };
    // These three reads are appended after the setReads list, so each poll cycle runs them in this
    // order, after the resistance, compensation and range-code reads.
    addRead(switchRead(kCommonPoint, commonPoint_, labGd_, QStringLiteral("共点")));
    addRead(switchRead(kSegment, segment_, label17_, QStringLiteral("分段")));
    addRead(switchRead(kSpeed, speeds_, labSpeed_, QStringLiteral("速度")));

    ModeLists m;
    // These controls are enabled in setup mode. Read mode and loading disable the same controls
    // and also the compensation write button.
    m.setupEnables = {
        QStringLiteral("FraRange"),  QStringLiteral("Comd2"),      QStringLiteral("FraSpeed"),
        QStringLiteral("FraCommon"), QStringLiteral("FraSegment"), QStringLiteral("FraCompensation"),
        QStringLiteral("Command17"), QStringLiteral("Command18"),  QStringLiteral("Command11")};
    m.readDisables = m.setupEnables;
    m.readDisables.append(QStringLiteral("Command8"));
    m.loadDisables = m.readDisables;
    setModes(m);
    load();
    hideOrderFrame();
}

// Each button only sets Text5 through chooseChannel, and the textChanged connection then ticks the
// matching option.
void ResistanceBPanel::buildChannelChoice() {
    QGroupBox* frame = addValueSection(QStringLiteral("选择路数"), {});
    frame->setObjectName(QStringLiteral("FraChannels"));
    auto* row = new QHBoxLayout;
    for (int n = 1; n <= kChannels; ++n) {
        auto* button = new QPushButton(QStringLiteral("%1路").arg(n), frame);
        button->setObjectName(kChannelButtons[n - 1]);
        connect(button, &QPushButton::clicked, this, [this, n] { chooseChannel(n); });
        row->addWidget(button);
    }
    gridOf(frame)->addLayout(row, 0, 0);
}

// Both the option group and the channel buttons call this method. Changing the text is enough,
// because showChosenChannel follows textChanged.
void ResistanceBPanel::chooseChannel(int n) {
    text5_->setText(QString::number(n));
}

void ResistanceBPanel::showChosenChannel(const QString& text) {
    // Gives an empty value for text such as "", "0", "9" or "abc", and then every option is
    // cleared.
    const auto n = wholeInRange(text, 1, kChannels);
    if (n) {
        tick(channels_, *n);
        return;
    }
    // Nothing ticked while the box names no channel.
    channels_->setExclusive(false);
    for (QAbstractButton* option : channels_->buttons())
        option->setChecked(false);
    channels_->setExclusive(true);
}

void ResistanceBPanel::enterReadMode() {
    SensorPanel::enterReadMode();
    // Blanks the range status label when polling starts again.
    if (label4_) label4_->setText(QStringLiteral(" "));
}

void ResistanceBPanel::writeRange() {
    // For example, channel 2 with "0.02-1kΩ" in the combo writes code 201 to register 0x0201.
    const auto channel = wholeInRange(text5_->text(), 1, kChannels);
    if (!channel) {
        inform(this, kChooseChannel, QStringLiteral("提示"));
        return;
    }
    const QString text = optR_->currentText();
    auto code = sensor::codeOf(sensor::resistanceRanges(), text);
    // OptR0 is used only when the combo text matches no entry in the table, so a valid range in
    // the combo wins over the ticked OptR0. Typing the "通道关闭" entry also gives 255.
    if (!code && optR0_->isChecked()) code = 255;
    if (!code) {
        // Unknown text would otherwise go out as code 0, which is no range of this module.
        inform(this, QStringLiteral("“%1”不是可选的型号或量程，请从列表中选择！").arg(text),
               QStringLiteral("提示"));
        return;
    }
    const Reply r = writeWord(kTypes + *channel - 1, *code, 1.0, Input::Keep);
    if (r.outcome == Outcome::Aborted) return;
    // Passing true also logs the success text, not only a failure.
    reportSettingsWrite(r, true);
}

void ResistanceBPanel::lock(bool unlock) {
    // Empties the log first, so it shows only this write.
    logSet(QString());
    const Reply r = writeWord(kLock, unlock ? guard::kCompensationUnlock : guard::kCompensationLock, 0.5);
    if (r.outcome == Outcome::Aborted) return;
    // A good write reply is eight bytes long, which is checked here.
    const bool good = r.exactly(8);
    if (unlock)
        label6_->setText(good ? QStringLiteral("解锁成功") : QStringLiteral("解锁错误"));
    else
        label6_->setText(good ? QStringLiteral("加锁成功") : QStringLiteral("加锁错误"));
    // The compensation write button follows the last lock request, whether or not the write
    // succeeded: an unlock enables it and a lock disables it.
    command8_->setEnabled(unlock);
}

void ResistanceBPanel::writeCompensation() {
    // The channel picks the register: anything but 1-8 would write some other register.
    const auto channel = wholeInRange(textOf(QStringLiteral("Text2")), 1, kChannels);
    if (!channel) {
        inform(this, kChooseChannel, QStringLiteral("提示"));
        return;
    }
    // Only whole numbers are accepted. For example, 500 is out of range, so the user is asked to
    // confirm; if the user confirms, Text1 is reset and 0 is written, and if not, nothing is sent.
    auto value = wholeInRange(textOf(QStringLiteral("Text1")), INT_MIN + 1, INT_MAX);
    if (!value) {
        inform(this, QStringLiteral("补偿值应为整数(单位0.001Ω)！"), QStringLiteral("提示"));
        return;
    }
    if (*value > kCompensationLimit || *value < -kCompensationLimit) {
        if (!confirm(this, QStringLiteral("线性校准超出范围，按ENTER确认"), QStringLiteral("线性校准")))
            return;
        setTextOf(QStringLiteral("Text1"), QStringLiteral("0"));
        value = 0;
    }
    logSet(QString());
    // Only the low 16 bits go out, so -20 is sent as 0xFFEC.
    const Reply r = writeWord(kCompensation + *channel - 1, *value & 0xFFFF, 0.5);
    if (r.outcome == Outcome::Aborted) return;
    label6_->setText(r.exactly(8) ? QStringLiteral("补偿写入成功") : QStringLiteral("补偿写入错误"));
}

void ResistanceBPanel::writeSwitch(int reg, QButtonGroup* group, QLabel* status, const QString& name) {
    // tickedCode gives 0 when no option is ticked, so with no tick the common point is written as
    // off and segmentation as on.
    const Reply r = writeWord(reg, tickedCode(group), 1.0);
    if (r.outcome == Outcome::Aborted) return;
    status->setText(r.exactly(8) ? name + QStringLiteral("修改成功")
                                 : QStringLiteral(" ") + name + QStringLiteral("修改出错"));
}

namespace {
// Registers the panel when static data is set up. The 200 ms poll interval applies to the reads
// listed in the constructor.
const QString kKind = registerPanel({
    .name = QStringLiteral("ResistanceBPanel"),
    .skeleton = {.pollMs = 200,
                 .wording = Skeleton::Wording::SetUp,
                 .command9Caption = QStringLiteral("清零"),
                 .portToggle = QStringLiteral("Command11"),
                 .parts = Skeleton::kStandardParts | Skeleton::ErrorType},
    .create = [](const PanelEnv& env) -> TestPanel* { return new ResistanceBPanel(env); },
});
} // namespace

} // namespace qd
