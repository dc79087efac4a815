/*
 * Holds the device-independent state of the link: port number, line settings, handshake, open flag
 * and last error. Device work is left to the virtual openDevice, closeDevice, applyLine,
 * bytesWaiting, takeBytes, dropBytes and writeBytes. A setter that fails puts its reason in error_
 * and keeps the old value. Closing, by request or through lose, emits openChanged(false); a
 * requested close also emits abortRequested.
 */
#include "link/SerialLink.h"

namespace qd {

SerialLink::SerialLink(QObject* parent) : QObject(parent) {}
SerialLink::~SerialLink() = default;

bool SerialLink::setCommPort(int port) {
    if (open_) {
        error_ = QStringLiteral("端口已打开，不能更改端口号");
        return false;
    }
    // Port numbers from 1 to 255 are accepted.
    if (port < 1 || port > 255) {
        error_ = QStringLiteral("无效的端口号: %1").arg(port);
        return false;
    }
    port_ = port;
    return true;
}

bool SerialLink::setSettings(const QString& text) {
    QString why;
    const auto parsed = LineSettings::parse(text, &why);
    if (!parsed) {
        error_ = why;
        return false;
    }
    // What a PC serial port cannot do is refused here, before any device sees it.
    if (parsed->dataBits < 5) {
        error_ = QStringLiteral("串口不支持%1位数据位，请选择5到8位").arg(parsed->dataBits);
        return false;
    }
    if (parsed->stopBits == QLatin1String("1.5")) {
        error_ = QStringLiteral("串口不支持1.5位停止位，请选择1或2位");
        return false;
    }
    // On an open port the new settings reach the device first, and line_ changes only if that
    // succeeds; on a closed port they are only stored, and openDevice applies them later.
    if (open_ && !applyLine(*parsed, handshake_, &error_)) return false;
    line_ = *parsed;
    return true;
}

bool SerialLink::setHandshaking(int mode) {
    if (mode < NoHandshake || mode > RtsXonXoff) {
        error_ = QStringLiteral("无效的流量控制: %1").arg(mode);
        return false;
    }
    // RtsXonXoff passes the range check but is refused here.
    if (mode == RtsXonXoff) {
        error_ = QStringLiteral("串口不支持同时使用RTS和Xon/Xoff流量控制");
        return false;
    }
    if (open_ && !applyLine(line_, mode, &error_)) return false;
    handshake_ = mode;
    return true;
}

bool SerialLink::setPortOpen(bool open) {
    if (open == open_) return true;
    if (open) {
        // connecting_ is set only while openDevice runs; WindowLife::close checks it to abort a
        // connect attempt.
        connecting_ = true;
        const bool opened = openDevice(port_, line_, handshake_, &error_);
        connecting_ = false;
        if (!opened) return false;
        open_ = true;
    } else {
        closeDevice();
        open_ = false;
        // Emitted after closing so any waitForBytes loop ends as Aborted.
        emit abortRequested();
    }
    emit openChanged(open_);
    return true;
}

int SerialLink::inBufferCount() {
    // A closed link reports 0 waiting bytes.
    return open_ ? static_cast<int>(bytesWaiting()) : 0;
}

void SerialLink::discardInput() {
    if (open_) dropBytes();
}

bool SerialLink::output(const QByteArray& bytes) {
    // A second request on the line before the awaited reply is an overlap, however it was sent.
    if (busy_ && ++writesThisExchange_ > 1) ++overlaps_;
    if (!open_) {
        error_ = QStringLiteral("端口未打开");
        return false;
    }
    return writeBytes(bytes);
}

QByteArray SerialLink::input() {
    return open_ ? takeBytes() : QByteArray();
}

void SerialLink::lose(const QString& description) {
    // A second loss on an already closed link is ignored, so deviceLost is emitted once.
    if (!open_) return;
    closeDevice();
    open_ = false;
    error_ = description;
    emit deviceLost(description);
    emit openChanged(false);
}

} // namespace qd
