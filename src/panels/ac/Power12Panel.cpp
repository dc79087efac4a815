/*
 * Builds and registers the 12-channel single-phase panel that has no reactive power. Its
 * definition reads registers 0x00..0x3D into the boxes Text3(0)..Text3(49), and verifyLayout()
 * maps each channel to its registers and boxes. Instead of relays and a range switch, the command
 * frame offers the energy clear, a reset and the verification. Calibration uses the three-phase
 * command set, and the phase step reads the power factors of the first three channels.
 */
#include "panels/ac/Power12Common.h"

#include <QGroupBox>

namespace qd {

namespace {
using Enc = PowerPanel::Enc;

// The operator types the ranges, because rangesFromSelection is false, which is why the hint asks
// for the real range. The count 0x3E ends at the last energy's second word, since 0x26 + 12 × 2 =
// 0x3E.
PowerPanel::Definition definition() {
    return {
        .panel = QStringLiteral("Power12Panel"),
        .title = QStringLiteral("QD系列12路单相功率产品测试窗口"),
        .voltageDefault = QStringLiteral("220"),
        .currentDefault = QStringLiteral("30"),
        .rangesFromSelection = false,
        .rangeHint = QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)"),
        .legend = QStringLiteral("单位：有功电量：kWH 功率：W 频率：Hz"),
        .reads = {{
            .start = 0x0000,
            .count = 0x003E,
            .timeout = 3.0,
            // clang-format off
            .fields =
                {
                    {.reg = 0x00, .n = 1, .enc = Enc::Voltage, .firstBox = 0, .caption = "V:", .what = measure::kVoltage},
                    {.reg = 0x01, .n = 1, .enc = Enc::MaskedHundredths, .firstBox = 1, .caption = "F:", .what = measure::kFrequency},
                    {.reg = 0x02, .n = 12, .enc = Enc::Current, .firstBox = 2, .caption = "I%1:", .what = measure::kCurrent},
                    {.reg = 0x0E, .n = 12, .enc = Enc::SignedPower, .firstBox = 14, .caption = "P%1:", .what = measure::kActivePower},
                    {.reg = 0x1A, .n = 12, .enc = Enc::SignedRatio, .firstBox = 26, .caption = "COS%1:", .what = measure::kPowerFactor},
                    {.reg = 0x26, .n = 12, .enc = Enc::PowerEnergy, .firstBox = 38, .caption = "KWH%1:", .what = measure::kActiveEnergy},
                },
            // clang-format on
        }},
    };
}

// Voltage register 0, then per channel n: current 1 + n, active power 13 + n, power factor 25 + n; no
// reactive power, so every angle counts as lagging.
ChannelVerifyLayout verifyLayout() {
    // For channel 1 the layout gives current register 2, power 14 (0x0E) and power factor 26
    // (0x1A), the first register of each run. No reactive register is set.
    ChannelVerifyLayout layout;
    layout.voltageReg = 0;
    layout.voltageBox = 0;
    for (int n = 1; n <= 12; ++n)
        layout.channels.append({.number = n,
                                .currentReg = 1 + n,
                                .currentBox = 1 + n,
                                .powerReg = 13 + n,
                                .powerBox = 13 + n,
                                .pfReg = 25 + n,
                                .pfBox = 25 + n});
    return layout;
}
} // namespace

// One voltage and twelve currents without reactive power, calibrated with the three-phase command set.
class Power12Panel : public PowerPanel {
public:
    explicit Power12Panel(const PanelEnv& env);
};

Power12Panel::Power12Panel(const PanelEnv& env) : PowerPanel(env, definition()) {
    QGroupBox* cal = frame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // Captioned boxes first, so each caption shares its row with its box.
    addCommandBox(cal, QStringLiteral("6C"));
    for (const StepButton& b :
         zeroAndRated(38, 13.0, 38, QStringLiteral("额定值校正1"), QStringLiteral("额定值校正2")))
        addStep(cal, b.name, b.caption, b.step);
    // Unlike the multi-function panel, this calibration does not send the calibration tail.
    addButton(cal, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runRegisterCalibration(4, 8, 0.5, {.keepsCase = true}); });
    // Phases A, B, C from the first three channels' power factors.
    addButton(cal, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"), [this] {
        // Text3(26..28) are the COS1..COS3 boxes, which the definition places from box 26 onwards.
        runThreePhaseCalibration(
            {QStringLiteral("Text3(26)"), QStringLiteral("Text3(27)"), QStringLiteral("Text3(28)")}, false,
            8);
    });
    // Setting the initial phase is neither logged nor counted, and it waits 0.5 seconds for 8
    // bytes.
    CalibrationStep initial;
    initial.request = cal::requestWith(0x2A, 0x18, {0x18, 0x18}); // the neutral phase byte, three times
    initial.expected = 8;
    initial.timeout = 0.5;
    initial.noLog = true;
    initial.addCount = false;
    addStep(cal, QStringLiteral("Command7"), QStringLiteral("置初始相位值"), initial);
    addCheckBox(cal, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    // Register codes here point at the voltage box Text3(0) and at the current boxes Text3(2..4),
    // which hold I1..I3.
    setRegisterCodes({{"6c", "Text3(0)", "Text1"},
                      {"6f", {}, "Text1"},
                      {"72", {}, "Text1"},
                      {"75", "Text3(2)", "Text2"},
                      {"78", "Text3(3)", "Text2"},
                      {"7b", "Text3(4)", "Text2"}});
    setCodesWithoutMeasurement({"6f", "72"});

    QGroupBox* commands = frame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    addEnergyClear(commands, energyClear(QByteArray::fromHex("1000900001020000")));
    addReset(commands);
    addVerification(commands, verifyLayout());

    buildThreePhaseButtons();

    ModeLists m;
    // Comfzjz and ComPhaseAngle are not in the setup list, but they are disabled while reading and
    // loading, like the five setup buttons.
    m.setupEnables = {"comi", "Comv", "comzbzj", "Command10", "Command7"};
    m.readDisables = m.setupEnables + QStringList{"Comfzjz", "ComPhaseAngle"};
    m.loadDisables = m.readDisables;
    setModes(m);
    load();
}

namespace {
// Registration polls every 200 ms under the AutoVerify guard.
const QString kKind = registerPanel({
    .name = QStringLiteral("Power12Panel"),
    .skeleton = {.pollMs = 200, .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power12Panel(env); },
});
} // namespace

} // namespace qd
