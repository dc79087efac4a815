/*
 * Builds the test panel for the single-phase relay meter and registers it by name when the program
 * starts. The two field tables map register offsets to display boxes, encodings and measures. The
 * constructor lays out the value sections, alarm settings, commands, calibration and linearity
 * frames, then declares two poll reads. On each tick, read A keeps the reply in data_ and redraws
 * the instant values, and read B fills the six Text7 settings boxes; afterReads then draws the
 * energies from data_ and services any pending pulse. The calibration and phase handlers send
 * fixed requests built around the module address and log the reply bytes.
 */
#include "panels/ac/MeterPanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"

#include <QCheckBox>
#include <QGroupBox>

namespace qd {

namespace {
using Enc = MeterPanel::Enc;

// The offsets step by two (6, 8, 10, 12), so each counter spans two registers. Boxes 6-9 sit
// between the instant boxes 0-5 and 10-13.
QList<MeterPanel::Field> energies() {
    return {{6, Enc::Energy, 6, QStringLiteral("+kWH:"), measure::kActiveEnergy},
            {8, Enc::Energy, 7, QStringLiteral("+kVarH:"), measure::kReactiveEnergy},
            {10, Enc::Energy, 8, QStringLiteral("-kWH:"), measure::kActiveEnergy},
            {12, Enc::Energy, 9, QStringLiteral("-kVarH:"), measure::kReactiveEnergy}};
}

// Offsets 0-5 and 14-17 leave 6-13 free for the four two-register energies. All of them fall
// inside the 0x16 (22) registers that read A fetches into data_.
QList<MeterPanel::Field> instant() {
    return {
        {0, Enc::Voltage, 0, QStringLiteral("A相电压:"), measure::kVoltage},
        {1, Enc::Current, 1, QStringLiteral("A相电流:"), measure::kCurrent},
        {2, Enc::Power, 2, QStringLiteral("总有功:"), measure::kActivePower},
        {3, Enc::Power, 3, QStringLiteral("总无功:"), measure::kReactivePower},
        {4, Enc::Ratio, 4, QStringLiteral("功率因数:"), measure::kPowerFactor},
        {5, Enc::Hundredths, 5, QStringLiteral("频率:"), measure::kFrequency},
        {14, Enc::Power, 10, QStringLiteral("视在功率:"), measure::kApparentPower},
        {15, Enc::Power, 11, QStringLiteral("谐波有功:"), measure::kActivePower},
        {16, Enc::Power, 12, QStringLiteral("基波有功:"), measure::kActivePower},
        {17, Enc::Power, 13, QStringLiteral("基波无功:"), measure::kReactivePower},
    };
}
} // namespace

Meter1RelayPanel::Meter1RelayPanel(const PanelEnv& env)
    : MeterPanel(env, QStringLiteral("Meter1RelayPanel"), QStringLiteral("QD系列单相电能表模块产品测试窗口"),
                 QStringLiteral("400"), QStringLiteral("50")) {
    // 2 × 0x16 = 44 bytes, two per register of read A, so every offset in both tables indexes
    // inside data_ (as zeros) even before a reply has been kept.
    data_ = QByteArray(2 * 0x16, '\0');
    addFields(QStringLiteral("测量值"), instant());
    addFields(QStringLiteral("电量"), energies());
    // Only a units legend; this section adds no fields.
    addValueSection(QStringLiteral("单位：有功电量：kWH 无功电量：Kvar/h 功率：W 频率：Hz"), {});

    // Six rows, 0-5, each with its default text. The relay-status row (4) starts empty, and the
    // writer below never sends it, so it only shows what read B returns.
    QGroupBox* set = buildSettingsFrame(
        {{0, QStringLiteral("报警参数")},
         {1, QStringLiteral("报警阀值1")},
         {2, QStringLiteral("报警阀值2")},
         {3, QStringLiteral("报警功能")},
         {4, QStringLiteral("继电器状态")},
         {5, QStringLiteral("报警回差")}},
        {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("80"), QStringLiteral("1"), QString(),
         QStringLiteral("1")},
        {QStringLiteral("报警阀值设置为量程的%比关系;  报警回差设置范围为1-100(代表量程的0.1-10%)"),
         QStringLiteral("报警功能：0-关闭；1-下限报警；2-上限报警；3-上下限报警;4-区域"),
         QStringLiteral("特殊报警功能：5-下限报警；6-上限报警；7-上下限报警;8-区域"),
         QStringLiteral("报警功能1-4时阀值设置为1-120(对应量程1-120%); "),
         QStringLiteral("5-8时阀值为1-1200(对应量程0.1-120%); ")});
    addLineEdit(set, QStringLiteral("Txtmc"), QStringLiteral("20"), QStringLiteral("脉冲值"));
    addButton(set, QStringLiteral("Command8"), QStringLiteral("参数设置"), [this] {
        // Registers 0x012C-0x0131 match the rows by offset but skip 0x0130, the relay-status row.
        // Only the two thresholds pass true as the third value.
        writeSettings({{0x012C, QStringLiteral("Text7(0)"), false, QStringLiteral("报警参数")},
                       {0x012D, QStringLiteral("Text7(1)"), true, QStringLiteral("报警阀值1")},
                       {0x012E, QStringLiteral("Text7(2)"), true, QStringLiteral("报警阀值2")},
                       {0x012F, QStringLiteral("Text7(3)"), false, QStringLiteral("报警功能")},
                       {0x0131, QStringLiteral("Text7(5)"), false, QStringLiteral("报警回差")}});
    });
    // afterReads calls servicePulse on every tick, so a pulse asked for here goes out after that
    // tick's reads.
    addButton(set, QStringLiteral("Command5"), QStringLiteral("继电器脉冲输出"), [this] { askPulse(); });

    QGroupBox* f = commandFrame();
    addEnergyClear(f, meter::kEnergyClear);
    // Uses the fixed range register 0x0053. The three-phase panels switch to 0x00F3 when the
    // selected module has extendedSearch set.
    addButton(f, QStringLiteral("Command10"), QStringLiteral("量程写入"), [this] { writeRanges(0x0053); });
    addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));

    // Text3(4) is the only zero box, and onPhase also reads its phase value from it.
    buildCalibrationButtons(QStringLiteral("交流零点调试"), {QStringLiteral("Text3(4)")}, false);
    buildChannelButtons({{"Com75", "U", "75"},
                         {"Com6C", "I", "6C"},
                         {"Com6F", "Ub", "6F"},
                         {"Com72", "Uc", "72"},
                         {"Com78", "Ib", "78"},
                         {"Com7B", "Ic", "7B"}});
    // Only the voltage code 75 and the current code 6c get a value box and a range box: Text1 for
    // voltage and Text2 for current. The other four codes have neither.
    setCodes({{"75", "Text3(0)", "Text1"},
              {"6c", "Text3(1)", "Text2"},
              {"6f", {}, {}},
              {"72", {}, {}},
              {"78", {}, {}},
              {"7b", {}, {}}});
    // The refused codes are exactly the four given no boxes above.
    setRefusedCodes({"6f", "72", "78", "7b"});
    buildLinearityFrames(false);

    // Block A counts its errors and keeps the data of any long-enough reply; block B fails silently; Label16
    // goes up once a tick.
    setReads({
        {.start = 0x0000,
         .count = 0x0016,
         .timeout = 0.3,
         .countWhen = CountWhen::Never,
         .before = [this] { beginCycle(); },
         .decode = [this](const QByteArray&, bool) { showFields(data_, instant(), true); },
         .received = [this](const QByteArray& reply) { keepBlock(reply, 0x16); }},
        {.start = 0x012C,
         .count = 6,
         .timeout = 0.3,
         .accept = Accept::AtLeast,
         .onError = OnError::Silent,
         .countWhen = CountWhen::EveryPoll,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Register k of the six read from 0x012C sits at reply bytes 3+2k and 4+2k, after
                 // the three header bytes. For k = 5 that is bytes 13 and 14. Accept::AtLeast lets
                 // a longer reply reach this decoder.
                 for (int k = 0; k < 6; ++k)
                     setTextOf(
                         QStringLiteral("Text7(%1)").arg(k),
                         meter::maskedInteger(replyByte(reply, 3 + 2 * k), replyByte(reply, 4 + 2 * k)));
             }},
    });

    ModeLists m;
    m.setupEnables = {"comi", "Command7", "Command8"};
    m.readDisables = {"comi", "Comv", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle", "Command8"};
    // Loading disables the same controls as reading. Command8 is in both this list and the setup
    // list, so settings can be written only in setup mode.
    m.loadDisables = m.readDisables;
    setModes(m);
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    // Runs last, once every widget and read named in the mode lists exists.
    load();
}

// Instants are drawn from read A's decode with true, and energies here with false. Both use the
// block that keepBlock last kept.
void Meter1RelayPanel::afterReads() {
    showFields(data_, energies(), false);
    servicePulse();
}

// Sends sub-command 0x31 of the 0x0A group. onRated differs only in 0x37, 10 in place of 8, the
// true flag and the rated confirmation. Each log label repeats its request's bytes.
void Meter1RelayPanel::onZero2() {
    runCalibration(step(cal::request(0x0A, 0x31), 22, 8,
                        QStringLiteral(" CE 0A 31 ") + cal::tailHex() + QStringLiteral(" =>"), false));
}

void Meter1RelayPanel::onRated() {
    runCalibration(step(cal::request(0x0A, 0x37), 22, 10,
                        QStringLiteral(" CE 0A 37 ") + cal::tailHex() + QStringLiteral(" =>"), true,
                        cal::ratedConfirm()));
}

// Only the low eight bits of phase reach the request. onPhase checks the range 0-255 only for a
// value taken from Text3(4).
QByteArray Meter1RelayPanel::nineByteRequest(int phase) const {
    // The module checks the CRC of the first four bytes, which stands in the middle of the request.
    QByteArray data;
    data.append(static_cast<char>(phase));
    data.append(QByteArray::fromHex("5353"));
    return cal::crcInsideRequest(address(), 0x1A, 0x40, data);
}

// Always sends phase 0x18. It appends the reply dump to the log, while onPhase replaces the log.
// The closing() check stops it before it touches widgets if the panel is closing while the
// exchange waits.
void Meter1RelayPanel::onInitialPhase() {
    if (!beginCommand()) return;
    const QByteArray reply = exchangeRaw(nineByteRequest(0x18), 8, 0.5);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    logAppend(fmt::dumpBytes(reply, 8));
}

// A manual phase comes from manualPhaseBytes when the Check_Phase box exists and is ticked.
// Otherwise the phase comes from the number at the start of Text3(4).
void Meter1RelayPanel::onPhase() {
    int p = 0;
    auto* manual = findChild<QCheckBox*>(QStringLiteral("Check_Phase"));
    if (manual && manual->isChecked()) {
        const auto typed = manualPhaseBytes(1);
        // An empty result ends the command with nothing sent.
        if (!typed) return;
        p = typed->first();
    } else {
        p = meter::singlePhaseByte(fmt::leadingNumber(textOf(QStringLiteral("Text3(4)"))));
        // A value outside 0-255 gets a prompt and nothing is sent, so the later cast to one byte
        // never silently wraps it.
        if (p < 0 || p > 255) {
            inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
            return;
        }
    }
    // Checked after the value is validated, so a rejected value never begins a command.
    if (!beginCommand()) return;
    const QByteArray reply = exchangeRaw(nineByteRequest(p), 8, 0.5);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    logSet(fmt::dumpBytes(reply, 8));
}

namespace {
// Initialising this namespace-scope constant registers the panel's name, options and factory
// before main runs. The panel uses its own captions, and Command9 resets the error count.
const QString kKind = registerPanel({
    .name = QStringLiteral("Meter1RelayPanel"),
    .skeleton = {.wording = Skeleton::Wording::Own,
                 .setupCaption = QStringLiteral("停止读数,进入配置"),
                 .readCaption = QStringLiteral("开始读数,关闭设置"),
                 .sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .command9 = Skeleton::Command9::ResetsErrors,
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Meter1RelayPanel(env); },
});
} // namespace

} // namespace qd
