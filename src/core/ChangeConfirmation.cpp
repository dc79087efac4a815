/*
 * Keeps the per-user confirmation switch in QSettings under organization and application "QD"; an
 * unset key reads as true.
 */
#include "core/ChangeConfirmation.h"

#include <QSettings>

namespace qd {

namespace {
const QString kKey = QStringLiteral("Confirm/ModuleChanges");
} // namespace

bool ChangeConfirmation::enabled() {
    return QSettings(QStringLiteral("QD"), QStringLiteral("QD")).value(kKey, true).toBool();
}

void ChangeConfirmation::setEnabled(bool on) {
    QSettings(QStringLiteral("QD"), QStringLiteral("QD")).setValue(kKey, on);
}

} // namespace qd
