#pragma once
#include "link/SerialLink.h"

class QSerialPort;

namespace qd {

// The real port, through QSerialPort; the device comes from PortMap.
class QtSerialLink : public SerialLink {
    Q_OBJECT
public:
    explicit QtSerialLink(QObject* parent = nullptr);
    ~QtSerialLink() override;
    QString deviceName(int port) const override;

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
};

} // namespace qd
