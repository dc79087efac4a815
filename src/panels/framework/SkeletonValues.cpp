/*
 * Maps a panel name to a fixed row of skeleton values, falling back to standard values for names
 * that are not listed. of returns a copy of the matching row. option1Caption, option2Caption and
 * sentCounter derive text from that row's wording, own captions and reset list. Only the row's
 * panel, wording, captions, Command9 caption and Command9 reset list are read by the code here;
 * its other fields are carried as given.
 */
#include "panels/framework/SkeletonValues.h"

#include <vector>

namespace qd {
namespace {
using Wording = SkeletonValues::Wording;

const std::vector<SkeletonValues>& rows() {
    // Built once on first call and searched linearly, so the first row with a name wins.
    // Meter1RelayPanel is the one row with Wording::Own, and it supplies both of its captions. The
    // DcMeter rows list no labels to reset, and five rows reset Labtx1 as well.
    static const std::vector<SkeletonValues> table = {
        // clang-format off
{"Ac14Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command4"},
        {"Ac16APanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command4"},
        {"Ac16Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command4"},
        {"Ac24HPanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Ac24Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Ac6Panel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, ""},
        {"Ac8Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command4"},
        {"AnalogOutputPanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Dc12Panel", 300, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX", "Labtx1"}, false, "Command16"},
        {"Dc12WavePanel", 300, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX", "Labtx1"}, false, "Command16"},
        {"Dc16Panel", 300, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX", "Labtx1"}, false, "Command30"},
        {"Dc24APanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Dc24Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Dc32Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, true, "Command5"},
        {"DcMeterHPanel", 200, Wording::Standard, {}, {}, "继电器脉冲输出", true, {}, true, ""},
        {"DcMeterPanel", 200, Wording::Standard, {}, {}, "继电器脉冲输出", true, {}, true, ""},
        {"DcPower3Panel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, ""},
        {"DcPower4Panel", 200, Wording::SetUp, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command11"},
        {"DcPower8Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, true, ""},
        {"Harmonic6Panel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, ""},
        {"HighFreq8Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command5"},
        {"Meter1RelayPanel", 200, Wording::Own, "停止读数,进入配置", "开始读数,关闭设置", "清零计数", false, {"LabErr"}, true, ""},
        {"Meter3Panel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, ""},
        {"Meter3RelayPanel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, "Command11"},
        {"MeterLinePanel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr"}, true, ""},
        {"Power12APanel", 300, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX", "Labtx1"}, false, ""},
        {"Power12BPanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Power12CPanel", 300, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX", "Labtx1"}, false, ""},
        {"Power12MPanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, true, ""},
        {"Power12Panel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, true, ""},
        {"Power3PhasePanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Power4LoopPanel", 200, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"Power7Panel", 100, Wording::Standard, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"ResistanceBPanel", 200, Wording::SetUp, {}, {}, "清零", false, {"LabErr", "LabTX"}, false, "Command11"},
        {"ResistancePanel", 200, Wording::SetUp, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command11"},
        {"RtdPanel", 200, Wording::SetUp, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"SafetyPanel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, ""},
        {"ThermocoupleIPanel", 200, Wording::SetUp, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, "Command11"},
        {"ThermocouplePanel", 200, Wording::SetUp, {}, {}, "计数清零", false, {"LabErr", "LabTX"}, false, ""},
        {"WirelessSafetyPanel", 200, Wording::Standard, {}, {}, "清零计数", false, {"LabErr", "Label16"}, true, "Command7"},
        // clang-format on
    };
    return table;
}
} // namespace

// Own wording returns the row's captions as they stand. An empty caption is returned empty, not
// replaced by a standard one.
QString SkeletonValues::option1Caption() const {
    switch (wording) {
    case Wording::Standard:
        return QStringLiteral("停止读数,开始调试");
    case Wording::SetUp:
        return QStringLiteral("停止读数,开始设置");
    case Wording::Own:
        return setupCaption;
    }
    // This is reached only for a value outside the listed enumerators.
    return {};
}

QString SkeletonValues::option2Caption() const {
    switch (wording) {
    case Wording::Standard:
        return QStringLiteral("开始读数,停止调试");
    case Wording::SetUp:
        return QStringLiteral("开始读数,停止设置");
    case Wording::Own:
        return readCaption;
    }
    return {};
}

// The name is derived from the reset list alone. Rows listing Label16 give Label16. Every other
// row gives LabTX, including {"LabErr"}, an empty list, and the rows that also reset Labtx1.
QString SkeletonValues::sentCounter() const {
    return command9Resets.contains(QStringLiteral("Label16")) ? QStringLiteral("Label16")
                                                              : QStringLiteral("LabTX");
}

SkeletonValues SkeletonValues::of(const QString& panel) {
    // The matching row is returned by value, so callers can change their copy without touching the
    // table.
    for (const SkeletonValues& row : rows())
        if (row.panel == panel) return row;
    // Only panel, command9Caption and command9Resets are set here, and every other field keeps its
    // default. of("X") therefore resets LabErr and LabTX, and its sentCounter() gives LabTX.
    SkeletonValues standard;
    standard.panel = panel;
    standard.command9Caption = QStringLiteral("计数清零");
    standard.command9Resets = {QStringLiteral("LabErr"), QStringLiteral("LabTX")};
    return standard;
}

} // namespace qd
