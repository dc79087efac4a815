#pragma once
#include "panels/framework/PanelEnv.h"

#include <QMap>
#include <QString>
#include <functional>

class QWidget;

namespace qd {

// Creates a test panel by its class name (the names PanelDispatch gives). A panel that has no creator
// yet is reported to the user instead of being opened.
class PanelFactory {
public:
    using Creator = std::function<QWidget*(const PanelEnv&)>;

    static PanelFactory& instance();

    void add(const QString& panel, Creator creator) { creators_.insert(panel, std::move(creator)); }
    void remove(const QString& panel) { creators_.remove(panel); }
    bool has(const QString& panel) const { return creators_.contains(panel); }
    // nullptr when there is no creator for that name.
    QWidget* create(const QString& panel, const PanelEnv& env) const;

private:
    QMap<QString, Creator> creators_;
};

} // namespace qd
