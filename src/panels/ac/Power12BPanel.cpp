/*
 * Builds a twelve-channel power test panel whose single poll reads 0x49 registers from 0x0000 into
 * 61 value boxes: frequency, then twelve each of voltage, current, signed power, power factor and
 * energy. The constructor adds calibration, energy-clear, debug-toggle and per-channel buttons on
 * top of the shared PowerPanel layout, then sets the mode lists and calls load() last. Ranges are
 * typed into the boxes rather than taken from a selection.
 */
#include "panels/ac/Power12Common.h"

#include <QGroupBox>

namespace qd {

namespace {
using Enc = PowerPanel::Enc;

// Every field takes one register per value except PowerEnergy, which takes two. So the twelve
// energies run from 0x31 to 0x48 and end exactly at the read count 0x49.
PowerPanel::Definition definition() {
    return {
        .panel = QStringLiteral("Power12BPanel"),
        .title = QStringLiteral("QD系列12路单相功率产品测试窗口"),
        .voltageDefault = QStringLiteral("250"),
        .currentDefault = QStringLiteral("32"),
        .rangesFromSelection = false,
        .rangeHint = QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)"),
        .legend = QStringLiteral("单位:有功电量:kWH ,功率:W,频率:Hz"),
        .reads = {{
            .start = 0x0000,
            .count = 0x0049,
            .timeout = 3.0,
            // clang-format off
            .fields =
                {
                    {.reg = 0x00, .n = 1, .enc = Enc::MaskedHundredths, .firstBox = 0, .caption = "F:", .what = measure::kFrequency},
                    {.reg = 0x01, .n = 12, .enc = Enc::Voltage, .firstBox = 1, .caption = "V%1:", .what = measure::kVoltage},
                    {.reg = 0x0D, .n = 12, .enc = Enc::Current, .firstBox = 13, .caption = "I%1:", .what = measure::kCurrent},
                    {.reg = 0x19, .n = 12, .enc = Enc::SignedPower, .firstBox = 25, .caption = "P%1:", .what = measure::kActivePower},
                    {.reg = 0x25, .n = 12, .enc = Enc::SignedRatio, .firstBox = 37, .caption = "COS%1:", .what = measure::kPowerFactor},
                    {.reg = 0x31, .n = 12, .enc = Enc::PowerEnergy, .firstBox = 49, .caption = "KWH%1:", .what = measure::kActiveEnergy},
                },
            // clang-format on
        }},
    };
}
} // namespace

// Twelve voltages and twelve currents without reactive power, calibrated channel by channel.
class Power12BPanel : public PowerPanel {
public:
    explicit Power12BPanel(const PanelEnv& env);

private:
    void toggleDebugArea();
};

Power12BPanel::Power12BPanel(const PanelEnv& env) : PowerPanel(env, definition()) {
    QGroupBox* cal = frame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // Captioned boxes first, so each caption shares its row with its box.
    addCommandBox(cal, QStringLiteral("1"));
    addLineEdit(cal, QStringLiteral("Txt_Phase"), QStringLiteral("20"), QStringLiteral("相位值:"));
    // zeroAndRated yields four steps named comi, Comv, comzbzj and Command10, which are the names
    // the mode lists below refer to.
    for (const StepButton& b :
         zeroAndRated(38, 13.0, 38, QStringLiteral("额定值校正1"), QStringLiteral("额定值校正2")))
        addStep(cal, b.name, b.caption, b.step);
    addButton(cal, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runChannelCalibration(25, 5, 13.0); });
    // Never enabled on this module.
    addButton(cal, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"), [] {});
    addButton(cal, QStringLiteral("Command7"), QStringLiteral("置初始相位值"),
              [this] { runPhaseValue(8, 0.5); });
    addCheckBox(cal, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));

    QGroupBox* commands = frame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    // The energy-clear request bytes are passed exactly as given; Power12CPanel passes the same
    // bytes.
    addEnergyClear(commands, energyClear(QByteArray::fromHex("1000E00001020000")));
    addButton(commands, QStringLiteral("Command5"), QStringLiteral("隐藏调试窗口"),
              [this] { toggleDebugArea(); });
    addWideLabel(commands, QStringLiteral("Label_Autodata"), QStringLiteral(" 线性测试为自动跟踪"));
    // Builds filled linearity frames and keeps Fraphase, because phaseFrame is true.
    addIdleLinearityFrames(true, true);

    // Voltage buttons send even values and current buttons odd ones, so V3 sends 6 and I3 sends 5.
    addEvenOddChannelButtons();

    ModeLists m;
    m.setupEnables = {"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7"};
    // ComPhaseAngle is only ever disabled, in read and load modes alike.
    m.readDisables = m.setupEnables + QStringList{"ComPhaseAngle"};
    m.loadDisables = m.readDisables;
    setModes(m);
    load();
}

void Power12BPanel::toggleDebugArea() {
    // The button caption is the only state kept: while it shows the hide text, a click hides
    // Frame3 and switches to the open text, and the next click reverses both.
    const bool hide = textOf(QStringLiteral("Command5")) == QStringLiteral("隐藏调试窗口");
    control(QStringLiteral("Frame3"))->setVisible(!hide);
    setTextOf(QStringLiteral("Command5"),
              hide ? QStringLiteral("打开调试窗口") : QStringLiteral("隐藏调试窗口"));
}

namespace {
// Registers the panel during static initialisation with a 200 ms poll.
const QString kKind = registerPanel({
    .name = QStringLiteral("Power12BPanel"),
    .skeleton = {.pollMs = 200},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power12BPanel(env); },
});
} // namespace

} // namespace qd
