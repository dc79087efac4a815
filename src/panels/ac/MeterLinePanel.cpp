/*
 * Builds the test panel for the three-phase line-voltage meter and registers it by name. One poll
 * read keeps 0x18 registers in data_. On each tick the read either passes the reply to AutoVerify,
 * when CheAutodata is ticked, or draws the instants; afterReads then draws the energies. The reset
 * command pauses polling, sends a fixed write addressed through the broadcast byte and restarts
 * polling afterwards.
 */
#include "panels/ac/MeterPanels.h"

#include "link/SerialLink.h"
#include "panels/framework/AutoVerify.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QTimer>

namespace qd {

namespace {
// Line-voltage captions on the shared three-phase table: AB and CA for the first and third
// voltages.
QList<MeterPanel::Field> instant() {
    return meter::threePhaseInstant(
        {QStringLiteral("AB相电压:"), QStringLiteral("B相电压:"), QStringLiteral("CA相电压:")});
}
} // namespace

MeterLinePanel::MeterLinePanel(const PanelEnv& env)
    : MeterPanel(env, QStringLiteral("MeterLinePanel"),
                 QStringLiteral("QD系列三相线电压电能表模块产品测试窗口"), QStringLiteral("400"),
                 QStringLiteral("50")) {
    data_ = QByteArray(2 * 0x18, '\0');
    addFields(QStringLiteral("测量值"), instant());
    addFields(QStringLiteral("电量"), meter::threePhaseEnergies());
    addValueSection(QStringLiteral("单位：有功电量：kWH 无功电量：Kvar/h 功率：W 频率：Hz"), {});

    QGroupBox* f = commandFrame();
    addButton(f, QStringLiteral("Command8"), QStringLiteral("复位"), [this] { reset(); });
    addEnergyClear(f, meter::kEnergyClear);
    addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));

    buildCalibrationButtons(
        QStringLiteral("交直流电压零点调试"),
        {QStringLiteral("Text3(9)"), QStringLiteral("Text3(10)"), QStringLiteral("Text3(11)")}, false);
    buildThreePhaseButtons();
    // The boxes the verification fills with the phase voltages and currents.
    setCodes({{"6c", "Text3(1)", "Text1"},
              {"6f", "Text3(3)", "Text1"},
              {"72", "Text3(5)", "Text1"},
              {"75", "Text3(2)", "Text2"},
              {"78", "Text3(4)", "Text2"},
              {"7b", "Text3(6)", "Text2"}});
    buildLinearityFrames(true);
    // Created before setReads, because the read's decode dereferences verify_ whenever CheAutodata
    // is ticked. Its log lines are appended to the panel's log.
    verify_ = std::make_unique<AutoVerify>(*this, [this](const QString& line) { logAppend(line); });

    // Label16 counts every tick; a longer reply keeps its data and still counts as an error.
    auto* verifying = findChild<QCheckBox*>(QStringLiteral("CheAutodata"));
    setReads({{.start = 0x0000,
               .count = 0x0018,
               .timeout = 0.3,
               .countWhen = CountWhen::EveryPoll,
               .before = [this] { beginCycle(); },
               .decode =
                   [this, verifying](const QByteArray& reply, bool) {
                       // With verification on, the instant boxes are not redrawn. received still
                       // keeps the block, so afterReads keeps drawing energies.
                       if (verifying->isChecked())
                           verify_->check(reply);
                       else
                           showFields(data_, instant(), true);
                   },
               .received = [this](const QByteArray& reply) { keepBlock(reply, 0x18); }}});

    ModeLists m;
    m.setupEnables = {"Comv", "comi", "comzbzj", "Command7"};
    m.readDisables = {"comi", "Comv", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle"};
    m.loadDisables = m.readDisables;
    setModes(m);
    // The range boxes keep their form values here.
    load();
}

// Defined here, where AutoVerify.h makes the type complete; the header only declares it, and
// unique_ptr needs the complete type to delete it.
MeterLinePanel::~MeterLinePanel() = default;

void MeterLinePanel::afterReads() {
    showFields(data_, meter::threePhaseEnergies(), false);
}

// Stops the poll timer before the exchange so a tick cannot use the port in the middle of it. If
// the scope dies during the wait, the method returns without restarting polling. The reply count
// and log use only the first eight bytes, within the one-second wait.
void MeterLinePanel::reset() {
    if (!beginCommand()) return;
    // Sent to the broadcast byte 0xFE with the module address as a 16-bit value after it.
    QByteArray request;
    request.append('\xFE');
    request.append('\x00');
    // The address goes in as the low byte after a zero, so any address above 255 keeps only its
    // low eight bits.
    request.append(static_cast<char>(address()));
    request.append(QByteArray::fromHex("1000820001020000"));
    pollTimer()->stop();
    if (!link().portOpen()) link().setPortOpen(true);
    CommandScope scope(this);
    const Reply reply = scope.exchange(request, {.expect = 8, .timeout = 1.0});
    if (!scope.alive()) return;
    setPollRunningAfter();
    setReplyCount(static_cast<int>(reply.size()));
    logSet(spacedHex(reply.bytes, 8));
}

namespace {
// Like the single-phase relay panel, Command9 resets the error count.
const QString kKind = registerPanel({
    .name = QStringLiteral("MeterLinePanel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .command9 = Skeleton::Command9::ResetsErrors,
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new MeterLinePanel(env); },
});
} // namespace

} // namespace qd
