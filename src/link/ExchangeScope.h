#pragma once
#include "link/ExchangeFrame.h"
#include "link/SerialLink.h"

#include <QList>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>
#include <functional>

namespace qd {

// The life of a window that talks to the port. Such a window is not deleted on close by Qt: its
// closeEvent calls close(), which ends a wait of its own at once and deletes the window when its
// outermost handler has returned, never under that handler's feet.
class WindowLife : public QObject {
    Q_OBJECT
public:
    // The life of `window`, made on first use (a child of the window).
    static WindowLife& of(QObject* window);

    bool closing() const { return closing_; }
    bool running() const { return scopes_ > 0; }
    // From closeEvent.
    void close(SerialLink& link);

    // Runs `handler` in a scope now, or, while the port is taken by any window, once it is released.
    // A handler already waiting under the same key is not queued twice.
    void submit(SerialLink& link, const QString& key, std::function<void()> handler);

signals:
    // The outermost handler of this window has returned.
    void idle();

private:
    friend class ExchangeScope;
    explicit WindowLife(QObject* window);
    void runQueued(SerialLink* link);

    QObject* window_;
    int scopes_ = 0;
    bool closing_ = false;
    bool waiting_ = false; // an exchange of this window waits on the port
    QList<QPair<QString, std::function<void()>>> queued_;
    QMetaObject::Connection released_;
};

// One handler's hold on the port for a window: the window stays alive while it exists, exchanges
// return typed replies, and a window closed meanwhile turns every later exchange into Aborted.
class ExchangeScope {
public:
    ExchangeScope(QObject* window, SerialLink& link);
    ~ExchangeScope();
    ExchangeScope(const ExchangeScope&) = delete;
    ExchangeScope& operator=(const ExchangeScope&) = delete;

    // False once the window is closing: touch nothing of it then.
    bool alive() const;
    Reply exchange(const QByteArray& payload, const ExchangeSpec& how);
    // A pause that keeps events running; false when the window closed meanwhile.
    bool pause(int ms);
    // The milliseconds every pause so far has asked for: what a tick spends waiting by design, which
    // the benchmark leaves out of the tool's own time.
    static qint64 pausesAskedMs();
    SerialLink& link() const { return *link_; }

private:
    QPointer<WindowLife> life_;
    QPointer<SerialLink> link_;
};

} // namespace qd
