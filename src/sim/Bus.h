#pragma once
#include "core/ModelCatalog.h"
#include "link/VirtualSerialLink.h"
#include "sim/Module.h"
#include "sim/SimClock.h"

#include <QList>
#include <memory>
#include <vector>

namespace qd::sim {

// A bus of simulated modules answering by address, with the timing of a real line: the request's own
// transmission, a short turnaround, then the reply's transmission at the line's baud rate.
class Bus : public VirtualPeer {
    Q_OBJECT
public:
    explicit Bus(QObject* parent = nullptr);
    ~Bus() override;

    Module& add(std::unique_ptr<Module> module);
    // A module for this model code from the catalogue (live values where the model has them).
    Module& add(int address, const QString& model);
    // nullptr when no module has that address.
    Module* module(int address) const;
    const std::vector<std::unique_ptr<Module>>& modules() const { return modules_; }

    // 1.0 is real line timing; 0 answers on the next turn of the event loop.
    void setTimeScale(double scale) { scale_ = scale; }
    double timeScale() const { return scale_; }
    void setTurnaroundMs(double ms) { turnaroundMs_ = ms; }
    void setLateMs(int ms) { lateMs_ = ms; }

    // Every request the bus saw, in order (tests read the bytes on the wire from here).
    const QList<QByteArray>& requests() const { return requests_; }
    void clearRequests() { requests_.clear(); }

    // The reply to one whole request at these line settings, faults applied; empty for silence.
    // `delayMicros` receives how long after the end of the request the last reply byte is on the line.
    QByteArray respond(const QByteArray& request, const LineSettings& line, double* delayMicros,
                       bool* late = nullptr);
    // The same for a server whose request arrived all at once (pty, TCP): on a line its bytes take their
    // time before the module answers. `dueMicros` receives how long from now the reply is due, given that
    // the request's last byte came `sinceLastByteMicros` ago; a late module misses any deadline.
    QByteArray respondAfterArrival(const QByteArray& request, const LineSettings& line,
                                   double sinceLastByteMicros, double* dueMicros);

    void fromMaster(VirtualSerialLink& port, const QByteArray& bytes, const LineSettings& line) override;

    // A bus with one module of every panel kind at small addresses (the demo), as the catalogue places them.
    static std::unique_ptr<Bus> demo(QObject* parent = nullptr,
                                     const ModelCatalog& catalog = ModelCatalog::standard());
    static QStringList demoModels();

private:
    std::vector<std::unique_ptr<Module>> modules_;
    QList<QByteArray> requests_;
    SimClock clock_;
    double scale_ = 1.0;
    double turnaroundMs_ = 3.0;
    int lateMs_ = 1500;
};

} // namespace qd::sim
