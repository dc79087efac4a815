/*
 * Builds and drives the test window for a six-run alarm module with seven relays. It shows
 * frequency, voltage, per-run current, powers and energies, plus four relay setting tables, delay
 * and hysteresis words, relay control and calibration. Construction builds the sections, adds the
 * poll reads, sets the mode lists and adds an extra radio button. That button stops the poll timer
 * and enables commandControls_. Each relay command ends with selectReadMode(). After load() the
 * range boxes are filled from the selected module. The two range boxes cached in voltageRange_ and
 * currentRange_ scale the measurements on each poll.
 */
#include "panels/ac/AlarmPanels.h"

#include "core/Format.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "panels/framework/shared/MeterCommon.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTimer>

namespace qd {
namespace {

const QString kThresholdTitle = QStringLiteral("报警阀值错误");
const QString kThresholdRefusal = QStringLiteral("写入的报警阀值不正确,请重新输入!阀值范围为1-110!");
const QString kFunctionTitle = QStringLiteral("报警功能码错误");
const QString kFunctionRefusal04 = QStringLiteral("写入的功能代码不正确,请重新输入!功能代码范围为0-4!");
const QString kFunctionRefusal03 = QStringLiteral("写入的功能代码不正确,请重新输入!功能代码范围为0-3!");

QList<QPair<int, QString>> numbered(int firstBox, int n, const QString& caption) {
    QList<QPair<int, QString>> boxes;
    for (int q = 0; q < n; ++q)
        boxes.append({firstBox + q, caption.arg(q + 1)});
    return boxes;
}

} // namespace

// The channel count of 7 follows the relays, not the six measuring runs, so numberIn accepts relay
// numbers 1 to 7.
Alarm6Panel::Alarm6Panel(const PanelEnv& env)
    : AlarmPanel(env, QStringLiteral("Alarm6Panel"), QStringLiteral("QD系列6路采集报警控制模块产品测试窗口"),
                 {.channels = 7, .refusal = QStringLiteral("继电器路号应为1到7之间的整数!")}) {
    buildValues();
    buildSettings();
    buildCommands();
    buildReads();
    setClearLogEachTick(false);

    // The mode lists cover the calibration buttons and commandControls_, enabled only in setup
    // mode.
    const QStringList calibration{QStringLiteral("comi"), QStringLiteral("Comv"), QStringLiteral("Comfzjz"),
                                  QStringLiteral("comzbzj")};
    // Kept as a member because enterCommandMode enables exactly these controls after stopping the
    // poll.
    commandControls_ = {
        QStringLiteral("FraThreshold1"), QStringLiteral("FraThreshold2"), QStringLiteral("FraFunction"),
        QStringLiteral("FraParameter"),  QStringLiteral("Command15"),     QStringLiteral("Command16"),
        QStringLiteral("Command20"),     QStringLiteral("Command10"),     QStringLiteral("Cmd2")};
    ModeLists modes;
    modes.setupEnables = calibration + commandControls_;
    modes.readDisables = modes.setupEnables;
    modes.loadDisables = modes.setupEnables;
    setModes(modes);

    // Frame1 must already exist when this runs, since the new radio button goes into its layout.
    auto* frame1 = qobject_cast<QGroupBox*>(control(QStringLiteral("Frame1")));
    auto* option3 = new QRadioButton(QStringLiteral("停止读数，发送命令"), frame1);
    option3->setObjectName(QStringLiteral("Option3"));
    frame1->layout()->addWidget(option3);
    // Clicking Option3 calls enterCommandMode.
    connect(option3, &QRadioButton::clicked, this, &Alarm6Panel::enterCommandMode);

    // The three range boxes are set after load(), so the selected module's ranges replace anything
    // load() put in them. Text1(0) is the auto-calibration range box created in buildCommands.
    load();
    orderFrame()->hide(); // no per-channel buttons on this panel
    setTextOf(QStringLiteral("Text1(0)"), QString::number(selected().voltageRange));
    voltageRange_->setText(QString::number(selected().voltageRange));
    currentRange_->setText(QString::number(selected().currentRange));
}

void Alarm6Panel::buildValues() {
    // Text10 and Text11 hold the voltage and current ranges, default 400 and 500; the decode
    // lambdas read them on every tick.
    addRangeBoxes({QStringLiteral("Text10"), QStringLiteral("Text11")},
                  {QStringLiteral("Label_Text10"), QStringLiteral("Label_Text11")},
                  {QStringLiteral("电压量程:"), QStringLiteral("电流量程:")},
                  {QStringLiteral("400"), QStringLiteral("500")});
    voltageRange_ = qobject_cast<QLineEdit*>(control(QStringLiteral("Text10")));
    currentRange_ = qobject_cast<QLineEdit*>(control(QStringLiteral("Text11")));

    // Box indices: 0 frequency, 1 total voltage, 2-7 currents, 8-13 active power, 14-19 power
    // factor and 20-25 reactive power.
    QList<QPair<int, QString>> measured{{0, QStringLiteral("频率:")}, {1, QStringLiteral("总电压:")}};
    measured += numbered(2, 6, QStringLiteral("%1路电流:"));
    measured += numbered(8, 6, QStringLiteral("%1路有功功率:"));
    measured += numbered(14, 6, QStringLiteral("%1路功率因素:"));
    measured += numbered(20, 6, QStringLiteral("%1路无功功率:"));
    addValueSection(QStringLiteral("测量值"), measured, 6);
    // Energy boxes 26-49 come in four groups of six: forward active, forward reactive, reverse
    // active and reverse reactive.
    addValueSection(QStringLiteral("电度"),
                    numbered(26, 6, QStringLiteral("%1路正有功电度:")) +
                        numbered(32, 6, QStringLiteral("%1路正无功电度:")) +
                        numbered(38, 6, QStringLiteral("%1路反有功电度:")) +
                        numbered(44, 6, QStringLiteral("%1路反无功电度:")),
                    6);
    // Setting boxes: 50-56 threshold 1, 57-63 function, 64-70 threshold 2 and 71-77 alarm
    // parameter, one per relay.
    addValueSection(QStringLiteral("报警阀值1读出阀值"), numbered(50, 7, QStringLiteral("继电器%1阈值:")),
                    kThreshold, 7);
    addValueSection(QStringLiteral("报警功能设定"), numbered(57, 7, QStringLiteral("继电器%1功能:")),
                    kFunction, 7);
    addValueSection(QStringLiteral("报警阀值2读出阀值"), numbered(64, 7, QStringLiteral("继电器%1阈值:")),
                    kThreshold, 7);
    // A setting word whose unit the panel does not know.
    addValueSection(QStringLiteral("继电器报警参数"), numbered(71, 7, QStringLiteral("继电器%1报警:")),
                    Measure{.kind = Kind::RawCount}, 7);
    // The measured values and the energies, run by run: V is Text10, I Text11, powers use both.
    const Measure volts{.kind = Kind::Voltage, .range = QStringLiteral("Text10")};
    // The reactive energies get a kvarh unit, and the active energies keep the Energy default.
    const Measure amps{.kind = Kind::Current, .range = QStringLiteral("Text11")};
    const Measure reactiveEnergy{.kind = Kind::Energy, .unit = QStringLiteral("kvarh")};
    describe(boxNames(0, 0), {.kind = Kind::Frequency});
    describe(boxNames(1, 1), volts);
    describe(boxNames(2, 7), amps);
    describe(boxNames(8, 13), {.kind = Kind::ActivePower});
    describe(boxNames(14, 19), {.kind = Kind::PowerFactor});
    describe(boxNames(20, 25), {.kind = Kind::ReactivePower});
    describe(boxNames(26, 31), {.kind = Kind::Energy});
    describe(boxNames(32, 37), reactiveEnergy);
    describe(boxNames(38, 43), {.kind = Kind::Energy});
    describe(boxNames(44, 49), reactiveEnergy);
    // Measurement and energy boxes are narrowed to 90, and the 28 setting boxes to 50.
    narrowBoxes(0, 49, 90);
    narrowBoxes(50, 77, 50);
}

void Alarm6Panel::buildSettings() {
    // Each table is split into relays 1-3 and 4-7, and the blocks are contiguous, e.g. 0x0133 + 3
    // = 0x0136. That way buildReads reads each table back as one seven-word read from the first
    // block's start.
    const QList<SettingFrame> frames{
        {.name = QStringLiteral("FraThreshold1"),
         .title = QStringLiteral("报警阀值1设定"),
         .valueCaption = QStringLiteral("报警阀值写入值:"),
         .valueBox = QStringLiteral("Text1(1)"),
         .valueDefault = QStringLiteral("10"),
         .unit = QStringLiteral("%"),
         .numberBox = QStringLiteral("Text2"),
         .singleButton = QStringLiteral("Command1"),
         .singleBase = 0x0132,
         .limit = 635,
         .refusalTitle = kThresholdTitle,
         .first = {QStringLiteral("Command2"), QStringLiteral("1-3路设定"), 0x0133, 3, 2.0,
                   kThresholdRefusal},
         .second = {QStringLiteral("Command4"), QStringLiteral("4-7路设定"), 0x0136, 4, 8.0,
                    kThresholdRefusal}},
        {.name = QStringLiteral("FraThreshold2"),
         .title = QStringLiteral("报警阀值2设定"),
         .valueCaption = QStringLiteral("报警阀值2写入值:"),
         .valueBox = QStringLiteral("Text1(3)"),
         .valueDefault = QStringLiteral("10"),
         .unit = QStringLiteral("%"),
         .numberBox = QStringLiteral("Text6"),
         .singleButton = QStringLiteral("Command12"),
         .singleBase = 0x0139,
         .limit = 635,
         .refusalTitle = kThresholdTitle,
         .first = {QStringLiteral("Command11"), QStringLiteral("1-3路设定"), 0x013A, 3, 2.0,
                   kThresholdRefusal},
         .second = {QStringLiteral("Command9"), QStringLiteral("4-7路设定"), 0x013D, 4, 2.0,
                    kThresholdRefusal}},
        {.name = QStringLiteral("FraFunction"),
         .title = QStringLiteral("报警功能设定"),
         .valueCaption = QStringLiteral("报警功能代码:"),
         .valueBox = QStringLiteral("Text1(2)"),
         .valueDefault = QStringLiteral("1"),
         .numberBox = QStringLiteral("Text5"),
         .singleButton = QStringLiteral("Command7"),
         .singleBase = 0x0140,
         .limit = 5,
         .refusalTitle = kFunctionTitle,
         .first = {QStringLiteral("Command8"), QStringLiteral("1-3路设定"), 0x0141, 3, 8.0,
                   kFunctionRefusal04},
         .second = {QStringLiteral("Command5"), QStringLiteral("4-7路设定"), 0x0144, 4, 8.0,
                    kFunctionRefusal03}},
        {.name = QStringLiteral("FraParameter"),
         .title = QStringLiteral("继电器报警参数设定"),
         .valueCaption = QStringLiteral("报警参数写入值:"),
         .valueBox = QStringLiteral("Text1(4)"),
         .valueDefault = QStringLiteral("10"),
         .numberBox = QStringLiteral("Text14"),
         .singleButton = QStringLiteral("Command17"),
         .singleBase = 0x012B,
         .limit = 635,
         .refusalTitle = kThresholdTitle,
         .first = {QStringLiteral("Command18"), QStringLiteral("1-3路设定"), 0x012C, 3, 2.0,
                   kThresholdRefusal},
         .second = {QStringLiteral("Command21"), QStringLiteral("4-7路设定"), 0x012F, 4, 2.0,
                    kThresholdRefusal}},
    };
    QGroupBox* section = addValueSection(QStringLiteral("报警设置"), {});
    auto* grid = qobject_cast<QGridLayout*>(section->layout());
    // The stop-reading warning takes row 0, the four frames row 1 in columns 0-3, and the function
    // legend row 2.
    grid->addWidget(new QLabel(QStringLiteral("（更改设置前请先停止读数）"), section), 0, 0, 1, 4);
    for (int i = 0; i < frames.size(); ++i)
        addSettingFrame(section, 1, i, frames[i]);
    grid->addWidget(addLabel(section, QStringLiteral("Label_Functions"),
                             QStringLiteral("报警功能代码：0:自动报警关闭  1:下限报警  2:上限报警  "
                                            "3:区域外报警  4:区域内报警")),
                    2, 0, 1, 4);
}

void Alarm6Panel::buildCommands() {
    QGroupBox* status = addCommandFrame(QStringLiteral("FraStatus"), QStringLiteral("通讯状态"));
    addStatusLabel(status);

    QGroupBox* relays = addCommandFrame(QStringLiteral("FraRelay"), QStringLiteral("继电器控制"));
    auto* relayGrid = qobject_cast<QGridLayout*>(relays->layout());
    relayGrid->addWidget(
        addLabel(relays, QStringLiteral("Label_Text7"), QStringLiteral("手动输入需控制继电器的路号:")), 0, 0,
        1, 2);
    addLineEdit(relays, QStringLiteral("Text7"), QStringLiteral("1"));
    // Relay n is written at 0x0147 + n, e.g. relay 1 at 0x0148 and relay 7 at 0x014E. The echo is
    // only the log text shown before the write.
    addButton(relays, QStringLiteral("Command15"), QStringLiteral("单路继电器闭合"), [this] {
        if (const auto n = numberIn(QStringLiteral("Text7")))
            relayCommand(0x0147 + *n, 0xFF00, QStringLiteral(" FF 00 =>"));
    });
    addButton(relays, QStringLiteral("Command16"), QStringLiteral("单路继电器断开"), [this] {
        if (const auto n = numberIn(QStringLiteral("Text7")))
            relayCommand(0x0147 + *n, 0x0000, QStringLiteral(" 00 00 =>"));
    });
    // The closing time entered here is written by Command20 to the same relay register as the
    // close and open commands.
    addLineEdit(relays, QStringLiteral("Txtbjys"), QStringLiteral("1"), QStringLiteral("1代表闭合100ms"));
    // Both the relay number and the time must pass their checks before anything is sent.
    addButton(relays, QStringLiteral("Command20"), QStringLiteral("确认"), [this] {
        const auto n = numberIn(QStringLiteral("Text7"));
        if (!n) return;
        const auto v = valueIn(QStringLiteral("Txtbjys"), 0, 65535, QStringLiteral("继电器闭合时间"));
        if (v) relayCommand(0x0147 + *n, *v, QStringLiteral(" 06 01 =>"));
    });
    // Both all-relay buttons only queue work; the deferred entries in buildReads do the writes
    // inside the next poll tick.
    addButton(relays, QStringLiteral("Command13"), QStringLiteral("所有继电器闭合"),
              [this] { runInNextTick(QStringLiteral("Command13")); });
    addButton(relays, QStringLiteral("Command14"), QStringLiteral("所有继电器断开"),
              [this] { runInNextTick(QStringLiteral("Command14")); });
    addButton(relays, QStringLiteral("Comv"), QStringLiteral("继电器状态"), [this] { relayState(); });
    // The poll runs again afterwards, in debug mode too, and needs the port open.
    addEnergyClear(relays, {.name = QStringLiteral("Command22"), .shown = EnergyClear::Shown::WholeHex});

    QGroupBox* alarm = addCommandFrame(QStringLiteral("FraAlarm"), QStringLiteral("继电器报警设置"));
    auto* alarmGrid = qobject_cast<QGridLayout*>(alarm->layout());
    alarmGrid->addWidget(
        addLabel(alarm, QStringLiteral("Label_Text12"), QStringLiteral("继电器报警超范围设置:")), 0, 0, 1, 2);
    // delay_ shows the word the poll reads from 0x012A, and Command10 writes that register from
    // Text12.
    delay_ = addLineEdit(alarm, QStringLiteral("Text12"), QString());
    addButton(alarm, QStringLiteral("Command10"), QStringLiteral("确认"), [this] {
        if (const auto v = valueIn(QStringLiteral("Text12"), 0, 65535, QStringLiteral("超范围设置")))
            relayCommand(0x012A, *v, QStringLiteral(" 01 2A =>"));
    });
    alarmGrid->addWidget(new QLabel(QStringLiteral("（1代表超范围100ms之后报警）"), alarm), 2, 0, 1, 2);
    alarmGrid->addWidget(
        addLabel(alarm, QStringLiteral("Label_Text13"), QStringLiteral("继电器报警回差设置:")), 3, 0, 1, 2);
    hysteresis_ = addLineEdit(alarm, QStringLiteral("Text13"), QString());
    // The hysteresis goes to the register the poll reads it from, beside the delay.
    addButton(alarm, QStringLiteral("Cmd2"), QStringLiteral("确认"), [this] {
        // The hysteresis only accepts values from 0 to 255.
        if (const auto v = valueIn(QStringLiteral("Text13"), 0, 255, QStringLiteral("回差设置")))
            relayCommand(0x012B, *v, QStringLiteral(" 01 2A =>"));
    });
    alarmGrid->addWidget(new QLabel(QStringLiteral("（10代表报警回差为1%,出厂默认）"), alarm), 5, 0, 1, 2);

    QGroupBox* calibration = addCommandFrame(QStringLiteral("FraCalibration"), QStringLiteral("校准"));
    // Zero calibration sends 0x0A 0x30, expects 38 bytes within 13 and does not add to the reply
    // count.
    addButton(calibration, QStringLiteral("comi"), QStringLiteral("零点调试1"), [this] {
        runCalibration({.request = cal::request(0x0A, 0x30),
                        .expected = 38,
                        .timeout = 13,
                        .log = QStringLiteral(" 0A 30 =>"),
                        .addCount = false});
    });
    // Rated calibration asks for confirmation first and expects a 217-byte reply.
    addButton(calibration, QStringLiteral("comzbzj"), QStringLiteral("额定值校正"), [this] {
        runCalibration({.request = cal::request(0x1A, 0x31),
                        .expected = 217,
                        .timeout = 13,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" 1A 32 =>")});
    });
    addCommandBox(calibration, QStringLiteral("1"));
    addButton(calibration, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runChannelCalibration(25, 5, 13); });

    QGroupBox* automatic = addCommandFrame(QStringLiteral("FraAuto"), QStringLiteral("自动校准"));
    // Default auto-calibration range; the constructor overwrites it with the selected module's
    // voltage range.
    addLineEdit(automatic, QStringLiteral("Text1(0)"), QStringLiteral("500"), QStringLiteral("电压量程:"));
    addAutoCalibration(automatic);
}

void Alarm6Panel::buildReads() {
    // Box 0 is the masked word over 100 with two decimals, so 5000 shows 50.00. Box 1 and the
    // currents scale by range over 10000; the two powers scale by both ranges. With V = 400, I =
    // 500 and masked 10000, box 1 shows 400.0000 and a power 200000.0000. The power factor is just
    // the word over 10000.
    setReads({
        alarmRead({.start = 0x0000,
                   .count = 0x1A,
                   .timeout = 0.9,
                   .decode =
                       [this](const QByteArray& r, bool) {
                           const double v = fmt::leadingNumber(voltageRange_->text());
                           const double i = fmt::leadingNumber(currentRange_->text());
                           showValue(0, fmt::fixed(masked(r, 0) / 100.0, 2));
                           showValue(1, fmt::fixed(masked(r, 1) * v / 10000.0, 4));
                           for (int q = 0; q < 6; ++q) {
                               showValue(2 + q, fmt::fixed(masked(r, 2 + q) * i / 10000.0, 4));
                               showValue(8 + q, fmt::fixed(masked(r, 8 + q) * v * i / 10000.0, 4));
                               showValue(14 + q, fmt::fixed(masked(r, 14 + q) / 10000.0, 4));
                               showValue(20 + q, fmt::fixed(masked(r, 20 + q) * v * i / 10000.0, 4));
                           }
                           showStatus(true);
                       }},
                  [this] {
                      blank(20, 25);
                      showStatus(false);
                  }),
        alarmRead({.start = 0x001A,
                   .count = 0x18,
                   .timeout = 0.9,
                   .pauseBeforeMs = 50,
                   .accept = Accept::AtLeast,
                   .decode =
                       [this](const QByteArray& r, bool) {
                           // Each energy takes two consecutive words, so the 24 words give 12
                           // values for boxes 26-37. Accept::AtLeast also takes longer replies.
                           for (int c = 0; c < 12; ++c)
                               showValue(26 + c,
                                         meter::plainEnergy(replyWord(r, 2 * c), replyWord(r, 2 * c + 1)));
                           showStatus(true);
                       }},
                  [this] {
                      blank(32, 37);
                      showStatus(false);
                  }),
        alarmRead({.start = 0x0032,
                   .count = 0x18,
                   .timeout = 0.9,
                   .pauseBeforeMs = 50,
                   .accept = Accept::AtLeast,
                   .decode =
                       [this](const QByteArray& r, bool) {
                           // Starts at 0x001A + 0x18, right after the previous read, and fills
                           // boxes 38-49 the same way.
                           for (int c = 0; c < 12; ++c)
                               showValue(38 + c,
                                         meter::plainEnergy(replyWord(r, 2 * c), replyWord(r, 2 * c + 1)));
                           showStatus(true);
                       }},
                  [this] {
                      blank(44, 49);
                      showStatus(false);
                  }),
    });
    // Thresholds 1, functions, thresholds 2, then (after the delay and hysteresis) the alarm parameters.
    const auto settings = [this](int start, int firstBox) {
        // Reads one seven-word relay table into boxes firstBox to firstBox + 6; a failed read
        // marks those seven boxes.
        return alarmRead({.start = start,
                          .count = 7,
                          .timeout = 0.9,
                          .pauseBeforeMs = 50,
                          .decode =
                              [this, firstBox](const QByteArray& r, bool) {
                                  for (int n = 0; n < 7; ++n)
                                      showValue(firstBox + n, QString::number(masked(r, n)));
                                  showStatus(true);
                              }},
                         [this, firstBox] { markFailed(firstBox, firstBox + 6); });
    };
    // Shows a single word in a line edit. With no failure handler, a failed read leaves the box
    // text as it was.
    const auto word = [this](int start, QLineEdit* box) {
        return alarmRead(
            {.start = start,
             .count = 1,
             .timeout = 0.5,
             .decode = [box](const QByteArray& r, bool) { box->setText(QString::number(replyWord(r, 0))); }},
            {});
    };
    // The tables are read from the first block registers of their setting frames, so each read
    // shows what the frames write.
    addRead(settings(0x0133, 50));
    addRead(settings(0x0141, 57));
    addRead(settings(0x013A, 64));
    addRead(word(0x012A, delay_));
    addRead(word(0x012B, hysteresis_));
    addRead(settings(0x012C, 71));
    // Closing first, as the module takes the last request of a tick as the relays' final state.
    addDeferred(QStringLiteral("Command13"), [this] { allRelays(true); });
    addDeferred(QStringLiteral("Command14"), [this] { allRelays(false); });
}

// Only stops the timer and enables the controls; the mode is left again when relayCommand calls
// selectReadMode().
void Alarm6Panel::enterCommandMode() {
    pollTimer()->stop();
    setEnabledOf(commandControls_, true);
}

void Alarm6Panel::relayCommand(int reg, int value, const QString& echo) {
    // The echo is logged before the write, so it appears even when the exchange is aborted.
    logSet(addressText() + echo);
    const Reply r = writeWord(reg, value, 1.0);
    if (r.outcome == Outcome::Aborted) return;
    appendReply(r.bytes);
    setReplyCount(static_cast<int>(r.size()));
    // Every relay or setting write that was not aborted ends here, returning the panel to read
    // mode.
    selectReadMode();
}

void Alarm6Panel::relayState() {
    logSet(addressText() + QStringLiteral("号;地址继电器状态代码:"));
    // A fixed request for the relay state word. Only an exact seven-byte reply adds its byte 3 to
    // the log; otherwise the log keeps just the caption.
    const Reply r = exchange(QByteArray::fromHex("03004A0001"), {.expect = 7, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    if (r.exactly(7))
        logAppend(QStringLiteral("7-1路") + fmt::hexNZ(replyByte(r.bytes, 3)) + QStringLiteral("; "));
}

bool Alarm6Panel::calibrateChannel(int k) {
    const double r = autoRange();
    // Resetting the box to 0 stops a stale reading from passing the signal test before a fresh
    // reply arrives.
    showValue(k - 1, QStringLiteral("0"));
    setTextOf(QStringLiteral("Text8"), QString::number(k));
    for (int attempt = 1;; ++attempt) {
        // The request adds the bytes 00 and k - 1 after 0x1A 0x32, so relay 3 sends 00 02; only an
        // exact 65-byte reply updates the box.
        const Reply reply =
            exchange(cal::requestWith(0x1A, 0x32, {0x00, k - 1}), {.expect = 65, .timeout = 0.9});
        if (reply.outcome == Outcome::Aborted || stopRequested()) return false;
        if (reply.exactly(65)) {
            // The top bit of byte 1 is masked off, so bytes 0x81 0x10 give 1 * 256 + 16 = 272.
            const int m = (replyByte(reply.bytes, 1) & 0x7F) * 256 + replyByte(reply.bytes, 2);
            showValue(k - 1, fmt::fixed(m, 4));
        }
        showAttempts(attempt);
        if (!attemptPause(signalPauseMs())) return false;
        // The signal counts once the shown value exceeds 0.8 * r, checked after each pause; with r
        // = 500 that means above 400.
        if (fmt::leadingNumber(valueBox(k - 1)->text()) > 0.8 * r) break;
        if (attempt >= kAttemptLimit) {
            logSet(QStringLiteral("未读到信号，校准停止"));
            return false;
        }
    }
    // Success here needs only the signal reaching the threshold and the final 300 ms pause. No
    // calibration write or removal wait follows in this method.
    return attemptPause(300);
}

namespace {
// Initialising kKind registers the panel under its name, with the Modes skeleton, Command3 as the
// clear-log button and a factory that builds an Alarm6Panel.
const QString kKind = registerPanel({
    .name = QStringLiteral("Alarm6Panel"),
    .skeleton = {.parts = Skeleton::Modes, .clearLogButton = QStringLiteral("Command3")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Alarm6Panel(env); },
});
} // namespace

} // namespace qd
