/*
 * Builds the test panel for the three-phase relay meter and registers it by name with Command11 as
 * its port toggle. Each tick runs four reads. A keeps the main block in data_ and draws the
 * instants unless CheAutodata is ticked. B and C draw the line voltages and the second frequency
 * straight from their replies, C first services a pending pulse, and D fills the five Text7
 * settings boxes. afterReads draws the energies, services the pulse again and shows Label25 when
 * the catalogue lacks the network-firmware flag for the selected model. Entering read mode reopens
 * the port and locks Command11.
 */
#include "panels/ac/MeterPanels.h"

#include "core/ModelCatalog.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "link/SerialLink.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QRadioButton>

namespace qd {

namespace {
using Enc = MeterPanel::Enc;

const QString kUnits = QStringLiteral("单位：有功电量：kWH 无功电量：Kvar/h 功率：W 频率：Hz");

// These offsets count from the start of read B's reply data (dataOf(reply, 3)), not from data_, so
// 0-2 mean registers 0x001F-0x0021.
QList<MeterPanel::Field> lineVoltages() {
    return {{0, Enc::Voltage, 20, QStringLiteral("AB线电压:"), measure::kVoltage},
            {1, Enc::Voltage, 21, QStringLiteral("BC线电压:"), measure::kVoltage},
            {2, Enc::Voltage, 22, QStringLiteral("CA线电压:"), measure::kVoltage}};
}

// Offset 0 is read C's single register 0x002F, drawn into box 23.
QList<MeterPanel::Field> secondFrequency() {
    return {{0, Enc::MaskedTenths, 23, QStringLiteral("频率2:"), measure::kFrequency}};
}

QList<MeterPanel::Field> instant() {
    return meter::threePhaseInstant(
        {QStringLiteral("A相电压:"), QStringLiteral("B相电压:"), QStringLiteral("C相电压:")});
}

// Command11 is the port toggle, so it can be used only in setup mode.
ModeLists relayModes() {
    ModeLists m;
    m.setupEnables = {"Comv", "comi", "comzbzj", "Command7", "ComPhaseAngle", "Command11"};
    m.readDisables = {"comi", "Comv", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle", "Command11"};
    m.loadDisables = m.readDisables;
    return m;
}
} // namespace

Meter3RelayPanel::Meter3RelayPanel(const PanelEnv& env)
    : MeterPanel(env, QStringLiteral("Meter3RelayPanel"), QStringLiteral("QD系列三相电能表模块产品测试窗口"),
                 QStringLiteral("250"), QStringLiteral("5")) {
    // 2 × 0x18 = 48 bytes, two per register of read A.
    data_ = QByteArray(2 * 0x18, '\0');
    addFields(QStringLiteral("测量值"), instant());
    addFields(QStringLiteral("电量"), meter::threePhaseEnergies());
    addFields(QStringLiteral("线电压与频率2"), lineVoltages() + secondFrequency());
    addValueSection(kUnits, {});

    // Five rows, one fewer than the single-phase relay panel: there is no hysteresis row. Row 4,
    // relay status, again has no default.
    QGroupBox* set = buildSettingsFrame(
        {{0, QStringLiteral("报警参数")},
         {1, QStringLiteral("报警阀值1")},
         {2, QStringLiteral("报警阀值2")},
         {3, QStringLiteral("报警功能")},
         {4, QStringLiteral("继电器状态")}},
        {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("80"), QStringLiteral("1"), QString()},
        {QStringLiteral("报警阀值设置为量程的%比; "),
         QStringLiteral("报警功能：0-关闭；1-下限报警；2-上限报警；3-上下限报警;4-区域")});
    addLineEdit(set, QStringLiteral("Txtmc"), QStringLiteral("20"), QStringLiteral("脉冲值"));
    addButton(set, QStringLiteral("Command8"), QStringLiteral("参数设置"), [this] {
        // Writes 0x012C-0x012F. Register 0x0130 (relay status) is only read, by read D, and every
        // flag here is false.
        writeSettings({{0x012C, QStringLiteral("Text7(0)"), false, QStringLiteral("报警参数")},
                       {0x012D, QStringLiteral("Text7(1)"), false, QStringLiteral("报警阀值1")},
                       {0x012E, QStringLiteral("Text7(2)"), false, QStringLiteral("报警阀值2")},
                       {0x012F, QStringLiteral("Text7(3)"), false, QStringLiteral("报警功能")}});
    });
    addButton(set, QStringLiteral("Command10"), QStringLiteral("继电器脉冲输出"), [this] { askPulse(); });

    QGroupBox* f = commandFrame();
    addEnergyClear(f, meter::kEnergyClear);
    addButton(f, QStringLiteral("Command5"), QStringLiteral("量程写入"),
              [this] { writeRanges(selected().extendedSearch ? 0x00F3 : 0x0053); });
    addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));
    QLabel* label25 = addLabel(f, QStringLiteral("Label25"), QString());
    // Row 99 places the label below every other row of the command grid, across both columns.
    qobject_cast<QGridLayout*>(f->layout())->addWidget(label25, 99, 0, 1, 2);
    // Hidden until afterReads finds the selected model lacks the network-firmware flag.
    label25->setVisible(false);

    buildCalibrationButtons(
        QStringLiteral("交直流电压零点调试"),
        {QStringLiteral("Text3(9)"), QStringLiteral("Text3(10)"), QStringLiteral("Text3(11)")}, true);
    buildThreePhaseCodes();

    // Block A counts its errors and keeps the data of any long-enough reply; blocks B to D fail silently.
    // Label16 goes up after B and after D, whatever they gave; a pulse asked for before the tick goes out
    // between B and C.
    auto* frozen = findChild<QCheckBox*>(QStringLiteral("CheAutodata"));
    setReads({
        {.start = 0x0000,
         .count = 0x0018,
         .timeout = 0.3,
         .countWhen = CountWhen::Never,
         .before = [this] { beginCycle(); },
         .decode =
             [this, frozen](const QByteArray&, bool) {
                 if (!frozen->isChecked()) showFields(data_, instant(), true);
             },
         .received = [this](const QByteArray& reply) { keepBlock(reply, 0x18); }},
        {.start = 0x001F,
         .count = 3,
         .timeout = 0.3,
         .accept = Accept::AtLeast,
         .onError = OnError::Silent,
         .countWhen = CountWhen::EveryPoll,
         .decode = [this](const QByteArray& reply,
                          bool) { showFields(dataOf(reply, 3), lineVoltages(), false); }},
        {.start = 0x002F,
         .count = 1,
         .timeout = 0.3,
         .accept = Accept::AtLeast,
         .onError = OnError::Silent,
         .countWhen = CountWhen::Never,
         .before = [this] { servicePulse(); },
         .decode = [this](const QByteArray& reply,
                          bool) { showFields(dataOf(reply, 1), secondFrequency(), false); }},
        {.start = 0x012C,
         .count = 5,
         .timeout = 0.3,
         .accept = Accept::AtLeast,
         .onError = OnError::Silent,
         .countWhen = CountWhen::EveryPoll,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Five registers from 0x012C: register k at reply bytes 3+2k and 4+2k, so the
                 // last (k = 4) uses bytes 11 and 12.
                 for (int k = 0; k < 5; ++k)
                     setTextOf(
                         QStringLiteral("Text7(%1)").arg(k),
                         meter::maskedInteger(replyByte(reply, 3 + 2 * k), replyByte(reply, 4 + 2 * k)));
             }},
    });
    setModes(relayModes());
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    // Option2 may be absent, and then nothing is connected. Clicking it re-runs the port step
    // below.
    if (auto* option2 = findChild<QRadioButton*>(QStringLiteral("Option2")))
        connect(option2, &QRadioButton::clicked, this, &Meter3RelayPanel::onReadModeExtra);
    load();
    // Called once after load so the port and Command11 start in the read-mode state.
    onReadModeExtra();
}

// Opens the port only if it is closed. The second check changes the caption only if the port is
// actually open now. Command11 is disabled whether or not opening worked.
void Meter3RelayPanel::onReadModeExtra() {
    // Reading needs the port, whatever the toggle left it at.
    if (!link().portOpen()) link().setPortOpen(true);
    if (link().portOpen()) setTextOf(QStringLiteral("Command11"), QStringLiteral("关闭串口"));
    setEnabledOf({QStringLiteral("Command11")}, false);
}

void Meter3RelayPanel::afterReads() {
    // The counters follow the kept data and the current ranges on every tick.
    showFields(data_, meter::threePhaseEnergies(), false);
    // Asked for while this cycle waited on the port.
    servicePulse();
    // The panel can be closing by the time servicePulse returns, so Label25 is left untouched
    // then.
    if (closing()) return;
    // The label is only ever made visible here, so once shown it stays shown while the panel
    // lives.
    if (!ModelCatalog::standard().has(selected().modelCode, model_flag::NetworkFirmware)) {
        setTextOf(QStringLiteral("Label25"), QStringLiteral("非网络版程序"));
        if (QWidget* l = control(QStringLiteral("Label25"))) l->setVisible(true);
    }
}

namespace {
// Command11 is named here as the port toggle, the same button onReadModeExtra captions and
// disables.
const QString kKind = registerPanel({
    .name = QStringLiteral("Meter3RelayPanel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify,
                 .portToggle = QStringLiteral("Command11")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Meter3RelayPanel(env); },
});
} // namespace

} // namespace qd
