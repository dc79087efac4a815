/*
 * Builds the test panel for the 6-channel harmonic module on top of MeterPanel. Each poll reads
 * one block of 0x26 registers from 0x0000 and decodes it into 31 value boxes. The same fields()
 * table, in register order, lays out the boxes and decodes every reply, so the two always agree.
 * The constructor then adds a unit legend, builds the command frame, sets the poll, sets which
 * calibration buttons each mode enables, fills the ranges and calls load() last. A file-scope
 * registerPanel call makes the panel creatable by its name.
 */
#include "panels/ac/Harmonic6Panel.h"

#include "core/SelectedModule.h"
#include "panels/framework/ThreePhaseRows.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>

namespace qd {

namespace {
using Enc = MeterPanel::Enc;

// The one block of the module (registers 0x0000-0x0025), in register order.
QList<MeterPanel::Field> fields() {
    // Boxes run 0..30 in list order, while registers skip one after each PlainEnergy field. For
    // example, +kWH at 0x12 is followed by +kVarH at 0x14, so each energy value spans two
    // registers.
    return {
        {.reg = 0x00,
         .enc = Enc::Voltage,
         .box = 0,
         .caption = QStringLiteral("A相电压:"),
         .what = measure::kVoltage},
        {.reg = 0x01,
         .enc = Enc::Voltage,
         .box = 1,
         .caption = QStringLiteral("B相电压:"),
         .what = measure::kVoltage},
        {.reg = 0x02,
         .enc = Enc::Voltage,
         .box = 2,
         .caption = QStringLiteral("C相电压:"),
         .what = measure::kVoltage},
        {.reg = 0x03,
         .enc = Enc::Current,
         .box = 3,
         .caption = QStringLiteral("A相电流:"),
         .what = measure::kCurrent},
        {.reg = 0x04,
         .enc = Enc::Current,
         .box = 4,
         .caption = QStringLiteral("B相电流:"),
         .what = measure::kCurrent},
        {.reg = 0x05,
         .enc = Enc::Current,
         .box = 5,
         .caption = QStringLiteral("C相电流:"),
         .what = measure::kCurrent},
        {.reg = 0x06,
         .enc = Enc::Hundredths,
         .box = 6,
         .caption = QStringLiteral("频率A:"),
         .what = measure::kFrequency},
        {.reg = 0x07,
         .enc = Enc::Hundredths,
         .box = 7,
         .caption = QStringLiteral("频率B:"),
         .what = measure::kFrequency},
        {.reg = 0x08,
         .enc = Enc::Hundredths,
         .box = 8,
         .caption = QStringLiteral("频率C:"),
         .what = measure::kFrequency},
        {.reg = 0x09,
         .enc = Enc::Power,
         .box = 9,
         .caption = QStringLiteral("Pa:"),
         .what = measure::kActivePower},
        {.reg = 0x0A,
         .enc = Enc::Power,
         .box = 10,
         .caption = QStringLiteral("Pb:"),
         .what = measure::kActivePower},
        {.reg = 0x0B,
         .enc = Enc::Power,
         .box = 11,
         .caption = QStringLiteral("Pc:"),
         .what = measure::kActivePower},
        {.reg = 0x0C,
         .enc = Enc::Ratio,
         .box = 12,
         .caption = QStringLiteral("COSA:"),
         .what = measure::kPowerFactor},
        {.reg = 0x0D,
         .enc = Enc::Ratio,
         .box = 13,
         .caption = QStringLiteral("COSB:"),
         .what = measure::kPowerFactor},
        {.reg = 0x0E,
         .enc = Enc::Ratio,
         .box = 14,
         .caption = QStringLiteral("COSC:"),
         .what = measure::kPowerFactor},
        {.reg = 0x0F,
         .enc = Enc::TotalPower,
         .box = 15,
         .caption = QStringLiteral("总有功:"),
         .what = measure::kActivePower},
        {.reg = 0x10,
         .enc = Enc::TotalPower,
         .box = 16,
         .caption = QStringLiteral("总无功:"),
         .what = measure::kReactivePower},
        {.reg = 0x11,
         .enc = Enc::Ratio,
         .box = 17,
         .caption = QStringLiteral("功率因数:"),
         .what = measure::kPowerFactor},
        {.reg = 0x12,
         .enc = Enc::PlainEnergy,
         .box = 18,
         .caption = QStringLiteral("+kWH:"),
         .what = measure::kActiveEnergy},
        {.reg = 0x14,
         .enc = Enc::PlainEnergy,
         .box = 19,
         .caption = QStringLiteral("+kVarH:"),
         .what = measure::kReactiveEnergy},
        {.reg = 0x16,
         .enc = Enc::PlainEnergy,
         .box = 20,
         .caption = QStringLiteral("-kWH:"),
         .what = measure::kActiveEnergy},
        {.reg = 0x18,
         .enc = Enc::PlainEnergy,
         .box = 21,
         .caption = QStringLiteral("-kVarH:"),
         .what = measure::kReactiveEnergy},
        {.reg = 0x1A,
         .enc = Enc::Power,
         .box = 22,
         .caption = QStringLiteral("QA:"),
         .what = measure::kReactivePower},
        {.reg = 0x1B,
         .enc = Enc::Power,
         .box = 23,
         .caption = QStringLiteral("QB:"),
         .what = measure::kReactivePower},
        {.reg = 0x1C,
         .enc = Enc::Power,
         .box = 24,
         .caption = QStringLiteral("QC:"),
         .what = measure::kReactivePower},
        {.reg = 0x1D,
         .enc = Enc::Power,
         .box = 25,
         .caption = QStringLiteral("视在功率A:"),
         .what = measure::kApparentPower},
        {.reg = 0x1E,
         .enc = Enc::Power,
         .box = 26,
         .caption = QStringLiteral("视在功率B:"),
         .what = measure::kApparentPower},
        {.reg = 0x1F,
         .enc = Enc::Power,
         .box = 27,
         .caption = QStringLiteral("视在功率C:"),
         .what = measure::kApparentPower},
        {.reg = 0x20,
         .enc = Enc::PlainEnergy,
         .box = 28,
         .caption = QStringLiteral("+kWHA:"),
         .what = measure::kActiveEnergy},
        {.reg = 0x22,
         .enc = Enc::PlainEnergy,
         .box = 29,
         .caption = QStringLiteral("+kWHB:"),
         .what = measure::kActiveEnergy},
        {.reg = 0x24,
         .enc = Enc::PlainEnergy,
         .box = 30,
         .caption = QStringLiteral("+kWHC:"),
         .what = measure::kActiveEnergy},
    };
}

// 0x26 = 38 registers, 0x0000..0x0025, which ends with the second register of +kWHC at 0x24.
constexpr int kRegisters = 0x26;
} // namespace

Harmonic6Panel::Harmonic6Panel(const PanelEnv& env)
    : MeterPanel(env, QStringLiteral("Harmonic6Panel"), QStringLiteral("QD系列MQ28H1 6路谐波型产品测试窗口"),
                 QStringLiteral("250"), QStringLiteral("5")) {
    // The boxes built here are the same ones showFields fills in the poll, because both take their
    // numbers from fields().
    addFields(QStringLiteral("测量值"), fields(), 4);
    // An untitled section with no fields; it only holds the four unit labels Label_unit(0)..(3)
    // side by side in row 0.
    QGroupBox* units = addValueSection(QString(), {});
    auto* unitGrid = qobject_cast<QGridLayout*>(units->layout());
    const QStringList legend = {QStringLiteral("单位：有功电量：kWH "), QStringLiteral("无功电量：Kvar/h"),
                                QStringLiteral("功率：W"), QStringLiteral("频率：Hz")};
    for (int k = 0; k < legend.size(); ++k)
        unitGrid->addWidget(addLabel(units, QStringLiteral("Label_unit(%1)").arg(k), legend[k]), 0, k);

    buildCommands();

    // Label16 counts every poll, good or not; any length but the exact one changes no box.
    setReads({{.start = 0x0000,
               .count = kRegisters,
               .timeout = 0.4,
               .countWhen = CountWhen::EveryPoll,
               .before = [this] { beginCycle(); },
               .decode = [this](const QByteArray& reply,
                                bool) { showFields(dataOf(reply, kRegisters), fields(), true); }}});

    // "零点调试" and "置初始相位值" are built but no mode enables them.
    const QStringList calibration = {"comi", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle"};
    // In setup mode only the rated step and the phase button are enabled. Read and load modes
    // disable all five calibration controls.
    setModes({.setupEnables = {"comzbzj", "ComPhaseAngle"},
              .readDisables = calibration,
              .loadDisables = calibration});
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    // Loading comes last, after every control it may touch has been built.
    load();
}

void Harmonic6Panel::buildCommands() {
    QGroupBox* f = commandFrame();
    addEnergyClear(f, meter::kEnergyClear);
    addButton(f, QStringLiteral("Command5"), QStringLiteral("量程值写入"),
              [this] { writeRanges(selected().extendedSearch ? 0x00F3 : 0x0053, ByteCount::Untouched); });
    addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));

    addCommand(f, rows::sixChannelZero());
    // The rated step returns every coefficient of the module.
    addCommand(f, {.name = "comzbzj",
                   .caption = "额定值校正",
                   .step = {.request = cal::request(0x1A, 0x31),
                            .expected = 60,
                            .timeout = 10,
                            .confirmText = cal::ratedConfirm(),
                            .addCount = true}});
    // "6C4000" leaves the code in the box as typed.
    addCommand(f, rows::registerCalibration(),
               [this] { runRegisterCalibration(4, 6, 0.5, {.keepsCase = true}); });
    addCommand(f, rows::initialPhase2A());
    // Enabled with the phase mode, but the module takes no phase step from this panel.
    addCommand(f, {.name = "ComPhaseAngle", .caption = "相位调试", .kind = CommandRow::Kind::Procedure},
               [] {});
    addCommandBox(f, QStringLiteral("6C"));
    buildThreePhaseCodes();
}

namespace {
// kKind is initialised at program start, which registers the panel under its name before any panel
// is created. Label16 is the sent counter that the poll advances on every cycle.
const QString kKind = registerPanel({
    .name = QStringLiteral("Harmonic6Panel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Harmonic6Panel(env); },
});
} // namespace

} // namespace qd
