/*
 * Serves a simulated bus over a Unix pseudo-terminal. start opens the master and slave ends, puts
 * the slave in raw mode, points a symlink at the slave and watches the master for input.
 * readMaster gathers incoming bytes and restarts a single-shot silence timer. When the timer
 * fires, frameEnded hands the whole request to the bus, reports it through requestServed and
 * writes the reply to the master after the delay the bus asks for. stop undoes start and is
 * reached both from failures inside start and from the destructor, so it must cope with a
 * half-opened state.
 */
#include "sim/PtyServer.h"

#include "sim/Bus.h"
#include "sim/LineDelay.h"

#include <QFile>
#include <QPointer>
#include <QSocketNotifier>
#include <QTimer>
#include <cerrno>
#include <cmath>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>
#endif

namespace qd::sim {

PtyServer::PtyServer(Bus& bus, const LineSettings& line, QObject* parent)
    : QObject(parent), bus_(bus), line_(line), silence_(new QTimer(this)) {
    // Single-shot, so each burst of bytes ends in exactly one frameEnded; precise, because the
    // silence can be as short as 2 ms.
    silence_->setSingleShot(true);
    silence_->setTimerType(Qt::PreciseTimer);
    connect(silence_, &QTimer::timeout, this, &PtyServer::frameEnded);
}

PtyServer::~PtyServer() {
    stop();
}

int PtyServer::silenceMs() const {
    // The time is rounded up to whole milliseconds. If charMicros() gives 1042, 3.5 × 1042 ÷ 1000
    // = 3.647, so the silence is 4 ms.
    return qMax(2, static_cast<int>(std::ceil(3.5 * line_.charMicros() / 1000.0)));
}

#ifdef Q_OS_UNIX
bool PtyServer::start(const QString& linkPath, QString* error) {
    // The errno text is formatted before stop runs, since stop's close and unlink calls could
    // overwrite errno. Returning false lets each step end with return fail(...).
    auto fail = [&](const QString& what) {
        if (error) *error = QStringLiteral("%1: %2").arg(what, QString::fromLocal8Bit(std::strerror(errno)));
        stop();
        return false;
    };
    master_ = ::posix_openpt(O_RDWR | O_NOCTTY);
    if (master_ < 0) return fail(QStringLiteral("posix_openpt"));
    if (::grantpt(master_) != 0 || ::unlockpt(master_) != 0) return fail(QStringLiteral("grantpt/unlockpt"));
    const char* name = ::ptsname(master_);
    if (!name) return fail(QStringLiteral("ptsname"));
    device_ = QString::fromLocal8Bit(name);
    slave_ = ::open(name, O_RDWR | O_NOCTTY);
    if (slave_ < 0) return fail(QStringLiteral("open %1").arg(device_));
    // Raw bytes both ways: no echo, no line editing, no CR/LF translation.
    termios tio{};
    // If tcgetattr fails, the slave keeps its default line settings and nothing is reported.
    if (::tcgetattr(slave_, &tio) == 0) {
        ::cfmakeraw(&tio);
        ::tcsetattr(slave_, TCSANOW, &tio);
    }
    ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);

    const QByteArray path = QFile::encodeName(linkPath);
    ::unlink(path.constData());
    if (::symlink(name, path.constData()) != 0) return fail(QStringLiteral("symlink %1").arg(linkPath));
    // link_ is set only after the symlink succeeds, so stop only removes a link this server
    // created.
    link_ = linkPath;

    notifier_ = new QSocketNotifier(master_, QSocketNotifier::Read, this);
    connect(notifier_, &QSocketNotifier::activated, this, &PtyServer::readMaster);
    return true;
}

void PtyServer::stop() {
    // The timer and notifier go before the descriptors are closed, so no frameEnded or readMaster
    // runs on a closed pty.
    silence_->stop();
    delete notifier_;
    notifier_ = nullptr;
    if (!link_.isEmpty()) ::unlink(QFile::encodeName(link_).constData());
    link_.clear();
    if (slave_ >= 0) ::close(slave_);
    if (master_ >= 0) ::close(master_);
    // -1 marks both ends as closed; the delayed reply checks master_ for this.
    slave_ = master_ = -1;
}

void PtyServer::readMaster() {
    char buffer[512];
    for (;;) {
        const ssize_t n = ::read(master_, buffer, sizeof buffer);
        if (n <= 0) break;
        frame_.append(buffer, n);
    }
    // Every byte restarts the silence that ends the request.
    if (!frame_.isEmpty()) {
        // lastByte_ restarts on every read, so at frameEnded it holds the time since the final
        // byte.
        lastByte_.start();
        silence_->start(silenceMs());
    }
}

void PtyServer::frameEnded() {
    // The buffer is copied and cleared first, so bytes arriving while the bus works start a new
    // request.
    const QByteArray request = frame_;
    frame_.clear();
    // The request crossed the pty at once; the silence that ended it has already passed.
    double micros = 0;
    const QByteArray reply =
        bus_.respondAfterArrival(request, line_, lastByte_.nsecsElapsed() / 1000.0, &micros);
    emit requestServed(request, reply);
    if (reply.isEmpty()) return;
    // The QPointer lets the delayed write notice that the server was destroyed. The master_ check
    // covers a stop in the meantime.
    QPointer<PtyServer> self(this);
    afterMicros(this, micros, [self, reply] {
        if (!self || self->master_ < 0) return;
        qsizetype done = 0;
        // Partial writes are continued from `done`. EINTR retries, and any other failure or
        // zero-byte write drops the rest of the reply.
        while (done < reply.size()) {
            const ssize_t n = ::write(self->master_, reply.constData() + done, reply.size() - done);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            done += n;
        }
    });
}

#else
// No pseudo-terminals here: the simulated bus is reachable in-process only (--demo).
bool PtyServer::start(const QString&, QString* error) {
    if (error) *error = QStringLiteral("pseudo-terminals are not available on this system");
    return false;
}
void PtyServer::stop() {}
void PtyServer::readMaster() {}
void PtyServer::frameEnded() {}
#endif

} // namespace qd::sim
