/*
 * Builds and registers the test panel for the multi-function 6/12-channel single-phase module on
 * top of PowerPanel. The data from definition() tells the base class how to read and decode
 * registers 0x00..0x4A on each tick into the boxes Text3(0)..Text3(62). verifyLayout() tells the
 * base which registers and boxes belong to each channel. The constructor adds the calibration
 * frame and the command frame, then the channel buttons and the mode lists, and calls load() last.
 * The panel's own methods are switchRelay, which toggles a relay according to its button caption,
 * and commissionPhase, which works out a phase byte from one channel's power factor and sends it.
 */
#include "panels/ac/Power12Common.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"

#include <QCheckBox>
#include <QGroupBox>

namespace qd {

namespace {
using Enc = PowerPanel::Enc;

PowerPanel::Definition definition() {
    // Channels 1-4 get an upper-case "KWH" caption and channels 5-12 a lower-case "kWH" one: k = 3
    // gives "KWH3:", and k = 7 gives "kWH7:".
    QStringList energies;
    for (int k = 1; k <= 12; ++k)
        energies << (k <= 4 ? QStringLiteral("KWH%1:") : QStringLiteral("kWH%1:")).arg(k);
    // The count 0x4B ends exactly at the last energy's second word: the energies start at 0x33 and
    // take two registers each, so 0x33 + 12 × 2 = 0x4B. The boxes run from 0 to 62, one box per
    // quantity.
    return {
        .panel = QStringLiteral("Power12MPanel"),
        .title = QStringLiteral("QD系列多功能6/12路单相功率产品测试窗口"),
        .voltageDefault = QStringLiteral("250"),
        .currentDefault = QStringLiteral("10"),
        .rangesFromSelection = true,
        .rangeHint = QStringLiteral("注:量程参数请对照产品标签上的输入量程填入"),
        .legend = QStringLiteral("单位：有功电量：kWH 无功电量：Kvar/h 功率：W 频率：Hz"),
        .reads = {{
            .start = 0x0000,
            .count = 0x004B,
            .timeout = 2.0,
            // clang-format off
            .fields =
                {
                    {.reg = 0x00, .n = 1, .enc = Enc::MaskedInteger, .firstBox = 0, .caption = "开关量:", .what = measure::kState},
                    {.reg = 0x01, .n = 1, .enc = Enc::MaskedHundredths, .firstBox = 1, .caption = "F:", .what = measure::kFrequency},
                    {.reg = 0x02, .n = 1, .enc = Enc::Voltage, .firstBox = 2, .caption = "V:", .what = measure::kVoltage},
                    {.reg = 0x03, .n = 12, .enc = Enc::Current, .firstBox = 3, .caption = "I%1:", .what = measure::kCurrent},
                    {.reg = 0x0F, .n = 12, .enc = Enc::SignedPower, .firstBox = 15, .caption = "P%1:", .what = measure::kActivePower},
                    {.reg = 0x1B, .n = 12, .enc = Enc::SignedRatio, .firstBox = 27, .caption = "COS%1:", .what = measure::kPowerFactor},
                    {.reg = 0x27, .n = 12, .enc = Enc::SignedPower, .firstBox = 39, .caption = "Q%1:", .what = measure::kReactivePower},
                    {.reg = 0x33, .n = 12, .enc = Enc::PowerEnergy, .firstBox = 51, .captions = energies, .what = measure::kActiveEnergy},
                },
            // clang-format on
        }},
    };
}

// Voltage register 2, then per channel n: current 2 + n, active power 14 + n, power factor 26 + n,
// reactive power 38 + n (registers and boxes alike).
ChannelVerifyLayout verifyLayout() {
    // Registers and boxes share numbers because the first field is register 0 in box 0, and every
    // non-energy quantity takes one register and one box. For channel 1 this gives current 3,
    // power 15 (0x0F), power factor 27 (0x1B) and reactive register 39 (0x27), the first registers
    // of those runs.
    ChannelVerifyLayout layout;
    layout.voltageReg = 2;
    layout.voltageBox = 2;
    for (int n = 1; n <= 12; ++n)
        layout.channels.append({.number = n,
                                .currentReg = 2 + n,
                                .currentBox = 2 + n,
                                .powerReg = 14 + n,
                                .powerBox = 14 + n,
                                .pfReg = 26 + n,
                                .pfBox = 26 + n,
                                .reactiveReg = 38 + n});
    return layout;
}
} // namespace

// The multi-function 6/12-channel module: one voltage, twelve currents, switch inputs and two relays.
class Power12MPanel : public PowerPanel {
public:
    explicit Power12MPanel(const PanelEnv& env);

private:
    void commissionPhase();
    void switchRelay(int relay);
};

Power12MPanel::Power12MPanel(const PanelEnv& env) : PowerPanel(env, definition()) {
    QGroupBox* cal = frame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // Captioned boxes first, so each caption shares its row with its box.
    addCommandBox(cal, QStringLiteral("6C"));
    addLineEdit(cal, QStringLiteral("Txt_Phase"), QStringLiteral("24"), QStringLiteral("相位值:"));
    // Both the zero steps and the rated steps wait for a 38-byte reply; the zero steps allow 13
    // seconds for it.
    for (const StepButton& b :
         zeroAndRated(38, 13.0, 38, QStringLiteral("额定值校正1"), QStringLiteral("额定值校正2")))
        addStep(cal, b.name, b.caption, b.step);
    // The module takes the register code with the calibration tail; the factor only guards the signal.
    addButton(cal, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runRegisterCalibration(4, 8, 0.5, {.sendsTail = true, .keepsCase = true}); });
    addButton(cal, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"),
              [this] { commissionPhase(); });
    addButton(cal, QStringLiteral("Command7"), QStringLiteral("置初始相位值"),
              [this] { runPhaseValue(8, 0.5); });
    addCheckBox(cal, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    // Each entry pairs a register code with a measured box and a range box. Code 6c uses the
    // voltage box Text3(2) with the voltage range Text1. Codes 75, 78 and 7b use the currents
    // I1..I3 in Text3(3..5) with the current range Text2. Codes 6f and 72 have no box.
    setRegisterCodes({{"6c", "Text3(2)", "Text1"},
                      {"6f", {}, "Text1"},
                      {"72", {}, "Text1"},
                      {"75", "Text3(3)", "Text2"},
                      {"78", "Text3(4)", "Text2"},
                      {"7b", "Text3(5)", "Text2"}});
    setCodesWithoutMeasurement({"6f", "72"});

    QGroupBox* commands = frame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    // Relay commands go out after the reads of the next tick, relay 1 before relay 2.
    addButton(commands, QStringLiteral("Command8"), QStringLiteral("继电器1合"),
              [this] { runInNextTick(QStringLiteral("relay1")); });
    addButton(commands, QStringLiteral("Command11"), QStringLiteral("继电器2合"),
              [this] { runInNextTick(QStringLiteral("relay2")); });
    // These keys are the names that runInNextTick passes from the relay buttons; each key maps to
    // its own relay.
    addDeferred(QStringLiteral("relay1"), [this] { switchRelay(1); });
    addDeferred(QStringLiteral("relay2"), [this] { switchRelay(2); });
    addRangeSwitch(commands);
    addEnergyClear(commands, energyClear(QByteArray::fromHex("1000E00001020000")));
    addVerification(commands, verifyLayout());

    addEvenOddChannelButtons();

    // The same seven buttons are enabled in setup and disabled while reading or loading.
    ModeLists m;
    m.setupEnables = {"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7", "ComPhaseAngle"};
    m.readDisables = m.setupEnables;
    m.loadDisables = m.setupEnables;
    setModes(m);
    load();
}

// The request's third byte is 0xE7 + relay, so it is 0xE8 for relay 1 and 0xE9 for relay 2. Its
// last byte is 0x0F when the caption still offers to close the relay, and 0 when it offers to open
// it.
void Power12MPanel::switchRelay(int relay) {
    const QString button = relay == 1 ? QStringLiteral("Command8") : QStringLiteral("Command11");
    const bool close = textOf(button) == QStringLiteral("继电器%1合").arg(relay);
    QByteArray request = QByteArray::fromHex("0600");
    request.append(static_cast<char>(0xE7 + relay));
    request.append('\0');
    request.append(close ? '\x0F' : '\0');
    // The exchange expects 8 bytes within 1 second. If the panel is closing, the method returns
    // before it touches any widget.
    const QByteArray reply = exchange(request, 8, 1.0);
    if (closing()) return;
    // The reply count is shown even for a short reply, but only a non-empty reply is logged.
    setReplyCount(static_cast<int>(reply.size()));
    if (!reply.isEmpty()) logSet(fmt::dumpBytes(reply, 8));
    // The caption says what the next click does, so it changes only once the module has switched.
    if (reply.size() == 8)
        setTextOf(button, (close ? QStringLiteral("继电器%1分") : QStringLiteral("继电器%1合")).arg(relay));
}

void Power12MPanel::commissionPhase() {
    bool number = false;
    // A number typed in the channel box is rounded half to even, so "3.5" gives 4; text that is
    // not a number gives 0 and is rejected below.
    const double typed = textOf(QStringLiteral("checkoutsendtxt")).trimmed().toDouble(&number);
    const int n = number ? static_cast<int>(fmt::roundHalfEven(typed)) : 0;
    // Only channels 1-12 have a power-factor box; another number would read some other quantity.
    if (n < 1 || n > 12) {
        inform(this, QStringLiteral("请在调试命令发送框中输入1到12之间的通道号！"), QStringLiteral("提示"));
        return;
    }
    // Txt_Phase must hold 0..255 even in automatic mode, because the automatic step is measured
    // from it.
    const auto t = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 255);
    if (!t) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // The power factor of channel n is read from Text3(26 + n), so n = 1 reads Text3(27), the COS1
    // box. As an example, c = 0.7116 gives (0.0045 ÷ 0.00045) × 2 = 20, so d = 20.
    const double c = fmt::leadingNumber(textOf(QStringLiteral("Text3(%1)").arg(26 + n)));
    const int d = static_cast<int>(fmt::roundHalfEven((c - 0.7071) / 0.00045 * 2.0));
    // With d = 20 and t = 24, c is above 0.7071 and t exceeds d, so the step wraps: 20 − 24 + 255
    // = 251, which is odd and becomes 250. A power factor below 0.7071 gives a negative step, for
    // example c = 0.7026 gives d = −20 and a step of −44; such a step fails the range check unless
    // manual mode sends t itself.
    int step = c > 0.7071 && *t > d ? d - *t + 255 : d - *t;
    if (step % 2 != 0) step -= 1;
    const bool manual = findChild<QCheckBox*>(QStringLiteral("Check_Phase"))->isChecked();
    const int byte = manual ? *t : step;
    if (byte < 0 || byte > 255) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // Channel n goes into the second byte as 0x40 + n, so channel 1 is 0x41. The request carries
    // the byte and the second calibration tail byte, and waits 0.5 seconds for an 8-byte reply.
    const QByteArray reply = exchange(
        cal::requestWith(0x2A, static_cast<quint8>(0x40 + n), {byte, guard::kCalibrationTail[1]}), 8, 0.5);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    if (!reply.isEmpty()) logSet(fmt::dumpBytes(reply, 8));
}

namespace {
// Registration runs during static initialisation and polls every 200 ms under the AutoVerify
// guard.
const QString kKind = registerPanel({
    .name = QStringLiteral("Power12MPanel"),
    .skeleton = {.pollMs = 200, .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power12MPanel(env); },
});
} // namespace

} // namespace qd
