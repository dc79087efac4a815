#pragma once
#include "link/LineSettings.h"

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QSocketNotifier;
class QTimer;

namespace qd::sim {

class Bus;

// Serves a simulated bus on a pseudo-terminal, so that any serial program (this tool included) can
// talk to it through a device path. A pty has no baud rate: the line settings given here decide the
// timing and which modules hear. Requests are cut from the byte stream by the inter-frame silence.
class PtyServer : public QObject {
    Q_OBJECT
public:
    PtyServer(Bus& bus, const LineSettings& line, QObject* parent = nullptr);
    ~PtyServer() override;

    // Opens the pty and points `linkPath` at it (an existing file or link there is replaced).
    bool start(const QString& linkPath, QString* error = nullptr);
    void stop();
    QString devicePath() const { return device_; }
    // The silence that ends a request: 3.5 character times, at least 2 ms.
    int silenceMs() const;

signals:
    void requestServed(const QByteArray& request, const QByteArray& reply);

private:
    void readMaster();
    void frameEnded();

    Bus& bus_;
    LineSettings line_;
    int master_ = -1;
    int slave_ = -1; // kept open so the master never sees a hang-up between clients
    QString device_;
    QString link_;
    QSocketNotifier* notifier_ = nullptr;
    QTimer* silence_;
    QByteArray frame_;
    QElapsedTimer lastByte_; // since the last byte of the request arrived
};

} // namespace qd::sim
