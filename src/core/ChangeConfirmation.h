#pragma once

namespace qd {

// "修改模块前确认": a question before a command that wipes what a module has stored ("电量清零") and
// asks nothing of its own. A per-user switch, on unless turned off: a production line that clears every
// unit turns it off and the panels behave as they always did.
struct ChangeConfirmation {
    static bool enabled();
    static void setEnabled(bool on);
};

} // namespace qd
