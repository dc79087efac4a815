/*
 * Gives marked option buttons an accessible interface whose toggle action clicks the button.
 * toggleActsAsClick installs the factory once per process and marks the button with a dynamic
 * property. The factory, markedOptions, builds a ClickingOption only for marked buttons and
 * returns nullptr for every other object, so those keep their usual interface. An interface that
 * already exists for the button is dropped, so the factory's one is made on the next request.
 */
#include "panels/framework/ModeOptionAccess.h"

#include <QAbstractButton>
#include <QAccessibleWidget>

namespace qd {
namespace {

// Both the factory and toggleActsAsClick read this property, so the two must use the same name.
const char* const kMarked = "qd_toggleActsAsClick";

class ClickingOption : public QAccessibleWidget {
public:
    explicit ClickingOption(QAbstractButton* b) : QAccessibleWidget(b, QAccessible::RadioButton) {}

    QString text(QAccessible::Text t) const override {
        if (t == QAccessible::Name) {
            QString name = button()->text();
            // Mnemonic '&' markers are stripped so the name reads as the visible caption.
            return name.remove(QLatin1Char('&'));
        }
        return QAccessibleWidget::text(t);
    }
    QAccessible::State state() const override {
        QAccessible::State s = QAccessibleWidget::state();
        s.checkable = true;
        // The checked state is read from the button on every query, so it follows clicks made by
        // any means.
        s.checked = button()->isChecked();
        return s;
    }
    QStringList actionNames() const override { return {pressAction(), toggleAction()}; }
    // A disabled button ignores both actions, just as it would ignore a mouse click.
    void doAction(const QString& action) override {
        if (!button()->isEnabled()) return;
        // Checking the option is what a click does; an option already checked stays so.
        if (action == pressAction() || (action == toggleAction() && !button()->isChecked()))
            button()->click();
    }
    // No key bindings are advertised for either action.
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    QAbstractButton* button() const { return static_cast<QAbstractButton*>(widget()); }
};

QAccessibleInterface* markedOptions(const QString&, QObject* object) {
    auto* button = qobject_cast<QAbstractButton*>(object);
    if (button && button->property(kMarked).toBool()) return new ClickingOption(button);
    return nullptr;
}

} // namespace

void toggleActsAsClick(QAbstractButton* option) {
    // The lambda runs once, on the first call, so the factory is installed a single time however
    // many options are marked.
    static const bool installed = [] {
        QAccessible::installFactory(markedOptions);
        return true;
    }();
    Q_UNUSED(installed);
    // A button that is already marked returns here, so calling again does nothing.
    if (option->property(kMarked).toBool()) return;
    option->setProperty(kMarked, true);
    // A state change may have made the usual interface already; the next one asked for is ours.
    if (QAccessibleInterface* made = QAccessible::queryAccessibleInterface(option);
        made && !dynamic_cast<ClickingOption*>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
}

} // namespace qd
