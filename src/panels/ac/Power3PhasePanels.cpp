/*
 * Implements ThreePhasePowerPanel, the base of the three-phase power panels, together with two
 * panels built on it. setBlocks turns each Block into a poll read. Every long-enough reply is kept
 * in kept_, the everyTick fields are redrawn from it on each reply, and the exactOnly fields are
 * drawn from it in the decode step. text() maps a field's encoding and the range boxes Text1 and
 * Text2 to a displayed value. buildCommands adds the energy clear, the optional relays, the
 * calibration frame, the channel buttons, the linearity frames and the modes. Each panel's
 * onPhaseAngle chooses the channels and their phase bytes and hands them to runManualPhase or
 * runAutomaticPhase, which send 0x2A requests with 0x40 + channel.
 */
#include "panels/ac/Power3PhasePanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/MeterCommon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qd {

namespace {

using Enc = ThreePhasePowerPanel::Enc;
using Field = ThreePhasePowerPanel::Field;

// One deferred key serves both relays, and switchRelay decides from the two asked flags which
// relay to switch.
const QString kRelays = QStringLiteral("relays");
const QString kRangeHint = QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)");
const QStringList kCalibrationButtons = {"comi",      "Comv",     "Comfzjz",      "comzbzj",
                                         "Command10", "Command7", "ComPhaseAngle"};

// `n` fields of one encoding and quantity on consecutive registers (two apart for energies) and boxes.
QList<Field> run(int firstReg, Enc enc, int firstBox, int n, const Measure& what) {
    // Energies take two registers each, so run(0x0021, Energy, 33, 4, …) yields registers 0x21,
    // 0x23, 0x25 and 0x27 in boxes 33..36. The next run therefore starts at 0x29.
    const int width = enc == Enc::Energy ? 2 : 1;
    QList<Field> fields;
    for (int k = 0; k < n; ++k)
        fields.append({.reg = firstReg + width * k, .enc = enc, .box = firstBox + k, .what = what});
    return fields;
}

// Captions "<prefix>1<suffix>" ... "<prefix>n<suffix>" on consecutive boxes.
QList<QPair<int, QString>> numbered(int firstBox, const QString& prefix, int n, const QString& suffix = {}) {
    // For example, numbered(17, "P", 4, "总") gives the boxes 17..20 the captions "P1总" to "P4总".
    QList<QPair<int, QString>> boxes;
    for (int k = 1; k <= n; ++k)
        boxes.append({firstBox + k - 1, prefix + QString::number(k) + suffix});
    return boxes;
}

// "PA1", "PB1", "PC1", "PA2" ... "PC4": phase letter, then loop.
QList<QPair<int, QString>> perPhase(int firstBox, const QString& prefix, const QString& suffix = {}) {
    QList<QPair<int, QString>> boxes;
    // The phase letter cycles with c % 3 and the loop number is c / 3 + 1, so c = 4 gives "PB2" in
    // box firstBox + 4.
    for (int c = 0; c < 12; ++c)
        boxes.append({firstBox + c, prefix + QChar(u'A' + c % 3) + QString::number(c / 3 + 1) + suffix});
    return boxes;
}

int wordOf(const QByteArray& data, int k) {
    // A word index outside the data gives 0, so a short buffer shows zero values instead of
    // reading past its end. Each word is big-endian: bytes 0x12 0x34 give 0x1234.
    if (k < 0 || 2 * k + 1 >= data.size()) return 0;
    return (static_cast<quint8>(data[2 * k]) << 8) | static_cast<quint8>(data[2 * k + 1]);
}

} // namespace

ThreePhasePowerPanel::ThreePhasePowerPanel(const PanelEnv& env, const QString& panelName,
                                           const QString& title)
    : TestPanel(env, panelName, title) {
    // Both range boxes start at 36 V and 5 A, and share the hint that asks for the real range.
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("电压量程:"), QStringLiteral("电流量程:")},
                  {QStringLiteral("36"), QStringLiteral("5")}, {QStringLiteral("V"), QStringLiteral("A")},
                  kRangeHint);
}

void ThreePhasePowerPanel::addBoxes(const QString& title, const QList<QPair<int, QString>>& boxes,
                                    int columns) {
    addValueSection(title, boxes, columns);
}

double ThreePhasePowerPanel::voltageRange() const {
    return rangeValue(QStringLiteral("Text1"));
}

double ThreePhasePowerPanel::currentRange() const {
    return rangeValue(QStringLiteral("Text2"));
}

void ThreePhasePowerPanel::setBlocks(const QList<Block>& blocks) {
    // Clearing kept_ means that a second call starts every block from zeroed data again; the index
    // b of each saved reply matches the index of its block.
    kept_.clear();
    QList<PollRead> reads;
    for (int b = 0; b < blocks.size(); ++b) {
        const Block block = blocks[b];
        for (const Field& f : block.everyTick + block.exactOnly)
            describe({QStringLiteral("Text3(%1)").arg(f.box)}, f.what);
        // Until a long-enough reply arrives, every word of the block reads 0.
        kept_.append(QByteArray(2 * block.count, '\0'));
        reads.append(PollRead{
            .start = block.start,
            .count = block.count,
            .timeout = block.timeout,
            .decode = [this, b, block](const QByteArray&,
                                       bool) { show(kept_[b], block.start, block.exactOnly); },
            .pumpBeforeRead = true,
            // Energies come from the last long-enough reply on every tick, with today's range boxes.
            .received =
                [this, b, block](const QByteArray& reply) {
                    // The data starts after three leading bytes, and the check also demands two
                    // more bytes after the data. For a count of 0x41 (65) the reply needs at least
                    // 135 bytes, and bytes 3..132 are kept. A shorter reply leaves the previous
                    // copy in place, so the everyTick boxes repeat their last values.
                    if (reply.size() >= 5 + 2 * block.count) kept_[b] = reply.mid(3, 2 * block.count);
                    show(kept_[b], block.start, block.everyTick);
                },
        });
    }
    setReads(reads);
}

QString ThreePhasePowerPanel::text(const QByteArray& data, int start, const Field& f) const {
    // f.reg − start is the word index within its block: in a block starting at 0x41, the field at
    // 0x4D reads word 12. An energy also reads the following word.
    const int w = wordOf(data, f.reg - start);
    const int hi = w >> 8;
    const int lo = w & 0xFF;
    const double v = voltageRange();
    const double i = currentRange();
    switch (f.enc) {
    case Enc::Voltage:
        return ac::magnitude(hi, lo, v);
    case Enc::Current:
        return ac::magnitude(hi, lo, i);
    case Enc::MaskedInteger:
        return meter::maskedInteger(hi, lo);
    case Enc::MaskedHundredths:
        return ac::maskedHundredths(hi, lo);
    case Enc::Power:
        return ac::signedScaled(hi, lo, v * i);
    case Enc::TotalPower:
        // A group total is scaled by three times the product of the voltage and current ranges.
        return ac::signedScaled(hi, lo, v * i * 3);
    case Enc::Ratio:
        return ac::signedScaled(hi, lo, 1.0);
    case Enc::Energy:
        return meter::energy(w, wordOf(data, f.reg - start + 1), v, i);
    }
    return {};
}

void ThreePhasePowerPanel::show(const QByteArray& data, int start, const QList<Field>& fields) {
    for (const Field& f : fields)
        valueBox(f.box)->setText(text(data, start, f));
}

void ThreePhasePowerPanel::buildCommands(bool withRelays, const QString& singleCaption,
                                         const QString& phaseCaption, const QString& manualCaption) {
    QGroupBox* commands = addCommandFrame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    // Register 0x00E0 set to 0; the reply is read after the tick's own input.
    addEnergyClear(commands, {.input = Input::Keep});
    if (withRelays) {
        // The relays switch inside the next tick, after its reads.
        relay1_ = addButton(commands, QStringLiteral("Command8"), QStringLiteral("继电器1合"), [this] {
            // Each button only raises its flag and asks for the shared deferred step, so pressing
            // both buttons in one tick is still handled one relay at a time.
            relay1Asked_ = true;
            runInNextTick(kRelays);
        });
        relay2_ = addButton(commands, QStringLiteral("Command11"), QStringLiteral("继电器2合"), [this] {
            relay2Asked_ = true;
            runInNextTick(kRelays);
        });
        addDeferred(kRelays, [this] { switchRelay(); });
    }

    QGroupBox* cal = addCommandFrame(QStringLiteral("FraCalibration"), QStringLiteral("校准"));
    addCommandBox(cal, QStringLiteral("1"));
    addLineEdit(cal, QStringLiteral("Txt_Phase"), QStringLiteral("24"), QStringLiteral("相位值:"));
    addButton(cal, QStringLiteral("comi"), QStringLiteral("零点调试1"), [this] {
        // The zero steps do not add to the reply count, while the rated steps below ask for
        // confirmation and add spacing before their log line. All four steps wait 13 seconds for
        // 38 bytes.
        runCalibration({.request = cal::request(0x0A, 0x30),
                        .expected = 38,
                        .timeout = 13,
                        .log = QStringLiteral(" 0A 30 =>"),
                        .addCount = false});
    });
    addButton(cal, QStringLiteral("Comv"), QStringLiteral("零点调试2"), [this] {
        runCalibration({.request = cal::request(0x0A, 0x31),
                        .expected = 38,
                        .timeout = 13,
                        .log = QStringLiteral(" CE 0A 31 =>"),
                        .addCount = false});
    });
    addButton(cal, QStringLiteral("comzbzj"), QStringLiteral("额定值校正1"), [this] {
        runCalibration({.request = cal::request(0x1A, 0x32),
                        .expected = 38,
                        .timeout = 13,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" 1A 32 =>"),
                        .spacing = CalibrationStep::Spacing::Before});
    });
    addButton(cal, QStringLiteral("Command10"), QStringLiteral("额定值校正2"), [this] {
        runCalibration({.request = cal::request(0x1A, 0x33),
                        .expected = 38,
                        .timeout = 13,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" 1A 33 =>"),
                        .spacing = CalibrationStep::Spacing::Before});
    });
    addButton(cal, QStringLiteral("Comfzjz"), singleCaption,
              [this] { runChannelCalibration(25, 5, 13, CalibrationStep::Spacing::Before); });
    addButton(cal, QStringLiteral("Command7"), QStringLiteral("置初始相位值"),
              [this] { runPhaseValue(8, 0.5); });
    addButton(cal, QStringLiteral("ComPhaseAngle"), phaseCaption, [this] { onPhaseAngle(); });
    manual_ = addCheckBox(cal, QStringLiteral("Check_Phase"), manualCaption);

    // V1..V12 write the even channel numbers, I1..I12 the odd ones.
    for (int n = 1; n <= 12; ++n)
        addChannelButton(QStringLiteral("ComV%1").arg(n),
                         n < 10 ? QStringLiteral("V%1").arg(n) : QString::number(n), QString::number(2 * n));
    for (int n = 1; n <= 12; ++n)
        addChannelButton(QStringLiteral("ComI%1").arg(n),
                         n < 10 ? QStringLiteral("I%1").arg(n) : QString::number(n),
                         QString::number(2 * n - 1));
    buildLinearityFrames(true);

    // The same seven calibration buttons are enabled in setup and disabled while reading and
    // loading.
    setModes({.setupEnables = kCalibrationButtons,
              .readDisables = kCalibrationButtons,
              .loadDisables = kCalibrationButtons});
}

void ThreePhasePowerPanel::switchRelay() {
    // One relay per tick, relay 1 first; a relay 2 press waits for the next tick.
    const bool first = relay1Asked_;
    // Relay 1 always wins, so relay 2 is served alone only when relay 1 was not asked.
    QPushButton* button = first ? relay1_ : relay2_;
    const QString closeCaption = first ? QStringLiteral("继电器1合") : QStringLiteral("继电器2合");
    const QString openCaption = first ? QStringLiteral("继电器1分") : QStringLiteral("继电器2分");
    (first ? relay1Asked_ : relay2Asked_) = false;
    // When both relays were asked, this call switches relay 1 and queues the next tick for relay
    // 2.
    if (relay2Asked_) runInNextTick(kRelays);
    // The button caption decides the direction: the close caption sends 0x0F and the open caption
    // sends 0. The register byte is 0xE8 for relay 1 and 0xE9 for relay 2.
    const bool close = button->text() == closeCaption;
    QByteArray request = QByteArray::fromHex("0600");
    request.append(static_cast<char>(first ? 0xE8 : 0xE9));
    request.append('\x00');
    request.append(static_cast<char>(close ? 0x0F : 0x00));
    const Reply r = exchange(request, {.expect = 8, .timeout = 1.0, .input = Input::Keep});
    // Only an aborted exchange skips the count and the log; a short or empty reply is still
    // logged, but it leaves the caption as it was.
    if (r.outcome == Outcome::Aborted) return;
    setReplyCount(static_cast<int>(r.size()));
    logSet(spacedHex(r.bytes, 8));
    // The caption tells what the next press does, so it changes only when the module took this one.
    if (r.size() >= 8) button->setText(close ? openCaption : closeCaption);
}

bool ThreePhasePowerPanel::manualPhase() const {
    return manual_->isChecked();
}

std::optional<int> ThreePhasePowerPanel::phaseChannel() {
    // An entry outside 1..12 shows the prompt and returns no channel, so every caller stops.
    const auto n = wholeInRange(textOf(QStringLiteral("checkoutsendtxt")), 1, 12);
    if (!n) inform(this, QStringLiteral("相位校准通道应为1到12之间的整数！"), QStringLiteral("提示"));
    return n;
}

void ThreePhasePowerPanel::runManualPhase(int channel) {
    const auto p = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 255);
    if (!p) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // The byte comes straight from Txt_Phase; the request waits 0.5 seconds for 8 bytes and stays
    // silent when the reply is empty.
    const Reply r = exchange(
        cal::requestWith(0x2A, static_cast<quint8>(0x40 + channel), {*p, guard::kCalibrationTail[1]}),
        {.expect = 8, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted || r.bytes.isEmpty()) return;
    logSet(fmt::dumpBytes(r.bytes, 8));
    setReplyCount(static_cast<int>(r.size()));
}

void ThreePhasePowerPanel::runAutomaticPhase(const QList<std::pair<int, std::optional<int>>>& channels) {
    // Every byte is known before the first request, so a bad channel stops the run before it starts.
    for (const auto& [channel, p] : channels) {
        if (!p) {
            inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
            return;
        }
    }
    // The channels are sent in list order, each waiting up to 1 second, with a 1-second pause
    // after each one, the last included. A false pause() ends the run. The end marker is added
    // only when channel 12 is in the list and replies.
    for (const auto& [channel, p] : channels) {
        const Reply r = exchange(
            cal::requestWith(0x2A, static_cast<quint8>(0x40 + channel), {*p, guard::kCalibrationTail[1]}),
            {.expect = 8, .timeout = 1.0});
        if (r.outcome == Outcome::Aborted) return;
        if (!r.bytes.isEmpty()) {
            logSet(fmt::dumpBytes(r.bytes, 8) + (channel == 12 ? QStringLiteral("校准结束") : QString()));
            setReplyCount(static_cast<int>(r.size()));
        }
        if (!pause(1000)) return;
    }
}

// ---- Power3PhasePanel ----

Power3PhasePanel::Power3PhasePanel(const PanelEnv& env)
    : ThreePhasePowerPanel(env, QStringLiteral("Power3PhasePanel"),
                           QStringLiteral("QD系列2路/4回路三相功率产品测试窗口")) {
    // Box 0 holds the state, box 1 the frequency, boxes 2..4 the three phase voltages and boxes
    // 5..16 the currents I1..I12, six boxes to a row.
    addBoxes(QStringLiteral("测量值"),
             QList<QPair<int, QString>>{{0, QStringLiteral("开关量")},
                                        {1, QStringLiteral("F")},
                                        {2, QStringLiteral("VA")},
                                        {3, QStringLiteral("VB")},
                                        {4, QStringLiteral("VC")}} +
                 numbered(5, QStringLiteral("I"), 12),
             6);
    addBoxes(QStringLiteral("回路总量"), numbered(17, QStringLiteral("P"), 4, QStringLiteral("总")) +
                                             numbered(21, QStringLiteral("Q"), 4, QStringLiteral("总")) +
                                             numbered(25, QStringLiteral("C"), 4, QStringLiteral("总")) +
                                             numbered(29, QStringLiteral("S"), 4, QStringLiteral("总")));
    addBoxes(QStringLiteral("电量"),
             numbered(33, QStringLiteral("kWH"), 4) + numbered(37, QStringLiteral("kVarH"), 4) +
                 numbered(41, QStringLiteral("NkWH"), 4) + numbered(45, QStringLiteral("NkVarH"), 4));
    addBoxes(QStringLiteral("分路有功功率"), perPhase(49, QStringLiteral("P")), 6);
    addBoxes(QStringLiteral("分路功率因数"), perPhase(61, QStringLiteral("COS")), 6);
    QGroupBox* legend = addValueSection(QString(), {});
    for (const char* unit : {"单位：有功电量：kWH ", "功率：W", "频率：Hz"})
        legend->layout()->addWidget(new QLabel(QString::fromUtf8(unit), legend));

    // The first block reads registers 0x00..0x40. Its four energy runs fill 0x21..0x40, so the
    // block ends exactly after the last energy word. The second block starts at 0x41, where the
    // per-phase powers begin, followed by the per-phase ratios from 0x4D.
    setBlocks({
        {.start = 0x0000,
         .count = 0x41,
         .timeout = 2.0,
         .everyTick = run(0x0021, Enc::Energy, 33, 4, measure::kActiveEnergy) +
                      run(0x0029, Enc::Energy, 37, 4, measure::kReactiveEnergy) +
                      run(0x0031, Enc::Energy, 41, 4, measure::kActiveEnergy) +
                      run(0x0039, Enc::Energy, 45, 4, measure::kReactiveEnergy),
         .exactOnly = run(0x0000, Enc::MaskedInteger, 0, 1, measure::kState) +
                      run(0x0001, Enc::MaskedHundredths, 1, 1, measure::kFrequency) +
                      run(0x0002, Enc::Voltage, 2, 3, measure::kVoltage) +
                      run(0x0005, Enc::Current, 5, 12, measure::kCurrent) +
                      run(0x0011, Enc::TotalPower, 17, 4, measure::kActivePower) +
                      run(0x0015, Enc::TotalPower, 21, 4, measure::kReactivePower) +
                      run(0x0019, Enc::Ratio, 25, 4, measure::kPowerFactor) +
                      run(0x001D, Enc::TotalPower, 29, 4, measure::kApparentPower)},
        {.start = 0x0041,
         .count = 0x24,
         .timeout = 1.0,
         .everyTick = {},
         .exactOnly = run(0x0041, Enc::Power, 49, 12, measure::kActivePower) +
                      run(0x004D, Enc::Ratio, 61, 12, measure::kPowerFactor)},
    });

    // This panel has relays; both panels take their range boxes from a selection.
    buildCommands(true, QStringLiteral("单路校正"), QStringLiteral("相位调试(60度)"),
                  QStringLiteral("相位手动"));
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

void Power3PhasePanel::onPhaseAngle() {
    const auto n = phaseChannel();
    if (!n) return;
    // Calibrated at full scale and 60 degrees: the channel's power factor must read about 0.5.
    const QString pf = valueBox(60 + *n)->text();
    if (!pf.startsWith(QLatin1String("+0.4")) && !pf.startsWith(QLatin1String("+0.5")) &&
        !pf.startsWith(QLatin1String("0.5"))) {
        inform(this, QStringLiteral("请输入电压电流的满量程,相位角在60度时调试校准！"),
               QStringLiteral("调试错误提示"));
        return;
    }
    if (manualPhase()) {
        runManualPhase(*n);
        return;
    }
    QList<std::pair<int, std::optional<int>>> channels;
    // All twelve channels are sent, each with the byte phaseByte60 makes from its own power-factor
    // box.
    for (int i = 1; i <= 12; ++i)
        channels.append({i, phaseByte60(fmt::leadingNumber(valueBox(60 + i)->text()))});
    runAutomaticPhase(channels);
}

// ---- Power4LoopPanel ----

Power4LoopPanel::Power4LoopPanel(const PanelEnv& env)
    : ThreePhasePowerPanel(env, QStringLiteral("Power4LoopPanel"),
                           QStringLiteral("QD系列4回路三相组合功率采集器测试窗口")) {
    QList<QPair<int, QString>> currentsAndVolts;
    // In the loop below, channel c has its current at register 2(c − 1) in box 2c − 1 and its
    // voltage at the next register in box 2c. Channel 1 thus uses registers 0 and 1 with boxes 1
    // and 2, and channel 12 uses registers 22 and 23 with boxes 23 and 24.
    QList<Field> measured = run(0x0000, Enc::MaskedInteger, 0, 1, measure::kState);
    // Current and voltage of each channel alternate: currents in the odd boxes, voltages in the even.
    for (int c = 1; c <= 12; ++c) {
        currentsAndVolts.append({2 * c - 1, QStringLiteral("I%1:").arg(c)});
        currentsAndVolts.append({2 * c, QStringLiteral("V%1:").arg(c)});
        measured += run(2 * (c - 1), Enc::Current, 2 * c - 1, 1, measure::kCurrent);
        measured += run(2 * (c - 1) + 1, Enc::Voltage, 2 * c, 1, measure::kVoltage);
    }
    addBoxes(QStringLiteral("电流与电压"), currentsAndVolts, 6);
    addBoxes(QStringLiteral("回路总量"), numbered(25, QStringLiteral("P"), 4, QStringLiteral("总")) +
                                             numbered(46, QStringLiteral("Q总"), 4, QStringLiteral(":")) +
                                             numbered(50, QStringLiteral("COS总"), 4, QStringLiteral(":")));
    addBoxes(QStringLiteral("电量、频率与开关量"),
             numbered(29, QStringLiteral("kWH"), 4, QStringLiteral(":")) +
                 QList<QPair<int, QString>>{{45, "F:"}, {0, "开关量"}});
    addBoxes(QStringLiteral("分路有功功率"), perPhase(33, QStringLiteral("P"), QStringLiteral(":")), 6);
    QGroupBox* legend = addValueSection(QString(), {});
    legend->layout()->addWidget(new QLabel(QStringLiteral("单位:有功电量:kWH ,功率:W,频率:Hz"), legend));

    // Registers 0x18..0x38 fill boxes 25..53. They hold the four group powers, the four energies
    // (two words each, 0x1C..0x23), the twelve per-phase powers, the frequency at 0x30, the four
    // reactive totals and the four power-factor totals. Only the energies are redrawn on every
    // tick.
    setBlocks({
        {.start = 0x0000,
         .count = 0x49,
         .timeout = 3.0,
         .everyTick = run(0x001C, Enc::Energy, 29, 4, measure::kActiveEnergy),
         .exactOnly = measured + run(0x0018, Enc::TotalPower, 25, 4, measure::kActivePower) +
                      run(0x0024, Enc::Power, 33, 12, measure::kActivePower) +
                      run(0x0030, Enc::MaskedHundredths, 45, 1, measure::kFrequency) +
                      run(0x0031, Enc::TotalPower, 46, 4, measure::kReactivePower) +
                      run(0x0035, Enc::Ratio, 50, 4, measure::kPowerFactor)},
    });

    // There are no relays here, so the command frame gets no relay buttons and no deferred relay
    // step.
    buildCommands(false, QStringLiteral("单路额定校正"),
                  QStringLiteral("自动与手动相位调试  (输入60度相位角)"), QStringLiteral("相位单路手动校准"));
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

void Power4LoopPanel::onPhaseAngle() {
    // Manual mode needs no ranges, because it sends the typed phase value as it stands.
    if (manualPhase()) {
        const auto n = phaseChannel();
        if (n) runManualPhase(*n);
        return;
    }
    const double v = voltageRange();
    const double i = currentRange();
    // The power factor is worked out from the power and the ranges: without ranges there is none.
    if (!(v * i > 0)) {
        inform(this, kRangeHint, QStringLiteral("调试错误提示"));
        return;
    }
    QList<std::pair<int, std::optional<int>>> channels;
    for (int c = 1; c <= 12; ++c) {
        // Only channels whose voltage is above half the range carry the test signal.
        if (!(fmt::leadingNumber(valueBox(2 * c)->text()) > v * 0.5)) continue;
        // The power factor is the channel's per-phase power over the full-scale product: 550 W
        // with 220 V and 5 A gives 0.5. Box 32 + c is the per-phase power box, so c = 1 reads box
        // 33, PA1.
        channels.append({c, phaseByte60(fmt::leadingNumber(valueBox(32 + c)->text()) / (v * i))});
    }
    runAutomaticPhase(channels);
}

namespace {
// Both panels register with a default skeleton.
const QString kPower3Phase = registerPanel({
    .name = QStringLiteral("Power3PhasePanel"),
    .skeleton = {},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power3PhasePanel(env); },
});
const QString kPower4Loop = registerPanel({
    .name = QStringLiteral("Power4LoopPanel"),
    .skeleton = {},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power4LoopPanel(env); },
});
} // namespace

} // namespace qd
