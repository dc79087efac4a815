/*
 * Keeps a panel's deferred commands in tick order and mirrors them in a status label and in the
 * marked buttons. waiting inserts an entry and ran removes one, and both redraw the label through
 * show. of finds the instance among the panel's direct children by the object name set in the
 * constructor, so the two names must stay equal.
 */
#include "panels/framework/PendingCommands.h"

#include <QAbstractButton>
#include <QLabel>
#include <QStringList>
#include <QStyle>
#include <QWidget>

namespace qd {
namespace {

void mark(QAbstractButton* button, bool pending) {
    // Nothing happens when the property already matches, so repeated calls do not reapply the
    // style. A null button, when no control was found, is ignored.
    if (!button || button->property("pending").toBool() == pending) return;
    button->setProperty("pending", pending);
    button->setStyleSheet(pending ? QStringLiteral("QPushButton { font-weight: bold; color: #a04000; }")
                                  : QString());
    button->setToolTip(pending ? QStringLiteral("待执行：下次读数时发送") : QString());
}

} // namespace

PendingCommands::PendingCommands(QWidget* panel, QLabel* label, std::function<bool()> polling)
    : QObject(panel), panel_(panel), label_(label), polling_(std::move(polling)) {
    setObjectName(QStringLiteral("qd_pendingCommands"));
    label_->setWordWrap(true);
    label_->setStyleSheet(QStringLiteral("QLabel { color: #a04000; }"));
    label_->hide();
}

PendingCommands* PendingCommands::of(QWidget* panel) {
    return panel->findChild<PendingCommands*>(QStringLiteral("qd_pendingCommands"),
                                              Qt::FindDirectChildrenOnly);
}

void PendingCommands::waiting(const QString& flag, const QString& control, const QStringList& order) {
    if (isWaiting(flag)) return;
    // The caption falls back to the flag itself when no button is found.
    Entry e{flag, nullptr, flag};
    // findChild with an empty name would match any button, which is why an empty control is
    // refused.
    if (auto* button = panel_->findChild<QAbstractButton*>(control); button && !control.isEmpty()) {
        e.button = button;
        e.caption = button->text();
    }
    mark(e.button, true);
    // In the order the tick runs them.
    const qsizetype at = order.indexOf(flag);
    qsizetype pos = entries_.size();
    for (qsizetype k = 0; k < entries_.size(); ++k)
        if (order.indexOf(entries_[k].flag) > at) {
            pos = k;
            break;
        }
    entries_.insert(pos, e);
    show();
}

void PendingCommands::ran(const QString& flag) {
    for (qsizetype k = 0; k < entries_.size(); ++k) {
        if (entries_[k].flag != flag) continue;
        mark(entries_[k].button, false);
        entries_.removeAt(k);
        // Only the first match is removed, and waiting never adds a flag twice.
        break;
    }
    show();
}

bool PendingCommands::isWaiting(const QString& flag) const {
    for (const Entry& e : entries_)
        if (e.flag == flag) return true;
    return false;
}

void PendingCommands::show() {
    if (entries_.isEmpty()) {
        label_->clear();
        label_->hide();
        return;
    }
    QStringList captions;
    for (const Entry& e : entries_)
        captions << e.caption;
    // polling_ is asked on every redraw, which is why a mode change only needs refresh to update
    // the wording.
    label_->setText(QStringLiteral("待执行：%1 (%2)")
                        .arg(captions.join(QStringLiteral("、")), polling_()
                                                                      ? QStringLiteral("下次读数时发送")
                                                                      : QStringLiteral("恢复读数后发送")));
    label_->show();
}

} // namespace qd
