/*
 * Implements the SerialLink device operations over either a QSerialPort or a TcpTransport;
 * endpoint_.network() picks one on every call. Both objects exist from construction, and both
 * readyRead signals feed the one SerialLink::readyRead that waits listen to. The transport's
 * dropped and restored signals are forwarded, and a serial resource error while the port is open
 * becomes lose(). Line settings reach only the serial port. For a network endpoint, opening,
 * reading and writing go to the transport, and each write tells it whether the request ends with a
 * CRC.
 */
#include "link/QtSerialLink.h"

#include "link/PortMap.h"
#include "link/TcpTransport.h"

#include <QFileInfo>
#include <QSerialPort>

namespace qd {

QtSerialLink::QtSerialLink(QObject* parent)
    : SerialLink(parent), port_(new QSerialPort(this)), net_(new TcpTransport(this)) {
    connect(net_, &TcpTransport::readyRead, this, &SerialLink::readyRead);
    connect(net_, &TcpTransport::dropped, this, &SerialLink::dropped);
    connect(net_, &TcpTransport::restored, this, &SerialLink::restored);
    // A window closing ends a connect attempt as it ends a wait for a reply.
    connect(this, &SerialLink::abortRequested, net_, &TcpTransport::abortConnect);
    connect(port_, &QSerialPort::readyRead, this, &SerialLink::readyRead);
    connect(port_, &QSerialPort::errorOccurred, this, [this](QSerialPort::SerialPortError e) {
        // A pulled adapter shows up as a resource error; anything else is reported by the call that failed.
        if (e == QSerialPort::ResourceError && port_->isOpen())
            lose(QStringLiteral("串口设备已断开: %1").arg(port_->errorString()));
    });
}

QtSerialLink::~QtSerialLink() = default;

void QtSerialLink::setEndpoint(const Endpoint& endpoint) {
    // An equal endpoint leaves an open link alone. A new one closes the link first, so nothing
    // stays open toward the old endpoint.
    if (endpoint == endpoint_) return;
    if (portOpen()) setPortOpen(false);
    endpoint_ = endpoint;
    net_->setEndpoint(endpoint);
}

QString QtSerialLink::portText() const {
    return endpoint_.network() ? endpoint_.hostPort() : SerialLink::portText();
}

QString QtSerialLink::carrier() const {
    return endpoint_.kind == Endpoint::Kind::ModbusTcp ? QStringLiteral("MBAP") : QString();
}

int QtSerialLink::takeGatewayException() {
    return net_->takeGatewayException();
}

QString QtSerialLink::deviceName(int port) const {
    // With a network endpoint the port number is ignored; an unmapped serial number shows "none".
    if (endpoint_.network()) return endpoint_.url();
    const QString d = PortMap::instance().device(port);
    return d.isEmpty() ? QStringLiteral("none") : d;
}

bool QtSerialLink::applyLine(const LineSettings& line, int handshake, QString* error) {
    // Returning true lets setSettings and setHandshaking store their values while a network link
    // is open.
    if (endpoint_.network()) return true; // the server's own line; nothing to send it
    // && stops at the first setter that fails, so errorString describes that failure.
    bool ok = port_->setBaudRate(line.baud) &&
              port_->setDataBits(static_cast<QSerialPort::DataBits>(line.dataBits));
    QSerialPort::Parity parity = QSerialPort::NoParity;
    // 'n' and any unknown letter fall through to NoParity.
    switch (line.parity) {
    case 'e':
        parity = QSerialPort::EvenParity;
        break;
    case 'o':
        parity = QSerialPort::OddParity;
        break;
    case 'm':
        parity = QSerialPort::MarkParity;
        break;
    case 's':
        parity = QSerialPort::SpaceParity;
        break;
    default:
        break;
    }
    ok = ok && port_->setParity(parity);
    // Anything but "2" maps to OneStop; SerialLink::setSettings already refuses "1.5".
    ok = ok && port_->setStopBits(line.stopBits == QLatin1String("2") ? QSerialPort::TwoStop
                                                                      : QSerialPort::OneStop);
    // SerialLink::setHandshaking refuses RtsXonXoff, so only these three cases reach here.
    const auto flow = handshake == XonXoff ? QSerialPort::SoftwareControl
                      : handshake == Rts   ? QSerialPort::HardwareControl
                                           : QSerialPort::NoFlowControl;
    ok = ok && port_->setFlowControl(flow);
    if (!ok && error) *error = QStringLiteral("串口参数设置失败: %1").arg(port_->errorString());
    return ok;
}

bool QtSerialLink::openDevice(int port, const LineSettings& line, int handshake, QString* error) {
    if (endpoint_.network()) return net_->open(error);
    const QString device = PortMap::instance().device(port);
    if (device.isEmpty()) {
        *error = QStringLiteral("端口Com%1不存在（没有对应的串口设备）").arg(port);
        return false;
    }
    port_->setPortName(device);
    if (!port_->open(QIODevice::ReadWrite)) {
        const auto e = port_->error();
        // The error text depends on the failure: missing permission, a missing device, or anything
        // else with Qt's own message.
        if (e == QSerialPort::PermissionError) {
#ifdef Q_OS_LINUX
            *error =
                QStringLiteral("没有权限打开%1。请把当前用户加入dialout组（sudo usermod -aG dialout $USER），"
                               "然后重新登录。")
                    .arg(device);
#else
            *error = QStringLiteral("没有权限打开%1，端口可能已被其他程序占用。").arg(device);
#endif
        } else if (e == QSerialPort::DeviceNotFoundError || !QFileInfo::exists(device)) {
            *error = QStringLiteral("端口Com%1的设备%2不存在").arg(port).arg(device);
        } else {
            *error = QStringLiteral("无法打开%1: %2").arg(device, port_->errorString());
        }
        return false;
    }
    // The port is closed again so a half-configured port does not stay open.
    if (!applyLine(line, handshake, error)) {
        port_->close();
        return false;
    }
    // Bytes buffered before the settings were applied are discarded.
    port_->clear();
    return true;
}

void QtSerialLink::closeDevice() {
    net_->close();
    if (port_->isOpen()) port_->close();
}

qint64 QtSerialLink::bytesWaiting() {
    if (endpoint_.network()) return net_->waiting();
    // QSerialPort only learns of new bytes from the event loop; the wait pumps it.
    return port_->bytesAvailable();
}

QByteArray QtSerialLink::takeBytes() {
    if (endpoint_.network()) return net_->take();
    return port_->readAll();
}

void QtSerialLink::dropBytes() {
    if (endpoint_.network()) return net_->drop();
    // readAll empties what Qt has buffered, and clear empties the driver's input buffer.
    port_->readAll();
    port_->clear(QSerialPort::Input);
}

bool QtSerialLink::writeBytes(const QByteArray& bytes) {
    if (endpoint_.network()) {
        QString why;
        if (net_->send(bytes, requestEndsWithCrc(), &why)) return true;
        setError(why);
        return false;
    }
    // A short write counts as a failure.
    if (port_->write(bytes) != bytes.size()) {
        setError(port_->errorString());
        return false;
    }
    return true;
}

} // namespace qd
