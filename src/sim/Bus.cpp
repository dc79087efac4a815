/*
 * Holds the simulated modules and routes each request frame to the module at its address. It
 * applies the fault the module reports and computes when the reply would finish on the line.
 * respond does the routing and timing. respondAfterArrival turns its result into a deadline from
 * now, and fromMaster schedules delivery of the reply on the event loop. Every request is logged
 * before any check.
 */
#include "sim/Bus.h"

#include "link/ModbusCrc.h"
#include "sim/Catalog.h"
#include "sim/LineDelay.h"

#include <QPointer>

namespace qd::sim {

Bus::Bus(QObject* parent) : VirtualPeer(parent) {}
Bus::~Bus() = default;

// The bus owns the module. module() returns the first match, so a later module added at the same
// address never answers.
Module& Bus::add(std::unique_ptr<Module> module) {
    modules_.push_back(std::move(module));
    return *modules_.back();
}

Module& Bus::add(int address, const QString& model) {
    return add(createModule(address, model));
}

Module* Bus::module(int address) const {
    for (const auto& m : modules_)
        if (m->address() == address) return m.get();
    return nullptr;
}

QByteArray Bus::respondAfterArrival(const QByteArray& request, const LineSettings& line,
                                    double sinceLastByteMicros, double* dueMicros) {
    double delayMicros = 0;
    bool late = false;
    const QByteArray reply = respond(request, line, &delayMicros, &late);
    // With charMicros at 1000, an 8-byte request costs 8000 µs at scale 1; time already passed
    // since its last byte is taken off, and the result is clamped at zero.
    const double requestMicros = timeScale() * line.charMicros() * request.size();
    *dueMicros = qMax(0.0, requestMicros + delayMicros - sinceLastByteMicros);
    // A late module adds a fixed 1.5 s here.
    if (late) *dueMicros += 1500 * 1000.0;
    return reply;
}

QByteArray Bus::respond(const QByteArray& request, const LineSettings& line, double* delayMicros,
                        bool* late) {
    // Logged even when the frame is too short or nobody answers it.
    requests_.append(request);
    if (late) *late = false;
    if (request.size() < 4) return {};
    // The meters' reset frame starts with 0xFE and carries the address as a 16-bit word; the module
    // answers it like its own write of the reset register.
    QByteArray own = request;
    // Keeps the low address byte request[2] and bytes 3 through size-3, which drops the old
    // two-byte CRC, then adds a new CRC: a 12-byte frame becomes 1 + 7 + 2 = 10 bytes.
    if (static_cast<quint8>(request[0]) == 0xFE && request.size() >= 12) {
        own = QByteArray(1, request[2]) + request.mid(3, request.size() - 5);
        own = withCrc(own);
    }
    const int address = static_cast<quint8>(own[0]);
    Module* target = module(address);
    // A module at another baud rate or parity only hears noise and stays silent.
    if (!target) return {};
    // A line text that does not parse also leaves the module silent.
    const auto moduleLine = LineSettings::parse(target->lineText());
    if (!moduleLine || moduleLine->baud != line.baud || moduleLine->parity != line.parity) return {};

    QByteArray reply = target->answer(own, clock_.seconds());
    switch (target->takeFault()) {
    case Fault::None:
        break;
    case Fault::Silence:
        reply.clear();
        break;
    case Fault::Short:
        // Cuts half the reply, but at least one byte: 8 bytes become 4, and a 1-byte reply becomes
        // empty.
        reply.chop(qMax<qsizetype>(1, reply.size() / 2));
        break;
    case Fault::Long:
        reply.append('\x00');
        break;
    case Fault::StrayByte:
        reply.prepend('\xFF');
        break;
    case Fault::Exception:
        // Built from the raw request's first two bytes, with exception code 4.
        reply = withCrc(QByteArray::fromRawData(request.constData(), 1) +
                        QByteArray(1, static_cast<char>(request[1] | 0x80)) + QByteArray(1, '\x04'));
        break;
    case Fault::Late:
        if (late) *late = true;
        break;
    }
    if (delayMicros)
        *delayMicros = scale_ * (line.charMicros() * (3.5 + reply.size()) + turnaroundMs_ * 1000.0);
    return reply;
}

void Bus::fromMaster(VirtualSerialLink& port, const QByteArray& bytes, const LineSettings& line) {
    double delay = 0;
    bool late = false;
    const QByteArray reply = respond(bytes, line, &delay, &late);
    // Silence schedules nothing.
    if (reply.isEmpty()) return;
    // The request itself takes time on the line before the module can answer.
    const double requestMicros = scale_ * line.charMicros() * bytes.size();
    double micros = requestMicros + delay;
    // Unlike respondAfterArrival, this path uses the configurable lateMs_.
    if (late) micros += lateMs_ * 1000.0;
    // The port may be destroyed before the timer fires; the QPointer then reads null and the reply
    // is dropped.
    QPointer<VirtualSerialLink> to(&port);
    afterMicros(this, micros, [to, reply] {
        if (to) to->deliver(reply);
    });
}

QStringList Bus::demoModels() {
    return demoModelCodes();
}

std::unique_ptr<Bus> Bus::demo(QObject* parent, const ModelCatalog& catalog) {
    auto bus = std::make_unique<Bus>(parent);
    int address = 1;
    for (const QString& model : demoModelCodes(catalog)) {
        // An empty code leaves that address unused, but the counter still advances so later
        // modules keep their catalogue addresses.
        if (!model.isEmpty()) bus->add(createModule(address, model, catalog));
        ++address;
    }
    return bus;
}

} // namespace qd::sim
