#pragma once
#include <QPointer>
#include <QWidget>

namespace qd {

class SerialLink;
struct SelectedModule;

// What a test panel is given when it opens: the one serial link, the selection, and the main window
// it disables while it is open (and enables again when it closes).
struct PanelEnv {
    SerialLink* link = nullptr;
    SelectedModule* selected = nullptr;
    QPointer<QWidget> mainWindow;
};

} // namespace qd
