#pragma once
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class QAbstractButton;
class QLabel;
class QWidget;

namespace qd {

// The deferred commands of a panel that wait for the next poll tick, shown: the button that asked for
// one is marked, and a status line lists them ("待执行：速度修改 (恢复读数后发送)") until they have run.
class PendingCommands : public QObject {
    Q_OBJECT
public:
    // The status line `label` (hidden while nothing waits) of `panel`; `polling` says whether the poll
    // runs (in set-up mode the commands wait for read mode).
    PendingCommands(QWidget* panel, QLabel* label, std::function<bool()> polling);
    static PendingCommands* of(QWidget* panel);

    // `flag` waits, asked for by the control `control` (a button of the panel, or anything else, which is
    // then named by the flag alone). `order` lists the flags in the order a tick runs them.
    void waiting(const QString& flag, const QString& control, const QStringList& order);
    void ran(const QString& flag);
    // The mode changed: the status line says how long the commands wait.
    void refresh() { show(); }
    bool isWaiting(const QString& flag) const;

private:
    struct Entry {
        QString flag;
        QPointer<QAbstractButton> button;
        QString caption;
    };
    void show();

    QWidget* panel_;
    QLabel* label_;
    QList<Entry> entries_;
    std::function<bool()> polling_;
};

} // namespace qd
