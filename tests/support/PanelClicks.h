#pragma once
#include "panels/framework/TestPanel.h"

#include <QAbstractButton>
#include <QRadioButton>
#include <QtTest>

// A panel's button, check box or option clicked as the user does: it must be there and enabled.
inline void clickOn(qd::TestPanel& panel, const QString& name) {
    auto* button = qobject_cast<QAbstractButton*>(panel.control(name));
    QVERIFY2(button, qPrintable(name));
    QVERIFY2(button->isEnabled(), qPrintable(name + " disabled"));
    button->click();
}

// A click that may meet a disabled button or a panel already gone (clicks fired from timers).
inline void pressIfEnabled(qd::TestPanel* panel, const QString& name) {
    if (!panel) return;
    auto* button = qobject_cast<QAbstractButton*>(panel->control(name));
    if (button && button->isEnabled()) button->click();
}

// The panel's set-up mode and read mode options, ticked as the user does.
inline void enterSetupMode(qd::TestPanel& panel) {
    qobject_cast<QRadioButton*>(panel.control(QStringLiteral("Option1")))->click();
}
inline void enterReadMode(qd::TestPanel& panel) {
    qobject_cast<QRadioButton*>(panel.control(QStringLiteral("Option2")))->click();
}
