#pragma once
#include "panels/dc/DcIsolatedPanel.h"

#include <optional>

class QButtonGroup;

namespace qd {

// The 16-channel DC modules: values at 1/10000 and 1/100000, maxima and signed values, each scaled by
// the decade of its half's range, and the gain of each converter.
class Dc16Panel : public DcIsolatedPanel {
    Q_OBJECT
public:
    explicit Dc16Panel(const PanelEnv& env);

private:
    // Range of a channel's half, from the selection.
    double rangeOf(int channel) const;
    // Blocks 1 and 2 (16-bit words) and 3 and 4 (32-bit values) into Text3(first) onwards.
    enum class Long { SignStripped, Signed };
    void showWords(const QByteArray& reply, int first, bool reportRange);
    void showLongs(const QByteArray& reply, int first, Long kind);
    // What a channel button writes into Text7: its gain register, or its number.
    void channelButton(int channel);
    // The gain of the selected option (none: 0).
    int selectedGain() const;
    // Text7 as a register or channel number below 231; nothing when it is 231 or more.
    std::optional<int> text7Number();
    void amplifyOne();
    void calibrateOne();

    QButtonGroup* gains_ = nullptr;
};

} // namespace qd
