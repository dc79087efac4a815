/*
 * Shows the tool's prompts as modal Qt dialogs and decides which Prompts implementation the rest
 * of the code talks to. Prompts::current() returns the implementation set through install(), or
 * else one DialogPrompts created on first use. install() only stores the raw pointer: the caller
 * keeps ownership and must install nullptr again before destroying its object. message() maps the
 * Icon and Buttons enums onto a QMessageBox and maps the clicked button back to an Answer.
 */
#include "core/Prompts.h"

#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>

namespace qd {
namespace {

class DialogPrompts : public Prompts {
public:
    Answer message(QWidget* parent, const QString& text, const QString& title, Icon icon,
                   Buttons buttons) override {
        QMessageBox box(parent);
        // An empty title becomes appTitle(), while a non-empty one is used as given.
        box.setWindowTitle(title.isEmpty() ? appTitle() : title);
        box.setText(text);
        switch (icon) {
        case Icon::Information:
            box.setIcon(QMessageBox::Information);
            break;
        case Icon::Warning:
            box.setIcon(QMessageBox::Warning);
            break;
        case Icon::Critical:
            box.setIcon(QMessageBox::Critical);
            break;
        case Icon::Question:
            box.setIcon(QMessageBox::Question);
            break;
        case Icon::None:
            break;
        }
        switch (buttons) {
        case Buttons::Ok:
            box.setStandardButtons(QMessageBox::Ok);
            break;
        case Buttons::OkCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            break;
        // Setting Cancel as the default button makes Enter answer Cancel rather than Ok.
        case Buttons::OkCancelDefaultCancel:
            box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
            box.setDefaultButton(QMessageBox::Cancel);
            break;
        case Buttons::AbortRetryIgnore:
            box.setStandardButtons(QMessageBox::Abort | QMessageBox::Retry | QMessageBox::Ignore);
            break;
        case Buttons::YesNo:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
            break;
        case Buttons::YesNoCancel:
            box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
            break;
        }
        // exec() returns the standard button that was clicked. Cancel, and a box closed without a
        // button, fall through to the default case and are resolved below from the button set.
        switch (box.exec()) {
        case QMessageBox::Ok:
            return Answer::Ok;
        case QMessageBox::Abort:
            return Answer::Abort;
        case QMessageBox::Retry:
            return Answer::Retry;
        case QMessageBox::Ignore:
            return Answer::Ignore;
        case QMessageBox::Yes:
            return Answer::Yes;
        case QMessageBox::No:
            return Answer::No;
        default:
            break;
        }
        // Closing the box from its title bar: the same as its most cautious button.
        if (buttons == Buttons::AbortRetryIgnore) return Answer::Abort;
        if (buttons == Buttons::Ok) return Answer::Ok;
        if (buttons == Buttons::YesNo) return Answer::No;
        return Answer::Cancel;
    }

    std::optional<QString> input(QWidget* parent, const QString& prompt, const QString& title,
                                 const QString& defaultText) override {
        bool ok = false;
        const QString text = QInputDialog::getText(parent, title.isEmpty() ? appTitle() : title, prompt,
                                                   QLineEdit::Normal, defaultText, &ok);
        // ok is false only when the dialog is cancelled. Accepting an empty field returns an empty
        // string, not nullopt.
        if (!ok) return std::nullopt;
        return text;
    }

    std::optional<QString> saveFileName(QWidget* parent, const QString& title, const QString& proposed,
                                        const QString& filter) override {
        // The dialog returns an empty path on cancel. Unlike message() and input(), an empty title
        // is passed on unchanged rather than replaced by appTitle().
        const QString path = QFileDialog::getSaveFileName(parent, title, proposed, filter);
        if (path.isEmpty()) return std::nullopt;
        return path;
    }
};

DialogPrompts& dialogs() {
    static DialogPrompts d;
    return d;
}
// Not owned here; null means the dialogs answer.
Prompts* installed = nullptr;

} // namespace

Prompts& Prompts::current() {
    return installed ? *installed : dialogs();
}
void Prompts::install(Prompts* prompts) {
    installed = prompts;
}

} // namespace qd
