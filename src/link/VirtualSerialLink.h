#pragma once
#include "link/SerialLink.h"

#include <QPointer>

namespace qd {

class VirtualSerialLink;

// Whatever sits on the far side of a virtual port (the simulated bus).
class VirtualPeer : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;
    // Bytes the master wrote, with the line settings it wrote them at. Replies go back through deliver().
    virtual void fromMaster(VirtualSerialLink& port, const QByteArray& bytes, const LineSettings& line) = 0;
};

// An in-process port: one port number leads to the peer, every other number has no device.
class VirtualSerialLink : public SerialLink {
    Q_OBJECT
public:
    explicit VirtualSerialLink(VirtualPeer* peer, int port = 1, QObject* parent = nullptr);
    QString deviceName(int port) const override;

    // Bytes from the peer arrive in the input buffer (dropped while the port is closed).
    void deliver(const QByteArray& bytes);
    // The adapter is pulled out (port closed, loss reported) or plugged back in.
    void unplug();
    void plugIn() { plugged_ = true; }
    QByteArray written() const { return written_; } // everything ever written, for tests
    void clearWritten() { written_.clear(); }

protected:
    bool openDevice(int port, const LineSettings& line, int handshake, QString* error) override;
    void closeDevice() override {}
    bool applyLine(const LineSettings&, int, QString*) override { return true; }
    qint64 bytesWaiting() override { return buffer_.size(); }
    QByteArray takeBytes() override;
    void dropBytes() override { buffer_.clear(); }
    bool writeBytes(const QByteArray& bytes) override;

private:
    QPointer<VirtualPeer> peer_;
    int port_;
    bool plugged_ = true;
    QByteArray buffer_;
    QByteArray written_;
};

} // namespace qd
