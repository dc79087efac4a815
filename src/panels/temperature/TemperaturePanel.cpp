/*
 * Builds the temperature panels: sixteen channel-temperature boxes, a cold-junction box where the
 * module has one, a frame of per-channel sensor types and the sampling-speed frame. A Variant
 * chooses the code tables, decoders, captions, cold-junction register and whether single-channel
 * calibration appears. Each poll tick reads registers 0x0000-0x000F and, where there is one, the
 * cold-junction register. The type read, the type write and the speed commands are deferred
 * buttons that the next tick serves in the order they were made. A type write is checked and
 * encoded at the click by takeTypes and sent later by writeTypes with function 16.
 */
#include "panels/temperature/TemperaturePanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>

namespace qd {

namespace {
constexpr int kChannels = 16;
// Register of channel 1's type; the sixteen channels' types are the consecutive registers from
// here.
constexpr int kTypes = 0x0200;
const QStringList kSpeeds = {QStringLiteral("1300ms"), QStringLiteral("800ms"), QStringLiteral("400ms"),
                             QStringLiteral("200ms")};
} // namespace

TemperaturePanel::TemperaturePanel(const PanelEnv& env, const QString& panelName, const QString& title,
                                   const Variant& variant)
    : SensorPanel(env, panelName, title), v_(variant), readTexts_(kChannels), readCodes_(kChannels, -1) {
    QList<QPair<int, QString>> boxes;
    for (int i = 1; i <= kChannels; ++i)
        boxes.append({i, QStringLiteral("%1路温度:").arg(i)});
    // Box 17 (kChannels + 1) is the cold junction; the second read's decode fills it.
    if (v_.coldJunction >= 0) boxes.append({kChannels + 1, QStringLiteral("冷端温度:")});
    addValueSection(QStringLiteral("温度(℃)"), boxes, Measure{.kind = Kind::Temperature});
    // The deferred commands run in the order their buttons are made: types read and write, then speed.
    buildTypeFrame();
    addSpeedFrame(kSpeeds, QStringLiteral("速度"), true);
    if (v_.calibration) addChannelCalibration();

    addRead({.start = 0x0000,
             .count = kChannels,
             .timeout = 1.0,
             .errorText = QStringLiteral("Error! 通讯错误1 "),
             .decode = [this](const QByteArray& reply, bool) {
                 // Channel i's word sits after the address, function and byte-count bytes: channel
                 // 1 is bytes 3-4 and channel 16 is bytes 33-34. The dump shows 37 bytes (5 +
                 // 2·16).
                 for (int i = 1; i <= kChannels; ++i)
                     valueBox(i)->setText(
                         v_.channel(replyByte(reply, 2 * i + 1), replyByte(reply, 2 * i + 2)));
                 logSet(echoOf(QStringLiteral(" >>读温度:"), sensor::readRequest(0x0000, kChannels)) +
                        QStringLiteral("返回数据：") + fmt::dumpBytes(reply, fullFrameSize(kChannels)));
             }});
    if (v_.coldJunction >= 0) {
        // The cold junction is not counted as a send; a failure is put before what read 1 logged.
        addRead({.start = v_.coldJunction,
                 .count = 1,
                 .timeout = 1.0,
                 .pauseBeforeMs = 50,
                 .accept = Accept::AtLeast,
                 .onError = OnError::Silent,
                 .countWhen = CountWhen::Never,
                 .decode =
                     [this](const QByteArray& reply, bool) {
                         logAppend(QStringLiteral("冷端返回： ") + fmt::dumpBytes(reply, fullFrameSize(1)));
                         valueBox(kChannels + 1)->setText(v_.cold(replyByte(reply, 3), replyByte(reply, 4)));
                     },
                 .received =
                     [this](const QByteArray& reply) {
                         // The read's own errors are silent, so this check is what reports a reply
                         // shorter than 7 bytes (5 + 2·1): the error text goes in front of the
                         // log, and error type 2 is counted.
                         if (reply.size() >= fullFrameSize(1)) return;
                         logSet(QStringLiteral("Error! 通讯错误2 ") + logText());
                         countError(2);
                     }});
    }

    if (v_.calibration) {
        ModeLists m;
        // The calibration button and Command11 go into all three lists: enabled in set-up mode,
        // disabled in read and load mode.
        m.setupEnables = {QStringLiteral("Comfzjz"), QStringLiteral("Command11")};
        m.readDisables = m.setupEnables;
        m.loadDisables = m.setupEnables;
        setModes(m);
    }
    load();
    // The calibration panel keeps FraOrder, because its channel buttons come from
    // addChannelCalibration.
    if (!v_.calibration) hideOrderFrame();
    // The speed is read first, then the pause (80 or 50 ms), then the types, all before the first
    // poll tick.
    runOpening(v_.openingPauseMs, [this] { readTypes(); });
}

void TemperaturePanel::buildTypeFrame() {
    QGroupBox* frame = addValueSection(QStringLiteral("传感器类型"), {});
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // Four label-and-box pairs to a row: channel j goes to row j / 4, columns 2·(j % 4) and one
    // more; j = 6 (channel 7) lands in row 1, columns 4 and 5.
    for (int j = 0; j < kChannels; ++j) {
        auto* box = new QLineEdit(QStringLiteral("K"), frame);
        box->setObjectName(QStringLiteral("TXT_type(%1)").arg(j));
        box->setMaximumWidth(80);
        grid->addWidget(
            addLabel(frame, QStringLiteral("Label_TXT_type(%1)").arg(j), QStringLiteral("%1路:").arg(j + 1)),
            j / 4, 2 * (j % 4));
        grid->addWidget(box, j / 4, 2 * (j % 4) + 1);
        types_.append(box);
    }
    auto* commands = new QGroupBox(frame);
    commands->setObjectName(QStringLiteral("FraTypeCommands"));
    commands->setFlat(true);
    commands->setStyleSheet(QStringLiteral("QGroupBox { border: none; margin-top: 0px; }"));
    auto* row = new QHBoxLayout(commands);
    row->setContentsMargins(0, 0, 0, 0);
    // Label4 is the shared status label that readSettings and reportSettingsWrite write.
    label4_ = addLabel(commands, QStringLiteral("Label4"), QStringLiteral("读取状态"));
    addDeferredButton(
        commands, QStringLiteral("Command4"), v_.typeReadCaption, [this] { readTypes(); },
        [this] {
            // Blanked at the click, so that the result written at the tick is not taken for the
            // previous one.
            label4_->setText(QStringLiteral(" "));
            return true;
        });
    addDeferredButton(
        commands, QStringLiteral("Comd2"), v_.typeWriteCaption, [this] { writeTypes(); },
        [this] {
            // An unencodable box refuses the click, so nothing is raised. Otherwise the codes are
            // frozen now, and edits made before the tick do not change what is sent.
            if (!takeTypes()) return false;
            label4_->setText(QStringLiteral(" "));
            return true;
        });
    row->addWidget(label4_);
    row->addStretch();
    // The command row goes under the four rows of boxes, spanning all eight columns; the hint, if
    // any, goes one row lower.
    grid->addWidget(commands, kChannels / 4, 0, 1, 8);
    if (!v_.hint.isEmpty())
        grid->addWidget(addLabel(frame, QStringLiteral("Label3(0)"), v_.hint), kChannels / 4 + 1, 0, 1, 8);
}

void TemperaturePanel::readTypes() {
    readSettings(QStringLiteral(" >>读类型:"), kTypes, kChannels, true, [this](const QByteArray& reply) {
        for (int j = 0; j < kChannels; ++j) {
            // The low byte of channel j + 1's register; codes the table lacks leave the box as it is.
            const int code = replyByte(reply, 2 * (j + 1) + 2);
            // Channel 1 reads reply byte 4 and channel 16 reads byte 34; the code is looked up in
            // the table of shown texts.
            const auto text = sensor::textOf(*v_.shown, code);
            if (!text) continue;
            types_[j]->setText(*text);
            // Kept so that a box still holding the text this read put there writes this code back,
            // even when that text is not in the written table.
            readTexts_[j] = *text;
            readCodes_[j] = code;
        }
    });
}

bool TemperaturePanel::takeTypes() {
    QByteArray data;
    for (int j = 0; j < kChannels; ++j) {
        const QString text = types_[j]->text();
        // Matched upper-cased, so "k" finds K. Failing that, an unchanged box (text equal to the
        // last read's) reuses the read code.
        auto code = sensor::codeOf(*v_.written, text.toUpper());
        if (!code && readCodes_[j] >= 0 && text == readTexts_[j]) code = readCodes_[j];
        if (!code) {
            // Unknown text would otherwise go out as code 0 and silently change the sensor.
            inform(this,
                   QStringLiteral("%1路的类型“%2”无法识别，请输入%3，未发送！")
                       .arg(j + 1)
                       .arg(text, v_.typedTexts),
                   QStringLiteral("提示"));
            return false;
        }
        // Each channel is one register, high byte 0 and low byte the code, so sixteen channels
        // make the 32 data bytes.
        data.append('\0');
        data.append(static_cast<char>(*code));
    }
    typesToWrite_ = data;
    return true;
}

void TemperaturePanel::writeTypes() {
    QByteArray request;
    // Function 16 after the address: start 02 00, register count 00 10, byte count 0x20, then the
    // data. The module's answer to it is 8 bytes, hence expect 8.
    request.append('\x10');
    request.append(static_cast<char>(kTypes >> 8));
    request.append(static_cast<char>(kTypes & 0xFF));
    request.append('\0');
    request.append(static_cast<char>(kChannels));
    request.append(static_cast<char>(2 * kChannels));
    request.append(typesToWrite_);
    const Reply r = exchange(request, {.expect = 8, .timeout = 4.0, .input = Input::Keep});
    // An aborted exchange reports nothing, so Label4 stays blank.
    if (r.outcome == Outcome::Aborted) return;
    reportSettingsWrite(r);
}

// ---- the three panels ----

ThermocouplePanel::ThermocouplePanel(const PanelEnv& env)
    : TemperaturePanel(env, QStringLiteral("ThermocouplePanel"),
                       QStringLiteral("8路/16路热电偶温度采集模块产品测试窗口"),
                       {.shown = &sensor::thermocoupleTypes(),
                        .written = &sensor::thermocoupleTypes(),
                        .typedTexts = QStringLiteral("B/C/E/J/K/N/R/S/T"),
                        .channel = &sensor::signMagnitudeTenths,
                        .coldJunction = 0x0040,
                        .cold = &sensor::magnitudeTenths,
                        .openingPauseMs = 80,
                        .hint = QStringLiteral("支持B/C/E/J/K/N/R/S/T传感器类型修改！")}) {}

// Channel and cold junction share the four-decimal decoder; the cold junction is register 0x2120,
// and the opening pause is shorter.
ThermocoupleIPanel::ThermocoupleIPanel(const PanelEnv& env)
    : TemperaturePanel(env, QStringLiteral("ThermocoupleIPanel"),
                       QStringLiteral("8路/16路热电偶温度采集模块产品测试窗口"),
                       {.typeReadCaption = QStringLiteral("输出规格读出"),
                        .typeWriteCaption = QStringLiteral("输出规格设置"),
                        .shown = &sensor::thermocoupleTypes(),
                        .written = &sensor::thermocoupleTypes(),
                        .typedTexts = QStringLiteral("B/C/E/J/K/N/R/S/T"),
                        .channel = &sensor::signedTenthsFourDecimals,
                        .coldJunction = 0x2120,
                        .cold = &sensor::signedTenthsFourDecimals,
                        .openingPauseMs = 50,
                        .hint = QStringLiteral("支持B/C/E/J/K/N/R/S/T传感器类型修改！"),
                        .calibration = true}) {}

// No cold junction is given (default -1), so there is no seventeenth box and no second read. A
// read shows the rtdShown texts, while a write takes the rtdWritten texts.
RtdPanel::RtdPanel(const PanelEnv& env)
    : TemperaturePanel(env, QStringLiteral("RtdPanel"),
                       QStringLiteral("8路/16路热电阻温度采集模块产品测试窗口"),
                       {.shown = &sensor::rtdShown(),
                        .written = &sensor::rtdWritten(),
                        .typedTexts = QStringLiteral("PT100/Cu100/Cu50或0/1/2/J/K/N/R/S/T"),
                        .channel = &sensor::signMagnitudeTenths,
                        .openingPauseMs = 80}) {}

namespace {
// The standard skeleton parts plus the error-type display that countError feeds.
constexpr unsigned kParts = Skeleton::kStandardParts | Skeleton::ErrorType;

// Each panel is registered during static initialisation under the name its constructor also uses,
// with a 200 ms poll.
const QString kThermocouple = registerPanel({
    .name = QStringLiteral("ThermocouplePanel"),
    .skeleton = {.pollMs = 200, .wording = Skeleton::Wording::SetUp, .parts = kParts},
    .create = [](const PanelEnv& env) -> TestPanel* { return new ThermocouplePanel(env); },
});
// Only this panel names Command11 as the port toggle, the button its calibration mode lists also
// switch.
const QString kThermocoupleI = registerPanel({
    .name = QStringLiteral("ThermocoupleIPanel"),
    .skeleton = {.pollMs = 200,
                 .wording = Skeleton::Wording::SetUp,
                 .portToggle = QStringLiteral("Command11"),
                 .parts = kParts},
    .create = [](const PanelEnv& env) -> TestPanel* { return new ThermocoupleIPanel(env); },
});
const QString kRtd = registerPanel({
    .name = QStringLiteral("RtdPanel"),
    .skeleton = {.pollMs = 200, .wording = Skeleton::Wording::SetUp, .parts = kParts},
    .create = [](const PanelEnv& env) -> TestPanel* { return new RtdPanel(env); },
});
} // namespace

} // namespace qd
