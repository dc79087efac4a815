/*
 * Builds the test panel for a seven-channel single-phase power module on top of PowerPanel.
 * definition() describes one poll read of 0x40 registers and which Text3 boxes each quantity
 * fills. The constructor adds the command, channel and calibration buttons, and kKind registers
 * the panel at start-up with a 100 ms poll. Phase calibration reads a channel's power factor from
 * its COS box, Text3(23) to Text3(29), and turns its distance from 0.5 into a phase byte. That
 * byte is sent in calibration group 0x2A, either for the typed channel alone or for all seven in
 * turn. Both phase commands first need a channel from 1 to 7 in checkoutsendtxt, and that channel
 * must show a factor near 0.5.
 */
#include "panels/ac/Power12Common.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>

namespace qd {

namespace {
using Enc = PowerPanel::Enc;

// Boxes follow the registers in one run: voltages go to boxes 1-7, currents to 8-14, frequency to
// 15, active power to 16-22, power factors to 23-29, reactive power to 30-36, and the fourteen
// energies start at box 37.
PowerPanel::Definition definition() {
    // There are fourteen energy captions: forward kWh1-kWh7 first, then reverse -kWh1 to -kWh7, in
    // the order the single energy field fills its boxes.
    QStringList energies;
    for (int k = 1; k <= 7; ++k)
        energies << QStringLiteral("kWh%1:").arg(k);
    for (int k = 1; k <= 7; ++k)
        energies << QStringLiteral("-kWh%1:").arg(k);
    return {
        .panel = QStringLiteral("Power7Panel"),
        .title = QStringLiteral("QD系列7路单相功率产品测试窗口"),
        .voltageDefault = QStringLiteral("10000"),
        .currentDefault = QStringLiteral("10000"),
        .rangesFromSelection = true,
        .rangeHint = QStringLiteral("注:量程参数请对照产品标签上的输入量程填入"),
        .legend = {},
        .reads = {{
            .start = 0x0000,
            .count = 0x0040,
            .timeout = 1.0,
            // clang-format off
            .fields =
                {
                    {.reg = 0x00, .n = 7, .enc = Enc::Voltage, .firstBox = 1, .caption = "%1路电压:", .what = measure::kVoltage},
                    {.reg = 0x07, .n = 7, .enc = Enc::Current, .firstBox = 8, .caption = "%1路电流:", .what = measure::kCurrent},
                    // Unlike the 12-channel modules, bit 15 belongs to the frequency here.
                    {.reg = 0x0E, .n = 1, .enc = Enc::Hundredths, .firstBox = 15, .caption = "频率:", .what = measure::kFrequency},
                    {.reg = 0x0F, .n = 7, .enc = Enc::SignedPower, .firstBox = 16, .caption = "%1路有功:", .what = measure::kActivePower},
                    {.reg = 0x16, .n = 7, .enc = Enc::SignedRatio, .firstBox = 23, .caption = "COS%1:", .what = measure::kPowerFactor},
                    {.reg = 0x1D, .n = 7, .enc = Enc::SignedPower, .firstBox = 30, .caption = "Q%1:", .what = measure::kReactivePower},
                    {.reg = 0x24, .n = 14, .enc = Enc::PowerEnergy, .firstBox = 37, .captions = energies, .what = measure::kActiveEnergy},
                },
            // clang-format on
        }},
        .columns = 4,
    };
}

// The 60 degree point: a power factor near 0.5 at full voltage and current.
bool atSixtyDegrees(const QString& cosText) {
    // This compares text prefixes, not numbers: "+0.48" and "0.52" pass, while "+0.6", "-0.5" and
    // "0.45" fail, because an unsigned text must start with "0.5".
    return cosText.left(4) == QLatin1String("+0.5") || cosText.left(4) == QLatin1String("+0.4") ||
           cosText.left(3) == QLatin1String("0.5");
}

// An odd step drops to the even number below it, negatives included: 7 gives 6, and -3 gives -4
// because -3 % 2 is -1.
int evenedDown(int step) {
    return step % 2 != 0 ? step - 1 : step;
}
} // namespace

// Seven voltages and seven currents with forward and reverse energy; phase calibration at 60 degrees.
class Power7Panel : public PowerPanel {
public:
    explicit Power7Panel(const PanelEnv& env);

private:
    // The channel 1-7 in checkoutsendtxt, or nullopt after telling the user.
    std::optional<int> channel();
    bool checkSixtyDegrees(int n);
    void commissionPhase();
    void commissionAllPhases();
};

Power7Panel::Power7Panel(const PanelEnv& env) : PowerPanel(env, definition()) {
    // The send-period box holds the family's 200 ms although this module is polled every 100 ms.
    setTextOf(QStringLiteral("Text6"), QStringLiteral("200"));
    QGroupBox* commands = frame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    addEnergyClear(commands, energyClear(QByteArray::fromHex("1000E00001020000")));
    addButton(commands, QStringLiteral("Command8"), QStringLiteral("量程写入"),
              // Success or failure is told by the message boxes alone; Labfhzj stays.
              [this] {
                  writeRanges(QStringLiteral("Text1"), QStringLiteral("Text2"), 0x0053, ByteCount::Untouched);
              });
    addCommandBox(commands, QStringLiteral("1"));
    addLineEdit(commands, QStringLiteral("Txt_Phase"), QStringLiteral("24"), QStringLiteral("相位值:"));
    addCheckBox(commands, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    addWideLabel(commands, QStringLiteral("Label_Autodata"), QStringLiteral(" 线性测试为自动跟踪"));
    addIdleLinearityFrames(false, false);

    // Each channel button sends a number. ComV1-ComV7 send 1-7, and ComV8-ComV12 (captioned I1-I5)
    // send 8-12. ComI1 and ComI2 (I6, I7) send 13 and 14. ComI3-ComI9 (C1-C7) send 1-7 again, and
    // ComI10-ComI12 are captioned with and send 22, 23 and 24.
    for (int k = 1; k <= 7; ++k)
        addChannelButton(QStringLiteral("ComV%1").arg(k), QStringLiteral("V%1").arg(k), QString::number(k));
    for (int k = 8; k <= 12; ++k)
        addChannelButton(QStringLiteral("ComV%1").arg(k), QStringLiteral("I%1").arg(k - 7),
                         QString::number(k));
    for (int k = 1; k <= 2; ++k)
        addChannelButton(QStringLiteral("ComI%1").arg(k), QStringLiteral("I%1").arg(k + 5),
                         QString::number(k + 12));
    for (int k = 3; k <= 9; ++k)
        addChannelButton(QStringLiteral("ComI%1").arg(k), QStringLiteral("C%1").arg(k - 2),
                         QString::number(k - 2));
    for (int k = 10; k <= 12; ++k)
        addChannelButton(QStringLiteral("ComI%1").arg(k), QString::number(k + 12), QString::number(k + 12));

    // The calibration buttons sit in FraOrder here, below the channel buttons.
    auto* cal = new QGroupBox(orderFrame());
    cal->setObjectName(QStringLiteral("FraCal"));
    cal->setFlat(true);
    new QGridLayout(cal);
    auto* order = qobject_cast<QGridLayout*>(orderFrame()->layout());
    // The new group is appended in the next free row of the order frame's grid and spans six
    // columns.
    order->addWidget(cal, order->rowCount(), 0, 1, 6);
    for (const StepButton& b :
         zeroAndRated(42, 10.0, 21, QStringLiteral("额定值校正1-7"), QStringLiteral("额定值校正8-14")))
        addStep(cal, b.name, b.caption, b.step);
    addButton(cal, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runChannelCalibration(25, 5, 13.0); });
    addButton(cal, QStringLiteral("Command7"), QStringLiteral("置初始相位值"),
              [this] { runPhaseValue(8, 0.5); });
    addButton(cal, QStringLiteral("ComPhaseAngle"), QStringLiteral("单路相位调试"),
              [this] { commissionPhase(); });
    addButton(cal, QStringLiteral("Command5"), QStringLiteral("相位自动(60度)"),
              [this] { commissionAllPhases(); });

    ModeLists m;
    m.setupEnables = {"comi", "Comfzjz", "comzbzj", "Command10", "Command7", "ComPhaseAngle"};
    m.readDisables = m.setupEnables + QStringList{"Comv"};
    m.loadDisables = m.readDisables;
    setModes(m);
    load();
}

std::optional<int> Power7Panel::channel() {
    bool number = false;
    const double typed = textOf(QStringLiteral("checkoutsendtxt")).trimmed().toDouble(&number);
    // A non-number becomes 0 and is refused. Halves round to even, so "2.5" gives 2 and "3.5"
    // gives 4.
    const int n = number ? static_cast<int>(fmt::roundHalfEven(typed)) : 0;
    // Only channels 1-7 have a power-factor box; another number would read some other quantity.
    if (n < 1 || n > 7) {
        inform(this, QStringLiteral("请在调试命令发送框中输入1到7之间的通道号！"), QStringLiteral("提示"));
        return std::nullopt;
    }
    return n;
}

bool Power7Panel::checkSixtyDegrees(int n) {
    if (atSixtyDegrees(textOf(QStringLiteral("Text3(%1)").arg(n + 22)))) return true;
    inform(this, QStringLiteral("请输入电压电流的满量程,相位角在60度时调试校准！"),
           QStringLiteral("调试错误提示"));
    return false;
}

void Power7Panel::commissionPhase() {
    const auto n = channel();
    if (!n || !checkSixtyDegrees(*n)) return;
    // The typed phase value only matters when Check_Phase is ticked; when it is unticked, a bad
    // Txt_Phase is never looked at.
    const auto t = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 255);
    const bool manual = findChild<QCheckBox*>(QStringLiteral("Check_Phase"))->isChecked();
    if (manual && !t) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    const double c = fmt::leadingNumber(textOf(QStringLiteral("Text3(%1)").arg(*n + 22)));
    // Worked number: a factor of 0.52 gives (0.02 / 0.00045) × 2 ≈ 88.9, so d = 89, step 65,
    // evened to 64, and byte 62. A factor of 0.505 gives d = 22, which is under 24, so step = 22 −
    // 24 + 255 = 253, evened to 252, and byte 250.
    const int d = static_cast<int>(fmt::roundHalfEven((c - 0.5) / 0.00045 * 2.0));
    const int step = evenedDown(c > 0.5 && d < 24 ? d - 24 + 255 : d - 24);
    const int byte = manual ? *t : step - 2;
    // Unlike commissionAllPhases, a factor at or below 0.5 also goes through d − 24. A factor of
    // 0.5 gives byte −26 and 0.48 gives −116, and both are refused here unless the manual byte is
    // used.
    if (byte < 0 || byte > 255) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // The channel byte is 0x40 + n, for example 0x43 for channel 3; the exchange waits up to 0.3 s
    // for 6 bytes.
    const QByteArray reply = exchange(
        cal::requestWith(0x2A, static_cast<quint8>(0x40 + *n), {byte, guard::kCalibrationTail[1]}), 6, 0.3);
    if (closing()) return;
    // The reply count is set even for an empty reply, but the dump is logged only when bytes came
    // back.
    setReplyCount(static_cast<int>(reply.size()));
    if (!reply.isEmpty()) logSet(fmt::dumpBytes(reply, 6));
}

void Power7Panel::commissionAllPhases() {
    const auto n = channel();
    // The 60-degree check covers only the typed channel, yet all seven channels are then
    // calibrated.
    if (!n || !checkSixtyDegrees(*n)) return;
    QStringList skipped;
    for (int k = 1; k <= 7; ++k) {
        const double c = fmt::leadingNumber(textOf(QStringLiteral("Text3(%1)").arg(k + 22)));
        int step = 0;
        if (c > 0.5) {
            const int d = static_cast<int>(fmt::roundHalfEven((c - 0.5) / 0.00045 * 2.0));
            step = d < 24 ? d - 24 + 255 : d - 24;
        } else {
            step = static_cast<int>(fmt::roundHalfEven((0.5 - c) / 0.00045 * 2.0)) + 24;
        }
        const int byte = evenedDown(step) - 2;
        // A channel whose byte does not fit is left out; the others still get theirs.
        if (byte < 0 || byte > 255) {
            skipped << QString::number(k);
            continue;
        }
        // Each channel waits up to 1 s for 8 bytes, and the count and log change only when
        // something came back.
        const QByteArray reply = exchange(
            cal::requestWith(0x2A, static_cast<quint8>(0x40 + k), {byte, guard::kCalibrationTail[1]}), 8,
            1.0);
        if (closing()) return;
        if (!reply.isEmpty()) {
            logSet(fmt::dumpBytes(reply, 8));
            setReplyCount(static_cast<int>(reply.size()));
        }
        // The loop pauses one second between channels and not after channel 7. A false pause ends
        // the whole run, so the message about left-out channels is not shown.
        if (k < 7 && !pause(1000)) return;
    }
    if (!skipped.isEmpty())
        inform(this,
               QStringLiteral("相位值应为0到255之间的整数！未发送的通道：%1")
                   .arg(skipped.join(QLatin1Char(','))),
               QStringLiteral("提示"));
}

namespace {
// registerPanel runs during static initialisation with the panel name, a 100 ms poll period and
// the factory that builds the panel.
const QString kKind = registerPanel({
    .name = QStringLiteral("Power7Panel"),
    .skeleton = {.pollMs = 100},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Power7Panel(env); },
});
} // namespace

} // namespace qd
