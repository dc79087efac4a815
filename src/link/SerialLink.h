#pragma once
#include "link/LineSettings.h"

#include <QByteArray>
#include <QObject>
#include <QString>

namespace qd {

// The one serial port of the tool, with the properties the windows use. Setters that the port cannot
// honour return false and leave a description in errorString(); callers show it.
class SerialLink : public QObject {
    Q_OBJECT
    Q_PROPERTY(int CommPort READ commPort)
    Q_PROPERTY(QString Settings READ settings)
    Q_PROPERTY(int Handshaking READ handshaking)
    Q_PROPERTY(bool PortOpen READ portOpen)
    Q_PROPERTY(int InBufferCount READ inBufferCount)
public:
    enum Handshake { NoHandshake = 0, XonXoff = 1, Rts = 2, RtsXonXoff = 3 };

    explicit SerialLink(QObject* parent = nullptr);
    ~SerialLink() override;

    int commPort() const { return port_; }
    bool setCommPort(int port);
    QString settings() const { return line_.text(); }
    LineSettings line() const { return line_; }
    bool setSettings(const QString& text);
    int handshaking() const { return handshake_; }
    bool setHandshaking(int mode);
    bool portOpen() const { return open_; }
    bool setPortOpen(bool open);
    // An open is under way (a network server's connect waits on an event loop); abortWait() ends it.
    bool connecting() const { return connecting_; }
    int inBufferCount();
    void discardInput(); // InBufferCount = 0
    bool output(const QByteArray& bytes);
    QByteArray input();
    QString errorString() const { return error_; }

    // The device behind the port number, for display ("none" when nothing is mapped).
    virtual QString deviceName(int port) const = 0;
    // The connection as the windows show it: the port number, or host:port of a network server.
    virtual QString portText() const { return QString::number(port_); }
    // "MBAP" when requests travel in Modbus TCP frames (shown beside them), empty on a serial line.
    virtual QString carrier() const { return {}; }
    // Whether the next request ends with its CRC (a gateway leaves it off); the exchange says so.
    void setRequestEndsWithCrc(bool yes) { requestCrc_ = yes; }
    // A gateway's exception code (0x0A, 0x0B) for the last request, or -1; reading clears it.
    virtual int takeGatewayException() { return -1; }

    // Exchange bookkeeping: only one exchange may wait on the port at a time.
    bool busy() const { return busy_; }
    // Taken while any window runs a handler that talks to the port (a poll tick with its pauses, a
    // command); another window's handler waits for released().
    bool taken() const { return busy_ || holders_ > 0; }
    int overlapAttempts() const { return overlaps_; }
    void abortWait() { emit abortRequested(); }

signals:
    void readyRead();
    void deviceLost(const QString& description);
    void abortRequested();
    void exchangeStarted();
    void exchangeFinished();
    void openChanged(bool open);
    void released();
    // The connection behind an open network link broke: the exchange waiting fails, the port stays
    // open and the next request connects again.
    void dropped(const QString& description);
    // That connection is back.
    void restored(const QString& description);

protected:
    virtual bool openDevice(int port, const LineSettings& line, int handshake, QString* error) = 0;
    virtual void closeDevice() = 0;
    virtual bool applyLine(const LineSettings& line, int handshake, QString* error) = 0;
    virtual qint64 bytesWaiting() = 0;
    virtual QByteArray takeBytes() = 0;
    virtual void dropBytes() = 0;
    virtual bool writeBytes(const QByteArray& bytes) = 0;

    // Called by a backend whose device vanished: the port is closed and the loss reported once.
    void lose(const QString& description);
    void setError(const QString& e) { error_ = e; }
    bool requestEndsWithCrc() const { return requestCrc_; }

private:
    friend class ExchangeGuard;
    friend class ExchangeScope;
    int holders_ = 0;
    int port_ = 1;
    LineSettings line_;
    int handshake_ = NoHandshake;
    bool open_ = false;
    bool connecting_ = false;
    bool busy_ = false;
    bool requestCrc_ = true;
    int overlaps_ = 0;
    int writesThisExchange_ = 0;
    QString error_;
};

} // namespace qd
