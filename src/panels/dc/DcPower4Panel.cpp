/*
 * Builds the four-channel DC power panel on DcPowerPanel: value boxes 0..27, the shared
 * calibration frame, and a settings frame with the model write, a range write and a manual read.
 * Each tick makes two reads. The first covers registers 0x0000-0x0037: its voltages, currents and
 * powers are shown signed, and its reply is kept for the energies that afterReads() shows. The
 * second covers 0x0038-0x003F and fills the second signed block. The mode overrides drive only the
 * timers and the Command11/Command12 buttons; setModes() handles the rest of the enabling.
 */
#include "panels/dc/DcPower4Panel.h"

#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/SerialLink.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>

namespace qd {

namespace {
const QString kName = QStringLiteral("DcPower4Panel");

// Four boxes from `first`, captioned "<prefix>1:".."<prefix>4:".
QList<QPair<int, QString>> channelBoxes(const QString& prefix, int first) {
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 4; ++c)
        boxes.append({first + c - 1, QStringLiteral("%1%2:").arg(prefix).arg(c)});
    return boxes;
}
} // namespace

// With channels 4, energyReg 0x0C and energyBox 12, showEnergies() reads eight two-word counters
// from registers 0x0C..0x1B into boxes 12..19.
DcPower4Panel::DcPower4Panel(const PanelEnv& env)
    : DcPowerPanel(env, kName, QStringLiteral("QD-6414/6424/6434 4路单相直流功率产品测试－岚峰科仪"),
                   {.channels = 4,
                    .hint = QStringLiteral("请在量程框中输入产品的实际量程，量程见产品标签:"),
                    .phaseDefault = QStringLiteral("0"),
                    .phaseCheck = QStringLiteral("相位与额定手动"),
                    .energyReg = 0x0C,
                    .energyBox = 12}) {
    // Power and energy are scaled by both ranges, so neither box alone is theirs.
    addValueSection(QStringLiteral("电压 (V)"), channelBoxes(QStringLiteral("V"), 0), kVoltage);
    addValueSection(QStringLiteral("电流 (A)"), channelBoxes(QStringLiteral("I"), 4), kCurrent);
    addValueSection(QStringLiteral("功率"), channelBoxes(QStringLiteral("P"), 8),
                    {.kind = Kind::ActivePower});
    // Boxes 12..15 hold the forward energies and 16..19 the reverse ones, matching the eight
    // counters the shape asks for.
    addValueSection(QStringLiteral("电能"),
                    channelBoxes(QStringLiteral("kWH"), 12) + channelBoxes(QStringLiteral("-kWH"), 16),
                    {.kind = Kind::Energy});
    const QList<QPair<int, QString>> signedVoltages = channelBoxes(QStringLiteral("符号型V"), 20);
    const QList<QPair<int, QString>> signedCurrents = channelBoxes(QStringLiteral("符号型I"), 24);
    // The whole block is added as voltages; the loop below then gives the current boxes 24..27 the
    // current measure.
    addValueSection(QStringLiteral("4路电压产品可读电流寄存器"), signedVoltages + signedCurrents, kVoltage);
    for (const auto& [k, caption] : signedCurrents)
        describe({QStringLiteral("Text3(%1)").arg(k)}, kCurrent);

    buildCommands();
    QGroupBox* settings = addCommandFrame(QStringLiteral("FraSet"), QStringLiteral("设置"));
    addButton(settings, QStringLiteral("Command5"), QStringLiteral("4路电压型号写入"),
              [this] { writeModel(); });
    addButton(settings, QStringLiteral("Command8"), QStringLiteral("量程值写入"),
              [this] { writeRangesOnce(); });
    // A poll tick of its own, which a handler holding the port could not start.
    QPushButton* manual = addButton(settings, QStringLiteral("Command12"), QStringLiteral("手动读数"), {});
    connect(manual, &QPushButton::clicked, this, [this] { pollOnce(); });
    // Label4 reports the outcome of both writes and is moved to row 1, column 1 of the settings
    // grid.
    label4_ = addLabel(settings, QStringLiteral("Label4"), QString());
    qobject_cast<QGridLayout*>(settings->layout())->addWidget(label4_, 1, 1);
    buildLinearityFrames(false);

    setReads({
        {.start = 0x0000,
         .count = 56,
         .timeout = 3,
         .before = [this] { valueMessage()->clear(); },
         .decode =
             [this](const QByteArray& reply, bool) {
                 // The ranges are read once per reply; a power register is scaled by their
                 // product, so 250 V and 10 A give 2500.
                 const double v = voltageRange();
                 const double i = currentRange();
                 for (int c = 0; c < 4; ++c) {
                     showSigned(reply, c, c, v);
                     showSigned(reply, 4 + c, 4 + c, i);
                     showSigned(reply, 8 + c, 8 + c, v * i);
                 }
             },
         .received = [this](const QByteArray& reply) { keep(reply); }},
        {.start = 0x0038,
         .count = 8,
         .timeout = 0.3,
         .accept = Accept::AtLeast,
         .decode =
             [this](const QByteArray& reply, bool) {
                 for (int c = 0; c < 4; ++c) {
                     showSigned(reply, c, 20 + c, voltageRange());
                     showSigned(reply, 4 + c, 24 + c, currentRange());
                 }
             }},
    });

    // The steps of the 8-channel modules this one does not take stay disabled for good.
    setModes({.loadDisables = {QStringLiteral("comi"), QStringLiteral("Comv"), QStringLiteral("Comfzjz"),
                               QStringLiteral("Command7"), QStringLiteral("Command10")}});
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

// The energies come from the data kept by the first read, so a short reply on this tick leaves the
// last long-enough one on show.
void DcPower4Panel::afterReads() {
    showEnergies();
}

// The mode options only switch the timers, and the port toggle with the manual read.
void DcPower4Panel::enterReadMode() {
    // The base mode switch is not called, so only these timers and buttons change when reading
    // starts.
    pollTimer()->start();
    clockTimer()->start();
    // Neither the port toggle nor a manual read may run while the poll owns the port.
    setEnabledOf({QStringLiteral("Command11"), QStringLiteral("Command12")}, false);
}

void DcPower4Panel::enterSetupMode() {
    pollTimer()->stop();
    clockTimer()->stop();
    setEnabledOf({QStringLiteral("Command11")}, true);
    // A manual read needs an open port, so Command12 follows the port state.
    setEnabledOf({QStringLiteral("Command12")}, link().portOpen());
}

void DcPower4Panel::onPortToggle() {
    TestPanel::onPortToggle();
    // Reading can resume, by hand or by the option, only with the port open.
    setEnabledOf({QStringLiteral("Command12"), QStringLiteral("Option2")}, link().portOpen());
}

void DcPower4Panel::writeModel() {
    // An aborted exchange leaves Label4 as it was; any other outcome counts as success only with
    // exactly eight bytes back.
    const Reply r = exchange(QByteArray::fromHex("0600573131"), {.expect = 8, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    label4_->setText(r.exactly(8) ? QStringLiteral("写入成功") : QStringLiteral("写入失败"));
}

void DcPower4Panel::writeRangesOnce() {
    // Each range box adds its value as a big-endian 16-bit word: 250 and 10 append 00 FA and 00
    // 0A.
    QByteArray request = QByteArray::fromHex("100053000204");
    for (const QString& box : {QStringLiteral("Text1"), QStringLiteral("Text2")}) {
        const auto v = wholeInRange(textOf(box), 0, 65535);
        // When wholeInRange rejects either box, the message is shown and the method returns before
        // anything is sent.
        if (!v) {
            inform(this, QStringLiteral("数据超范围，应小于65536!"), QStringLiteral("失败!"),
                   Prompts::Icon::Critical);
            return;
        }
        request.append(static_cast<char>(*v >> 8));
        request.append(static_cast<char>(*v & 0xFF));
    }
    // The module keeps the ranges; this panel does not store them in the selection.
    const QByteArray reply = exchangeOutsidePoll(request, 8, 1.0);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    label4_->setText(reply.size() == 8 ? QStringLiteral("写入成功") : QStringLiteral("写入失败"));
}

namespace {
// Registers the panel under kName with the set-up wording and Command11 as the port toggle,
// together with the factory the framework calls to create it.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.wording = Skeleton::Wording::SetUp, .portToggle = QStringLiteral("Command11")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new DcPower4Panel(env); },
});
} // namespace

} // namespace qd
