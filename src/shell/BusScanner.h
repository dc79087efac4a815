#pragma once
#include <QObject>
#include <QPointer>
#include <QString>
#include <optional>

class QTimer;

namespace qd {

class SerialLink;
struct LineSettings;

// One module that answered the identity read, as the module list shows it.
struct ScanHit {
    int address = 0;
    QString model;        // up to the first zero byte
    int voltageRange = 0; // whole number 0..65535
    int currentRange = 0;

    QString rowText() const; // "16(010H)"
    // The model as listed: the code itself, or "未知型号" and its bytes in hex when it is not letters and
    // digits (a module whose identity sits elsewhere answers with measurements).
    QString modelText() const { return shownModel(model); }
    bool modelReadable() const { return readableModel(model); }
    static QString shownModel(const QString& code);
    static bool readableModel(const QString& code);
    QString voltageText() const; // " 260V"
    QString currentText() const; // " 5A"
};

// What the command-line scan says on stderr when nobody answered:
// "no module answered at 9600,n,8,1 on addresses 1–10".
QString nothingFoundLine(const QString& settings, int from, int to);

// Probes one address per timer tick with a read of the identity block. Works without windows too
// (the command-line scan). Ticks never overlap: one that falls due while the previous probe is still
// waiting runs as soon as that probe has ended, and while another window holds the port the scan waits
// for it. A probe keeps the parent (the scan window) alive until it is over (WindowLife); closing that
// window ends the probe's wait.
class BusScanner : public QObject {
    Q_OBJECT
public:
    BusScanner(SerialLink& link, int start, int end, int identityStart, bool battery,
               QObject* parent = nullptr);

    // Opens the link if it is closed; false (with the link's errorString()) when it cannot be opened.
    bool start();
    // Stops ticking at once; the exchange in progress, if any, is abandoned.
    void stop();
    bool running() const;
    bool anyFound() const { return found_; }
    int current() const { return address_; }
    QTimer* timer() const { return timer_; }

    // Quick search: a silent address costs the line time of the request and the identity reply plus
    // `turnaroundMs` instead of kTimeoutSeconds, and the next address follows at once rather than on
    // the next 100 ms tick. A module slower to answer than that is missed: hence the allowance.
    void setQuick(int turnaroundMs);
    bool quick() const { return quickTurnaroundMs_ >= 0; }
    // How long a probe waits for its reply, in seconds.
    double probeTimeout() const;
    static double quickTimeout(const LineSettings& line, int turnaroundMs);
    // The quick search's allowance, in the per-user settings (kDefaultTurnaroundMs until changed).
    static int savedTurnaroundMs();
    static void saveTurnaroundMs(int ms);
    static constexpr int kDefaultTurnaroundMs = 50;
    static constexpr int kMinTurnaroundMs = 1;
    static constexpr int kMaxTurnaroundMs = 1000;

    // The 21-byte answer read as a module entry; nothing for any other length.
    static std::optional<ScanHit> parse(int address, const QByteArray& reply, bool battery);
    static QByteArray request(int address, int identityStart);
    static constexpr int kIntervalMs = 100;
    static constexpr double kTimeoutSeconds = 0.3;

signals:
    void probing(int address);
    void found(const qd::ScanHit& hit);
    void finished(bool anyFound);

private:
    void tick();

    SerialLink& link_;
    QTimer* timer_;
    int address_;
    int end_;
    int identityStart_;
    bool battery_;
    bool found_ = false;
    bool inTick_ = false;
    bool due_ = false;
    int quickTurnaroundMs_ = -1; // below 0: the normal search
};

} // namespace qd
