#pragma once
#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

namespace qd {

// Every window opens in the middle of the screen it is on.
inline void centreOnScreen(QWidget* w) {
    QScreen* screen = w->screen() ? w->screen() : QGuiApplication::primaryScreen();
    if (!screen) return;
    QRect frame = w->frameGeometry();
    frame.moveCenter(screen->availableGeometry().center());
    w->move(frame.topLeft());
}

} // namespace qd
