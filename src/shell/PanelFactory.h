#pragma once
#include "panels/framework/PanelEnv.h"

#include <QMap>
#include <QString>
#include <functional>

class QWidget;

namespace qd {

// Creates a test panel by its class name (the names PanelDispatch gives), from the registered panel
// kinds; tests may put creators of their own in front. A name without a creator is reported to the
// user instead of being opened.
class PanelFactory {
public:
    using Creator = std::function<QWidget*(const PanelEnv&)>;

    // `fromRegistry`: panels without a creator of their own come from the registered kinds.
    explicit PanelFactory(bool fromRegistry = false) : fromRegistry_(fromRegistry) {}
    static PanelFactory& instance();

    void add(const QString& panel, Creator creator) { creators_.insert(panel, std::move(creator)); }
    void remove(const QString& panel) { creators_.remove(panel); }
    bool has(const QString& panel) const;
    // nullptr when there is no creator for that name.
    QWidget* create(const QString& panel, const PanelEnv& env) const;

private:
    bool fromRegistry_;
    QMap<QString, Creator> creators_;
};

} // namespace qd
