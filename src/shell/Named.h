#pragma once
#include <QString>

namespace qd {

// A widget with its caption and the object name the windows and tests find it by.
template <class Widget> Widget* named(const QString& name, const QString& text) {
    auto* w = new Widget(text);
    w->setObjectName(name);
    return w;
}

} // namespace qd
