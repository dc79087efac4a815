#pragma once
#include "link/Endpoint.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTcpSocket;

namespace qd {

// The network path to the bus, below an open link: a transparent serial server (RTU frames as they
// are) or a Modbus TCP gateway (MBAP). Replies are kept in RTU form, so the exchange judges them by
// length as on the serial line. A broken connection leaves the link open: the next request reconnects,
// at most once a second.
class TcpTransport : public QObject {
    Q_OBJECT
public:
    // How long one connect attempt may take.
    static constexpr int kConnectMs = 3000;
    // The shortest time between two connect attempts.
    static constexpr int kReconnectMs = 1000;

    explicit TcpTransport(QObject* parent = nullptr);
    ~TcpTransport() override;

    void setEndpoint(const Endpoint& e) { endpoint_ = e; }
    const Endpoint& endpoint() const { return endpoint_; }

    // Connects, waiting on an event loop until connected, refused, kConnectMs or abortConnect().
    bool open(QString* error);
    void close();
    bool connected() const;

    qint64 waiting() const { return buffer_.size(); }
    QByteArray take();
    // Everything received so far is stale; a close the server sent meanwhile is noticed here.
    void drop();
    // One request in RTU form. `endsWithCrc`: its last two bytes are a CRC a gateway does not want.
    bool send(const QByteArray& frame, bool endsWithCrc, QString* error);
    // The gateway's exception code (0x0A, 0x0B) to the last request, or -1; reading clears it.
    int takeGatewayException();

public slots:
    void abortConnect();

signals:
    void readyRead();
    // The connection broke while the link was open.
    void dropped(const QString& description);
    // A request found the connection broken and connected again.
    void restored(const QString& description);
    void aborting();

private:
    void onReadyRead();
    void onDisconnected();
    void parseMbap();
    QString failureText(const QString& reason) const;

    Endpoint endpoint_;
    QTcpSocket* socket_;
    QByteArray buffer_;   // replies in RTU form
    QByteArray raw_;      // MBAP bytes not yet a whole frame
    bool wanted_ = false; // the link is open: a break is reported and mended
    bool broken_ = false; // a break was reported and not yet mended
    bool closing_ = false;
    bool aborted_ = false;
    QElapsedTimer lastAttempt_;
    quint16 transaction_ = 0;
    bool awaiting_ = false;    // a reply to `transaction_` is still welcome
    int awaitedFunction_ = -1; // the request's function code
    int gatewayException_ = -1;
};

} // namespace qd
