#pragma once
#include <QString>
#include <optional>

class QWidget;

namespace qd {

// Every message box and input box of the tool goes through here, so tests can answer them.
class Prompts {
public:
    enum class Icon { None, Information, Warning, Critical, Question };
    // OkCancelDefaultCancel: Enter on the box cancels (questions before a risky write).
    enum class Buttons { Ok, OkCancel, OkCancelDefaultCancel, AbortRetryIgnore, YesNo, YesNoCancel };
    enum class Answer { Ok, Cancel, Abort, Retry, Ignore, Yes, No };

    virtual ~Prompts() = default;
    // A box without a title carries the application title "QD".
    virtual Answer message(QWidget* parent, const QString& text, const QString& title, Icon icon,
                           Buttons buttons) = 0;
    // nullopt when the user cancels.
    virtual std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                         const QString& defaultText) = 0;
    // The file to save to, offering `proposed` (a whole path); nullopt when the user cancels. `filter`
    // as for a file dialog ("CSV (*.csv)"). Without a file dialog of its own, an implementation answers it
    // as an input box.
    virtual std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& proposed,
                                                const QString& filter) {
        Q_UNUSED(filter);
        return input(parent, title, title, proposed);
    }

    static Prompts& current();
    // Installs another implementation (tests); nullptr restores the dialogs.
    static void install(Prompts* prompts);
};

// Shorthands for the common shapes.
inline Prompts::Answer inform(QWidget* parent, const QString& text, const QString& title = {},
                              Prompts::Icon icon = Prompts::Icon::Information) {
    return Prompts::current().message(parent, text, title, icon, Prompts::Buttons::Ok);
}
// OK/Cancel warning before a write; true only for OK.
inline bool confirm(QWidget* parent, const QString& text, const QString& title) {
    return Prompts::current().message(parent, text, title, Prompts::Icon::Warning,
                                      Prompts::Buttons::OkCancel) == Prompts::Answer::Ok;
}

inline QString appTitle() {
    return QStringLiteral("QD");
}

} // namespace qd
