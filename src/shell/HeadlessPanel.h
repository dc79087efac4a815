#pragma once
#include "shell/BusScanner.h"

#include <QString>
#include <memory>
#include <optional>

class QTextStream;

namespace qd {

class SerialLink;
class TestPanel;

// A module's test panel opened without showing it, for the commands without windows: the identity read
// as the search does it, the selection filled from it, the panel of the model, its poll timer stopped.
struct HeadlessPanel {
    std::unique_ptr<TestPanel> panel; // null: no module answered, or no panel for it (said on err)
    QString panelName;
    std::optional<ScanHit> identity; // what the module said about itself
    int exitCode = 0;                // when there is no panel

    HeadlessPanel();
    HeadlessPanel(HeadlessPanel&&) noexcept;
    ~HeadlessPanel();
};

// `model` (when not empty) opens that model's panel whatever the module reports; the selection's
// battery and extended search choose where the identity is read.
HeadlessPanel openHeadlessPanel(SerialLink& link, int address, const QString& model, QTextStream& err);

} // namespace qd
