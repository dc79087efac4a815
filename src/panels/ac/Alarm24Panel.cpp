/*
 * Builds and drives the test window for a 24-run alarm module: voltage readings, two threshold
 * tables, an alarm-function table, per-run and all-relay control, a delay setting and calibration.
 * The constructor builds the value, setting and command sections first, then the poll reads, and
 * only then applies mode lists and calls load(). Each poll tick runs the reads in the order
 * buildReads adds them. Buttons named through runInNextTick only queue work; the matching
 * addDeferred entry does the write inside the tick. The range box cached in range_ scales every
 * voltage shown, whether it comes from polling or from the per-channel calibration loop.
 */
#include "panels/ac/AlarmPanels.h"

#include "core/Format.h"
#include "core/ValueHelpers.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace qd {
namespace {

const QString kThresholdTitle = QStringLiteral("报警阀值错误");
const QString kThresholdRefusal = QStringLiteral("写入的报警阀值不正确,请重新输入!阀值范围为5-110!");
const QString kFunctionTitle = QStringLiteral("报警功能码错误");
const QString kFunctionRefusal04 = QStringLiteral("写入的功能代码不正确,请重新输入!功能代码范围为0-4!");
const QString kFunctionRefusal03 = QStringLiteral("写入的功能代码不正确,请重新输入!功能代码范围为0-3!");

// Pairs each box index with a 1-based caption, e.g. numbered(24, 24, "%1路阀值:") gives (24, "1路阀值:")
// through (47, "24路阀值:"); n of 0 gives an empty list.
QList<QPair<int, QString>> numbered(int firstBox, int n, const QString& caption) {
    QList<QPair<int, QString>> boxes;
    for (int q = 0; q < n; ++q)
        boxes.append({firstBox + q, caption.arg(q + 1)});
    return boxes;
}

// Reply bytes with a blank before each.
QString spaced(const QByteArray& bytes, int count) {
    QString out;
    // The cap is the smaller of count and the reply size, so a short reply prints only the bytes
    // it has and an empty one gives an empty string.
    for (int i = 0; i < qMin<int>(count, bytes.size()); ++i)
        out += QLatin1Char(' ') + fmt::hex2(static_cast<quint8>(bytes[i]));
    return out;
}

} // namespace

Alarm24Panel::Alarm24Panel(const PanelEnv& env)
    : AlarmPanel(env, QStringLiteral("Alarm24Panel"),
                 QStringLiteral("QD系列24路采集报警控制模块产品测试窗口"),
                 {.channels = 24, .refusal = QStringLiteral("路号应为1到24之间的整数!")}) {
    // The build steps create the named controls that the mode lists and load() refer to, so they
    // run before setModes and load().
    buildValues();
    buildSettings();
    buildCommands();
    buildReads();
    setClearLogEachTick(false);

    // The same fifteen controls are enabled in setup mode and disabled while reading or loading,
    // so calibration, settings and relay buttons cannot run during polling.
    const QStringList controls{
        QStringLiteral("comi"),          QStringLiteral("Comv"),        QStringLiteral("Comfzjz"),
        QStringLiteral("comzbzj"),       QStringLiteral("Command10"),   QStringLiteral("FraThreshold1"),
        QStringLiteral("FraThreshold2"), QStringLiteral("FraFunction"), QStringLiteral("Command15"),
        QStringLiteral("Command16"),     QStringLiteral("Command17"),   QStringLiteral("Command13"),
        QStringLiteral("Command14"),     QStringLiteral("Command18"),   QStringLiteral("Command20")};
    ModeLists modes;
    modes.setupEnables = controls;
    modes.readDisables = controls;
    modes.loadDisables = controls;
    setModes(modes);
    load();
    orderFrame()->hide(); // no per-channel buttons on this panel
}

void Alarm24Panel::buildValues() {
    // range_ can only be looked up after addRangeBoxes has created Text1(0).
    addRangeBoxes({QStringLiteral("Text1(0)")}, {QStringLiteral("Label_Text1(0)")},
                  {QStringLiteral("电压量程:")}, {QStringLiteral("10000")});
    range_ = qobject_cast<QLineEdit*>(control(QStringLiteral("Text1(0)")));
    // Box indices: 0-23 voltages, 24-47 threshold 1, 48-71 alarm functions, 72-95 threshold 2;
    // buildReads and the calibration code rely on this layout.
    addValueSection(QStringLiteral("测量值"), numbered(0, 24, QStringLiteral("%1路电压:")),
                    {.kind = Kind::Voltage, .range = QStringLiteral("Text1(0)")}, 8);
    addValueSection(QStringLiteral("上限报警阀值读出阀值"), numbered(24, 24, QStringLiteral("%1路阀值:")),
                    kThreshold, 8);
    addValueSection(QStringLiteral("报警功能读出"), numbered(48, 24, QStringLiteral("%1路功能:")), kFunction,
                    8);
    addValueSection(QStringLiteral("报警阀值2读出阀值"), numbered(72, 24, QStringLiteral("%1路阀值:")),
                    kThreshold, 8);
    // Voltage boxes are narrowed to 80 and all 72 setting boxes to 50.
    narrowBoxes(0, 23, 80);
    narrowBoxes(24, 95, 50);
}

void Alarm24Panel::buildSettings() {
    // Each frame writes a single run through its own button or twelve runs through each block
    // button. The blocks are contiguous: 0x0064 + 12 = 0x0070, 0x007C + 12 = 0x0088 and 0x0094 +
    // 12 = 0x00A0. That lets buildReads read each table back as one 24-word read from the first
    // block's start.
    const QList<SettingFrame> frames{
        {.name = QStringLiteral("FraThreshold1"),
         .title = QStringLiteral("上限报警阀值设定"),
         .valueCaption = QStringLiteral("报警阀值写入值:"),
         .valueBox = QStringLiteral("Text1(1)"),
         .valueDefault = QStringLiteral("40"),
         .unit = QStringLiteral("%"),
         .numberBox = QStringLiteral("Text2"),
         .singleButton = QStringLiteral("Command1"),
         .singleBase = 0x0063,
         .limit = 1800,
         .refusalTitle = kThresholdTitle,
         .first = {QStringLiteral("Command2"), QStringLiteral("1-12路设定"), 0x0064, 12, 2.0,
                   kThresholdRefusal},
         .second = {QStringLiteral("Command4"), QStringLiteral("13-24路设定"), 0x0070, 12, 8.0,
                    kThresholdRefusal}},
        {.name = QStringLiteral("FraThreshold2"),
         .title = QStringLiteral("报警阀值2设定"),
         .valueCaption = QStringLiteral("报警阀值2写入值:"),
         .valueBox = QStringLiteral("Text1(3)"),
         .valueDefault = QStringLiteral("10"),
         .unit = QStringLiteral("%"),
         .numberBox = QStringLiteral("Text6"),
         .singleButton = QStringLiteral("Command12"),
         .singleBase = 0x0093,
         .limit = 1800,
         .refusalTitle = kThresholdTitle,
         .first = {QStringLiteral("Command11"), QStringLiteral("1-12路设定"), 0x0094, 12, 2.0,
                   kThresholdRefusal},
         .second = {QStringLiteral("Command9"), QStringLiteral("13-24路设定"), 0x00A0, 12, 2.0,
                    kThresholdRefusal}},
        {.name = QStringLiteral("FraFunction"),
         .title = QStringLiteral("报警功能设定"),
         .valueCaption = QStringLiteral("报警功能代码:"),
         .valueBox = QStringLiteral("Text1(2)"),
         .valueDefault = QStringLiteral("1"),
         .numberBox = QStringLiteral("Text5"),
         .singleButton = QStringLiteral("Command7"),
         .singleBase = 0x007B,
         .limit = 5,
         .refusalTitle = kFunctionTitle,
         .first = {QStringLiteral("Command8"), QStringLiteral("1-12路设定"), 0x007C, 12, 8.0,
                   kFunctionRefusal04},
         .second = {QStringLiteral("Command5"), QStringLiteral("13-24路设定"), 0x0088, 12, 8.0,
                    kFunctionRefusal03}},
    };
    // The three frames go in row 0, columns 0-2, and the function-code legend spans those three
    // columns in row 1.
    QGroupBox* section = addValueSection(QStringLiteral("报警设置"), {});
    for (int i = 0; i < frames.size(); ++i)
        addSettingFrame(section, 0, i, frames[i]);
    auto* grid = qobject_cast<QGridLayout*>(section->layout());
    grid->addWidget(
        addLabel(section, QStringLiteral("Label_Functions"),
                 QStringLiteral("报警功能代码：1:下限报警  2:上限报警  3:区域外报警  4:区域内报警")),
        1, 0, 1, 3);
}

void Alarm24Panel::buildCommands() {
    // Holds the label that showStatus updates after each read.
    QGroupBox* status = addCommandFrame(QStringLiteral("FraStatus"), QStringLiteral("通讯状态"));
    addStatusLabel(status);

    QGroupBox* relays = addCommandFrame(QStringLiteral("FraRelay"), QStringLiteral("继电器控制"));
    auto* relayGrid = qobject_cast<QGridLayout*>(relays->layout());
    relayGrid->addWidget(
        addLabel(relays, QStringLiteral("Label_Text7"), QStringLiteral("手动输入需控制继电器的路号:")), 0, 0,
        1, 2);
    // Text7 holds the run number for the single-relay buttons; numberIn checks it against the
    // panel's 1-24 rule.
    addLineEdit(relays, QStringLiteral("Text7"), QStringLiteral("1"));
    // Run n is written at register 0x00C7 + n, e.g. run 1 goes to 0x00C8 and run 24 to 0x00DF. An
    // empty result from numberIn sends nothing.
    addButton(relays, QStringLiteral("Command15"), QStringLiteral("单路继电器闭合"), [this] {
        if (const auto n = numberIn(QStringLiteral("Text7"))) relayCommand(0x00C7 + *n, 0xFF00);
    });
    addButton(relays, QStringLiteral("Command16"), QStringLiteral("单路继电器断开"), [this] {
        if (const auto n = numberIn(QStringLiteral("Text7"))) relayCommand(0x00C7 + *n, 0x0000);
    });
    addButton(relays, QStringLiteral("Command17"), QStringLiteral("继电器闭合(特殊)"),
              [this] { relayCommand(0x00FF, 0xFF00); });
    addButton(relays, QStringLiteral("Command18"), QStringLiteral("启动检测报警"),
              [this] { relayCommand(0x00FA, 0x00FF); });
    addButton(relays, QStringLiteral("Command13"), QStringLiteral("所有继电器闭合"),
              [this] { allRelays(true); });
    addButton(relays, QStringLiteral("Command14"), QStringLiteral("所有继电器断开"),
              [this] { allRelays(false); });
    // delay_ is kept so the poll read of register 0x0061 can show the module's current delay here.
    delay_ = addLineEdit(relays, QStringLiteral("Txtbjys"), QStringLiteral("1"), QStringLiteral("1代表50mS"));
    // Only values from 0 to 65535 are written; out-of-range input is refused by valueIn and
    // nothing is sent.
    addButton(relays, QStringLiteral("Command20"), QStringLiteral("报警延时设置"), [this] {
        if (const auto v = valueIn(QStringLiteral("Txtbjys"), 0, 65535, QStringLiteral("报警延时")))
            delayCommand(0x0061, *v);
    });
    // The write for Command21 is not done here: the addDeferred entry of the same name in
    // buildReads runs it inside the next poll tick.
    addButton(relays, QStringLiteral("Command21"), QStringLiteral("AD手动复位"),
              [this] { runInNextTick(QStringLiteral("Command21")); });

    QGroupBox* calibration = addCommandFrame(QStringLiteral("FraCalibration"), QStringLiteral("校准"));
    // Zero calibration sends function 0x0A with the given code, waits up to 13 for a 38-byte reply
    // and leaves the reply count alone.
    const auto zero = [this, calibration](const QString& name, const QString& caption, quint8 code,
                                          const QString& log) {
        addButton(calibration, name, caption, [this, code, log] {
            runCalibration({.request = cal::request(0x0A, code),
                            .expected = 38,
                            .timeout = 13,
                            .log = log,
                            .addCount = false});
        });
    };
    // Rated calibration sends function 0x1A with the code and asks for confirmation with
    // cal::ratedConfirm() before sending.
    const auto rated = [this, calibration](const QString& name, const QString& caption, quint8 code,
                                           const QString& log) {
        addButton(calibration, name, caption, [this, code, log] {
            runCalibration({.request = cal::request(0x1A, code),
                            .expected = 38,
                            .timeout = 13,
                            .confirmText = cal::ratedConfirm(),
                            .log = log});
        });
    };
    zero(QStringLiteral("comi"), QStringLiteral("零点调试1"), 0x30, QStringLiteral(" 0A 30 =>"));
    zero(QStringLiteral("Comv"), QStringLiteral("零点调试2"), 0x31, QStringLiteral(" 0A 31 =>"));
    rated(QStringLiteral("comzbzj"), QStringLiteral("额定值校正1"), 0x32, QStringLiteral(" 1A 32 =>"));
    rated(QStringLiteral("Command10"), QStringLiteral("额定值校正2"), 0x33, QStringLiteral(" 1A 33 =>"));
    // The command box takes the run number used by the single-run calibration button.
    addCommandBox(calibration, QStringLiteral("1"));
    addButton(calibration, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runChannelCalibration(25, 5, 13); });

    // The automatic calibration this frame starts runs calibrateChannel for one run after another.
    QGroupBox* automatic = addCommandFrame(QStringLiteral("FraAuto"), QStringLiteral("自动校准"));
    addAutoCalibration(automatic);
}

void Alarm24Panel::buildReads() {
    // setReads starts the tick's list with the 24 voltages and the later addRead calls follow it.
    // Each voltage is the masked word times the range over 10000 with four decimals: masked 5000
    // with range 10000 shows 5000.0000. The range box is read on each decode, so an edit takes
    // effect at the next tick. On failure the voltage boxes are blanked and the status shows a
    // failed exchange.
    setReads({alarmRead({.start = 0x0000,
                         .count = 24,
                         .timeout = 0.9,
                         .decode =
                             [this](const QByteArray& r, bool) {
                                 const double range = fmt::leadingNumber(range_->text());
                                 for (int q = 0; q < 24; ++q)
                                     showValue(q, fmt::fixed(masked(r, q) * range / 10000.0, 4));
                                 showStatus(true);
                             }},
                        [this] {
                            blank(0, 23);
                            showStatus(false);
                        })});
    // Thresholds 1, functions, thresholds 2.
    for (const auto& block : {std::pair{0x0064, 24}, std::pair{0x007C, 48}, std::pair{0x0094, 72}}) {
        const int firstBox = block.second; // a plain variable: lambdas capture it on every compiler
        // Each table is 24 words and fills boxes firstBox to firstBox + 23 with the masked values;
        // a failed read marks those boxes with markFailed.
        addRead(alarmRead({.start = block.first,
                           .count = 24,
                           .timeout = 0.9,
                           .decode =
                               [this, firstBox](const QByteArray& r, bool) {
                                   for (int n = 0; n < 24; ++n)
                                       showValue(firstBox + n, QString::number(masked(r, n)));
                                   showStatus(true);
                               }},
                          [this, firstBox] { markFailed(firstBox, firstBox + 23); }));
    }
    const QString relayState = QStringLiteral("继电器状态代码:");
    // Two words from 0x0018 give the relay bytes logged here. A failed read logs just the caption.
    addRead(alarmRead({.start = 0x0018,
                       .count = 2,
                       .timeout = 0.5,
                       .decode =
                           [this, relayState](const QByteArray& r, bool) {
                               // Reply byte 5 (relays 25-32) has no relays behind it.
                               logSet(relayState + QStringLiteral("1-8路") + fmt::hexNZ(replyByte(r, 3)) +
                                      QStringLiteral(" 9-16路") + fmt::hexNZ(replyByte(r, 4)) +
                                      QStringLiteral(" 17-24路") + fmt::hexNZ(replyByte(r, 6)) +
                                      QStringLiteral(" "));
                           }},
                      [this, relayState] { logSet(relayState); }));
    // No failure handler is given, so a failed delay read leaves delay_ showing its last text.
    addRead(alarmRead(
        {.start = 0x0061,
         .count = 1,
         .timeout = 0.5,
         .decode = [this](const QByteArray& r, bool) { delay_->setText(QString::number(replyWord(r, 0))); }},
        {}));
    // Runs in the poll tick after the AD-reset button asks for it through runInNextTick.
    addDeferred(QStringLiteral("Command21"), [this] { delayCommand(0x00FE, 0x0000); });
}

// An aborted exchange logs nothing. Any other reply, short or empty, is appended as it came, with
// a 3.0 timeout.
void Alarm24Panel::relayCommand(int reg, int value) {
    const Reply r = writeWord(reg, value, 3.0);
    if (r.outcome == Outcome::Aborted) return;
    appendReply(r.bytes);
}

void Alarm24Panel::delayCommand(int reg, int value) {
    // The reply count is shown for any reply that was not aborted, but the bytes are logged only
    // when exactly eight came back.
    const Reply r = writeWord(reg, value, 0.5);
    if (r.outcome == Outcome::Aborted) return;
    setReplyCount(static_cast<int>(r.size()));
    if (r.exactly(8)) logSet(spaced(r.bytes, 8));
}

// Polls run k until done accepts the value now shown in its box, then returns true. With
// checkFirst the test comes before each pause, otherwise after it. It returns false on abort, on a
// stop request, on a failed pause or after kAttemptLimit attempts, logging limitText in the last
// case.
bool Alarm24Panel::readChannelUntil(int k, int pauseMs, const std::function<bool(double)>& done,
                                    const QString& limitText, bool checkFirst) {
    // Byte 2 of the five-byte request is replaced by k - 1, e.g. k = 5 gives 03 00 04 00 01.
    QByteArray request = QByteArray::fromHex("0300000001");
    request[2] = static_cast<char>(k - 1);
    // done is judged on the box text rather than the reply, so a reply that is not exactly seven
    // bytes leaves the previous value in force.
    const auto shown = [this, k] { return fmt::leadingNumber(valueBox(k - 1)->text()); };
    for (int attempt = 1;; ++attempt) {
        const Reply r = exchange(request, {.expect = 7, .timeout = 0.9});
        if (r.outcome == Outcome::Aborted || stopRequested()) return false;
        // The voltage uses the same masked-word-times-range-over-10000 scaling as the poll read.
        if (r.exactly(7))
            showValue(k - 1,
                      fmt::fixed(masked(r.bytes, 0) * fmt::leadingNumber(range_->text()) / 10000.0, 4));
        showAttempts(attempt);
        if (checkFirst && done(shown())) return true;
        if (!attemptPause(pauseMs)) return false;
        if (!checkFirst && done(shown())) return true;
        // attempt is compared after the checks, so the last attempt still gets its chance to
        // satisfy done.
        if (attempt >= kAttemptLimit) {
            logSet(limitText);
            return false;
        }
    }
}

bool Alarm24Panel::calibrateChannel(int k) {
    // Thresholds are fractions of the auto-calibration range: with r = 10000 the signal must
    // exceed 8000 and must then fall below 700.
    const double r = autoRange();
    // Resetting the box to 0 stops a stale high reading from satisfying the signal wait before a
    // fresh reply arrives.
    showValue(k - 1, QStringLiteral("0"));
    setTextOf(QStringLiteral("Text8"), QString::number(k));
    // Text8 shows which run is being calibrated.
    if (!readChannelUntil(
            k, signalPauseMs(), [r](double v) { return v > 0.8 * r; }, QStringLiteral("未读到信号，校准停止"),
            false))
        return false;
    // After the pause the shown value is checked again. If it has dropped to 0.8 * r or below, no
    // 0x1A request is sent, but the removal wait still runs.
    if (!attemptPause(300)) return false;
    if (fmt::leadingNumber(valueBox(k - 1)->text()) > 0.8 * r) {
        logSet(addressText() + QStringLiteral(" 1A  =>") + QString::number(k));
        // The request carries the run number as its code and waits up to 13 for a five-byte reply;
        // a non-empty reply is counted and logged with spaced().
        const Reply reply =
            exchange(cal::request(0x1A, static_cast<quint8>(k)), {.expect = 5, .timeout = 13});
        if (reply.outcome == Outcome::Aborted) return false;
        if (reply.size() > 0) {
            addReplyCount(static_cast<int>(reply.size()));
            logAppend(spaced(reply.bytes, 5));
        }
        if (stopRequested()) return false;
    }
    // The last run has no next channel to protect, so it skips the removal wait.
    if (k == lastChannel()) return true;
    // The source must go before the next channel's wait, or that channel would be calibrated on it.
    return readChannelUntil(
        k, removalPauseMs(), [r](double v) { return v < 0.07 * r; }, QStringLiteral("信号未撤除，校准停止"),
        true);
}

namespace {
// Initialising kKind registers the panel under its name, with the Modes skeleton, Command3 as the
// clear-log button and a factory that builds an Alarm6Panel. The registration therefore runs
// during static initialisation.
const QString kKind = registerPanel({
    .name = QStringLiteral("Alarm24Panel"),
    .skeleton = {.parts = Skeleton::Modes, .clearLogButton = QStringLiteral("Command3")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Alarm24Panel(env); },
});
} // namespace

} // namespace qd
