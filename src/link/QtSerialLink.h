#pragma once
#include "link/Endpoint.h"
#include "link/SerialLink.h"

class QSerialPort;

namespace qd {

class TcpTransport;

// The real port, through QSerialPort; the device comes from PortMap. Set to a network endpoint, the
// same link reaches the bus through a serial server or a Modbus TCP gateway instead (the line settings
// are then those of the line behind the server: kept and shown, never sent).
class QtSerialLink : public SerialLink {
    Q_OBJECT
public:
    explicit QtSerialLink(QObject* parent = nullptr);
    ~QtSerialLink() override;
    QString deviceName(int port) const override;
    QString portText() const override;
    QString carrier() const override;
    int takeGatewayException() override;

    // Closes the link when the endpoint changes.
    void setEndpoint(const Endpoint& endpoint);
    Endpoint endpoint() const { return endpoint_; }

protected:
    bool openDevice(int port, const LineSettings& line, int handshake, QString* error) override;
    void closeDevice() override;
    bool applyLine(const LineSettings& line, int handshake, QString* error) override;
    qint64 bytesWaiting() override;
    QByteArray takeBytes() override;
    void dropBytes() override;
    bool writeBytes(const QByteArray& bytes) override;

private:
    QSerialPort* port_;
    TcpTransport* net_;
    Endpoint endpoint_;
};

} // namespace qd
