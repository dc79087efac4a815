/*
 * Builds the eight-channel high-frequency acquisition panel: eighty value boxes in nine sections,
 * six register settings chosen from combos, seven calibration commands, and eleven reads per poll
 * tick. The settings table drives both building and polling. Its first entry sits in the FFT
 * section and the other five in the settings frame. Each combo is stored in combos_ by name, so
 * the poll can select the entry matching the code read back, and showMainBlock() can scale
 * frequencies and periods by the chosen resolution and unit. The Option3/Option4 radios stop and
 * restart polling for editing, and writing a setting returns to read mode.
 */
#include "panels/dc/HighFreq8Panel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "link/SerialLink.h"
#include "panels/framework/PanelHelpers.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace qd {
namespace {
const QString kName = QStringLiteral("HighFreq8Panel");
const QString kEmptyReply = QStringLiteral(" 空");
// The seven calibration buttons; with the port toggle they are enabled in setup mode and disabled
// in read mode.
const QStringList kCalibrationButtons{"comi",    "Comv",     "comzbzj",      "Command10",
                                      "Comfzjz", "Command7", "ComPhaseAngle"};

// The code an entry stands for: the number before its "=".
int codeOf(const QString& item) {
    // Example: "3=10Hz" gives 3. Text with no number before "=", such as "单位", gives 0 from toInt,
    // which is why writeSetting() accepts only list entries.
    return item.section(QLatin1Char('='), 0, 0).toInt();
}

// The entry with this code selected; false when the list has none.
bool selectCode(QComboBox* combo, int code) {
    // The first entry with a matching code wins; the list order need not follow the codes, as in
    // the FFT list, which starts with code 2.
    for (int i = 0; i < combo->count(); ++i) {
        if (codeOf(combo->itemText(i)) == code) {
            combo->setCurrentIndex(i);
            return true;
        }
    }
    return false;
}

// How a register's counts become the unit shown, by the entry chosen in a combo.
struct Scale {
    // item must equal the combo's text exactly for scaleFor() to find the scale.
    QString item;
    double multiplier;
    double divisor;
};
// Example: "3=10Hz" passes multiplier 10 and divisor 1 to the display, and "0=0.01Hz" passes 1 and
// 100.
const QList<Scale> kFrequencyScales{
    {"0=0.01Hz", 1, 100}, {"1=0.1Hz", 1, 10}, {"2=1Hz", 1, 1}, {"3=10Hz", 10, 1}};
const QList<Scale> kPeriodScales{{"0=0.1us", 1, 10}, {"1=1us", 1, 1}, {"2=10us", 10, 1}};

// Returns null for any text not in the table, such as the initial "分辨率" or "单位", so values that
// need the scale are skipped until a polled code selects an entry.
const Scale* scaleFor(const QList<Scale>& scales, const QString& text) {
    for (const Scale& s : scales)
        if (s.item == text) return &s;
    return nullptr;
}

QList<QPair<int, QString>> eight(int first, const QString& caption) {
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 8; ++c)
        boxes.append({first + c - 1, caption.arg(c)});
    return boxes;
}

QStringList fftItems() {
    // Code 2 comes first as the default, so an item's index is not its code; codeOf() and
    // selectCode() go by the number before "=".
    return {"2=10Hz 高通(默认)",
            "0=不滤波",
            "1=5Hz 高通",
            "3=20Hz 高通",
            "4=40Hz 高通",
            "5=100Hz 高通",
            "6=200Hz 高通",
            "7=500Hz 高通",
            "8=1kHz 高通",
            "9=2kHz 高通",
            "10=5kHz 高通",
            "11=10kHz 高通",
            "12=20kHz 高通",
            "13=30kHz 高通",
            "14=15Hz~35Hz 带通",
            "15=40Hz~60Hz 带通",
            "16=50Hz~70Hz 带通",
            "17=1650Hz~1750Hz 带通",
            "18=1950Hz~2050Hz 带通",
            "19=2250Hz~2350Hz 带通",
            "20=2550Hz~2650Hz 带通"};
}

void putAt(QWidget* frame, QWidget* w, int row, int column, int columnSpan = 1) {
    // The frame's layout must be a QGridLayout. Removing w first lets a widget already in the grid
    // be moved rather than placed twice.
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    grid->removeWidget(w);
    grid->addWidget(w, row, column, 1, columnSpan);
}
} // namespace

// Built on the first call. Entry 0 must stay the FFT filter, which is placed in its value section;
// entries 1..5 fill the settings frame in this order, with captions matched by position.
const QList<HighFreq8Panel::Setting>& HighFreq8Panel::settings() {
    // The modules log the sample-rate write under the update-time label, and the last three under the
    // unit's.
    static const QList<Setting> list{
        {.combo = "Combo1",
         .initialText = "FFT计算滤波设置",
         .items = fftItems(),
         .reg = 0x00E8,
         .button = "Command13",
         .caption = "写入",
         .confirmText = "你确定要更改FFT滤波设置吗？按ENTER确认",
         .confirmTitle = "更改FFT滤波设置",
         .timeout = 13,
         .log = " 00 E8 =>"},
        {.combo = "Combo6",
         .initialText = "1ksps",
         .items = {"0=100sps", "1=500sps", "2=1ksps", "3=2ksps", "4=4ksps", "5=5ksps", "6=10ksps", "7=20ksps",
                   "8=40ksps", "9=50ksps", "10=100ksps", "11=150ksps"},
         .reg = 0x00EF,
         .button = "Command4",
         .caption = "更改",
         .confirmText = "你确定要更新采样率吗？按ENTER确认",
         .confirmTitle = "更新采样率",
         .timeout = 20,
         .log = " 00 E9 =>"},
        {.combo = "Combo2",
         .initialText = "正常时间",
         .items = {"0=正常时间", "1=时间减半", "2=四分之一时间"},
         .reg = 0x00E9,
         .button = "Command14",
         .caption = "更改",
         .confirmText = "你确定要更新时间设置吗？按ENTER确认",
         .confirmTitle = "更新时间设置",
         .timeout = 13,
         .log = " 00 E9 =>"},
        {.combo = "Combo3",
         .initialText = "单位",
         .items = {"0=0.1us", "1=1us", "2=10us"},
         .reg = 0x00EA,
         .button = "Command15",
         .caption = "更改",
         .confirmText = "你确定要更新脉宽,周期单位吗？按ENTER确认",
         .confirmTitle = "更新脉宽,周期单位",
         .timeout = 13,
         .log = " 00 EA=>"},
        {.combo = "Combo4",
         .initialText = "分辨率",
         .items = {"0=0.01Hz", "1=0.1Hz", "2=1Hz", "3=10Hz"},
         .reg = 0x00EB,
         .button = "Command16",
         .caption = "更改",
         .confirmText = "你确定要更新频率分辨率吗？按ENTER确认",
         .confirmTitle = "更新频率分辨率",
         .timeout = 13,
         .log = " 00 EA=>"},
        {.combo = "Combo5",
         .initialText = "滤波器",
         .items = {"0=不滤波", "1=5Hz高通滤波", "2=10Hz高通滤波"},
         .reg = 0x00ED,
         .button = "Command17",
         .caption = "更改",
         .confirmText = "你确定要更新滤波器设置吗？按ENTER确认",
         .confirmTitle = "更新滤波器设置",
         .timeout = 13,
         .log = " 00 EA=>"},
    };
    return list;
}

HighFreq8Panel::HighFreq8Panel(const PanelEnv& env)
    : TestPanel(env, kName, QStringLiteral("QD-9108/9208/9308 8路高频采集器产品测试－岚峰科仪")) {
    // buildValues() and buildSettings() must run before buildReads(), whose decoders capture the
    // combo pointers from combos_ at that moment; run later, they would capture null pointers.
    buildValues();
    buildSettings();
    buildCalibration();
    buildReads();
    // The calibration buttons and the port toggle Command5 work only in setup mode; the setting
    // buttons start disabled and come on in settings mode.
    setModes({.setupEnables = kCalibrationButtons + QStringList{QStringLiteral("Command5")},
              .readDisables = kCalibrationButtons + QStringList{QStringLiteral("Command5")},
              .loadDisables = settingButtons_});
    load();
    setTextOf(QStringLiteral("Text1"), QString::number(selected().voltageRange));
}

QComboBox* HighFreq8Panel::makeCombo(QWidget* parent, const Setting& s) {
    auto* combo = new QComboBox(parent);
    combo->setObjectName(s.combo);
    // The combo is editable so a polled code with no entry can still be shown as a number. The
    // initial text is no entry, so findText() fails on it until an entry is picked.
    combo->setEditable(true);
    combo->addItems(s.items);
    combo->setEditText(s.initialText);
    combo->setMinimumWidth(120);
    // combos_ is looked up by object name when writing, polling and scaling.
    combos_.insert(s.combo, combo);
    return combo;
}

void HighFreq8Panel::buildValues() {
    addRangeBoxes({QStringLiteral("Text1")}, {QStringLiteral("Label_Text1")}, {QStringLiteral("量程值:")},
                  {QStringLiteral("250")}, {QStringLiteral("V/A")},
                  QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)"));
    // range_ scales every level section as well as the 0x0110 and 0x0108 reads.
    range_ = findChild<QLineEdit*>(QStringLiteral("Text1"));
    // The range box takes the voltage range of the selected module: the levels are voltages read
    // against it. Pulse widths and periods come in microseconds (the period through the unit chosen).
    const Measure level{.kind = Kind::Voltage, .range = QStringLiteral("Text1")};
    const Measure time{.kind = Kind::Time, .unit = QStringLiteral("µs")};
    // Box numbers run in section order: instant 0..7, frequency 8..15, pulse width 16..23,
    // peak-to-peak 24..31, period 32..39, duty 40..47, DC 48..55, AC 56..63, FFT RMS 64..71, peak
    // 72..79.
    const QList<QGroupBox*> sections{
        addValueSection(QStringLiteral("瞬时值"), eight(0, QStringLiteral("%1路:")), level, 4),
        addValueSection(QStringLiteral("频率"), eight(8, QStringLiteral("频率%1:")),
                        {.kind = Kind::Frequency}, 4),
        addValueSection(QStringLiteral("脉宽"), eight(16, QStringLiteral("脉宽%1:")), time, 4),
        addValueSection(QStringLiteral("峰峰值"), eight(24, QStringLiteral("峰峰%1:")), level, 4),
        addValueSection(QStringLiteral("周期"), eight(32, QStringLiteral("周期%1:")), time, 4),
        addValueSection(QStringLiteral("占空比"), eight(40, QStringLiteral("占空比%1:")),
                        {.kind = Kind::Ratio, .unit = QStringLiteral("%")}, 4),
        addValueSection(QStringLiteral("直流交流"),
                        eight(48, QStringLiteral("直流%1:")) + eight(56, QStringLiteral("交流%1:")), level,
                        4),
        addValueSection(QStringLiteral("FFT计算滤波"), eight(64, QStringLiteral("有效值%1:")), level, 4),
        addValueSection(QStringLiteral("峰值"), eight(72, QStringLiteral("峰值%1:")), level, 4),
    };
    // Nine frames one above the other: tight ones keep them on a full-HD screen.
    for (QGroupBox* section : sections) {
        section->layout()->setContentsMargins(6, 2, 6, 2);
        qobject_cast<QGridLayout*>(section->layout())->setVerticalSpacing(2);
    }
    // The FFT filter is set beside the values it filters.
    QGroupBox* fft = sections[7];
    const Setting& filter = settings().first();
    auto* grid = qobject_cast<QGridLayout*>(fft->layout());
    grid->addWidget(makeCombo(fft, filter), 2, 0, 1, 5);
    QPushButton* write =
        addButton(fft, filter.button, filter.caption, [this, filter] { writeSetting(filter); });
    putAt(fft, write, 2, 5, 2);
    // Listed in settingButtons_ so the modes enable and disable it along with the other setting
    // buttons.
    settingButtons_ << filter.button;
}

void HighFreq8Panel::buildSettings() {
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraSet"), QStringLiteral("参数设置"));
    // Options 3 and 4 form their own exclusive group, separate from Option1/Option2, so the mode
    // switches untick across the groups by hand.
    auto* group = new QButtonGroup(this);
    auto* change = new QRadioButton(QStringLiteral("停止读数,更改设置"), frame);
    change->setObjectName(QStringLiteral("Option3"));
    auto* keep = new QRadioButton(QStringLiteral("开始读数,停止设置"), frame);
    keep->setObjectName(QStringLiteral("Option4"));
    group->addButton(change);
    group->addButton(keep);
    putAt(frame, change, 0, 0, 3);
    putAt(frame, keep, 1, 0, 3);
    connect(change, &QRadioButton::clicked, this, [this] { enterSettingsMode(); });
    connect(keep, &QRadioButton::clicked, this, [this] { leaveSettingsMode(); });

    // captions[k - 1] labels settings()[k], so this order must match entries 1..5.
    const QStringList captions{"更新采样率设置", "更新时间设置", "脉宽,周期单位", "频率分辨率设置",
                               "滤波器设置"};
    int row = 2;
    // Entry 0 is skipped because buildValues() already placed the FFT filter; rows 2..6 hold the
    // rest.
    for (int k = 1; k < settings().size(); ++k) {
        const Setting& s = settings()[k];
        putAt(frame, addLabel(frame, QStringLiteral("Label_") + s.combo, captions[k - 1]), row, 0);
        putAt(frame, makeCombo(frame, s), row, 1);
        QPushButton* button = addButton(frame, s.button, s.caption, [this, s] { writeSetting(s); });
        putAt(frame, button, row++, 2);
        settingButtons_ << s.button;
    }
}

void HighFreq8Panel::buildCalibration() {
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    addButton(frame, QStringLiteral("comi"), QStringLiteral("直流零点校准"), [this] {
        runCalibration({.request = cal::request(0x30, 0x0A),
                        .expected = 8,
                        .timeout = 5,
                        .log = QStringLiteral("CE 30 0A =>"),
                        .addCount = false});
    });
    addButton(frame, QStringLiteral("Comv"), QStringLiteral("交流零点校准"), [this] {
        runCalibration({.request = cal::request(0x30, 0x1A),
                        .expected = 8,
                        .timeout = 13,
                        .log = QStringLiteral(" CE 30 1A =>"),
                        .addCount = false});
    });
    addButton(frame, QStringLiteral("comzbzj"), QStringLiteral("额定值校正"), [this] {
        // A module may send one byte more than awaited; it is shown too.
        runCalibration({.request = cal::request(0x31, 0x1A),
                        .expected = 8,
                        .timeout = 1,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral("CE 31 1A =>"),
                        .dumpCount = 9,
                        .silenceAppend = kEmptyReply});
    });
    addButton(frame, QStringLiteral("Command10"), QStringLiteral("直流平均额定校正"), [this] {
        runCalibration({.request = cal::request(0x33, 0x1A),
                        .expected = 8,
                        .timeout = 1,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" CE 33 1A =>"),
                        .silenceAppend = kEmptyReply});
    });
    addButton(frame, QStringLiteral("Comfzjz"), QStringLiteral("单路有效值与平均值校正"), [this] {
        // Only the first two characters are a channel; the box keeps just them.
        setTextOf(QStringLiteral("checkoutsendtxt"),
                  textOf(QStringLiteral("checkoutsendtxt")).trimmed().left(2));
        // This is the only channel calibration that adds to the reply count.
        calibrateChannel(0x32, 1, true);
    });
    addButton(frame, QStringLiteral("Command7"), QStringLiteral("单路平均值校正"),
              [this] { calibrateChannel(0x34, 0.5, false); });
    addButton(frame, QStringLiteral("ComPhaseAngle"), QStringLiteral("单路有效值校正"),
              [this] { calibrateChannel(0x36, 0.5, false); });
    // The channel box on a row of its own, under the seven commands.
    QLineEdit* box = addCommandBox(frame, QStringLiteral("1"));
    // The label and box are moved to row 4 and the check box to row 5, below the commands.
    putAt(frame, findChild<QLabel*>(QStringLiteral("Label_checkoutsendtxt")), 4, 0);
    putAt(frame, box, 4, 1);
    putAt(frame, addCheckBox(frame, QStringLiteral("Check_Phase"), QStringLiteral("相位与额定手动")), 5, 0);

    // ComV1..ComV8 send codes 1..8, ComV9..ComV12 send 18, 20, 22 and 24, each captioned by its
    // code, and ComI k sends 2k − 1, from 1 to 23.
    for (int c = 1; c <= 8; ++c)
        addChannelButton(QStringLiteral("ComV%1").arg(c), QString::number(c), QString::number(c));
    const int more[] = {18, 20, 22, 24};
    for (int k = 0; k < 4; ++k)
        addChannelButton(QStringLiteral("ComV%1").arg(9 + k), QString::number(more[k]),
                         QString::number(more[k]));
    for (int k = 1; k <= 12; ++k)
        addChannelButton(QStringLiteral("ComI%1").arg(k), QString::number(2 * k - 1),
                         QString::number(2 * k - 1));
}

void HighFreq8Panel::buildReads() {
    // Builds a one-register read whose decoder passes word 0 of the reply to show; pause is the
    // delay before it within the tick.
    const auto single = [this](int reg, std::function<void(int)> show, int pause) {
        return PollRead{.start = reg,
                        .count = 1,
                        .timeout = 2,
                        .pauseBeforeMs = pause,
                        .decode = [show](const QByteArray& reply, bool) { show(replyWord(reply, 0)); }};
    };
    // Polled settings select their entry; a code without one leaves the combo as it is.
    const auto selects = [this](const QString& name) {
        // The combo pointer is taken from combos_ here, when buildReads() runs, not at decode
        // time.
        return [combo = combos_.value(name)](int code) { selectCode(combo, code); };
    };
    // Fills boxes first..first+count−1 from successive words starting at byte hiAt, scaled by the
    // range box as read at decode time: scaled(48, 16, 3) fills DC 48..55 and AC 56..63.
    const auto scaled = [this](int first, int count, int hiAt) {
        return [this, first, count, hiAt](const QByteArray& reply, bool) {
            const double k = fmt::leadingNumber(range_->text());
            for (int r = 0; r < count; ++r)
                valueBox(first + r)->setText(dc::stripped(replyByte(reply, hiAt + 2 * r),
                                                          replyByte(reply, hiAt + 1 + 2 * r), k, 10000));
        };
    };
    // The unit, filter, resolution and sample-rate combos are read before the main block in this
    // list; showMainBlock() scales periods and frequencies by whatever Combo3 and Combo4 show when
    // it runs.
    setReads({
        single(0x00EA, selects(QStringLiteral("Combo3")), 0),
        single(0x00ED, selects(QStringLiteral("Combo5")), 50),
        single(0x00EB, selects(QStringLiteral("Combo4")), 50),
        single(0x00EF, selects(QStringLiteral("Combo6")), 50),
        {.start = 0x0000,
         .count = 56,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .decode = [this](const QByteArray& reply, bool) { showMainBlock(reply); }},
        {.start = 0x0040,
         .count = 8,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Duty cycles go into boxes 40..47 with factor 1 and divisor 100.
                 for (int c = 0; c < 8; ++c)
                     valueBox(40 + c)->setText(
                         dc::stripped(replyByte(reply, 3 + 2 * c), replyByte(reply, 4 + 2 * c), 1, 100));
             }},
        {.start = 0x0068,
         .count = 16,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .decode =
             [this](const QByteArray& reply, bool) {
                 for (int c = 0; c < 8; ++c) {
                     // Each pulse width spans two registers, four bytes from 3 + 4c, so channel 1
                     // uses bytes 7..10; the value is divided by 10 into boxes 16..23.
                     const int at = 3 + 4 * c;
                     const qint64 v = dc::strippedLong(replyByte(reply, at), replyByte(reply, at + 1),
                                                       replyByte(reply, at + 2), replyByte(reply, at + 3));
                     valueBox(16 + c)->setText(fmt::fixed(v / 10.0, 4));
                 }
             }},
        {.start = 0x0110, .count = 16, .timeout = 2, .pauseBeforeMs = 50, .decode = scaled(48, 16, 3)},
        {.start = 0x0108, .count = 8, .timeout = 2, .pauseBeforeMs = 50, .decode = scaled(64, 8, 3)},
        single(
            0x00E8,
            [combo = combos_.value(QStringLiteral("Combo1"))](int code) {
                // A filter this list does not know is shown by its number.
                if (!selectCode(combo, code)) combo->setEditText(QString::number(code));
            },
            50),
        single(0x00E9, selects(QStringLiteral("Combo2")), 50),
    });
}

void HighFreq8Panel::showMainBlock(const QByteArray& reply) {
    // Main block register r maps to boxes as follows: 0..7 signed into 0..7, 8..15 into peaks
    // 72..79, 24..31 into frequencies 8..15 (r − 16), 40..47 into peak-to-peak 24..31, and 48..55
    // into periods 32..39. Registers 16..23 and 32..39 are not shown.
    const double k = fmt::leadingNumber(range_->text());
    const Scale* frequency =
        scaleFor(kFrequencyScales, combos_.value(QStringLiteral("Combo4"))->currentText());
    const Scale* period = scaleFor(kPeriodScales, combos_.value(QStringLiteral("Combo3"))->currentText());
    for (int r = 0; r < 56; ++r) {
        const int hi = replyByte(reply, 3 + 2 * r);
        const int lo = replyByte(reply, 4 + 2 * r);
        if (r < 8) {
            valueBox(r)->setText(ac::signedScaled(hi, lo, k));
        } else if (r < 16) { // peak
            valueBox(r + 64)->setText(dc::stripped(hi, lo, k, 10000));
        } else if (r >= 24 && r < 32) {
            // Without a known resolution the frequency is not shown.
            if (frequency)
                valueBox(r - 16)->setText(dc::stripped(hi, lo, frequency->multiplier, frequency->divisor));
        } else if (r >= 40 && r < 48) { // peak-to-peak
            valueBox(r - 16)->setText(dc::stripped(hi, lo, k, 10000));
        } else if (r >= 48) {
            if (period) valueBox(r - 16)->setText(dc::stripped(hi, lo, period->multiplier, period->divisor));
        }
    }
}

// ---- modes ----

void HighFreq8Panel::enterReadMode() {
    // The base switch does not touch the settings radio, which sits in its own group, so Option3
    // is unticked here.
    TestPanel::enterReadMode();
    untick(qobject_cast<QAbstractButton*>(control(QStringLiteral("Option3"))));
}

void HighFreq8Panel::enterSettingsMode() {
    // Only the setting buttons and Command5 are enabled here; the calibration buttons keep
    // whatever state the modes left them in.
    pollTimer()->stop();
    clockTimer()->stop();
    untick(qobject_cast<QAbstractButton*>(control(QStringLiteral("Option1"))));
    untick(qobject_cast<QAbstractButton*>(control(QStringLiteral("Option2"))));
    setEnabledOf(settingButtons_ + QStringList{QStringLiteral("Command5")}, true);
}

void HighFreq8Panel::leaveSettingsMode() {
    // Leaving settings mode restarts both timers and disables the setting buttons and the port
    // toggle again; Option4 stays ticked through its group.
    pollTimer()->start();
    clockTimer()->start();
    setEnabledOf(settingButtons_ + QStringList{QStringLiteral("Command5")}, false);
}

void HighFreq8Panel::onPortToggle() {
    TestPanel::onPortToggle();
    // No reading on a closed port.
    control(QStringLiteral("Option2"))->setEnabled(link().portOpen());
}

// ---- commands ----

void HighFreq8Panel::writeSetting(const Setting& s) {
    QComboBox* combo = combos_.value(s.combo);
    // Exact match only: an edited or polled text that merely resembles an entry gives −1.
    const int index = combo->findText(combo->currentText(), Qt::MatchExactly);
    if (index < 0) {
        // A polled or typed text that is no entry has no code; the module must not get 0 for it.
        inform(this, QStringLiteral("请从下拉列表中选择设置值！"), QStringLiteral("提示"));
        return;
    }
    if (!confirm(this, s.confirmText, s.confirmTitle)) return;
    // The code written is the selected entry's number: Combo4 on "3=10Hz" writes 3 to register
    // 0x00EB.
    runCalibration({.request = registerWriteRequest(s.reg, codeOf(combo->itemText(index))),
                    .expected = 8,
                    .timeout = s.timeout,
                    .log = s.log});
    // Unless the panel is closing, polling resumes after every write by ticking Option2 and
    // entering read mode.
    if (closing()) return;
    qobject_cast<QAbstractButton*>(control(QStringLiteral("Option2")))->setChecked(true);
    enterReadMode();
}

void HighFreq8Panel::calibrateChannel(int code, double timeout, bool addCount) {
    const QString text = textOf(QStringLiteral("checkoutsendtxt"));
    // The full text is validated, and the log line below shows the text exactly as typed.
    const auto channel = wholeInRange(text, 0, 255);
    if (!channel) {
        inform(this, QStringLiteral("路号应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // The code and the channel go out as two bytes: Command7 with box "5" sends code 0x34 and
    // channel 5.
    runCalibration({.request = cal::request(static_cast<quint8>(code), static_cast<quint8>(*channel)),
                    .expected = 8,
                    .timeout = timeout,
                    .log = QStringLiteral(" CE %1 %2 >= ").arg(fmt::hex2(code), text),
                    .addCount = addCount,
                    .silenceAppend = kEmptyReply});
}

namespace {
// Polls every 200 ms with Command5 as the port toggle, and registers the factory the framework
// calls by name.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 200, .portToggle = QStringLiteral("Command5")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new HighFreq8Panel(env); },
});
} // namespace

} // namespace qd
