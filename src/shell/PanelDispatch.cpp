/*
 * Maps model codes to test panel class names with a fixed table read in row order. panelFor
 * returns the panel of the first row that lists the exact code, compared case-sensitively, and the
 * fallback panel for anything else. panels lists each distinct name once, in first-seen order, and
 * appends the fallback if no row named it. Several names, such as Ac24HPanel, Alarm6Panel and
 * DcMeterPanel, appear in more than one row, which is why panels removes repeats.
 */
#include "shell/PanelDispatch.h"

namespace qd {

// A function-local static, built on the first call and shared by every later lookup. If a code
// were listed in two rows, the earlier row would win.
const std::vector<PanelDispatch::Row>& PanelDispatch::table() {
    static const std::vector<Row> rows = {
        {{"KX1001", "KX1002"}, QStringLiteral("Alarm24Panel")},
        {{"PK1001", "PK1002"}, QStringLiteral("Power12Panel")},
        {{"MQ28K1"}, QStringLiteral("Alarm6Panel")},
        {{"PL1001", "PL1002"}, QStringLiteral("Power12APanel")},
        {{"PR1001"}, QStringLiteral("Power12CPanel")},
        {{"AX1001"}, QStringLiteral("Ac24HPanel")},
        {{"PN1001", "PN1002", "PN1003"}, QStringLiteral("Power12BPanel")},
        {{"MQ35C1", "MQ35C2"}, QStringLiteral("MeterLinePanel")},
        {{"MA1001"}, QStringLiteral("Meter1RelayPanel")},
        {{"DL1001", "DL1002", "DL1003", "DL1004", "DL1005", "DL1006"}, QStringLiteral("Dc12Panel")},
        {{"DK1001", "DK1002"}, QStringLiteral("Dc12WavePanel")},
        {{"DP1001", "DP1002", "DP1003", "DP1004", "DP1005", "DP1006"}, QStringLiteral("Dc16Panel")},
        {{"AW1001", "AW1002", "AW1003", "AW1004", "AW1005", "AW1006"}, QStringLiteral("Ac24Panel")},
        {{"AX1002", "AX1003", "AX1004", "AX1005"}, QStringLiteral("Ac24HPanel")},
        {{"LFKY"}, QStringLiteral("DcMeterPanel")},
        {{"DZ1001", "DZ1002", "DZ1003", "DZ1004", "DZ1005", "DZ1006"}, QStringLiteral("Dc32Panel")},
        {{"EC1001", "EC1002", "EC1003", "EC1004", "EC1005"}, QStringLiteral("DcPower4Panel")},
        {{"EB1001"}, QStringLiteral("DcPower3Panel")},
        {{"EG1001", "EG1002", "EG1003", "EG1004"}, QStringLiteral("DcPower8Panel")},
        {{"FH1001", "FH1002", "FH1003", "FH1004"}, QStringLiteral("HighFreq8Panel")},
        {{"DX1001", "DX1002", "DX1003", "DX1004"}, QStringLiteral("Dc24Panel")},
        {{"DW1001"}, QStringLiteral("Dc24APanel")},
        {{"MQ28F1", "MQ28F2", "MQ28F3"}, QStringLiteral("Ac6Panel")},
        {{"MQ28D1", "MQ17D2"}, QStringLiteral("Meter3Panel")},
        {{"MQ28H1", "MQ28H2", "MQ28H3", "HM1004", "HM1005", "HM1006"}, QStringLiteral("Harmonic6Panel")},
        {{"AH1001", "AH1002", "AH1003", "AH1004", "AH1005", "AH1006"}, QStringLiteral("Ac8Panel")},
        {{"AP1001", "AP1002"}, QStringLiteral("Ac16APanel")},
        {{"AQ1001", "AQ1002", "AQ1003"}, QStringLiteral("Ac16Panel")},
        {{"SW1001"}, QStringLiteral("WirelessSafetyPanel")},
        {{"SA1001", "SA1002", "SA1003", "SA1004", "SA1005", "SA1006"}, QStringLiteral("SafetyPanel")},
        {{"MQ46G1", "MG1002", "MG1003"}, QStringLiteral("Power4LoopPanel")},
        {{"MQ28K2"}, QStringLiteral("Alarm6Panel")},
        {{"PM1001"}, QStringLiteral("Power12MPanel")},
        {{"MH1001", "MH1002", "MH1003"}, QStringLiteral("Power3PhasePanel")},
        {{"EM1001", "EM1002", "EM1003", "EM1004", "EM1005"}, QStringLiteral("DcMeterPanel")},
        {{"EN1001", "EN1002"}, QStringLiteral("DcMeterHPanel")},
        {{"EM1006", "EM1007"}, QStringLiteral("DcMeterPanel")},
        {{"AN1001"}, QStringLiteral("Ac14Panel")},
        {{"PG1001"}, QStringLiteral("Power7Panel")},
        {{"MA1002", "MA1003", "MA1004"}, QStringLiteral("Meter1RelayPanel")},
        {{"YA1001", "YA1002", "YA1003", "YA1004"}, QStringLiteral("AnalogOutputPanel")},
        {{"TH1001"}, QStringLiteral("ThermocouplePanel")},
        {{"TJ1001"}, QStringLiteral("ThermocoupleIPanel")},
        {{"TH1002"}, QStringLiteral("ThermocouplePanel")},
        {{"TR1001", "TR1002", "TR1003"}, QStringLiteral("RtdPanel")},
        {{"RT101", "RT1001", "RT1002"}, QStringLiteral("ResistanceBPanel")},
        {{"RS101"}, QStringLiteral("ResistancePanel")},
        {{"RT1003"}, QStringLiteral("ResistanceBPanel")},
        {{"BT1001"}, QStringLiteral("BatteryPanel")},
    };
    return rows;
}

// A linear scan over every row; an empty code matches no row. Example: "AX1003" is not in the
// first Ac24HPanel row, which holds only AX1001, but is found in the later AX1002-AX1005 row, so
// it still gives Ac24HPanel. "ax1003" gives the fallback.
QString PanelDispatch::panelFor(const QString& modelCode) {
    for (const Row& row : table())
        if (row.models.contains(modelCode, Qt::CaseSensitive)) return row.panel;
    return fallbackPanel();
}

// contains keeps only the first occurrence, so each panel takes the position of its first row;
// Ac24HPanel sits where AX1001 is.
QStringList PanelDispatch::panels() {
    QStringList names;
    for (const Row& row : table())
        if (!names.contains(row.panel)) names << row.panel;
    // The fallback is appended last, and only when no row named it.
    if (!names.contains(fallbackPanel())) names << fallbackPanel();
    return names;
}

} // namespace qd
