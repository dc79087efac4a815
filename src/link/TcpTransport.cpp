#include "link/TcpTransport.h"

#include "link/ModbusCrc.h"

#include <QEventLoop>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>

namespace qd {

TcpTransport::TcpTransport(QObject* parent) : QObject(parent), socket_(new QTcpSocket(this)) {
    connect(socket_, &QTcpSocket::readyRead, this, &TcpTransport::onReadyRead);
    connect(socket_, &QTcpSocket::disconnected, this, &TcpTransport::onDisconnected);
    connect(socket_, &QTcpSocket::errorOccurred, this, [this](QAbstractSocket::SocketError) {
        if (socket_->state() == QAbstractSocket::UnconnectedState) onDisconnected();
    });
}

TcpTransport::~TcpTransport() {
    closing_ = true;
}

QString TcpTransport::failureText(const QString& reason) const {
    const QString what = endpoint_.kind == Endpoint::Kind::ModbusTcp ? QStringLiteral("Modbus TCP网关")
                                                                     : QStringLiteral("网络串口服务器");
    return QStringLiteral("无法连接%1 %2: %3").arg(what, endpoint_.hostPort(), reason);
}

bool TcpTransport::connected() const {
    return socket_->state() == QAbstractSocket::ConnectedState;
}

bool TcpTransport::open(QString* error) {
    closing_ = true;
    socket_->abort();
    closing_ = false;
    buffer_.clear();
    raw_.clear();
    aborted_ = false;
    lastAttempt_.start();
    socket_->connectToHost(endpoint_.host, endpoint_.port);
    if (socket_->state() != QAbstractSocket::ConnectedState) {
        // The wait sleeps on the socket, a monotonic deadline and an abort, like the wait for a reply.
        QEventLoop loop;
        QTimer deadline;
        deadline.setSingleShot(true);
        connect(&deadline, &QTimer::timeout, &loop, &QEventLoop::quit);
        connect(socket_, &QTcpSocket::connected, &loop, &QEventLoop::quit);
        connect(socket_, &QTcpSocket::errorOccurred, &loop, &QEventLoop::quit);
        connect(this, &TcpTransport::aborting, &loop, &QEventLoop::quit);
        deadline.start(kConnectMs);
        loop.exec();
    }
    if (socket_->state() == QAbstractSocket::ConnectedState) {
        // Requests are small and each one waits for its reply: no coalescing.
        socket_->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        wanted_ = true;
        return true;
    }
    QString reason;
    if (aborted_)
        reason = QStringLiteral("连接已中止");
    else if (socket_->error() == QAbstractSocket::HostNotFoundError)
        reason = QStringLiteral("找不到主机");
    else if (socket_->error() == QAbstractSocket::ConnectionRefusedError)
        reason = QStringLiteral("连接被拒绝");
    else if (socket_->state() != QAbstractSocket::UnconnectedState)
        reason = QStringLiteral("连接超时");
    else
        reason = socket_->errorString();
    closing_ = true;
    socket_->abort();
    closing_ = false;
    if (error) *error = failureText(reason);
    return false;
}

void TcpTransport::close() {
    wanted_ = false;
    broken_ = false;
    closing_ = true;
    socket_->abort();
    closing_ = false;
    buffer_.clear();
    raw_.clear();
    awaiting_ = false;
    emit aborting();
}

void TcpTransport::abortConnect() {
    aborted_ = true;
    emit aborting();
}

void TcpTransport::onDisconnected() {
    if (closing_ || !wanted_ || broken_) return;
    broken_ = true;
    raw_.clear();
    awaiting_ = false;
    emit dropped(QStringLiteral("网络连接已断开: %1").arg(endpoint_.hostPort()));
}

QByteArray TcpTransport::take() {
    QByteArray out;
    out.swap(buffer_);
    return out;
}

void TcpTransport::drop() {
    // A close or late bytes the event loop has not delivered yet are taken in now, then dropped. The
    // start of an MBAP frame not yet whole stays: the rest of it follows, and its transaction id then
    // tells it stale; without it, that rest would be read as a header.
    if (connected()) socket_->waitForReadyRead(0);
    buffer_.clear();
}

int TcpTransport::takeGatewayException() {
    const int code = gatewayException_;
    gatewayException_ = -1;
    return code;
}

bool TcpTransport::send(const QByteArray& frame, bool endsWithCrc, QString* error) {
    gatewayException_ = -1;
    if (!connected()) {
        if (lastAttempt_.isValid() && lastAttempt_.elapsed() < kReconnectMs) {
            if (error) *error = QStringLiteral("网络连接已断开: %1").arg(endpoint_.hostPort());
            return false;
        }
        if (!open(error)) return false;
        if (broken_) {
            broken_ = false;
            emit restored(QStringLiteral("网络连接已恢复: %1").arg(endpoint_.hostPort()));
        }
    }
    QByteArray wire;
    if (endpoint_.kind == Endpoint::Kind::ModbusTcp) {
        if (frame.size() < 2) return true;
        // Unit id = the module address; the PDU is what lies between it and the CRC. A request that
        // carries its CRC inside and none at the end goes as it is.
        const QByteArray pdu = frame.mid(1, frame.size() - 1 - (endsWithCrc ? 2 : 0));
        ++transaction_;
        uchar head[7];
        qToBigEndian<quint16>(transaction_, head);
        qToBigEndian<quint16>(0, head + 2);
        qToBigEndian<quint16>(static_cast<quint16>(pdu.size() + 1), head + 4);
        head[6] = static_cast<uchar>(frame[0]);
        wire = QByteArray(reinterpret_cast<const char*>(head), 7) + pdu;
        awaiting_ = true;
        awaitedFunction_ = static_cast<quint8>(frame[1]);
    } else {
        wire = frame;
    }
    if (socket_->write(wire) != wire.size()) {
        if (error) *error = socket_->errorString();
        return false;
    }
    socket_->flush();
    return true;
}

void TcpTransport::onReadyRead() {
    const QByteArray data = socket_->readAll();
    if (data.isEmpty()) return;
    if (endpoint_.kind == Endpoint::Kind::ModbusTcp) {
        raw_ += data;
        parseMbap();
        return;
    }
    buffer_ += data;
    emit readyRead();
}

void TcpTransport::parseMbap() {
    bool more = false;
    while (raw_.size() >= 7) {
        const auto* p = reinterpret_cast<const uchar*>(raw_.constData());
        const quint16 tid = qFromBigEndian<quint16>(p);
        const quint16 protocol = qFromBigEndian<quint16>(p + 2);
        const int length = qFromBigEndian<quint16>(p + 4);
        if (protocol != 0 || length < 2 || length > 254) {
            // Not a frame boundary: nothing after it can be trusted to start one.
            raw_.clear();
            break;
        }
        if (raw_.size() < 6 + length) break;
        const QByteArray unit = raw_.mid(6, 1);
        const QByteArray pdu = raw_.mid(7, length - 1);
        raw_.remove(0, 6 + length);
        // Another transaction's reply is stale (an exchange that timed out before it came).
        if (!awaiting_ || tid != transaction_) continue;
        awaiting_ = false;
        const int function = static_cast<quint8>(pdu[0]);
        const int code = pdu.size() == 2 ? static_cast<quint8>(pdu[1]) : -1;
        if (awaitedFunction_ < 0x80 && function == (awaitedFunction_ | 0x80) &&
            (code == 0x0A || code == 0x0B)) {
            // The gateway's own word that the module did not answer: a silent module.
            gatewayException_ = code;
            continue;
        }
        buffer_ += withCrc(unit + pdu);
        more = true;
    }
    if (more) emit readyRead();
}

} // namespace qd
