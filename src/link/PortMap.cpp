/*
 * Maps the tool's port numbers to device paths. An override always wins; on Windows the number
 * becomes "COMn"; elsewhere it is the 1-based position in the sorted list of detected serial
 * ports. sortDevices puts ttyUSB before ttyACM before everything else, then uses natural order.
 */
#include "link/PortMap.h"

#include <QCollator>
#include <QSerialPortInfo>
#include <algorithm>

namespace qd {

PortMap& PortMap::instance() {
    static PortMap map;
    return map;
}

QStringList PortMap::sortDevices(QStringList paths) {
    auto rank = [](const QString& p) {
        if (p.contains(QLatin1String("ttyUSB"))) return 0;
        if (p.contains(QLatin1String("ttyACM"))) return 1;
        return 2;
    };
    QCollator natural;
    // Numeric mode sorts ttyUSB2 before ttyUSB10.
    natural.setNumericMode(true);
    std::stable_sort(paths.begin(), paths.end(), [&](const QString& a, const QString& b) {
        if (rank(a) != rank(b)) return rank(a) < rank(b);
        return natural.compare(a, b) < 0;
    });
    return paths;
}

QStringList PortMap::detected() {
    QStringList paths;
    for (const QSerialPortInfo& info : QSerialPortInfo::availablePorts())
        paths << info.systemLocation();
    return sortDevices(paths);
}

QString PortMap::device(int port) const {
    if (overrides_.contains(port)) return overrides_.value(port);
#ifdef Q_OS_WIN
    return QStringLiteral("COM%1").arg(port);
#else
    const QStringList found = detected();
    // Port 1 is found[0] and an out-of-range number gives an empty path. The list is detected
    // again on every call, so numbers shift when adapters come and go.
    return port >= 1 && port <= found.size() ? found.at(port - 1) : QString();
#endif
}

} // namespace qd
