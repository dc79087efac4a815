/*
 * Builds the three-channel DC power module panel: range boxes that scale the readings, value boxes
 * numbered by register, calibration buttons, and one 22-register poll from 0x0000 per tick. The
 * fields table ties each register to its box, to a display rule, and to the range boxes that scale
 * it, and show walks that table over each reply. The lists given to setModes decide which
 * calibration buttons are usable in set-up, read and load modes.
 */
#include "panels/dc/DcPower3Panel.h"

#include "core/Format.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace qd {

namespace {
const QString kName = QStringLiteral("DcPower3Panel");

// Three boxes from `first`, captioned "<prefix>1<suffix>".."<prefix>3<suffix>".
QList<QPair<int, QString>> phaseBoxes(const QString& prefix, const QString& suffix, int first) {
    // For example, prefix "COS", suffix ":" and first 19 give boxes 19, 20 and 21 captioned
    // "COS1:", "COS2:" and "COS3:".
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 3; ++c)
        boxes.append({first + c - 1, prefix + QString::number(c) + suffix});
    return boxes;
}

// How each register of the block is shown.
enum class Show { Stripped, Signed, Hundredths };
struct Field {
    int reg; // also the box
    Show show;
    bool voltage; // scaled by Text1
    bool current; // scaled by Text2
};
// Seven fields per channel plus register 18 cover registers 0-21 exactly once, 22 entries matching
// the 22-register read. A new register needs both a field here and a larger read.
QList<Field> fields() {
    QList<Field> out;
    for (int c = 0; c < 3; ++c) {
        out.append({.reg = c, .show = Show::Stripped, .voltage = true});
        out.append({.reg = 3 + c, .show = Show::Stripped, .current = true});
        out.append({.reg = 6 + c, .show = Show::Signed, .voltage = true, .current = true});
        out.append({.reg = 9 + c, .show = Show::Signed, .voltage = true});
        out.append({.reg = 12 + c, .show = Show::Signed, .current = true});
        out.append({.reg = 15 + c, .show = Show::Signed, .voltage = true, .current = true});
        out.append({.reg = 19 + c, .show = Show::Signed}); // power factors, no range
    }
    // Register 18 is an unsigned word in hundredths: 0x1388 = 5000 shows as 50.
    out.append({.reg = 18, .show = Show::Hundredths});
    return out;
}
} // namespace

DcPower3Panel::DcPower3Panel(const PanelEnv& env)
    : TestPanel(env, kName, QStringLiteral("QD-6403产品测试窗口")) {
    setTextOf(QStringLiteral("Label14"), QStringLiteral("通讯错误次数："));
    // The defaults are 250 for the voltage range and 5 for the current range.
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("电压量程:"), QStringLiteral("电流量程:")},
                  {QStringLiteral("250"), QStringLiteral("5")}, {QStringLiteral("V"), QStringLiteral("A")},
                  QStringLiteral("量程值只代表软件上运算系数，不代表改变产品量程"));
    QGroupBox* message = addValueSection(QString(), {});
    // The read's before hook empties this box at every poll.
    QLineEdit* text5 = addLineEdit(message, QStringLiteral("Text5"), QString(), QStringLiteral("检验结果:"));
    const Measure voltage{.kind = Kind::Voltage, .range = QStringLiteral("Text1")};
    const Measure current{.kind = Kind::Current, .range = QStringLiteral("Text2")};
    // Powers are scaled by both ranges, so neither box alone is theirs.
    const Measure power{.kind = Kind::ActivePower};
    addValueSection(QStringLiteral("电压 (V)"), phaseBoxes(QString(), QStringLiteral("路电压:"), 0), voltage,
                    3);
    addValueSection(QStringLiteral("电流 (A)"), phaseBoxes(QString(), QStringLiteral("路电流:"), 3), current,
                    3);
    addValueSection(QStringLiteral("功率"), phaseBoxes(QString(), QStringLiteral("路功率:"), 6), power, 3);
    // The section describes all nine boxes as voltages; the next two calls describe the current
    // and power boxes again with their own measure.
    addValueSection(QStringLiteral("正负值"),
                    phaseBoxes(QStringLiteral("正负V"), QStringLiteral(":"), 9) +
                        phaseBoxes(QStringLiteral("正负I"), QStringLiteral(":"), 12) +
                        phaseBoxes(QStringLiteral("正负功率"), QStringLiteral(":"), 15),
                    voltage, 3);
    describe({QStringLiteral("Text3(12)"), QStringLiteral("Text3(13)"), QStringLiteral("Text3(14)")},
             current);
    describe({QStringLiteral("Text3(15)"), QStringLiteral("Text3(16)"), QStringLiteral("Text3(17)")}, power);
    QGroupBox* other = addValueSection(QStringLiteral("频率与功率因数"),
                                       QList<QPair<int, QString>>{{18, QStringLiteral("频率:")}} +
                                           phaseBoxes(QStringLiteral("COS"), QStringLiteral(":"), 19),
                                       {.kind = Kind::PowerFactor}, 4);
    describe({QStringLiteral("Text3(18)")}, {.kind = Kind::Frequency});
    // Relies on the section's layout being a QGridLayout. The unit label spans two columns of row
    // 1.
    qobject_cast<QGridLayout*>(other->layout())
        ->addWidget(addLabel(other, QStringLiteral("Label_unit"), QStringLiteral("频率：Hz")), 1, 0, 1, 2);

    QGroupBox* f = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // The logged steps add their reply bytes to Labfhzj, as a running total.
    addButton(f, QStringLiteral("comi"), QStringLiteral("零点调试"), [this] {
        runCalibration({.request = cal::request(0x0A, 0x30),
                        .expected = 16,
                        .timeout = 10,
                        .log = QStringLiteral(" 0A 30 =>")});
    });
    addButton(f, QStringLiteral("Comv"), QStringLiteral("交直流电压零点调试"), [this] {
        // This step expects a 22-byte reply, unlike the 16 of its neighbours.
        runCalibration({.request = cal::request(0x0A, 0x31),
                        .expected = 22,
                        .timeout = 8,
                        .log = QStringLiteral(" CE 0A 31 =>")});
    });
    // The module's firmware logs this step as 0A 37 although it takes 1A 31.
    addButton(f, QStringLiteral("comzbzj"), QStringLiteral("额定值校正"), [this] {
        // Asks for confirmation with cal::ratedConfirm() before sending.
        runCalibration({.request = cal::request(0x1A, 0x31),
                        .expected = 16,
                        .timeout = 10,
                        .confirmText = cal::ratedConfirm(),
                        .log = QStringLiteral(" 0A 37 =>")});
    });
    addButton(f, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runRegisterCalibration(4, 6, 0.5); });
    // 24 is the neutral phase byte of every phase.
    addButton(f, QStringLiteral("Command7"), QStringLiteral("置初始相位值"), [this] {
        // Expects a 6-byte reply within 0.5 s and logs nothing.
        runCalibration({.request = cal::requestWith(0x2A, 0x18, {0x18, 0x18}),
                        .expected = 6,
                        .timeout = 0.5,
                        .noLog = true});
    });
    addButton(f, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"), [this] {
        // With the two-phase box ticked phase C has no power factor of its own and goes out as 0.
        const bool twoPhase = qobject_cast<QCheckBox*>(control(QStringLiteral("CheTwoPhase")))->isChecked();
        runThreePhaseCalibration(
            {QStringLiteral("Text3(19)"), QStringLiteral("Text3(20)"), QStringLiteral("Text3(21)")}, twoPhase,
            6);
    });
    addCommandBox(f, QStringLiteral("6C"));
    addCheckBox(f, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    addCheckBox(f, QStringLiteral("CheTwoPhase"), QStringLiteral("6402选中调相位"));
    addButton(f, QStringLiteral("Command5"), QStringLiteral("量程值写入"), [this] {
        // The start register is decided at each click: 0x00F3 for an extended-search module,
        // otherwise 0x0053.
        writeRanges(QStringLiteral("Text1"), QStringLiteral("Text2"),
                    selected().extendedSearch ? 0x00F3 : 0x0053);
    });
    addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));
    buildThreePhaseCodes();

    // Label16 counts every tick; a failed read counts one error.
    setReads({{.start = 0x0000,
               .count = 22,
               .timeout = 0.4,
               .countWhen = CountWhen::EveryPoll,
               .before = [text5] { text5->clear(); },
               .decode = [this](const QByteArray& reply, bool) { show(reply); }}});

    const QStringList calibration = {QStringLiteral("comi"),     QStringLiteral("Comv"),
                                     QStringLiteral("Comfzjz"),  QStringLiteral("comzbzj"),
                                     QStringLiteral("Command7"), QStringLiteral("ComPhaseAngle")};
    QStringList setup = calibration;
    setup.removeAll(QStringLiteral("Comfzjz")); // the register buttons enable it
    // Read and load modes disable all six calibration buttons.
    setModes({.setupEnables = setup, .readDisables = calibration, .loadDisables = calibration});
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

void DcPower3Panel::show(const QByteArray& reply) {
    // The ranges are read from the boxes on every tick, so an edit takes effect at the next poll.
    const double v = fmt::leadingNumber(textOf(QStringLiteral("Text1")));
    const double i = fmt::leadingNumber(textOf(QStringLiteral("Text2")));
    for (const Field& f : fields()) {
        const int hi = replyByte(reply, 3 + 2 * f.reg);
        const int lo = replyByte(reply, 4 + 2 * f.reg);
        // With ranges 250 and 5, voltage fields scale by 250, current fields by 5, power fields by
        // 1250, and power factors by 1.
        const double scale = (f.voltage ? v : 1.0) * (f.current ? i : 1.0);
        QString text;
        switch (f.show) {
        case Show::Stripped:
            text = dc::stripped(hi, lo, scale, 10000);
            break;
        case Show::Signed:
            text = dc::signedDisplay(hi, lo, scale, 10000, 4);
            break;
        case Show::Hundredths:
            text = fmt::generalNumber((hi * 256 + lo) / 100.0);
            break;
        }
        valueBox(f.reg)->setText(text);
    }
}

namespace {
// Label16 is the sent counter here, and Command9 carries the "清零计数" caption.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new DcPower3Panel(env); },
});
} // namespace

} // namespace qd
