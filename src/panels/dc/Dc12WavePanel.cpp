/*
 * Builds the QD-6412 12-channel isolated DC test panel on top of DcIsolatedPanel: six rows of
 * twelve boxes (0-71) for instantaneous, RMS, DC average, frequency, peak and a 32-bit voltage,
 * plus gain, upload and sample-rate controls. Each poll tick runs twelve reads in order: five
 * 12-register blocks, one 24-register block of 32-bit values, then six single registers whose
 * values are echoed into Text5, Texta and the four setting combos. The gain buttons and setting
 * rows each write one register through runCalibration. Their names are gathered in
 * settingControls_, which setModes turns on for setup and off while reading.
 */
#include "panels/dc/Dc12WavePanel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace qd {
namespace {
const QString kName = QStringLiteral("Dc12WavePanel");

// The gain buttons: the code each writes to register 0x00E8.
struct GainButton {
    QString name;
    QString caption;
    int code;
    QString log;
};
const QList<GainButton>& gainButtons() {
    // The code a button writes to 0x00E8 is the power of two of its caption (4 writes 2, 64 writes
    // 6), while its log shows the factor itself in hex (16 as 10); reset and 1 both write 0.
    static const QList<GainButton> buttons{
        {.name = "Command15", .caption = "复位", .code = 0, .log = " E8 00=>"},
        {.name = "Command8", .caption = "1", .code = 0, .log = " E8 01 =>"},
        {.name = "Command10", .caption = "2", .code = 1, .log = " E8 02 =>"},
        {.name = "Command12", .caption = "4", .code = 2, .log = " E8 04 =>"},
        {.name = "Command13", .caption = "8", .code = 3, .log = " E8 08 =>"},
        {.name = "Command5", .caption = "16", .code = 4, .log = " E8 10 =>"},
        {.name = "Command7", .caption = "32", .code = 5, .log = " E8 20 =>"},
        {.name = "Command14", .caption = "64", .code = 6, .log = " E8 40=>"},
    };
    return buttons;
}

// The upload and sample-rate settings: a list of coded items and the "确认" button that writes one.
struct Setting {
    QString combo;
    QString caption;
    QStringList items; // each begins with the code written
    QString initialText;
    QString button;
    int reg;
    QString confirmText;
    QString confirmTitle;
    QString log;
};
// The item list for the upload count: bare numbers "0" to "12", each its own code.
QStringList counts() {
    QStringList items;
    for (int n = 0; n <= 12; ++n)
        items << QString::number(n);
    return items;
}
// The constructor builds the combos in this order, and the reads pick combos by that position: 0
// for 0x00E4, 1 for 0x00E5, 2 for 0x00E6 and 3 for 0x00EF. Reordering this list would send the
// polled values to the wrong boxes.
const QList<Setting>& settings() {
    static const QString uploadTitle = QStringLiteral("更新是否主动上传");
    static const QList<Setting> list{
        {.combo = "Combo1",
         .caption = "RS485主动上传:",
         .items = {"0 不上传", "1 上传"},
         .initialText = "0 or 1",
         .button = "Command29",
         .reg = 0x00E4,
         .confirmText = "你确定要更新RS485是否主动上传吗？按ENTER确认",
         .confirmTitle = uploadTitle,
         .log = " 00 E4=>"},
        {.combo = "Combo2",
         .caption = "主动上传个数:",
         .items = counts(),
         .initialText = "个数",
         .button = "Command30",
         .reg = 0x00E5,
         .confirmText = "你确定要更新主动上传个数吗？按ENTER确认",
         .confirmTitle = uploadTitle,
         .log = " 00 E5=>"},
        {.combo = "Combo3",
         .caption = "CAN主动上传:",
         .items = {"0 自动上传", "1 不上传"},
         .initialText = "0 or 1",
         .button = "Command31",
         .reg = 0x00E6,
         .confirmText = "你确定要更新CAN是否主动上传吗？按ENTER确认",
         .confirmTitle = uploadTitle,
         .log = " 00 E6=>"},
        // The modules log this write under the CAN register's label.
        {.combo = "Combo4",
         .caption = "采样率设置",
         .items = {"0 2.5Hz", "1 5Hz", "2 10Hz", "3 15Hz", "4 25Hz", "5 30Hz", "6 50Hz", "7 60Hz", "8 100Hz",
                   "9 500Hz", "10 1000Hz"},
         .initialText = "Hz",
         .button = "Command28",
         .reg = 0x00EF,
         .confirmText = "你确定要更新采样率吗？按ENTER确认",
         .confirmTitle = "更新采样率",
         .log = " 00 E6=>"},
    };
    return list;
}

// The code an item stands for: its leading number.
int codeOf(const QString& item) {
    // Takes the text before the first space as an integer: "10 1000Hz" gives 10 and "7" gives 7;
    // text that is not a number, such as the placeholder "Hz", gives 0 from toInt.
    return item.section(QLatin1Char(' '), 0, 0).toInt();
}

// A polled setting selects the item with its code; a code the list does not have shows bare.
void showCode(QComboBox* combo, int code) {
    // Example: code 3 on the sample-rate list selects "3 15Hz"; code 13 on the count list matches
    // nothing, so the box shows "13".
    for (int i = 0; i < combo->count(); ++i) {
        if (codeOf(combo->itemText(i)) == code) {
            combo->setCurrentIndex(i);
            return;
        }
    }
    combo->setEditText(QString::number(code));
}

QList<QPair<int, QString>> channelBoxes(int first) {
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 12; ++c)
        boxes.append({first + c - 1, QStringLiteral("%1路:").arg(c)});
    return boxes;
}

// The signed 32-bit voltage: plain text when positive, four decimals after the minus sign otherwise.
QString voltage(const QByteArray& reply, int c) {
    // Channel c's four bytes start at 3+4(c-1): channel 1 at byte 3 and channel 12 at byte 47,
    // covering the register pairs of the 24-register read.
    const int at = 3 + 4 * (c - 1);
    const qint64 v = dc::signedLong(replyByte(reply, at), replyByte(reply, at + 1), replyByte(reply, at + 2),
                                    replyByte(reply, at + 3));
    // The sign comes from the top bit of the first byte; a value of -150000 shows as "-1.5000".
    if (replyByte(reply, at) < 0x80) return fmt::generalNumber(v / 100000.0);
    return QStringLiteral("-") + fmt::fixed(-v / 100000.0, 4);
}
} // namespace

Dc12WavePanel::Dc12WavePanel(const PanelEnv& env)
    : DcIsolatedPanel(env, kName, QStringLiteral("QD-6412 12路全隔离直流产品测试窗口"),
                      {.split = 6,
                       .firstCaption = QStringLiteral("1-6系数量程:"),
                       .secondCaption = QStringLiteral("7-12系数量程:"),
                       .hint = QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)")}) {
    // An untitled section without boxes that only holds the unit label.
    QGroupBox* info = addValueSection(QString(), {});
    qobject_cast<QGridLayout*>(info->layout())
        ->addWidget(addLabel(info, QStringLiteral("Label_unit"), QStringLiteral("单位：功率：W")), 0, 0);
    addValueSection(QStringLiteral("瞬时值"), channelBoxes(0), 6);
    addValueSection(QStringLiteral("电压有效值"), channelBoxes(12), 6);
    addValueSection(QStringLiteral("直流平均值"), channelBoxes(24), 6);
    // The frequency is scaled by the coefficient box but is no share of the range in it.
    addValueSection(QStringLiteral("频率"), channelBoxes(36), Measure{.kind = Kind::Frequency}, 6);
    addValueSection(QStringLiteral("峰值"), channelBoxes(48), 6);
    addValueSection(QStringLiteral("电压"), channelBoxes(60), 6);
    for (int first : {0, 12, 24, 48})
        describeHalves(first, 12);
    // The 32-bit block comes in the channel's own unit, without a coefficient.
    describeHalves(60, 12, false);

    // Calibration, energy clear and zero suppression.
    QGroupBox* cal = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // The rated and zero steps wait for long replies (359 and 358 bytes) with timeout 25; the zero
    // step runs with addCount off.
    addButton(cal, QStringLiteral("Command11"), QStringLiteral("所有额定值校准"), [this] {
        runCalibration({.request = cal::request(0x1A, 0x31),
                        .expected = 359,
                        .timeout = 25,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" ce 1a 31 ") + cal::tailHex() + QStringLiteral("=>")});
    });
    addButton(cal, QStringLiteral("comi"), QStringLiteral("零点调试"), [this] {
        runCalibration({.request = cal::request(0x1A, 0x37),
                        .expected = 358,
                        .timeout = 25,
                        .log = QStringLiteral(" 1A 37=>"),
                        .addCount = false});
    });
    addEnergyClear(cal, EnergyClear{});
    addZeroSuppression(cal);

    // Gain.
    QGroupBox* gain = addCommandFrame(QStringLiteral("FraGain"), QStringLiteral("放大倍数"));
    // Text5 shows the gain code polled from 0x00E8; the buttons below write fixed codes and never
    // read it.
    auto* text5 = new QLineEdit(QStringLiteral("1"), gain);
    text5->setObjectName(QStringLiteral("Text5"));
    text5->setMaximumWidth(60);
    addRow(gain,
           {addLabel(gain, QStringLiteral("Label_Text5"), QStringLiteral("1,2,4,8,16,32,64倍  对应0-6")),
            text5});
    addHint(gain, QStringLiteral("Label_gainHint"), QStringLiteral("先暂停读数，再点击修改！"));
    for (const GainButton& b : gainButtons()) {
        addButton(gain, b.name, b.caption,
                  [this, b] { runCalibration(registerWrite(0x00E8, b.code, 8, 25, b.log, false)); });
        // Each button's name joins settingControls_, so it is enabled in setup and settings mode
        // and disabled while reading.
        settingControls_ << b.name;
    }

    // Upload and sample rate.
    QGroupBox* upload = addCommandFrame(QStringLiteral("FraUpload"), QStringLiteral("主动上传"));
    QList<QComboBox*> combos;
    for (const Setting& s : settings()) {
        auto* combo = new QComboBox(upload);
        combo->setObjectName(s.combo);
        combo->setEditable(true);
        combo->addItems(s.items);
        // The starting edit text is a placeholder that matches no item, so pressing 确认 before
        // choosing one only shows the prompt from writeSetting.
        combo->setEditText(s.initialText);
        combo->setMinimumWidth(100);
        combos << combo;
        addRowButton(upload, {addLabel(upload, QStringLiteral("Label_") + s.combo, s.caption), combo},
                     s.button, QStringLiteral("确认"),
                     [this, combo, s] { writeSetting(combo, s.reg, s.confirmText, s.confirmTitle, s.log); });
        settingControls_ << s.combo << s.button;
    }
    addHint(upload, QStringLiteral("Label_uploadHint"),
            QStringLiteral("(RS485或以太网通讯需关闭CAN上传功能)"));
    // Command16, the port toggle, and Command25 are switched together with the setting controls.
    settingControls_ << QStringLiteral("Command16") << QStringLiteral("Command25");

    // The tick waits 200 ms and empties the debug box first (beforeReads), then 50 ms before each read and
    // 80 ms before the first single register.
    setClearLogEachTick(false);
    // Decoder factory for the signed blocks: it reads channel c at reply bytes 1+2c and 2+2c,
    // scales it by coefficient(c) and writes it into boxes firstBox to firstBox+11.
    const auto signedBlock = [this](int firstBox) {
        return [this, firstBox](const QByteArray& reply, bool) {
            for (int c = 1; c <= 12; ++c)
                valueBox(firstBox + c - 1)
                    ->setText(ac::signedScaled(replyByte(reply, 1 + 2 * c), replyByte(reply, 2 + 2 * c),
                                               coefficient(c)));
        };
    };
    // Works like signedBlock but goes through dc::stripped with a divisor: 10000 for RMS and peak,
    // 100 for frequency.
    const auto strippedBlock = [this](int firstBox, double divisor) {
        return [this, firstBox, divisor](const QByteArray& reply, bool) {
            for (int c = 1; c <= 12; ++c)
                valueBox(firstBox + c - 1)
                    ->setText(dc::stripped(replyByte(reply, 1 + 2 * c), replyByte(reply, 2 + 2 * c),
                                           coefficient(c), divisor));
        };
    };
    const auto single = [](std::function<void(int)> show) {
        return [show](const QByteArray& reply, bool) {
            // The top bit of the first data byte is dropped: bytes 0x80 0x05 give 5, and bytes
            // 0x01 0x02 give 258.
            show((replyByte(reply, 3) & 0x7F) * 256 + replyByte(reply, 4));
        };
    };
    const auto boxShows = [this](const QString& name) {
        return [this, name](int code) { setTextOf(name, QString::number(code)); };
    };
    const auto comboShows = [](QComboBox* combo) { return [combo](int code) { showCode(combo, code); }; };
    // While polling runs, a choice made in a combo is replaced by the polled value on the next
    // tick; settings mode stops the poll timer, so the choice stays until it is written.
    setReads({
        {.start = 0x0000,
         .count = 12,
         .timeout = 5,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = signedBlock(0)},
        {.start = 0x000C,
         .count = 12,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = strippedBlock(12, 10000)},
        {.start = 0x0018,
         .count = 12,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = signedBlock(24)},
        {.start = 0x0024,
         .count = 12,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = strippedBlock(36, 100)},
        {.start = 0x0030,
         .count = 12,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = strippedBlock(48, 10000)},
        {.start = 0x00B0,
         .count = 24,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode =
             [this](const QByteArray& reply, bool) {
                 for (int c = 1; c <= 12; ++c)
                     valueBox(59 + c)->setText(voltage(reply, c));
             }},
        {.start = 0x00E8,
         .count = 1,
         .timeout = 3,
         .pauseBeforeMs = 80,
         .accept = Accept::AtLeast,
         .decode = single(boxShows(QStringLiteral("Text5")))},
        {.start = 0x00E4,
         .count = 1,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = single(comboShows(combos[0]))},
        {.start = 0x00E5,
         .count = 1,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = single(comboShows(combos[1]))},
        {.start = 0x00E6,
         .count = 1,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = single(comboShows(combos[2]))},
        {.start = 0x00EE,
         .count = 1,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = single(boxShows(QStringLiteral("Texta")))},
        {.start = 0x00EF,
         .count = 1,
         .timeout = 3,
         .pauseBeforeMs = 50,
         .accept = Accept::AtLeast,
         .decode = single(comboShows(combos[3]))},
    });

    const QStringList calibration{QStringLiteral("Command11"), QStringLiteral("comi")};
    // Setup enables and read mode disables the same set: the setting controls plus both
    // calibration buttons.
    setModes(
        {.setupEnables = settingControls_ + calibration, .readDisables = settingControls_ + calibration});
    QRadioButton* settingsMode =
        addModeOption(QStringLiteral("Option3"), QStringLiteral("停止读数,开始修改"));
    connect(settingsMode, &QRadioButton::clicked, this, [this] { enterSettingsMode(); });
    load();
}

void Dc12WavePanel::beforeReads() {
    // The debug box is emptied only when pause(200) returns true.
    if (pause(200)) logSet(QString());
}

// Stops both timers so polled values no longer replace the choices, then enables settingControls_
// only; unlike the setup mode given to setModes, this leaves the calibration buttons as they were.
void Dc12WavePanel::enterSettingsMode() {
    pollTimer()->stop();
    clockTimer()->stop();
    setEnabledOf(settingControls_, true);
}

void Dc12WavePanel::writeSetting(QComboBox* combo, int reg, const QString& confirmText,
                                 const QString& confirmTitle, const QString& log) {
    // Only a listed item has a code; anything else typed or polled into the box is not sent.
    const int index = combo->findText(combo->currentText(), Qt::MatchExactly);
    // Example: a bare "13" shown for an unlisted polled count, or the initial "个数", matches no
    // item, so only the prompt appears.
    if (index < 0) {
        inform(this, QStringLiteral("请从下拉列表中选择设置值！"), QStringLiteral("提示"));
        return;
    }
    // The code comes from the matched item: "8 100Hz" on Combo4 writes 8 to 0x00EF, using the
    // setting's confirmation text and title.
    runCalibration(
        registerWrite(reg, codeOf(combo->itemText(index)), 8, 13, log, true, confirmText, confirmTitle));
}

namespace {
// Registered at static initialisation under kName with the same skeleton as Dc12Panel: a 300 ms
// poll, Labtx1 as the sent counter and Command16 as the port toggle.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 300,
                 .sentCounter = Skeleton::Counter::Labtx1,
                 .portToggle = QStringLiteral("Command16")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Dc12WavePanel(env); },
});
} // namespace

} // namespace qd
