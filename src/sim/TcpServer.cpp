/*
 * Serves the simulated bus over TCP to one connected client at a time. In raw mode readClient
 * treats the stream as an RTU line and a single-shot silence timer ends each request. serveRtu
 * then asks the bus for a reply, and send writes it after the bus's delay. In gateway mode
 * parseMbap cuts Modbus TCP frames from the stream, adds the CRC the line would carry and wraps
 * the reply back in an MBAP header. If the module stays silent, it returns an exception instead.
 * Both modes report each request and reply through requestServed.
 */
#include "sim/TcpServer.h"

#include "link/ModbusCrc.h"
#include "sim/Bus.h"
#include "sim/LineDelay.h"

#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QtEndian>
#include <cmath>

namespace qd::sim {

TcpServer::TcpServer(Bus& bus, const LineSettings& line, bool gateway, QObject* parent)
    : QObject(parent), bus_(bus), line_(line), gateway_(gateway), server_(new QTcpServer(this)),
      silence_(new QTimer(this)) {
    silence_->setSingleShot(true);
    silence_->setTimerType(Qt::PreciseTimer);
    connect(silence_, &QTimer::timeout, this, &TcpServer::frameEnded);
    connect(server_, &QTcpServer::newConnection, this, &TcpServer::accept);
}

TcpServer::~TcpServer() = default;

bool TcpServer::listen(const QHostAddress& address, quint16 port, QString* error) {
    if (server_->listen(address, port)) return true;
    if (error) *error = server_->errorString();
    return false;
}

quint16 TcpServer::port() const {
    return server_->serverPort();
}

void TcpServer::dropClient() {
    if (client_) client_->abort();
}

void TcpServer::accept() {
    while (QTcpSocket* socket = server_->nextPendingConnection()) {
        // A second connection is refused while the current client is still connected. A client
        // that has gone is replaced, and its partial frame and pending timer are dropped so they
        // cannot merge with the new client's bytes.
        if (client_ && client_->state() == QAbstractSocket::ConnectedState) {
            emit refused(
                QStringLiteral("%1:%2").arg(socket->peerAddress().toString()).arg(socket->peerPort()));
            socket->abort();
            socket->deleteLater();
            continue;
        }
        if (client_) client_->deleteLater();
        client_ = socket;
        frame_.clear();
        silence_->stop();
        socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        connect(socket, &QTcpSocket::readyRead, this, &TcpServer::readClient);
        connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
    }
}

void TcpServer::readClient() {
    if (!client_) return;
    frame_ += client_->readAll();
    if (gateway_) {
        parseMbap();
        return;
    }
    // The request goes on the line as it comes; the module takes the silence after it as its end.
    if (!frame_.isEmpty()) {
        lastByte_.start();
        // This uses the same silence as the pseudo-terminal server: 3.5 character times rounded up
        // to milliseconds, at least 2 ms.
        silence_->start(qMax(2, static_cast<int>(std::ceil(3.5 * line_.charMicros() / 1000.0))));
    }
}

void TcpServer::frameEnded() {
    const QByteArray request = frame_;
    frame_.clear();
    serveRtu(request);
}

void TcpServer::serveRtu(const QByteArray& request) {
    double micros = 0;
    const QByteArray reply =
        bus_.respondAfterArrival(request, line_, lastByte_.nsecsElapsed() / 1000.0, &micros);
    emit requestServed(request, reply);
    if (reply.isEmpty()) return;
    send(reply, micros);
}

void TcpServer::parseMbap() {
    // The MBAP header is transaction id, protocol id and length, followed by the unit byte, so
    // seven bytes are the least to inspect. The length counts the unit plus the PDU, hence 2 to
    // 254.
    while (frame_.size() >= 7) {
        const auto* p = reinterpret_cast<const uchar*>(frame_.constData());
        const quint16 tid = qFromBigEndian<quint16>(p);
        const int length = qFromBigEndian<quint16>(p + 4);
        if (qFromBigEndian<quint16>(p + 2) != 0 || length < 2 || length > 254) {
            // A nonzero protocol id or an impossible length means the framing is lost, so the
            // whole buffer is discarded.
            frame_.clear();
            return;
        }
        // The frame is incomplete, so it is left buffered until more bytes arrive.
        if (frame_.size() < 6 + length) return;
        const QByteArray unitAndPdu = frame_.mid(6, length);
        frame_.remove(0, 6 + length);

        // The gateway puts the CRC on the line, except on requests that carry it inside already (the
        // nine-byte calibration steps: address, CE, group, code, the CRC of those four, data).
        QByteArray request = unitAndPdu;
        // For a nine-byte 0xCE frame, bytes 4 and 5 must equal the CRC of bytes 0-3 for the frame
        // to go to the bus unchanged.
        const bool crcInside = request.size() == 9 && static_cast<quint8>(request[1]) == 0xCE &&
                               withCrc(request.left(4)) == request.left(6);
        if (!crcInside) request = withCrc(request);
        double delayMicros = 0;
        bool late = false;
        const QByteArray reply = bus_.respond(request, line_, &delayMicros, &late);
        emit requestServed(request, reply);
        // This is the time the request itself would take on the line, scaled like the bus's own
        // delays.
        const double requestMicros = bus_.timeScale() * line_.charMicros() * request.size();
        uchar head[6];
        qToBigEndian<quint16>(tid, head);
        qToBigEndian<quint16>(0, head + 2);
        QByteArray body;
        double micros = requestMicros + delayMicros;
        // Address, function and CRC make four bytes, so anything shorter counts as no answer.
        if (reply.size() >= 4) {
            body = reply.chopped(2); // unit id and PDU: the line's CRC stays behind
        } else {
            // Nothing from the module within the gateway's own wait: "target failed to respond".
            body = unitAndPdu.left(1);
            // The exception echoes the unit and sets the top bit of the function: function 0x03
            // becomes 0x83, followed by code 0x0B. The reply waits the request time plus 100 ms,
            // scaled.
            body.append(static_cast<char>(static_cast<quint8>(unitAndPdu[1]) | 0x80));
            body.append('\x0B');
            micros = requestMicros + 100 * 1000.0 * bus_.timeScale();
        }
        // A late module adds a further 1.5 s, unscaled.
        if (late) micros += 1500 * 1000.0;
        // The length field counts the unit byte and the PDU, which is exactly the body.
        qToBigEndian<quint16>(static_cast<quint16>(body.size()), head + 4);
        send(QByteArray(reinterpret_cast<const char*>(head), 6) + body, micros);
    }
}

void TcpServer::send(const QByteArray& bytes, double micros) {
    // The target is captured now, so a delayed reply goes only to the client that sent the
    // request, and not if that client has gone or been replaced.
    QPointer<QTcpSocket> to(client_);
    afterMicros(this, micros, [to, bytes] {
        if (to && to->state() == QAbstractSocket::ConnectedState) to->write(bytes);
    });
}

} // namespace qd::sim
