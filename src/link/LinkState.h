#pragma once

namespace qd {

// Process-wide values kept beside the serial link.
struct LinkState {
    // Set from the settings text whenever the serial settings dialog opens: 0 n, 1 o, 2 e, 3 m, 4 s.
    // The address dialog preselects its parity option from it.
    int parityCode = 0;
    // Copied from the settings dialog on OK; nothing in the dialog sets it, so it stays off.
    bool echo = false;

    static LinkState& instance() {
        static LinkState s;
        return s;
    }
};

} // namespace qd
