#pragma once
#include <QMap>
#include <QString>
#include <QStringList>

namespace qd {

// Which device a port number ("Com1".."Com30") stands for. On Windows "COMn"; elsewhere the detected
// serial devices in a stable order (USB and ACM adapters first), unless overridden with --port N=PATH.
class PortMap {
public:
    static PortMap& instance();

    void setOverride(int port, const QString& path) { overrides_[port] = path; }
    void clearOverrides() { overrides_.clear(); }
    // Empty when nothing is mapped to that number.
    QString device(int port) const;
    // Detected device paths in their stable order (index 0 is Com1).
    static QStringList detected();
    static QStringList sortDevices(QStringList paths);

private:
    QMap<int, QString> overrides_;
};

} // namespace qd
