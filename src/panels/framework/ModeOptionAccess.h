#pragma once

class QAbstractButton;

namespace qd {

// A mode option ("停止读数,开始调试") acts on its click. Assistive tools that "toggle" a radio button
// check it without a click, which would show a mode the panel is not in: for the options marked here,
// a toggle that checks the option is its click.
void toggleActsAsClick(QAbstractButton* option);

} // namespace qd
