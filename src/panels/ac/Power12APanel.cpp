/*
 * Defines the twelve-channel single-phase power panel from a per-model Definition and registers it
 * by name. The Definition describes two poll reads, each with repeating fields: a field with n =
 * 12 covers n consecutive quantities and n consecutive boxes. Read A covers registers
 * 0x0000-0x006D and read B covers 0x006E-0x00A1, after a 50 ms pause. The model code chooses the
 * register order of frequency and voltage, or hides both. The constructor adds the energy-clear,
 * reset, range and 0x55 calibration commands before load.
 */
#include "panels/ac/Power12Common.h"

#include "core/ModelCatalog.h"
#include "core/SelectedModule.h"

#include <QGroupBox>

namespace qd {

namespace {
using Enc = PowerPanel::Enc;

// Registers 0x0000 and 0x0001: frequency and voltage, or the other way round, as the model's catalogue
// row says; a code whose row says neither leaves both boxes as they are.
QList<PowerPanel::Field> frequencyAndVoltage(const QString& model) {
    // Example: with the VoltageFrequency flag, F is read from register 1 and V from register 0.
    // With only FrequencyVoltage the order reverses. If a model has both flags, swapped wins,
    // because shown then never checks the second flag.
    const ModelCatalog& catalog = ModelCatalog::standard();
    const bool swapped = catalog.has(model, model_flag::VoltageFrequency);
    const bool shown = swapped || catalog.has(model, model_flag::FrequencyVoltage);
    return {
        {.reg = swapped ? 0x01 : 0x00,
         .n = 1,
         .enc = shown ? Enc::MaskedHundredths : Enc::NotShown,
         .firstBox = 0,
         .caption = "F:",
         .what = measure::kFrequency},
        {.reg = swapped ? 0x00 : 0x01,
         .n = 1,
         .enc = shown ? Enc::Voltage : Enc::NotShown,
         .firstBox = 1,
         .caption = "V:",
         .what = measure::kVoltage},
    };
}

// Builds 24 active captions, KWH1-KWH4, kWH5-kWH12 and -KWH1 to -KWH12, and 12 reactive ones, used
// one per box in place of a %1 caption.
PowerPanel::Definition definition(const QString& model) {
    QStringList activeEnergies;
    for (int k = 1; k <= 12; ++k)
        activeEnergies << (k <= 4 ? QStringLiteral("KWH%1:") : QStringLiteral("kWH%1:")).arg(k);
    for (int k = 1; k <= 12; ++k)
        activeEnergies << QStringLiteral("-KWH%1:").arg(k);
    QStringList reactiveEnergies;
    for (int k = 1; k <= 12; ++k)
        reactiveEnergies << QStringLiteral("KVarh%1:").arg(k);
    // The energies take two registers each and the other quantities one. Read A: 0x26 + 24 × 2 =
    // 0x56, and 0x56 + 12 × 2 = 0x6E, its count. Read B: 0x6E + 24 = 0x86, + 12 = 0x92, + 12 =
    // 0x9E, + 4 = 0xA2 = 0x6E + 0x34. Boxes run without gaps from 0 to 113.
    return {
        .panel = QStringLiteral("Power12APanel"),
        .title = QStringLiteral("QD系列12路单相功率产品测试窗口"),
        .voltageDefault = QStringLiteral("250"),
        .currentDefault = QStringLiteral("10"),
        .rangesFromSelection = true,
        .rangeHint = QStringLiteral("注:量程参数请对照产品标签上的输入量程填入"),
        .legend = {},
        .reads =
            {
                {
                    .start = 0x0000,
                    .count = 0x006E,
                    .timeout = 5.0,
                    .counter = QStringLiteral("Labtx1"),
                    .fields = frequencyAndVoltage(model) +
                              QList<PowerPanel::Field>{
                                  {.reg = 0x02,
                                   .n = 12,
                                   .enc = Enc::Current,
                                   .firstBox = 2,
                                   .caption = "I%1:",
                                   .what = measure::kCurrent},
                                  {.reg = 0x0E,
                                   .n = 12,
                                   .enc = Enc::SignedPower,
                                   .firstBox = 14,
                                   .caption = "P%1:",
                                   .what = measure::kActivePower},
                                  {.reg = 0x1A,
                                   .n = 12,
                                   .enc = Enc::SignedRatio,
                                   .firstBox = 26,
                                   .caption = "COS%1:",
                                   .what = measure::kPowerFactor},
                                  {.reg = 0x26,
                                   .n = 24,
                                   .enc = Enc::PlainEnergy,
                                   .firstBox = 38,
                                   .caption = {},
                                   .captions = activeEnergies,
                                   .what = measure::kActiveEnergy},
                                  {.reg = 0x56,
                                   .n = 12,
                                   .enc = Enc::PlainEnergy,
                                   .firstBox = 62,
                                   .caption = {},
                                   .captions = reactiveEnergies,
                                   .what = measure::kReactiveEnergy},
                              },
                },
                {
                    .start = 0x006E,
                    .count = 0x0034,
                    .timeout = 5.0,
                    .accept = Accept::AtLeast,
                    .pauseBeforeMs = 50,
                    .fields =
                        {
                            {.reg = 0x6E,
                             .n = 12,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 74,
                             .caption = "-KVarh%1:",
                             .what = measure::kReactiveEnergy},
                            {.reg = 0x86,
                             .n = 12,
                             .enc = Enc::SignedPower,
                             .firstBox = 86,
                             .caption = "Q%1:",
                             .what = measure::kReactivePower},
                            {.reg = 0x92,
                             .n = 12,
                             .enc = Enc::SignedPower,
                             .firstBox = 98,
                             .caption = "S%1:",
                             .what = measure::kApparentPower},
                            {.reg = 0x9E,
                             .n = 4,
                             .enc = Enc::Current,
                             .firstBox = 110,
                             .caption = "I%1扩展:",
                             .what = measure::kCurrent},
                        },
                },
            },
        .columns = 6,
    };
}
} // namespace

// One voltage and twelve currents with four energies each and four extended current inputs; calibrated
// with the 0x55 command group.
class Power12APanel : public PowerPanel {
public:
    // Built from the selected module's model code, so the field layout is fixed when the panel is
    // created.
    explicit Power12APanel(const PanelEnv& env);
};

Power12APanel::Power12APanel(const PanelEnv& env) : PowerPanel(env, definition(env.selected->modelCode)) {
    setTextOf(QStringLiteral("Text6"), QStringLiteral("200"));
    // Until the first good read A.
    setTextOf(QStringLiteral("Text3(0)"), QStringLiteral("10001.90"));
    setTextOf(QStringLiteral("Text3(1)"), QStringLiteral("10001.90"));

    QGroupBox* commands = frame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    addEnergyClear(commands, energyClear(QByteArray::fromHex("0600DF0000")));
    addReset(commands);
    addRangeSwitch(commands);
    addCommandBox(commands, QStringLiteral("0"));
    // Kept for the family's look; the module's phase commands take no value.
    addLineEdit(commands, QStringLiteral("Txt_Phase"), QStringLiteral("24"), QStringLiteral("相位值:"));
    addCheckBox(commands, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    // Passes false; the same flag is true in no other call here, so its effect cannot be seen from
    // this panel.
    build55Commands(false);
    // Runs last, after the definition's boxes and the command frame exist.
    load();
}

namespace {
// Polls every 300 ms with a second sent counter. Both reads allow up to 5 s, far longer than the
// poll interval.
const QString kKind = registerPanel({
    .name = QStringLiteral("Power12APanel"),
    .skeleton = {.pollMs = 300, .secondSentCounter = true},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power12APanel(env); },
});
} // namespace

} // namespace qd
