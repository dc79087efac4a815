/*
 * Builds the test panel for the sixteen-channel resistance module. A single polled read of two
 * registers per channel from 0x0000 fills sixteen signed resistance boxes. A range frame offers
 * eight options with codes 0 to 7 for register 0x0085, next to a speed frame and single-channel
 * calibration. Range and speed buttons are deferred: their check runs on the click, and the
 * command runs inside the next poll tick. On creation the panel reads the speed and then the
 * range, back to back.
 */
#include "panels/temperature/TemperaturePanels.h"

#include "core/Format.h"
#include "core/ValueHelpers.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>

namespace qd {

namespace {
constexpr int kChannels = 16;
constexpr int kRange = 0x0085;
const QStringList kSpeeds = {QStringLiteral("1档1.3s/1.4s"), QStringLiteral("2档0.6s/0.9s"),
                             QStringLiteral("3档0.35s/0.6s"), QStringLiteral("4档0.2s/0.4s")};
// The index of each caption is the code written to and read from kRange; code 0 is automatic
// range.
const QStringList kRanges = {QStringLiteral("自动量程 "), QStringLiteral("0.02-25Ω"),
                             QStringLiteral("0.02-1kΩ"),  QStringLiteral("0.02-5kΩ"),
                             QStringLiteral("0.02-20kΩ"), QStringLiteral("0.02-100kΩ"),
                             QStringLiteral("0.02-1MΩ"),  QStringLiteral("0.02-10MΩ")};
} // namespace

ResistancePanel::ResistancePanel(const PanelEnv& env)
    : SensorPanel(env, QStringLiteral("ResistancePanel"),
                  QStringLiteral("8路/16路电阻值采集模块产品测试窗口")) {
    QList<QPair<int, QString>> boxes;
    for (int i = 1; i <= kChannels; ++i)
        boxes.append({i, QStringLiteral("%1路电阻:").arg(i)});
    addValueSection(QStringLiteral("电阻值(Ω)"), boxes, Measure{.kind = Kind::Resistance});

    // The deferred commands run in the order their buttons are made: range read and write, then speed.
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraRange"), QStringLiteral("电阻量程"));
    QList<Option> options;
    for (int code = 0; code < kRanges.size(); ++code)
        options.append({.name = QStringLiteral("OptR%1").arg(code), .caption = kRanges[code], .code = code});
    ranges_ = addOptions(frame, options);
    label4_ = addLabel(frame, QStringLiteral("Label4"), QStringLiteral("读取状态"));
    // The check only blanks the status label, so the read is always queued.
    addDeferredButton(
        frame, QStringLiteral("Command4"), QStringLiteral("电阻量程规格读出"), [this] { readRange(); },
        [this] {
            label4_->setText(QStringLiteral(" "));
            return true;
        });
    addDeferredButton(
        frame, QStringLiteral("Comd2"), QStringLiteral("电阻量程设置"),
        [this] {
            const Reply r = writeWord(kRange, rangeToWrite_, 1.0);
            if (r.outcome != Outcome::Aborted) reportSettingsWrite(r);
        },
        [this] {
            // The code is taken when the button is clicked, so ticking another option before the
            // tick runs does not change what is written.
            rangeToWrite_ = tickedCode(ranges_);
            label4_->setText(QStringLiteral(" "));
            return true;
        });
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    grid->addWidget(label4_, grid->rowCount(), 0, 1, 2);
    // The speed buttons are deferred, and a speed read also blanks Lab_speed first.
    addSpeedFrame(kSpeeds, QStringLiteral("速度"), true, true);
    addChannelCalibration();

    addRead({.start = 0x0000,
             .count = 2 * kChannels,
             .timeout = 1.0,
             .errorText = QStringLiteral("Error! 通讯错误1 "),
             .decode = [this](const QByteArray& reply, bool) {
                 // Unlike the eight-channel panel, the 32-bit value is read as signed, and -1
                 // (shown as -0.01) is reported as over-range or an open circuit.
                 for (int i = 1; i <= kChannels; ++i)
                     valueBox(i)->setText(
                         sensor::signedResistanceOhms(sensor::replyLong(reply, 2 * (i - 1))));
                 logSet(echoOf(QStringLiteral(" >>读电阻:"), sensor::readRequest(0x0000, 2 * kChannels)) +
                        QStringLiteral("返回数据：") + fmt::dumpBytes(reply, fullFrameSize(2 * kChannels)));
             }});

    ModeLists m;
    m.setupEnables = {QStringLiteral("Comfzjz"), QStringLiteral("Command11")};
    m.readDisables = m.setupEnables;
    m.loadDisables = m.setupEnables;
    setModes(m);
    load();
    // Reads the speed, pauses 50 ms and then reads the range, with no poll tick in between.
    runOpening(50, [this] { readRange(); });
}

void ResistancePanel::readRange() {
    readSettings(QStringLiteral(" >>读量程:"), kRange, 1, false,
                 [this](const QByteArray& reply) { tick(ranges_, replyWord(reply, 0)); });
}

namespace {
const QString kKind = registerPanel({
    .name = QStringLiteral("ResistancePanel"),
    .skeleton = {.pollMs = 200,
                 .wording = Skeleton::Wording::SetUp,
                 .portToggle = QStringLiteral("Command11"),
                 .parts = Skeleton::kStandardParts | Skeleton::ErrorType},
    .create = [](const PanelEnv& env) -> TestPanel* { return new ResistancePanel(env); },
});
} // namespace

} // namespace qd
