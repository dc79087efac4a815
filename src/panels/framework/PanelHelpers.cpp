/*
 * Two small helpers: unticking an option button despite exclusivity, and building a function-6
 * register write.
 */
#include "panels/framework/PanelHelpers.h"

#include <QAbstractButton>
#include <QButtonGroup>

namespace qd {

void untick(QAbstractButton* option) {
    if (!option || !option->isChecked()) return;
    // An exclusive group refuses to uncheck its only ticked button, so exclusivity is lifted just
    // for the change.
    if (QButtonGroup* group = option->group(); group && group->exclusive()) {
        group->setExclusive(false);
        option->setChecked(false);
        group->setExclusive(true);
        return;
    }
    // Buttons outside a group get the same treatment through autoExclusive, and its previous value
    // is restored.
    const bool exclusive = option->autoExclusive();
    option->setAutoExclusive(false);
    option->setChecked(false);
    option->setAutoExclusive(exclusive);
}

QByteArray registerWriteRequest(int reg, int value) {
    QByteArray p;
    p.append('\x06');
    for (int word : {reg, value}) {
        // For reg 0x00E0 and value 0x1234 this gives 06 00 E0 12 34. Bits above 16 are dropped.
        p.append(static_cast<char>((word >> 8) & 0xFF));
        p.append(static_cast<char>(word & 0xFF));
    }
    return p;
}

} // namespace qd
