/*
 * Provides an in-process serial port: every write goes at once to the peer with the current line
 * settings, and the peer's replies come back through deliver() into a buffer that the SerialLink
 * base reads. Only the port number given at construction opens, and only while plugged in; unplug
 * empties the buffer and reports the loss through lose().
 */
#include "link/VirtualSerialLink.h"

namespace qd {

VirtualSerialLink::VirtualSerialLink(VirtualPeer* peer, int port, QObject* parent)
    : SerialLink(parent), peer_(peer), port_(port) {
    // The base starts at port 1; setCommPort moves it to the number this link answers on.
    setCommPort(port);
}

QString VirtualSerialLink::deviceName(int port) const {
    return port == port_ ? QStringLiteral("simulated bus") : QStringLiteral("none");
}

bool VirtualSerialLink::openDevice(int port, const LineSettings&, int, QString* error) {
    // A wrong number is reported before a missing device; a successful open clears bytes left from
    // before.
    if (port != port_) {
        *error = QStringLiteral("端口Com%1不存在（没有对应的串口设备）").arg(port);
        return false;
    }
    if (!plugged_) {
        *error = QStringLiteral("端口Com%1的设备不存在").arg(port);
        return false;
    }
    buffer_.clear();
    return true;
}

QByteArray VirtualSerialLink::takeBytes() {
    QByteArray out;
    out.swap(buffer_);
    return out;
}

bool VirtualSerialLink::writeBytes(const QByteArray& bytes) {
    written_ += bytes;
    // Bytes are recorded in written_ even when the peer is gone (the QPointer then reads null) and
    // the write still succeeds.
    if (peer_) peer_->fromMaster(*this, bytes, line());
    return true;
}

void VirtualSerialLink::deliver(const QByteArray& bytes) {
    // A delivery to a closed port is dropped, and an empty one raises no readyRead.
    if (!portOpen() || bytes.isEmpty()) return;
    buffer_ += bytes;
    emit readyRead();
}

void VirtualSerialLink::unplug() {
    plugged_ = false;
    buffer_.clear();
    lose(QStringLiteral("串口设备已断开"));
}

} // namespace qd
