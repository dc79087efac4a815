/*
 * Builds the 32-channel DC panel directly on TestPanel: four range boxes, 32 value boxes, a
 * settings area (what to read, sample rate, four listed settings, zero suppression, AD status) and
 * a calibration frame. Before each tick's reads, beforeReads rebuilds the poll as one 32-register
 * block chosen by the checked read option. After it come fixed reads of five setting registers and
 * the AD status register, and their decoders put the module's settings back into the combos.
 * Listed settings and zero suppression are written at once, and reading then resumes. The sample
 * rate is written and read through deferred actions that run inside the next tick.
 */
#include "panels/dc/Dc32Panel.h"

#include "core/Format.h"
#include "core/ModelCatalog.h"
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
const QString kName = QStringLiteral("Dc32Panel");
// Appended to the log when a calibration gets no answer.
const QString kNotCalibrated = QStringLiteral("校准不成功");
// Keys that tie the two sample-rate buttons to their deferred actions.
const QString kWriteFlag = QStringLiteral("sampleRateWrite");
const QString kReadFlag = QStringLiteral("sampleRateRead");

// The settings polled after the block: register, and the combo (or box) that shows it.
enum class Shows { ResponseTime, PulseUnit, Resolution, Filter, ZeroSuppression };
struct SettingRead {
    int reg;
    Shows shows;
};
// Each register here is also the one its settings button writes, so a written value shows up in
// its combo or box on a later poll.
const SettingRead kSettingReads[] = {
    {.reg = 0x00E9, .shows = Shows::ResponseTime},    {.reg = 0x00EA, .shows = Shows::PulseUnit},
    {.reg = 0x00EB, .shows = Shows::Resolution},      {.reg = 0x00ED, .shows = Shows::Filter},
    {.reg = 0x00EE, .shows = Shows::ZeroSuppression},
};

// Calibration of a group of eight channels: the code, then the group.
struct GroupButton {
    QString name;
    QString caption;
    int code;
    int group;
};
// Code 0x32 is the rated and 0x34 the average correction; the group byte 0xE0..0xE3 selects
// channels 1-8, 9-16, 17-24 or 25-32.
const QList<GroupButton>& groupButtons() {
    static const QList<GroupButton> buttons{
        {.name = "Com8rms", .caption = "1-8额定值校正", .code = 0x32, .group = 0xE0},
        {.name = "Com8pjz", .caption = "1-8平均值校正", .code = 0x34, .group = 0xE0},
        {.name = "Com16rms", .caption = "9-16额定值校正", .code = 0x32, .group = 0xE1},
        {.name = "Com16pjz", .caption = "9-16平均值校正", .code = 0x34, .group = 0xE1},
        {.name = "Com24rms", .caption = "17-24额定值校正", .code = 0x32, .group = 0xE2},
        {.name = "Com24pjz", .caption = "17-24平均值校正", .code = 0x34, .group = 0xE2},
        {.name = "Com32rms", .caption = "25-32额定值校正", .code = 0x32, .group = 0xE3},
        {.name = "Com32pjz", .caption = "25-32平均值校正", .code = 0x34, .group = 0xE3},
    };
    return buttons;
}

// Calibration of the channel in checkoutsendtxt.
struct ChannelButton {
    QString name;
    QString caption;
    int code;
};
// Each code is sent with the channel from checkoutsendtxt in the place of a group byte.
const QList<ChannelButton>& channelButtons() {
    static const QList<ChannelButton> buttons{
        {.name = "ComOneRange", .caption = "单路额定值校正", .code = 0x32},
        {.name = "ComOneRms", .caption = "单路有效值校正", .code = 0x36},
        {.name = "ComOnepjz", .caption = "单路平均值校正", .code = 0x34},
    };
    return buttons;
}

// The FraOrder buttons: name, caption, the channel written.
struct OrderButton {
    QString name;
    QString caption;
    QString writes;
};
// 32 buttons, one per channel: the same 24 as dc24ChannelButtons (ComV1..ComV12, ComI1..ComI12)
// plus ComOne25..ComOne32, each writing its own channel number.
QList<OrderButton> orderButtons() {
    QList<OrderButton> buttons;
    for (int c = 1; c <= 9; ++c)
        buttons.append({QStringLiteral("ComV%1").arg(c), QStringLiteral("V%1").arg(c), QString::number(c)});
    for (int c = 10; c <= 12; ++c)
        buttons.append({QStringLiteral("ComV%1").arg(c), QString::number(c), QString::number(c)});
    for (int k = 1; k <= 12; ++k)
        buttons.append({QStringLiteral("ComI%1").arg(k), QString::number(k + 12), QString::number(k + 12)});
    for (int c = 25; c <= 32; ++c)
        buttons.append({QStringLiteral("ComOne%1").arg(c), QString::number(c), QString::number(c)});
    return buttons;
}

// The variants without duty-cycle, pulse-width and frequency measurement.
bool measuresOnlyLevels(const QString& model) {
    // Decided by a catalog flag on the selected model code, not by anything the module reports.
    return ModelCatalog::standard().has(model, model_flag::LevelsOnly);
}

// The grid is created with the frame as its parent, so it becomes the frame's layout, where putAt
// finds it.
QGroupBox* subFrame(QWidget* parent, const QString& name, const QString& title) {
    auto* frame = new QGroupBox(title, parent);
    frame->setObjectName(name);
    new QGridLayout(frame);
    return frame;
}

// Removing first lets a widget that addButton or addLabel already placed move to the given cell;
// for a widget not yet in the grid the removal does nothing.
void putAt(QWidget* frame, QWidget* w, int row, int column, int columnSpan = 1) {
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    grid->removeWidget(w);
    grid->addWidget(w, row, column, 1, columnSpan);
}

// Editable, so text outside the list can be typed; listedCode refuses such text before any write.
QComboBox* listCombo(QWidget* frame, const QString& name, const QStringList& items) {
    auto* combo = new QComboBox(frame);
    combo->setObjectName(name);
    combo->setEditable(true);
    combo->addItems(items);
    combo->setMinimumWidth(110);
    return combo;
}
} // namespace

// start is the first of the 32 registers holding each quantity. The stop option keeps start 0, but
// blockRead makes its block silent and never counted.
const QList<Dc32Panel::ReadOption>& Dc32Panel::readOptions() {
    static const QList<ReadOption> options{
        {.name = "OptReadRms", .caption = "有效值读取", .start = 0x0100, .quantity = Quantity::Rms},
        {.name = "OptReadPjz", .caption = "平均值读取", .start = 0x0120, .quantity = Quantity::Average},
        {.name = "Option3", .caption = "占空比读取", .start = 0x0140, .quantity = Quantity::Duty},
        {.name = "Option5", .caption = "脉宽读取", .start = 0x0080, .quantity = Quantity::PulseWidth},
        {.name = "Option6", .caption = "频率读取", .start = 0x0060, .quantity = Quantity::Frequency},
        {.name = "Option7", .caption = "停止读数再修改", .start = 0x0000, .quantity = Quantity::None},
    };
    return options;
}

Dc32Panel::Dc32Panel(const PanelEnv& env)
    : TestPanel(env, kName, QStringLiteral("QD-8432/8532/8632 32路直流产品测试－岚峰科仪")) {
    buildValues();
    buildSettings();
    buildCalibration();

    // Text5 is emptied by every tick (and written by nothing); the debug box is left to the reads.
    setClearLogEachTick(false);
    // Builds one decoder per setting, which takes the reply's first word as an index into the
    // setting's list.
    const auto settingDecode = [this](Shows shows) {
        return [this, shows](const QByteArray& reply, bool) {
            const int v = replyWord(reply, 0);
            QComboBox* combo = nullptr;
            switch (shows) {
            case Shows::ResponseTime:
                combo = responseTime_;
                break;
            case Shows::PulseUnit:
                combo = pulseUnit_;
                break;
            case Shows::Resolution:
                combo = resolution_;
                break;
            case Shows::Filter:
                combo = filter_;
                break;
            case Shows::ZeroSuppression:
                zeroSuppression_->setText(fmt::generalNumber(v));
                return;
            }
            if (v < combo->count()) combo->setCurrentIndex(v); // an unlisted value leaves the combo
        };
    };
    // Each setting read covers one register, with a pause of 50 before it and a timeout of 2.
    for (const SettingRead& s : kSettingReads)
        fixedReads_.append({.start = s.reg,
                            .count = 1,
                            .timeout = 2,
                            .pauseBeforeMs = 50,
                            .decode = settingDecode(s.shows)});
    // The AD status read accepts a longer answer, appends its error text instead of replacing the
    // log, and is never counted. Byte 4 of the answer is the status, shown in hex when it is not
    // 0.
    fixedReads_.append({.start = 0x00FF,
                        .count = 1,
                        .timeout = 1,
                        .accept = Accept::AtLeast,
                        .onError = OnError::Append,
                        .errorText = QStringLiteral("Error! 通讯错误2 "),
                        .countWhen = CountWhen::Never,
                        .decode = [this](const QByteArray& reply, bool) {
                            logSet(QStringLiteral("AD状态： ") + fmt::dumpBytes(reply, 7));
                            const int status = replyByte(reply, 4);
                            adStatus_->setText(status == 0 ? QStringLiteral("AD状态：正常")
                                                           : QStringLiteral("AD状态异常(8421码6-1位):") +
                                                                 fmt::hex2(status));
                        }});
    // The sample rate is written before it is read back.
    addDeferred(kWriteFlag, [this] { writeSampleRate(); });
    addDeferred(kReadFlag, [this] { readSampleRate(); });

    // Command5 is the port toggle. The setting buttons are left out of setupEnables because
    // stopToModify enables them itself.
    setModes(
        {.setupEnables = calibrationButtons_ + QStringList{QStringLiteral("Command5")},
         .readDisables = calibrationButtons_ + settingButtons_ + QStringList{QStringLiteral("Command5")}});

    // Variants that measure levels only lose the duty, pulse-width and frequency options and every
    // listed setting with its button; the RMS, average and stop options, the sample rate and zero
    // suppression remain.
    if (measuresOnlyLevels(selected().modelCode)) {
        for (const char* name : {"Option3", "Option5", "Option6", "Combo1", "Combo2", "Combo3", "Combo5",
                                 "Label_us", "Label_Hz"})
            control(QLatin1String(name))->hide();
        for (const QString& name : settingButtons_)
            control(name)->hide();
        control(QStringLiteral("FraConfig"))->hide(); // nothing of it is left
    }
    load();
    // After load, the four range boxes are overwritten from the selected module: the first two
    // with its voltage range, the last two with its current range.
    setTextOf(QStringLiteral("Text1"), QString::number(selected().voltageRange));
    setTextOf(QStringLiteral("Text2"), QString::number(selected().voltageRange));
    setTextOf(QStringLiteral("Text8"), QString::number(selected().currentRange));
    setTextOf(QStringLiteral("Text9"), QString::number(selected().currentRange));
    // The sample rate is read once at construction, outside any tick.
    readSampleRate();
}

void Dc32Panel::buildValues() {
    const QStringList names{QStringLiteral("Text1"), QStringLiteral("Text2"), QStringLiteral("Text8"),
                            QStringLiteral("Text9")};
    addRangeBoxes(
        names,
        {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2"), QStringLiteral("Label_Text8"),
         QStringLiteral("Label_Text9")},
        {QStringLiteral("1-8路量程值:"), QStringLiteral("9-16路量程值:"), QStringLiteral("17-24路量程值:"),
         QStringLiteral("25-32路量程值:")},
        {QStringLiteral("250"), QStringLiteral("250"), QStringLiteral("250"), QStringLiteral("250")});
    // coefficients_ holds the four range boxes in group order, so channel index c (0-based) uses
    // coefficients_[c / 8].
    for (int k = 0; k < 4; ++k)
        coefficients_[k] = findChild<QLineEdit*>(names[k]);
    // Typing one range sets all four groups; the load fills each group itself.
    connect(coefficients_[0], &QLineEdit::textEdited, this, [this](const QString& text) {
        for (int k = 1; k < 4; ++k)
            coefficients_[k]->setText(text);
    });

    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 32; ++c)
        boxes.append({c - 1, QStringLiteral("%1路:").arg(c)});
    // Channel c gets box index c - 1, giving Text3(0)..Text3(31).
    addValueSection(QStringLiteral("测量值"), boxes, 4);
    describeChannels(Quantity::Rms); // the quantity chosen at load
}

void Dc32Panel::describeChannels(Quantity quantity) {
    // Nothing to do for the stop quantity, or when the boxes already carry this quantity, so a
    // tick with an unchanged option redescribes nothing.
    if (quantity == Quantity::None || quantity == described_) return;
    described_ = quantity;
    for (int c = 0; c < 32; ++c) {
        Measure what;
        switch (quantity) {
        case Quantity::Rms:
        case Quantity::Average:
            // Channels 1-16 are read against the voltage range, 17-32 against the current range.
            what = {.kind = c < 16 ? Kind::Voltage : Kind::Current,
                    .range = coefficients_[c / 8]->objectName()};
            break;
        case Quantity::Duty:
            what = {.kind = Kind::Ratio, .unit = QStringLiteral("%")};
            break;
        case Quantity::PulseWidth:
            what = {.kind = Kind::Time, .unit = QStringLiteral("µs")};
            break;
        case Quantity::Frequency:
            what = {.kind = Kind::Frequency};
            break;
        case Quantity::None:
            return;
        }
        describe({QStringLiteral("Text3(%1)").arg(c)}, what);
    }
}

void Dc32Panel::buildSettings() {
    QGroupBox* area = addValueSection(QString(), {});
    area->setObjectName(QStringLiteral("FraSettings"));
    auto* grid = qobject_cast<QGridLayout*>(area->layout());

    // What the block reads.
    QGroupBox* reading = subFrame(area, QStringLiteral("FraRead"), QStringLiteral("读数选择"));
    // A QButtonGroup is exclusive by default, so checking one read option unchecks the rest.
    // lastReadOption_ keeps the last quantity chosen so that a refused stop can bring it back.
    readGroup_ = new QButtonGroup(this);
    int row = 0;
    for (const ReadOption& o : readOptions()) {
        auto* option = new QRadioButton(o.caption, reading);
        option->setObjectName(o.name);
        readGroup_->addButton(option);
        putAt(reading, option, row++, 0);
        // The stop option never becomes lastReadOption_.
        if (o.quantity == Quantity::None) {
            connect(option, &QRadioButton::clicked, this, [this] { stopToModify(); });
        } else {
            connect(option, &QRadioButton::clicked, this, [this, option] { lastReadOption_ = option; });
        }
    }
    // Reading starts on RMS.
    lastReadOption_ = qobject_cast<QAbstractButton*>(control(QStringLiteral("OptReadRms")));
    lastReadOption_->setChecked(true);
    grid->addWidget(reading, 0, 0);

    // Sample rate: written and read back inside the next tick.
    QGroupBox* rate = subFrame(area, QStringLiteral("FraRate"), QStringLiteral("采样率"));
    sampleRates_ = new QButtonGroup(this);
    const QStringList rates{"1ksps", "2ksps", "4ksps", "5ksps", "10ksps", "20ksps", "40ksps"};
    // Seven rates with ids 0-6 in two columns, so 40ksps (id 6) sits at row 3, column 0; the two
    // buttons take row 4.
    for (int k = 0; k < rates.size(); ++k) {
        auto* option = new QRadioButton(rates[k], rate);
        option->setObjectName(QStringLiteral("Option4(%1)").arg(k));
        sampleRates_->addButton(option, k);
        putAt(rate, option, k / 2, k % 2);
    }
    // Both buttons only raise a flag; the exchange itself happens inside the next tick.
    QPushButton* write = addButton(rate, QStringLiteral("Command11"), QStringLiteral("采样率设置"),
                                   [this] { runInNextTick(kWriteFlag); });
    QPushButton* read = addButton(rate, QStringLiteral("Command12"), QStringLiteral("采样率读取"),
                                  [this] { runInNextTick(kReadFlag); });
    putAt(rate, write, 4, 0);
    putAt(rate, read, 4, 1);
    grid->addWidget(rate, 0, 1);

    // Settings written at once, each from its list.
    QGroupBox* config = subFrame(area, QStringLiteral("FraConfig"), QStringLiteral("参数设置"));
    responseTime_ =
        listCombo(config, QStringLiteral("Combo3"),
                  {QStringLiteral("正常时间"), QStringLiteral("时间减半"), QStringLiteral("四分之一时间")});
    pulseUnit_ = listCombo(config, QStringLiteral("Combo1"), {"1", "10", "100"});
    resolution_ = listCombo(config, QStringLiteral("Combo2"), {"0.01", "0.1", "1"});
    filter_ =
        listCombo(config, QStringLiteral("Combo5"),
                  {QStringLiteral("不滤波"), QStringLiteral("5Hz高通滤波"), QStringLiteral("10Hz高通滤波")});
    struct ConfigRow {
        QComboBox* combo;
        QString unitName;
        QString unit;
        QString button;
        QString caption;
        int reg;
    };
    // Each row's register matches the one read back through kSettingReads, and the combo's list
    // index is the code written.
    const ConfigRow rows[] = {
        {.combo = responseTime_, .button = "Command13", .caption = "响应时间设置", .reg = 0x00E9},
        {.combo = pulseUnit_,
         .unitName = "Label_us",
         .unit = "us",
         .button = "Command4",
         .caption = "脉宽值周期单位修改",
         .reg = 0x00EA},
        {.combo = resolution_,
         .unitName = "Label_Hz",
         .unit = "Hz",
         .button = "Command7",
         .caption = "频率分辨率设置",
         .reg = 0x00EB},
        {.combo = filter_, .button = "Command15", .caption = "滤波器设置", .reg = 0x00ED},
    };
    row = 0;
    for (const ConfigRow& r : rows) {
        putAt(config, r.combo, row, 0);
        // Only the pulse-unit and resolution rows have a unit label in column 1.
        if (!r.unit.isEmpty()) putAt(config, addLabel(config, r.unitName, r.unit), row, 1);
        // combo and reg are copied out because rows is a local array that is gone once
        // buildSettings returns, while the lambda lives on.
        QComboBox* combo = r.combo;
        const int reg = r.reg;
        QPushButton* button = addButton(config, r.button, r.caption,
                                        [this, combo, reg] { writeSetting(reg, listedCode(combo)); });
        // Keeps the longer captions from being squeezed in the grid column.
        button->setMinimumWidth(button->sizeHint().width());
        putAt(config, button, row++, 2);
        // settingButtons_ feeds the read-mode disables, stopToModify's enables and the hiding for
        // level-only models.
        settingButtons_ << r.button;
    }
    grid->addWidget(config, 0, 2);

    // Zero suppression.
    QGroupBox* zero = subFrame(area, QStringLiteral("FraZero"), QStringLiteral("零点屏蔽设置"));
    // Named Text7 and starting at 0, which the label below reads as no suppression.
    zeroSuppression_ = new QLineEdit(QStringLiteral("0"), zero);
    zeroSuppression_->setObjectName(QStringLiteral("Text7"));
    zeroSuppression_->setMaximumWidth(60);
    putAt(zero, addLabel(zero, QStringLiteral("Label10"), QStringLiteral("零点屏蔽值")), 0, 0);
    putAt(zero, zeroSuppression_, 0, 1);
    putAt(zero, addLabel(zero, QStringLiteral("Label11"), QStringLiteral("(0-100)")), 0, 2);
    QLabel* meaning =
        addLabel(zero, QStringLiteral("Label12"), QStringLiteral("50=0.5%以下不测量,0则不屏蔽"));
    meaning->setWordWrap(true);
    putAt(zero, meaning, 1, 0, 3);
    QPushButton* confirm = addButton(zero, QStringLiteral("Command16"), QStringLiteral("确认"),
                                     [this] { writeZeroSuppression(); });
    putAt(zero, confirm, 2, 0, 3);
    grid->addWidget(zero, 0, 3);

    // Filled by the AD status read on every poll.
    adStatus_ = addLabel(area, QStringLiteral("Label4"), QStringLiteral("AD状态："));
    grid->addWidget(adStatus_, 1, 0, 1, 4);
    QLabel* hint = addLabel(
        area, QStringLiteral("Label13"),
        QStringLiteral("要修改脉宽值周期单位等设置，请先停止读数，修改完再点击有效值读取或者其他数值读"
                       "取,点击关闭串口后可以使用当前串口"));
    hint->setWordWrap(true);
    grid->addWidget(hint, 2, 0, 1, 4);
}

void Dc32Panel::buildCalibration() {
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    addButton(frame, QStringLiteral("comzbzj"), QStringLiteral("额定值校正"), [this] {
        // The first byte here is the calibration code and 0x1A comes second, the opposite order to
        // the 0x1A requests of the 16- and 24-channel panels. A module that does not answer gets
        // kNotCalibrated appended.
        runCalibration({.request = cal::request(0x31, 0x1A),
                        .expected = 8,
                        .timeout = 1,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" 31 1A=>"),
                        .silenceAppend = kNotCalibrated});
    });
    addButton(frame, QStringLiteral("Command10"), QStringLiteral("平均值额定校正"), [this] {
        runCalibration({.request = cal::request(0x33, 0x1A),
                        .expected = 8,
                        .timeout = 3,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" 33 1A=>"),
                        .silenceAppend = kNotCalibrated});
    });
    // Zero steps are not counted.
    addButton(frame, QStringLiteral("comvi"), QStringLiteral("交直流零点调试"), [this] {
        runCalibration({.request = cal::request(0x30, 0x0A),
                        .expected = 8,
                        .timeout = 5,
                        .log = QStringLiteral("30 0A =>"),
                        .addCount = false});
    });
    // Both zero steps of the two quantities log under the same label.
    addButton(frame, QStringLiteral("Comv"), QStringLiteral("直流平均值零点调"), [this] {
        runCalibration({.request = cal::request(0x30, 0x1A),
                        .expected = 8,
                        .timeout = 13,
                        .log = QStringLiteral(" CE 0A 31 =>"),
                        .addCount = false});
    });
    addButton(frame, QStringLiteral("Comjl"), QStringLiteral("交流有效值零点调"), [this] {
        runCalibration({.request = cal::request(0x30, 0x2A),
                        .expected = 8,
                        .timeout = 13,
                        .log = QStringLiteral(" CE 0A 31 =>"),
                        .addCount = false});
    });
    // calibrationButtons_ feeds both mode lists in the constructor, so every calibration button is
    // enabled in setup and disabled while reading.
    calibrationButtons_ << QStringLiteral("comzbzj") << QStringLiteral("Command10") << QStringLiteral("comvi")
                        << QStringLiteral("Comv") << QStringLiteral("Comjl");
    for (const GroupButton& b : groupButtons()) {
        // b is captured by value, so each lambda keeps its own code and group.
        addButton(frame, b.name, b.caption, [this, b] { calibrate(b.code, b.group); });
        calibrationButtons_ << b.name;
    }
    for (const ChannelButton& b : channelButtons()) {
        addButton(frame, b.name, b.caption, [this, b] { calibrateChannel(b.code); });
        calibrationButtons_ << b.name;
    }
    addCommandBox(frame, QStringLiteral("1"));
    addCheckBox(frame, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));
    addLabel(frame, QStringLiteral("Label7"), QStringLiteral(" 线性测试为自动跟踪"));
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // Label7 is moved to column 1 of the grid's last row.
    grid->addWidget(findChild<QLabel*>(QStringLiteral("Label7")), grid->rowCount() - 1, 1);
    text5_ = new QLineEdit(frame);
    text5_->setObjectName(QStringLiteral("Text5"));
    // Text5 gets a row of its own below; beforeReads clears it before each tick's reads.
    grid->addWidget(text5_, grid->rowCount(), 0, 1, 2);

    for (const OrderButton& b : orderButtons())
        addChannelButton(b.name, b.caption, b.writes);
}

// ---- poll ----

const Dc32Panel::ReadOption& Dc32Panel::selectedReadOption() const {
    // Returns the first checked option that has a quantity.
    for (const ReadOption& o : readOptions()) {
        if (o.quantity == Quantity::None) continue;
        if (qobject_cast<QAbstractButton*>(control(o.name))->isChecked()) return o;
    }
    // With only the stop option checked, or none, the result is the stop option, which is last in
    // the list.
    return readOptions().last();
}

PollRead Dc32Panel::blockRead() {
    // The block always covers 32 registers from the option's start, one word per channel.
    const ReadOption& option = selectedReadOption();
    const Quantity quantity = option.quantity;
    const bool shows = quantity != Quantity::None;
    // Without a quantity the module is still asked, but nothing of its answer counts.
    return {.start = option.start,
            .count = 32,
            .timeout = 3,
            .onError = shows ? OnError::Log : OnError::Silent,
            .countWhen = shows ? CountWhen::Good : CountWhen::Never,
            .decode = [this, quantity](const QByteArray& reply, bool) { showBlock(reply, quantity); }};
}

void Dc32Panel::beforeReads() {
    // Rebuilding the list here is what makes a newly checked read option take effect at the next
    // tick; the fixed reads always follow the block.
    text5_->clear();
    setReads(QList<PollRead>{blockRead()} + fixedReads_);
}

void Dc32Panel::showBlock(const QByteArray& reply, Quantity quantity) {
    // The pulse unit and frequency resolution are the leading numbers of the combos' texts, so
    // typed text is used here even though listedCode would refuse to write it.
    const double unit = fmt::leadingNumber(pulseUnit_->currentText());
    const double resolution = fmt::leadingNumber(resolution_->currentText());
    // Called for every block, but it only acts when the quantity has changed.
    describeChannels(quantity);
    for (int c = 0; c < 32; ++c) {
        // Channel index c has its word at bytes 3 + 2c and 4 + 2c, so index 31 uses bytes 65 and
        // 66.
        const int hi = replyByte(reply, 3 + 2 * c);
        const int lo = replyByte(reply, 4 + 2 * c);
        QLineEdit* box = valueBox(c);
        switch (quantity) {
        case Quantity::Rms:
        case Quantity::Average:
            // RMS and average values are signed and scaled by the range box of the channel's group
            // of eight.
            box->setText(ac::signedScaled(hi, lo, fmt::leadingNumber(coefficients_[c / 8]->text())));
            break;
        case Quantity::Duty:
            box->setText(dc::stripped(hi, lo, 1, 100));
            break;
        case Quantity::PulseWidth:
            // Pulse width is scaled by the pulse-unit number from the combo.
            box->setText(dc::stripped(hi, lo, unit, 1));
            break;
        case Quantity::Frequency:
            // A resolution of 0 (typed) has no frequency to show.
            if (resolution != 0) box->setText(dc::stripped(hi, lo, 1, resolution));
            break;
        case Quantity::None:
            return;
        }
    }
}

// ---- modes ----

void Dc32Panel::stopToModify() {
    if (setupRefused()) {
        // Refused: the quantity read before stays chosen.
        if (lastReadOption_) lastReadOption_->setChecked(true);
        return;
    }
    // Otherwise both timers stop, Option1 and Option2 are unticked, and the setting buttons and
    // the port toggle become usable.
    pollTimer()->stop();
    clockTimer()->stop();
    untick(qobject_cast<QAbstractButton*>(control(QStringLiteral("Option1"))));
    untick(qobject_cast<QAbstractButton*>(control(QStringLiteral("Option2"))));
    setEnabledOf(settingButtons_ + QStringList{QStringLiteral("Command5")}, true);
}

void Dc32Panel::resumeReading() {
    // Called after every setting write, so each write puts the panel back into read mode with
    // Option2 checked.
    qobject_cast<QAbstractButton*>(control(QStringLiteral("Option2")))->setChecked(true);
    enterReadMode();
    untick(qobject_cast<QAbstractButton*>(control(QStringLiteral("Option3"))));
}

void Dc32Panel::onPortToggle() {
    // The base toggle runs first, so portOpen is read after the port has changed state.
    TestPanel::onPortToggle();
    // No reading on a closed port.
    control(QStringLiteral("Option2"))->setEnabled(link().portOpen());
}

// ---- settings ----

std::optional<int> Dc32Panel::listedCode(QComboBox* combo) {
    // Exact match of the current text against the list: on the pulse-unit list "10" gives 1, while
    // "5" or "10.0" finds nothing.
    const int index = combo->findText(combo->currentText(), Qt::MatchExactly);
    if (index < 0) {
        // A text the list does not hold has no code; the module must not get 0 for it.
        inform(this, QStringLiteral("请从下拉列表中选择设置值！"), QStringLiteral("提示"));
        return std::nullopt;
    }
    return index;
}

void Dc32Panel::writeSetting(int reg, std::optional<int> code) {
    // A refused code sends nothing and leaves the panel in its current mode.
    if (!code) return;
    // A register write that expects 8 bytes within 0.5 and is neither logged nor counted.
    runCalibration({.request = registerWriteRequest(reg, *code),
                    .expected = 8,
                    .timeout = 0.5,
                    .noLog = true,
                    .addCount = false});
    // When the panel is closing, reading is not resumed.
    if (closing()) return;
    resumeReading();
}

void Dc32Panel::writeZeroSuppression() {
    // The module takes one byte, 0-100; anything else is not sent.
    const auto value = wholeInRange(zeroSuppression_->text(), 0, 100);
    // Text that is not a whole number from 0 to 100 is replaced by "错误" in the box, and nothing is
    // written.
    if (!value) {
        zeroSuppression_->setText(QStringLiteral("错误"));
        return;
    }
    writeSetting(0x00EE, value);
}

void Dc32Panel::writeSampleRate() {
    const int checked = sampleRates_->checkedId();
    // With no rate checked, checkedId is -1 and 0 (1ksps) is sent.
    runCalibration({.request = registerWriteRequest(0x00EF, checked < 0 ? 0 : checked),
                    .expected = 8,
                    .timeout = 0.5,
                    .noLog = true,
                    .addCount = false});
}

void Dc32Panel::readSampleRate() {
    // A direct one-register exchange that expects 7 bytes within 1; the constructor and the
    // deferred read both use it.
    const Reply r = exchange(PollRead{.start = 0x00EF, .count = 1}.payload(), {.expect = 7, .timeout = 1});
    // An aborted exchange or a closing panel leaves the options as they were and logs nothing.
    if (r.outcome == Outcome::Aborted || closing()) return;
    // A short answer counts as a communication error: it is appended to the log and added to
    // LabErr.
    if (r.size() < 7) {
        logAppend(QStringLiteral("Error! 通讯错误2 "));
        increment(QStringLiteral("LabErr"));
        return;
    }
    logSet(QStringLiteral("采样率返回： ") + fmt::dumpBytes(r.bytes, 7));
    const int v = replyWord(r.bytes, 0);
    // The word is the rate's id, so 4 checks 10ksps; any id outside 0-6 unticks every option,
    // leaving no rate shown.
    if (QAbstractButton* option = sampleRates_->button(v)) {
        option->setChecked(true);
    } else {
        for (QAbstractButton* o : sampleRates_->buttons())
            untick(o);
    }
}

// ---- calibration ----

void Dc32Panel::calibrate(int code, int target) {
    // The code goes where other modules take the command group.
    runCalibration({.request = cal::request(static_cast<quint8>(code), static_cast<quint8>(target)),
                    .expected = 8,
                    .timeout = 1,
                    .noLog = true,
                    .addCount = false,
                    .silenceAppend = kNotCalibrated});
}

void Dc32Panel::calibrateChannel(int code) {
    // The channel must fit in one byte, 0-255; ComOneRms with channel 5, for example, sends code
    // 0x36 and then 5.
    const auto channel = wholeInRange(textOf(QStringLiteral("checkoutsendtxt")), 0, 255);
    if (!channel) {
        inform(this, QStringLiteral("路号应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    calibrate(code, *channel);
}

namespace {
// Polls every 200 under the AutoVerify guard, with Command5 as the port toggle that the modes and
// onPortToggle work with.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 200,
                 .guard = Skeleton::Guard::AutoVerify,
                 .portToggle = QStringLiteral("Command5")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Dc32Panel(env); },
});
} // namespace

} // namespace qd
