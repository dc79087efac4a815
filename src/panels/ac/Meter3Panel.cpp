/*
 * Builds the test panel for the three-phase meter and registers it by name. A single poll read of
 * 0x24 registers keeps its reply in data_ and draws all of instant() on every tick. afterReads
 * then draws the four totals of energies() from the same block. The commands write the model code,
 * clear energy and write the ranges, picking the range register from the selected module's
 * extendedSearch flag.
 */
#include "panels/ac/MeterPanels.h"

#include "core/SelectedModule.h"

#include <QGroupBox>

namespace qd {

namespace {
using Enc = MeterPanel::Enc;

// Offsets 0x10-0x16, two registers each, fill 0x10-0x17. Their boxes 16-19 sit between instant's
// boxes 0-15 and 20-25.
QList<MeterPanel::Field> energies() {
    return {{0x10, Enc::Energy, 16, QStringLiteral("+kWH:"), measure::kActiveEnergy},
            {0x12, Enc::Energy, 17, QStringLiteral("+kVarH:"), measure::kReactiveEnergy},
            {0x14, Enc::Energy, 18, QStringLiteral("-kWH:"), measure::kActiveEnergy},
            {0x16, Enc::Energy, 19, QStringLiteral("-kVarH:"), measure::kReactiveEnergy}};
}

// The first 16 entries use registers 0-15. The last six start at 0x18: three reactive powers, then
// three two-register energies. The last energy at 0x22 spans 0x22-0x23, which ends exactly at the
// 0x24 registers read.
QList<MeterPanel::Field> instant() {
    return {
        {0, Enc::Voltage, 0, QStringLiteral("A相电压:"), measure::kVoltage},
        {1, Enc::Voltage, 1, QStringLiteral("B相电压:"), measure::kVoltage},
        {2, Enc::Voltage, 2, QStringLiteral("C相电压:"), measure::kVoltage},
        {3, Enc::Current, 3, QStringLiteral("A相电流:"), measure::kCurrent},
        {4, Enc::Current, 4, QStringLiteral("B相电流:"), measure::kCurrent},
        {5, Enc::Current, 5, QStringLiteral("C相电流:"), measure::kCurrent},
        {6, Enc::Hundredths, 6, QStringLiteral("频率:"), measure::kFrequency},
        {7, Enc::Power, 7, QStringLiteral("Pa:"), measure::kActivePower},
        {8, Enc::Power, 8, QStringLiteral("Pb:"), measure::kActivePower},
        {9, Enc::Power, 9, QStringLiteral("Pc:"), measure::kActivePower},
        {10, Enc::Ratio, 10, QStringLiteral("COSA:"), measure::kPowerFactor},
        {11, Enc::Ratio, 11, QStringLiteral("COSB:"), measure::kPowerFactor},
        {12, Enc::Ratio, 12, QStringLiteral("COSC:"), measure::kPowerFactor},
        {13, Enc::TotalPower, 13, QStringLiteral("总有功:"), measure::kActivePower},
        {14, Enc::TotalPower, 14, QStringLiteral("总无功:"), measure::kReactivePower},
        {15, Enc::Ratio, 15, QStringLiteral("功率因数:"), measure::kPowerFactor},
        {0x18, Enc::Power, 20, QStringLiteral("QA:"), measure::kReactivePower},
        {0x19, Enc::Power, 21, QStringLiteral("QB:"), measure::kReactivePower},
        {0x1A, Enc::Power, 22, QStringLiteral("QC:"), measure::kReactivePower},
        {0x1E, Enc::Energy, 23, QStringLiteral("+kWHA:"), measure::kActiveEnergy},
        {0x20, Enc::Energy, 24, QStringLiteral("+kWHB:"), measure::kActiveEnergy},
        {0x22, Enc::Energy, 25, QStringLiteral("+kWHC:"), measure::kActiveEnergy},
    };
}
} // namespace

Meter3Panel::Meter3Panel(const PanelEnv& env)
    : MeterPanel(env, QStringLiteral("Meter3Panel"), QStringLiteral("QD系列三相电能表模块产品测试窗口"),
                 QStringLiteral("250"), QStringLiteral("5")) {
    // 2 × 0x24 = 72 bytes, two per register of the read, so every table offset stays inside data_
    // before the first reply.
    data_ = QByteArray(2 * 0x24, '\0');
    // Entries 0-15 and 16-21 land in different sections, but the read's decode still redraws the
    // whole table each tick.
    addFields(QStringLiteral("测量值"), instant().mid(0, 16));
    addFields(QStringLiteral("电量"), energies());
    addFields(QStringLiteral("无功与分相电量"), instant().mid(16));
    addValueSection(QStringLiteral("有功电量：kWH 无功电量：Kvar/h功率：W频率：Hz"), {});

    QGroupBox* f = commandFrame();
    addButton(f, QStringLiteral("Command8"), QStringLiteral("写入型号MQ28F3"), [this] {
        if (!beginCommand()) return;
        // "28F3" are characters 3-6 of the code, two to a register: 0x0056-0x0057 (0x0055 holds "MQ").
        const QByteArray reply = exchange(QByteArray::fromHex("100056000204") + QByteArray("28F3"), 8, 0.5);
        if (closing()) return;
        setReplyCount(static_cast<int>(reply.size()));
        // A reply of any other length is only counted and not logged.
        if (reply.size() == 8) logSet(spacedHex(reply));
    });
    addEnergyClear(f, meter::kEnergyClear);
    addButton(f, QStringLiteral("Command5"), QStringLiteral("量程写入"),
              [this] { writeRanges(selected().extendedSearch ? 0x00F3 : 0x0053); });
    addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));

    // One zero box per phase, Text3(10)-Text3(12). Passes true where the single-phase panel passes
    // false.
    buildCalibrationButtons(
        QStringLiteral("交直流电压零点调试"),
        {QStringLiteral("Text3(10)"), QStringLiteral("Text3(11)"), QStringLiteral("Text3(12)")}, true);
    buildThreePhaseCodes();

    // Label16 counts every tick; a longer reply keeps its data and still counts as an error.
    setReads({{.start = 0x0000,
               .count = 0x0024,
               .timeout = 0.3,
               .countWhen = CountWhen::EveryPoll,
               .before = [this] { beginCycle(); },
               .decode = [this](const QByteArray&, bool) { showFields(data_, instant(), true); },
               .received = [this](const QByteArray& reply) { keepBlock(reply, 0x24); }}});

    ModeLists m;
    // Unlike the line-voltage panel, ComPhaseAngle becomes usable in setup mode here.
    m.setupEnables = {"Comv", "comi", "comzbzj", "Command7", "ComPhaseAngle"};
    m.readDisables = {"comi", "Comv", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle"};
    m.loadDisables = m.readDisables;
    setModes(m);
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

// Runs after the tick's read, so the energies use the block just kept, or the previous one if the
// reply was short.
void Meter3Panel::afterReads() {
    showFields(data_, energies(), false);
}

namespace {
// Registers only a counter, a caption and a guard, leaving the other skeleton options at their
// defaults, Command9's behaviour included.
const QString kKind = registerPanel({
    .name = QStringLiteral("Meter3Panel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Meter3Panel(env); },
});
} // namespace

} // namespace qd
