#include "shell/BusScanner.h"

#include "core/Format.h"
#include "link/ExchangeScope.h"
#include "link/SerialLink.h"

#include <QElapsedTimer>
#include <QSettings>
#include <QTimer>

namespace qd {

QString ScanHit::rowText() const {
    return QStringLiteral("%1(0%2H)").arg(address).arg(fmt::hexNZ(address));
}
bool ScanHit::readableModel(const QString& code) {
    return fmt::readableModel(code);
}

QString ScanHit::shownModel(const QString& code) {
    return fmt::shownModel(code);
}

QString ScanHit::voltageText() const {
    return fmt::strNumber(voltageRange) + QLatin1Char('V');
}
QString ScanHit::currentText() const {
    return fmt::strNumber(currentRange) + QLatin1Char('A');
}

QString nothingFoundLine(const QString& settings, int from, int to) {
    const QString where = from == to ? QStringLiteral("address %1").arg(from)
                                     : QStringLiteral("addresses %1–%2").arg(from).arg(to);
    return QStringLiteral("no module answered at %1 on %2").arg(settings, where);
}

BusScanner::BusScanner(SerialLink& link, int start, int end, int identityStart, bool battery, QObject* parent)
    : QObject(parent), link_(link), timer_(new QTimer(this)), address_(start), end_(end),
      identityStart_(identityStart), battery_(battery) {
    timer_->setObjectName(QStringLiteral("Timer1"));
    timer_->setInterval(kIntervalMs);
    connect(timer_, &QTimer::timeout, this, &BusScanner::tick);
}

void BusScanner::setQuick(int turnaroundMs) {
    quickTurnaroundMs_ = qBound(kMinTurnaroundMs, turnaroundMs, kMaxTurnaroundMs);
}

double BusScanner::quickTimeout(const LineSettings& line, int turnaroundMs) {
    // The 8-byte request, the silence that ends it and the 21-byte reply, as on the line.
    return (8 + 3.5 + 21) * line.charMicros() / 1e6 + turnaroundMs / 1000.0;
}

double BusScanner::probeTimeout() const {
    return quick() ? quickTimeout(link_.line(), quickTurnaroundMs_) : kTimeoutSeconds;
}

namespace {
const QString kTurnaroundKey = QStringLiteral("Search/QuickTurnaroundMs");
}

int BusScanner::savedTurnaroundMs() {
    const QSettings store(QStringLiteral("QD"), QStringLiteral("QD"));
    bool ok = false;
    const int ms = store.value(kTurnaroundKey, kDefaultTurnaroundMs).toInt(&ok);
    return ok && ms >= kMinTurnaroundMs && ms <= kMaxTurnaroundMs ? ms : kDefaultTurnaroundMs;
}

void BusScanner::saveTurnaroundMs(int ms) {
    QSettings(QStringLiteral("QD"), QStringLiteral("QD"))
        .setValue(kTurnaroundKey, qBound(kMinTurnaroundMs, ms, kMaxTurnaroundMs));
}

bool BusScanner::start() {
    if (!link_.portOpen() && !link_.setPortOpen(true)) return false;
    found_ = false;
    timer_->start();
    return true;
}

void BusScanner::stop() {
    timer_->stop();
    if (inTick_) link_.abortWait();
}

bool BusScanner::running() const {
    return timer_->isActive();
}

QByteArray BusScanner::request(int address, int identityStart) {
    QByteArray r;
    r.append(static_cast<char>(address & 0xFF));
    r.append('\x03');
    r.append(static_cast<char>((identityStart >> 8) & 0xFF));
    r.append(static_cast<char>(identityStart & 0xFF));
    r.append('\x00');
    r.append('\x08');
    return r;
}

std::optional<ScanHit> BusScanner::parse(int address, const QByteArray& reply, bool battery) {
    if (reply.size() != 21) return std::nullopt;
    // A late answer from the address probed before can land in this probe's wait: it names its sender.
    if (static_cast<quint8>(reply[0]) != (address & 0xFF)) return std::nullopt;
    auto word = [&](int at) {
        return (static_cast<quint8>(reply[at]) << 8) | static_cast<quint8>(reply[at + 1]);
    };
    ScanHit hit;
    hit.address = address;
    // The list keeps text only up to a zero byte, which is how five- and four-character codes arise.
    const QByteArray chars = reply.mid(13, 6);
    const qsizetype zero = chars.indexOf('\0');
    hit.model = QString::fromLatin1(zero < 0 ? chars : chars.left(zero));
    hit.voltageRange = word(9);
    hit.currentRange = word(11);
    if (battery) {
        hit.model = QStringLiteral("BT1001");
        hit.voltageRange = 1;
        hit.currentRange = 1;
    }
    return hit;
}

void BusScanner::tick() {
    if (inTick_ || link_.taken()) {
        due_ = true; // runs as soon as the port is free (at once after our own probe)
        return;
    }
    due_ = false;
    inTick_ = true;
    QElapsedTimer took;
    took.start();
    QPointer<BusScanner> self(this);
    const int address = address_;
    emit probing(address);
    if (!self) return;
    // The window showing the scan stays until this probe is over; whatever is still waiting (a late
    // answer to an earlier probe) must not be taken for this address's.
    ExchangeScope scope(parent() ? parent() : this, link_);
    const Reply reply = scope.exchange(request(address, identityStart_),
                                       {.expect = 21, .timeout = probeTimeout(), .pumpBeforeRead = true});
    // The window closed during the wait: it goes once this probe has returned, touching nothing.
    if (!self || !scope.alive()) return;
    inTick_ = false;
    if (!timer_->isActive()) return; // stopped during the wait
    if (auto hit = parse(address, reply.bytes, battery_)) {
        found_ = true;
        emit found(*hit);
        if (!self) return;
    }
    address_ = address + 1;
    if (address_ > end_) {
        timer_->stop();
        emit finished(found_);
        return;
    }
    // A tick fell due while this one waited (Qt holds a timer back while its own slot runs), or the
    // quick search has no pacing: the next address follows at once, and the timer counts its interval
    // from there.
    if (quick() || due_ || took.elapsed() >= timer_->interval()) {
        timer_->start();
        QTimer::singleShot(0, this, &BusScanner::tick);
    }
}

} // namespace qd
