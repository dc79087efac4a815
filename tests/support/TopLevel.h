#pragma once
#include <QApplication>
#include <QWidget>

// The visible top-level window with this objectName, or nullptr.
inline QWidget* topLevel(const QString& name) {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->objectName() == name && w->isVisible()) return w;
    return nullptr;
}

template <typename T> T* child(QWidget* window, const QString& name) {
    return window ? window->findChild<T*>(name) : nullptr;
}
