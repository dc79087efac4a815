#pragma once
#include "core/Prompts.h"

#include <QList>
#include <QString>
#include <QStringList>

// Answers message and input boxes from a script and records what was shown.
class ScriptedPrompts : public qd::Prompts {
public:
    struct Shown {
        QString text;
        QString title; // as the user sees it: "QD" when none was given
        Icon icon;
        Buttons buttons;
    };

    ScriptedPrompts() { install(this); }
    ~ScriptedPrompts() override { install(nullptr); }

    QList<Answer> answers;    // taken in order; when empty: Ok for Ok boxes, otherwise Cancel/Abort
    QList<QString> inputs;    // answers to input boxes; when empty the box is cancelled
    QList<QString> files;     // answers to save dialogs; when empty the dialog is cancelled
    QStringList proposedFiles; // what each save dialog offered
    QList<Shown> shown;

    Answer message(QWidget*, const QString& text, const QString& title, Icon icon, Buttons buttons) override {
        shown.append({text, title.isEmpty() ? QStringLiteral("QD") : title, icon, buttons});
        if (!answers.isEmpty()) return answers.takeFirst();
        if (buttons == Buttons::Ok) return Answer::Ok;
        if (buttons == Buttons::AbortRetryIgnore) return Answer::Abort;
        if (buttons == Buttons::YesNo) return Answer::No;
        return Answer::Cancel;
    }
    std::optional<QString> input(QWidget*, const QString& prompt, const QString& title, const QString&) override {
        shown.append({prompt, title.isEmpty() ? QStringLiteral("QD") : title, Icon::None, Buttons::OkCancel});
        if (inputs.isEmpty()) return std::nullopt;
        return inputs.takeFirst();
    }
    std::optional<QString> saveFileName(QWidget*, const QString& title, const QString& proposed,
                                        const QString&) override {
        shown.append({title, title.isEmpty() ? QStringLiteral("QD") : title, Icon::None, Buttons::OkCancel});
        proposedFiles.append(proposed);
        if (files.isEmpty()) return std::nullopt;
        return files.takeFirst();
    }
    QString lastText() const { return shown.isEmpty() ? QString() : shown.last().text; }
};
