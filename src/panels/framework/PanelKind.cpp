/*
 * Holds the process-wide registry of panel kinds keyed by name, and turns a Skeleton's enums into
 * captions and label names. registerPanel fills the map during static initialisation.
 * findPanelKind and registeredPanels read it afterwards.
 */
#include "panels/framework/PanelKind.h"

#include <QMap>

namespace qd {
namespace {
QMap<QString, PanelKind>& kinds() {
    // The map is a function-local static, so it is built on first use. That is what lets
    // registrations from other files' static initialisers reach it whatever order those files
    // initialise in.
    static QMap<QString, PanelKind> map;
    return map;
}
} // namespace

QString Skeleton::option1Caption() const {
    switch (wording) {
    case Wording::Standard:
        return QStringLiteral("停止读数,开始调试");
    case Wording::SetUp:
        return QStringLiteral("停止读数,开始设置");
    case Wording::Own:
        return setupCaption;
    }
    // This is reached only for a value outside the listed enumerators, and gives an empty caption.
    return {};
}

QString Skeleton::option2Caption() const {
    switch (wording) {
    case Wording::Standard:
        return QStringLiteral("开始读数,停止调试");
    case Wording::SetUp:
        return QStringLiteral("开始读数,停止设置");
    case Wording::Own:
        return readCaption;
    }
    return {};
}

QString Skeleton::sentCounterName() const {
    switch (sentCounter) {
    case Counter::Label16:
        return QStringLiteral("Label16");
    case Counter::Labtx1:
        return QStringLiteral("Labtx1");
    case Counter::LabTX:
        break;
    }
    // LabTX, and any unlisted value, fall through to "LabTX".
    return QStringLiteral("LabTX");
}

QStringList Skeleton::command9Resets() const {
    // A panel's own Command9, or a panel without the Counters part, resets nothing.
    if (command9 == Command9::OfPanel || !has(Counters)) return {};
    if (command9 == Command9::ResetsErrors) return {QStringLiteral("LabErr")};
    // With sentCounter Labtx1 this gives LabErr, Labtx1, LabTX. With LabTX and secondSentCounter
    // it gives LabErr, LabTX, Labtx1.
    QStringList labels{QStringLiteral("LabErr"), sentCounterName()};
    if (sentCounter == Counter::Labtx1) labels << QStringLiteral("LabTX");
    if (secondSentCounter) labels << QStringLiteral("Labtx1");
    return labels;
}

QString registerPanel(PanelKind kind) {
    const QString name = kind.name;
    // Registering the same name twice aborts at start-up instead of replacing the first kind.
    if (kinds().contains(name)) qFatal("panel %s registered twice", qPrintable(name));
    kinds().insert(name, std::move(kind));
    return name;
}

const PanelKind* findPanelKind(const QString& name) {
    auto it = kinds().constFind(name);
    return it == kinds().constEnd() ? nullptr : &*it;
}

QStringList registeredPanels() {
    // QMap keys come out in ascending order, so the list is sorted by name.
    return kinds().keys();
}

} // namespace qd
