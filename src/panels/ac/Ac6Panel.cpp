#include "panels/ac/Ac6Panel.h"

#include "core/Format.h"
#include "core/ModelCatalog.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "panels/framework/AutoVerify.h"
#include "panels/framework/ThreePhaseRows.h"
#include "panels/framework/shared/AcEncodings.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace qd {

namespace {
constexpr int kRegisters = 7;
constexpr int kFrequencyBox = 6;

// Channels 1-3 are the voltages, scaled by the first range box; channels 4-6 the currents, by the second.
struct Channel {
    int box; // register k is box k
    QString caption;
    QString rangeBox;
    Kind kind;
};
// clang-format off
const Channel kChannels[] = {
    {.box = 0, .caption = QStringLiteral("第一路:"), .rangeBox = QStringLiteral("Text1"), .kind = Kind::Voltage},
    {.box = 1, .caption = QStringLiteral("第二路:"), .rangeBox = QStringLiteral("Text1"), .kind = Kind::Voltage},
    {.box = 2, .caption = QStringLiteral("第三路:"), .rangeBox = QStringLiteral("Text1"), .kind = Kind::Voltage},
    {.box = 3, .caption = QStringLiteral("第四路:"), .rangeBox = QStringLiteral("Text2"), .kind = Kind::Current},
    {.box = 4, .caption = QStringLiteral("第五路:"), .rangeBox = QStringLiteral("Text2"), .kind = Kind::Current},
    {.box = 5, .caption = QStringLiteral("第六路:"), .rangeBox = QStringLiteral("Text2"), .kind = Kind::Current},
};
// clang-format on

// The verification in this module's own order: voltage channels in registers 0-2, current channels in
// 3-5, each shown in the box of its register; the module has no power to check.
AutoVerifyLayout verifyLayout() {
    AutoVerifyLayout layout;
    for (int p = 0; p < 3; ++p) {
        layout.voltageRegs[p] = layout.voltageBoxes[p] = p;
        layout.currentRegs[p] = layout.currentBoxes[p] = 3 + p;
    }
    layout.extent = AutoVerifyLayout::Extent::VoltagesAndCurrents;
    return layout;
}

} // namespace

Ac6Panel::Ac6Panel(const PanelEnv& env)
    : TestPanel(env, QStringLiteral("Ac6Panel"), QStringLiteral("QD系列MQ28F 6路交流采集模块产品测试窗口")) {
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("1－3量程:"), QStringLiteral("4－6量程:")},
                  {QStringLiteral("250"), QStringLiteral("5")},
                  {QStringLiteral("V/A"), QStringLiteral("V/A")},
                  QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)"));
    setTextOf(QStringLiteral("Label14"), QStringLiteral("通讯错误次数："));

    QList<QPair<int, QString>> boxes;
    for (const Channel& c : kChannels)
        boxes.append({c.box, c.caption});
    boxes.append({kFrequencyBox, QStringLiteral("频率:")});
    QGroupBox* values = addValueSection(QStringLiteral("测量值"), boxes, 3);
    for (const Channel& c : kChannels)
        describe({QStringLiteral("Text3(%1)").arg(c.box)}, {.kind = c.kind, .range = c.rangeBox});
    describe({QStringLiteral("Text3(%1)").arg(kFrequencyBox)}, {.kind = Kind::Frequency});
    QLabel* note =
        addLabel(values, QStringLiteral("LabNote"),
                 QStringLiteral("三路电压电流组合产品可当三路功率产品测量显示，请把产品软件型号改为MQ17D2"));
    note->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(values->layout());
    grid->addWidget(note, grid->rowCount(), 0, 1, grid->columnCount());

    buildCommands();
    verify_ = std::make_unique<AutoVerify>(
        *this, [this](const QString& line) { logAppend(line); }, verifyLayout());

    // Label16 counts every poll, good or not; any length but the exact one changes no box.
    setReads({{.start = 0x0000,
               .count = kRegisters,
               .timeout = 0.3,
               .countWhen = CountWhen::EveryPoll,
               .before = [this] { setTextOf(QStringLiteral("Text5"), QString()); },
               .decode = [this](const QByteArray& reply, bool) { decode(reply); }}});

    const QStringList calibration = {"comi", "Comv", "Comfzjz", "comzbzj", "Command7", "ComPhaseAngle"};
    setModes({.setupEnables = {"Comv", "comi", "comzbzj", "Command7", "ComPhaseAngle"},
              .readDisables = calibration,
              .loadDisables = calibration});
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

Ac6Panel::~Ac6Panel() = default;

void Ac6Panel::buildCommands() {
    QGroupBox* f = addCommandFrame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    addLineEdit(f, QStringLiteral("Text5"), QString(), QStringLiteral("检验结果:"));
    addButton(f, QStringLiteral("Command8"), QStringLiteral("修改MQ17D2"), [this] { writeMeterModel(); });
    autoVerify_ = addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));

    addCommand(f, rows::sixChannelZero());
    addCommand(f, {.name = "Comv",
                   .caption = "交直流电压零点调试",
                   .step = {.request = cal::request(0x0A, 0x31),
                            .expected = 22,
                            .timeout = 8,
                            .log = " CE 0A 31 =>",
                            .addCount = false}});
    // The module logs the rated step under another code than the one sent: the row keeps its own echo.
    addCommand(f, {.name = "comzbzj",
                   .caption = "额定值校正",
                   .step = {.request = cal::request(0x1A, 0x31),
                            .expected = 16,
                            .timeout = 10,
                            .confirmText = cal::ratedConfirm(),
                            .log = " 0A 37 =>",
                            .addCount = true}});
    // "6C4000" leaves the code in the box as typed.
    addCommand(f, rows::registerCalibration(),
               [this] { runRegisterCalibration(4, 6, 0.5, {.keepsCase = true}); });
    addCommand(f, rows::initialPhase2A());
    addCommand(f,
               {.name = "ComPhaseAngle",
                .caption = "相位调试",
                .kind = CommandRow::Kind::Procedure,
                .changes = "相位"},
               [this] { phaseCalibration(); });
    addCommandBox(f, QStringLiteral("6C"));
    manualPhase_ = addCheckBox(f, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));

    // Voltage codes measured in channels 1-3 against Text1, current codes in 4-6 against Text2.
    buildThreePhaseCodes();
    buildLinearityFrames(true, TestPoints::VoltsAndAmps);
}

void Ac6Panel::decode(const QByteArray& reply) {
    if (autoVerify_->isChecked()) {
        verify_->check(reply);
    } else {
        for (const Channel& c : kChannels) {
            QLineEdit* box = valueBox(c.box);
            box->setText(ac::magnitude(replyByte(reply, 3 + 2 * c.box), replyByte(reply, 4 + 2 * c.box),
                                       rangeValue(c.rangeBox)));
            setTextColour(box, Qt::black);
        }
    }
    QLineEdit* frequency = valueBox(kFrequencyBox);
    frequency->setText(
        ac::hundredths(replyByte(reply, 3 + 2 * kFrequencyBox), replyByte(reply, 4 + 2 * kFrequencyBox)));
    setTextColour(frequency, Qt::black);
}

void Ac6Panel::phaseCalibration() {
    // The module reports no power factor to derive phase bytes from: only typed bytes can be sent.
    if (!manualPhase_->isChecked()) {
        inform(this,
               QStringLiteral(
                   "本模块无功率因数测量值，相位调试请勾选“相位手动”并在调试命令发送框中输入6位十六进制数！"),
               QStringLiteral("提示"));
        return;
    }
    runThreePhaseCalibration({}, false);
}

void Ac6Panel::writeMeterModel() {
    // Registers 0x0056-0x0057 hold model characters 3-6; the first two ("MQ") stay as they are.
    QByteArray request = QByteArray::fromHex("100056000204");
    // The model code the combination modules are read as when they stand in for a three-phase meter.
    request.append(ModelCatalog::standard().firstCodeWith(model_flag::StandInMeter).toLatin1().mid(2, 4));
    const Reply r = exchange(request, {.expect = 8, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    setReplyCount(static_cast<int>(r.size()));
    if (r.exactly(8)) logSet(fmt::dumpBytes(r.bytes));
}

namespace {
const QString kKind = registerPanel({
    .name = QStringLiteral("Ac6Panel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Ac6Panel(env); },
});
} // namespace

} // namespace qd
