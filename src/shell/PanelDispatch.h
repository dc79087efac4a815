#pragma once
#include "core/ModelCatalog.h"

#include <QString>
#include <QStringList>

namespace qd {

// Which test panel belongs to a model code, read from the model catalogue: the first row that names a
// panel and holds the exact code wins; anything else (an empty code included) opens the fallback panel.
class PanelDispatch {
public:
    static QString panelFor(const QString& modelCode,
                            const ModelCatalog& catalog = ModelCatalog::standard()) {
        return catalog.panelFor(modelCode);
    }
    static QString fallbackPanel() { return ModelCatalog::fallbackPanel(); }
    // Every panel name once, in catalogue order (the fallback last if not already named).
    static QStringList panels(const ModelCatalog& catalog = ModelCatalog::standard()) {
        return catalog.panels();
    }
};

} // namespace qd
