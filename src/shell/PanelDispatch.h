#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qd {

// Which test panel belongs to a model code: an ordered table, first exact match wins,
// anything else (an empty code included) opens the fallback panel.
class PanelDispatch {
public:
    struct Row {
        QStringList models;
        QString panel;
    };
    static const std::vector<Row>& table();
    static QString panelFor(const QString& modelCode);
    static QString fallbackPanel() { return QStringLiteral("Meter3RelayPanel"); }
    // Every panel name once, in table order (the fallback last if not already named).
    static QStringList panels();
};

} // namespace qd
