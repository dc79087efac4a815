/*
 * Builds a panel for three voltages and twelve currents whose poll runs three reads in turn:
 * registers 0x0000–0x0067, 0x0068–0x00CC and 0x0100–0x0111. Every field maps a run of registers
 * onto a run of value boxes, and box numbers continue from one read to the next, 0 through 155.
 * The first read carries per-phase and group values, the second energies and vector sums, the
 * third angles. Ranges come from the selection, and the constructor adds reset, energy-clear and
 * the shared 0x55 calibration commands before calling load().
 */
#include "panels/ac/Power12Common.h"

#include <QGroupBox>

namespace qd {

namespace {
using Enc = PowerPanel::Enc;
using power::phaseCaptions;

// Fields without their own columns use the definition's 6. The group fields set 8 so that two
// four-value kinds share a row. The second and third reads each wait 50 ms before sending, and
// only the first names a counter label.
PowerPanel::Definition definition() {
    // Substitutes the group numbers 1 to 4 into a pattern, so "KWH%1:" yields KWH1: through KWH4:.
    const auto groupEnergies = [](const char* set) {
        QStringList captions;
        for (int g = 1; g <= 4; ++g)
            captions << QString::fromUtf8(set).arg(g);
        return captions;
    };
    // Four captions, one per three-phase group, for the four current vector sums at 0xC9.
    QStringList currentSums;
    for (int g = 1; g <= 4; ++g)
        currentSums << QStringLiteral("%1组电流矢量和:").arg(g);
    // The sums are described as currents but are tied to Text1, the voltage range box, which
    // matches their SignedVoltage decoding scaled by the voltage range.
    const Measure currentSum{.kind = Kind::Current, .range = QStringLiteral("Text1")};
    // Three voltage-angle captions followed by twelve current-angle captions give 15, which
    // matches the angle field's n of 15.
    const QStringList angles = QStringList{"A1相电压角度:", "B1相电压角度:", "C1相电压角度:"} +
                               phaseCaptions({}, QStringLiteral("相电流角度:"));
    // Register offsets follow from the encodings. PlainEnergy takes two registers per value, so
    // the group energies at 0x21 end at 0x28 and the next set starts at 0x29. The per-phase
    // energies at 0x68 end at 0x7F, just before 0x80. Box numbers run on across reads: the second
    // read starts at box 88, directly after the 85–87 line voltages, and the angles fill boxes 141
    // to 155.
    return {
        .panel = QStringLiteral("Power12CPanel"),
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
                    .count = 0x0068,
                    .timeout = 5.0,
                    .accept = Accept::AtLeast,
                    .counter = QStringLiteral("Labtx1"),
                    .fields =
                        {
                            {.reg = 0x00,
                             .n = 1,
                             .enc = Enc::PhaseSequence,
                             .firstBox = 0,
                             .caption = "电压相序:",
                             .what = measure::kState},
                            {.reg = 0x01,
                             .n = 1,
                             .enc = Enc::MaskedHundredths,
                             .firstBox = 1,
                             .caption = "F:",
                             .what = measure::kFrequency},
                            {.reg = 0x02,
                             .n = 3,
                             .enc = Enc::Voltage,
                             .firstBox = 2,
                             .caption = {},
                             .captions = {"UAV:", "UBV:", "UCV:"},
                             .what = measure::kVoltage},
                            {.reg = 0x05,
                             .n = 12,
                             .enc = Enc::Current,
                             .firstBox = 5,
                             .caption = {},
                             .captions = phaseCaptions("I", ":"),
                             .what = measure::kCurrent},
                            // The four groups' values, two kinds a row.
                            {.reg = 0x11,
                             .n = 4,
                             .enc = Enc::GroupPower,
                             .firstBox = 17,
                             .caption = "P%1:",
                             .columns = 8,
                             .what = measure::kActivePower},
                            {.reg = 0x15,
                             .n = 4,
                             .enc = Enc::GroupPower,
                             .firstBox = 21,
                             .caption = "Q%1:",
                             .columns = 8,
                             .what = measure::kReactivePower},
                            {.reg = 0x19,
                             .n = 4,
                             .enc = Enc::MaskedRatio,
                             .firstBox = 25,
                             .caption = "COS%1:",
                             .columns = 8,
                             .what = measure::kPowerFactor},
                            {.reg = 0x1D,
                             .n = 4,
                             .enc = Enc::GroupPower,
                             .firstBox = 29,
                             .caption = "S%1:",
                             .columns = 8,
                             .what = measure::kApparentPower},
                            {.reg = 0x21,
                             .n = 4,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 33,
                             .caption = {},
                             .captions = groupEnergies("KWH%1:"),
                             .columns = 8,
                             .what = measure::kActiveEnergy},
                            {.reg = 0x29,
                             .n = 4,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 37,
                             .caption = {},
                             .captions = groupEnergies("KVarh%1:"),
                             .columns = 8,
                             .what = measure::kReactiveEnergy},
                            {.reg = 0x31,
                             .n = 4,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 41,
                             .caption = {},
                             .captions = groupEnergies("-KWH%1:"),
                             .columns = 8,
                             .what = measure::kActiveEnergy},
                            {.reg = 0x39,
                             .n = 4,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 45,
                             .caption = {},
                             .captions = groupEnergies("-KVarh%1:"),
                             .columns = 8,
                             .what = measure::kReactiveEnergy},
                            {.reg = 0x41,
                             .n = 12,
                             .enc = Enc::SignedPower,
                             .firstBox = 49,
                             .caption = {},
                             .captions = phaseCaptions("P", ":"),
                             .what = measure::kActivePower},
                            {.reg = 0x4D,
                             .n = 12,
                             .enc = Enc::SignedRatio,
                             .firstBox = 61,
                             .caption = {},
                             .captions = phaseCaptions("C", ":"),
                             .what = measure::kPowerFactor},
                            {.reg = 0x59,
                             .n = 12,
                             .enc = Enc::SignedPower,
                             .firstBox = 73,
                             .caption = {},
                             .captions = phaseCaptions("Q", ":"),
                             .what = measure::kReactivePower},
                            {.reg = 0x65,
                             .n = 3,
                             .enc = Enc::SignedVoltage,
                             .firstBox = 85,
                             .caption = {},
                             .captions = {"UAB:", "UBC:", "UCA:"},
                             .what = measure::kVoltage},
                        },
                },
                {
                    .start = 0x0068,
                    .count = 0x0065,
                    .timeout = 3.0,
                    .accept = Accept::AtLeast,
                    .pauseBeforeMs = 50,
                    .fields =
                        {
                            {.reg = 0x68,
                             .n = 12,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 88,
                             .caption = {},
                             .captions = phaseCaptions("KWH", ":"),
                             .what = measure::kActiveEnergy},
                            {.reg = 0x80,
                             .n = 12,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 100,
                             .caption = {},
                             .captions = phaseCaptions("KVarh", ":"),
                             .what = measure::kReactiveEnergy},
                            {.reg = 0x98,
                             .n = 12,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 112,
                             .caption = {},
                             .captions = phaseCaptions("-KWH", ":"),
                             .what = measure::kActiveEnergy},
                            {.reg = 0xB0,
                             .n = 12,
                             .enc = Enc::PlainEnergy,
                             .firstBox = 124,
                             .caption = {},
                             .captions = phaseCaptions("-KVarh", ":"),
                             .what = measure::kReactiveEnergy},
                            {.reg = 0xC8,
                             .n = 1,
                             .enc = Enc::SignedVoltage,
                             .firstBox = 136,
                             .caption = "电压矢量和:",
                             .what = measure::kVoltage},
                            // The current sums are scaled by the voltage range too.
                            {.reg = 0xC9,
                             .n = 4,
                             .enc = Enc::SignedVoltage,
                             .firstBox = 137,
                             .caption = {},
                             .captions = currentSums,
                             .what = currentSum},
                        },
                },
                {
                    // 0x010F-0x0111 are read with the angles and not shown.
                    .start = 0x0100,
                    .count = 0x0012,
                    .timeout = 5.0,
                    .accept = Accept::AtLeast,
                    .countWhen = CountWhen::Never,
                    .pauseBeforeMs = 50,
                    .fields = {{.reg = 0x100,
                                .n = 15,
                                .enc = Enc::SignedAngle,
                                .firstBox = 141,
                                .caption = {},
                                .captions = angles,
                                .what = {.kind = Kind::Angle}}},
                },
            },
        .columns = 6,
    };
}
} // namespace

// Three phase voltages and twelve currents in four three-phase groups; calibrated with the 0x55 group.
class Power12CPanel : public PowerPanel {
public:
    // Has only a constructor; all behaviour comes from the definition and the shared PowerPanel
    // builders.
    explicit Power12CPanel(const PanelEnv& env);
};

Power12CPanel::Power12CPanel(const PanelEnv& env) : PowerPanel(env, definition()) {
    setTextOf(QStringLiteral("Text6"), QStringLiteral("200"));
    QGroupBox* commands = frame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    // Uses the same energy-clear bytes as Power12BPanel.
    addEnergyClear(commands, energyClear(QByteArray::fromHex("1000E00001020000")));
    // Adds the Command8 reset button from the shared base.
    addReset(commands);
    // The command box starts at 0 here, where Power12BPanel starts it at 1.
    addCommandBox(commands, QStringLiteral("0"));
    // Kept for the family's look; the module's phase commands take no value.
    addLineEdit(commands, QStringLiteral("Txt_Phase"), QStringLiteral("24"), QStringLiteral("相位值:"));
    addCheckBox(commands, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    // groups = true selects the group variant. The all-rated step expects and dumps 144 bytes
    // within 25 s, and the initial-value step sends sub 0x03 and waits 10 s for 80 bytes. This
    // call also sets the mode lists, which is why the constructor never calls setModes itself.
    build55Commands(true);
    // Called last, once every control named by the mode lists exists.
    load();
}

namespace {
// Registered with a 300 ms poll and secondSentCounter, unlike Power12BPanel's 200 ms.
const QString kKind = registerPanel({
    .name = QStringLiteral("Power12CPanel"),
    .skeleton = {.pollMs = 300, .secondSentCounter = true},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power12CPanel(env); },
});
} // namespace

} // namespace qd
