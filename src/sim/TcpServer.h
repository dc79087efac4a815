#pragma once
#include "link/LineSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QHostAddress>
#include <QObject>
#include <QPointer>
#include <QString>

class QTcpServer;
class QTcpSocket;
class QTimer;

namespace qd::sim {

class Bus;

// Serves a simulated bus over TCP the way a device in front of an RS-485 line does: as a transparent
// serial server (RTU frames, a request ends with the line's silence) or as a Modbus TCP gateway (MBAP;
// a silent module is answered with the gateway exception 0B). Replies keep the line timing of the
// settings given. One client at a time: a second connection is accepted and closed at once.
class TcpServer : public QObject {
    Q_OBJECT
public:
    TcpServer(Bus& bus, const LineSettings& line, bool gateway, QObject* parent = nullptr);
    ~TcpServer() override;

    // Port 0 takes any free port; port() tells which.
    bool listen(const QHostAddress& address, quint16 port, QString* error = nullptr);
    quint16 port() const;
    // The client in service, if any, is dropped.
    void dropClient();

signals:
    void refused(const QString& peer);
    void requestServed(const QByteArray& request, const QByteArray& reply);

private:
    void accept();
    void readClient();
    void frameEnded();
    void serveRtu(const QByteArray& request);
    void parseMbap();
    void send(const QByteArray& bytes, double micros);

    Bus& bus_;
    LineSettings line_;
    bool gateway_;
    QTcpServer* server_;
    QPointer<QTcpSocket> client_;
    QTimer* silence_;
    QByteArray frame_;
    QElapsedTimer lastByte_;
};

} // namespace qd::sim
