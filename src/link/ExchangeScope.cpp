/*
 * Ties exchanges on the port to the life of the window that asks for them. WindowLife, a child of
 * the window found again by its object name, counts the window's live ExchangeScopes. While the
 * link is taken it queues handlers by key, and after close it defers deleting the window until the
 * outermost scope ends. Each ExchangeScope adds to that count and to the link's holders; when the
 * last holder leaves an idle link it emits released, and runQueued then starts the next queued
 * handler on a later event-loop pass. exchange and pause mark the window as waiting so close can
 * abort the wait, and both report Aborted or false once the window is closing.
 */
#include "link/ExchangeScope.h"

#include "link/SerialLink.h"
#include "link/TrafficTap.h"

#include <QEventLoop>
#include <QTimer>

namespace qd {

WindowLife::WindowLife(QObject* window) : QObject(window), window_(window) {
    // The object name is how of() finds this object again among the window's direct children.
    setObjectName(QStringLiteral("qt_windowlife"));
}

WindowLife& WindowLife::of(QObject* window) {
    if (auto* life =
            window->findChild<WindowLife*>(QStringLiteral("qt_windowlife"), Qt::FindDirectChildrenOnly))
        return *life;
    return *new WindowLife(window);
}

void WindowLife::close(SerialLink& link) {
    if (closing_) return;
    closing_ = true;
    // Dropping the queue means no submitted handler runs after close.
    queued_.clear();
    // With no handler running, the window can go at once (deferred by deleteLater).
    if (scopes_ == 0) {
        window_->deleteLater();
        return;
    }
    // Our wait ends now; the handler sees Aborted and returns, and the window goes after it. A port that
    // is still connecting was opened by our handler (the port is ours while it runs): that wait ends too.
    if (waiting_ || link.connecting()) link.abortWait();
}

void WindowLife::submit(SerialLink& link, const QString& key, std::function<void()> handler) {
    if (closing_ || !handler) return;
    if (link.taken()) {
        // A key already queued is ignored: submitting "refresh" twice while the port is taken
        // queues it once.
        for (const auto& q : queued_)
            if (q.first == key) return;
        queued_.append({key, std::move(handler)});
        // A single connection serves the whole queue; runQueued drops it when the queue empties.
        if (!released_)
            released_ = connect(&link, &SerialLink::released, this, [this, l = &link] { runQueued(l); });
        return;
    }
    ExchangeScope scope(window_, link);
    handler();
}

void WindowLife::runQueued(SerialLink* link) {
    // Later, from the event loop: the releasing handler has returned by then.
    QPointer<SerialLink> l(link);
    // The single-shot is bound to this object, so it is dropped if this object goes first. The
    // checks are repeated because another holder can take the link before it fires. Only one
    // handler runs per release; its own scope's end emits released again for the next one.
    QTimer::singleShot(0, this, [this, l] {
        if (!l || closing_ || queued_.isEmpty() || l->taken()) return;
        const auto next = queued_.takeFirst();
        if (queued_.isEmpty()) {
            disconnect(released_);
            released_ = {};
        }
        ExchangeScope scope(window_, *l);
        next.second();
    });
}

ExchangeScope::ExchangeScope(QObject* window, SerialLink& link)
    : life_(&WindowLife::of(window)), link_(&link) {
    ++life_->scopes_;
    ++link.holders_;
}

ExchangeScope::~ExchangeScope() {
    // released is emitted only when no exchange is in flight; otherwise ExchangeGuard's destructor
    // emits it when that exchange finishes.
    if (link_ && --link_->holders_ == 0 && !link_->busy_) emit link_->released();
    if (!life_) return;
    if (--life_->scopes_ > 0) return;
    emit life_->idle();
    // A window closed while its handlers ran is deleted here, after the outermost one has
    // returned.
    if (life_->closing_) life_->window_->deleteLater();
}

bool ExchangeScope::alive() const {
    return life_ && !life_->closing_ && link_;
}

Reply ExchangeScope::exchange(const QByteArray& payload, const ExchangeSpec& how) {
    Reply r;
    if (!alive()) {
        r.outcome = Outcome::Aborted;
        return r;
    }
    // close() aborts the link's wait only while this flag is set (or the link is still
    // connecting).
    life_->waiting_ = true;
    if (TrafficTap::listening()) {
        // The tap names the window that asked: its object name, else its class.
        ExchangeSpec tagged = how;
        tagged.window = life_->window_;
        if (tagged.source.isEmpty()) tagged.source = life_->window_->objectName();
        if (tagged.source.isEmpty()) {
            const QString className = QString::fromLatin1(life_->window_->metaObject()->className());
            // A class named "a::Panel" is tagged as "Panel".
            tagged.source = className.section(QStringLiteral("::"), -1);
        }
        r = exchangeOnce(*link_, payload, tagged);
    } else {
        r = exchangeOnce(*link_, payload, how);
    }
    // life_ can be gone if the window was deleted during the wait.
    if (life_) life_->waiting_ = false;
    // A window that closed during the wait gets Aborted, whatever the port returned.
    if (!alive()) r.outcome = Outcome::Aborted;
    return r;
}

namespace {
// Only pause adds to this process-wide total.
qint64 pausesAsked = 0;
} // namespace

qint64 ExchangeScope::pausesAskedMs() {
    return pausesAsked;
}

bool ExchangeScope::pause(int ms) {
    if (!alive()) return false;
    // The full length is counted as asked, even when an abort ends the pause early.
    pausesAsked += ms;
    QEventLoop loop;
    QTimer::singleShot(ms, Qt::PreciseTimer, &loop, &QEventLoop::quit);
    // The pause also ends early if the WindowLife is destroyed or the link is asked to abort.
    QObject::connect(life_, &QObject::destroyed, &loop, &QEventLoop::quit);
    life_->waiting_ = true;
    QObject::connect(link_, &SerialLink::abortRequested, &loop, &QEventLoop::quit);
    loop.exec();
    if (life_) life_->waiting_ = false;
    return alive();
}

} // namespace qd
