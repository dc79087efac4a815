/*
 * Builds the high-resolution variant of the DC meter panel by passing DcMeterPanel its own name,
 * an empty title, a 200 voltage default and the high flag, then registers it.
 */
#include "panels/dc/DcMeterPanels.h"

namespace qd {

namespace {
const QString kName = QStringLiteral("DcMeterHPanel");
} // namespace

// Its window has no title.
DcMeterHPanel::DcMeterHPanel(const PanelEnv& env)
    : DcMeterPanel(
          env, {.name = kName, .title = QString(), .voltageDefault = QStringLiteral("200"), .high = true}) {}

namespace {
// Uses the same skeleton as the standard DC meter panel.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.command9Caption = QStringLiteral("继电器脉冲输出"),
                 .command9 = Skeleton::Command9::OfPanel,
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new DcMeterHPanel(env); },
});
} // namespace

} // namespace qd
