/*
 * Builds the standard table of known models once and answers lookups over it by code, by flag and
 * by demo address. Every query walks the rows in stored order, so the first matching row wins.
 * standard() keeps the table in a function-local static built on its first call, so the rows, and
 * the pointers find() returns into them, live for the rest of the run. panelFor and panels skip
 * rows without a panel and use fallbackPanel() instead.
 */
#include "core/ModelCatalog.h"

#include <algorithm>

namespace qd {

using namespace model_flag;

// Each row's codes share one panel, one simulated family and one set of flags. A model whose flags
// differ gets a row of its own, even when its panel is the same. PL1001 and PL1002 both open
// Power12APanel but read registers 0 and 1 in opposite order. Only the first code of a row with a
// demoAddress goes on the demo bus, so PL1002, AH1005 and AH1006 never appear there. Each address
// from 1 to 43 is used by exactly one row. The temperature and resistance rows leave both ranges
// at 0.
const ModelCatalog& ModelCatalog::standard() {
    // In dispatch order: a code in two rows opens the panel of the first.
    // One row per model or group, kept as a table reads.
    // clang-format off
    static const ModelCatalog catalog({
        {.codes = {"KX1001", "KX1002"}, .panel = "Alarm24Panel", .family = Family::Alarm24, .voltageRange = 250,
         .currentRange = 5, .demoAddress = 11},
        {.codes = {"PK1001", "PK1002"}, .panel = "Power12Panel", .family = Family::Power, .voltageRange = 220,
         .currentRange = 30, .demoAddress = 12},
        {.codes = {"MQ28K1"}, .panel = "Alarm6Panel", .family = Family::Alarm6, .voltageRange = 400,
         .currentRange = 500, .demoAddress = 13},
        {.codes = {"PL1001"}, .panel = "Power12APanel", .family = Family::Power, .voltageRange = 250,
         .currentRange = 10, .flags = FrequencyVoltage, .demoAddress = 14},
        {.codes = {"PL1002"}, .panel = "Power12APanel", .family = Family::Power, .voltageRange = 250,
         .currentRange = 10, .flags = VoltageFrequency},
        {.codes = {"PR1001"}, .panel = "Power12CPanel", .family = Family::Power, .voltageRange = 250,
         .currentRange = 10, .demoAddress = 15},
        {.codes = {"AX1001"}, .panel = "Ac24HPanel", .family = Family::Ac, .voltageRange = 260, .currentRange = 5,
         .demoAddress = 5},
        {.codes = {"PN1001", "PN1002", "PN1003"}, .panel = "Power12BPanel", .family = Family::Power,
         .voltageRange = 250, .currentRange = 32, .demoAddress = 16},
        {.codes = {"MQ35C1", "MQ35C2"}, .panel = "MeterLinePanel", .family = Family::Meter, .voltageRange = 400,
         .currentRange = 50, .demoAddress = 8},
        {.codes = {"MA1001"}, .panel = "Meter1RelayPanel", .family = Family::Meter, .voltageRange = 250,
         .currentRange = 5, .demoAddress = 10},
        {.codes = {"DL1001", "DL1002", "DL1003", "DL1004", "DL1005", "DL1006"}, .panel = "Dc12Panel",
         .family = Family::Dc, .voltageRange = 10, .currentRange = 20, .demoAddress = 17},
        {.codes = {"DK1001", "DK1002"}, .panel = "Dc12WavePanel", .family = Family::Dc, .voltageRange = 10,
         .currentRange = 20, .demoAddress = 18},
        {.codes = {"DP1001", "DP1002", "DP1003", "DP1004", "DP1005", "DP1006"}, .panel = "Dc16Panel",
         .family = Family::Dc, .voltageRange = 10, .currentRange = 20, .demoAddress = 19},
        {.codes = {"AW1001", "AW1002", "AW1003", "AW1004", "AW1005", "AW1006"}, .panel = "Ac24Panel",
         .family = Family::Ac, .voltageRange = 260, .currentRange = 5, .demoAddress = 4},
        {.codes = {"AX1002", "AX1003", "AX1004", "AX1005"}, .panel = "Ac24HPanel", .family = Family::Ac,
         .voltageRange = 260, .currentRange = 5},
        {.codes = {"LFKY"}, .panel = "DcMeterPanel", .family = Family::DcMeter, .voltageRange = 500,
         .currentRange = 20, .demoAddress = 20},
        {.codes = {"DZ1001", "DZ1002", "DZ1003"}, .panel = "Dc32Panel", .family = Family::Dc32, .voltageRange = 10,
         .currentRange = 20, .flags = LevelsOnly, .demoAddress = 21},
        {.codes = {"DZ1004", "DZ1005", "DZ1006"}, .panel = "Dc32Panel", .family = Family::Dc32, .voltageRange = 10,
         .currentRange = 20},
        {.codes = {"EC1001", "EC1002", "EC1003", "EC1004", "EC1005"}, .panel = "DcPower4Panel",
         .family = Family::DcPower, .voltageRange = 250, .currentRange = 10, .demoAddress = 22},
        {.codes = {"EB1001"}, .panel = "DcPower3Panel", .family = Family::DcPower, .voltageRange = 250,
         .currentRange = 5, .demoAddress = 23},
        {.codes = {"EG1001", "EG1002", "EG1003", "EG1004"}, .panel = "DcPower8Panel", .family = Family::DcPower,
         .voltageRange = 250, .currentRange = 10, .demoAddress = 24},
        {.codes = {"FH1001", "FH1002", "FH1003", "FH1004"}, .panel = "HighFreq8Panel", .family = Family::HighFreq,
         .voltageRange = 10, .currentRange = 20, .demoAddress = 25},
        {.codes = {"DX1001", "DX1002", "DX1003", "DX1004"}, .panel = "Dc24Panel", .family = Family::Dc,
         .voltageRange = 10, .currentRange = 20, .demoAddress = 26},
        {.codes = {"DW1001"}, .panel = "Dc24APanel", .family = Family::Dc, .voltageRange = 200, .currentRange = 5,
         .demoAddress = 27},
        {.codes = {"MQ28F1", "MQ28F2", "MQ28F3"}, .panel = "Ac6Panel", .family = Family::Ac6, .voltageRange = 250,
         .currentRange = 5, .demoAddress = 28},
        {.codes = {"MQ28D1"}, .panel = "Meter3Panel", .family = Family::Meter, .voltageRange = 250, .currentRange = 5,
         .demoAddress = 9},
        {.codes = {"MQ17D2"}, .panel = "Meter3Panel", .family = Family::Meter, .voltageRange = 250, .currentRange = 5,
         .flags = StandInMeter},
        {.codes = {"MQ28H1", "MQ28H2", "MQ28H3", "HM1004", "HM1005", "HM1006"}, .panel = "Harmonic6Panel",
         .family = Family::Harmonic, .voltageRange = 250, .currentRange = 5, .demoAddress = 29},
        {.codes = {"AH1001", "AH1002", "AH1003", "AH1004"}, .panel = "Ac8Panel", .family = Family::Ac,
         .voltageRange = 260, .currentRange = 5, .demoAddress = 1},
        {.codes = {"AH1005"}, .panel = "Ac8Panel", .family = Family::Ac, .voltageRange = 260, .currentRange = 5,
         .flags = OneVoltagePerHalf},
        {.codes = {"AH1006"}, .panel = "Ac8Panel", .family = Family::Ac, .voltageRange = 260, .currentRange = 5},
        {.codes = {"AP1001", "AP1002"}, .panel = "Ac16APanel", .family = Family::Ac, .voltageRange = 260,
         .currentRange = 5, .demoAddress = 3},
        {.codes = {"AQ1001", "AQ1002", "AQ1003"}, .panel = "Ac16Panel", .family = Family::Ac, .voltageRange = 260,
         .currentRange = 5, .demoAddress = 2},
        {.codes = {"SW1001"}, .panel = "WirelessSafetyPanel", .family = Family::Safety, .voltageRange = 250,
         .currentRange = 5, .demoAddress = 30},
        {.codes = {"SA1001", "SA1002"}, .panel = "SafetyPanel", .family = Family::Safety, .voltageRange = 250,
         .currentRange = 5, .demoAddress = 31},
        {.codes = {"SA1003"}, .panel = "SafetyPanel", .family = Family::Safety, .voltageRange = 250,
         .currentRange = 5, .flags = Relays},
        {.codes = {"SA1004", "SA1005"}, .panel = "SafetyPanel", .family = Family::Safety, .voltageRange = 250,
         .currentRange = 5},
        {.codes = {"SA1006"}, .panel = "SafetyPanel", .family = Family::Safety, .voltageRange = 250,
         .currentRange = 5, .flags = Relays},
        {.codes = {"MQ46G1", "MG1002", "MG1003"}, .panel = "Power4LoopPanel", .family = Family::ThreePhase,
         .voltageRange = 250, .currentRange = 5, .demoAddress = 32},
        {.codes = {"MQ28K2"}, .panel = "Alarm6Panel", .family = Family::Alarm6, .voltageRange = 400,
         .currentRange = 500},
        {.codes = {"PM1001"}, .panel = "Power12MPanel", .family = Family::Power, .voltageRange = 250,
         .currentRange = 10, .demoAddress = 33},
        {.codes = {"MH1001", "MH1002", "MH1003"}, .panel = "Power3PhasePanel", .family = Family::ThreePhase,
         .voltageRange = 250, .currentRange = 5, .identity = IdentityRead::MultiFunction, .demoAddress = 34},
        {.codes = {"EM1001", "EM1002", "EM1003", "EM1004", "EM1005"}, .panel = "DcMeterPanel",
         .family = Family::DcMeter, .voltageRange = 500, .currentRange = 20},
        {.codes = {"EN1001", "EN1002"}, .panel = "DcMeterHPanel", .family = Family::DcMeter, .voltageRange = 200,
         .currentRange = 20, .demoAddress = 35},
        {.codes = {"EM1006", "EM1007"}, .panel = "DcMeterPanel", .family = Family::DcMeter, .voltageRange = 500,
         .currentRange = 20},
        {.codes = {"AN1001"}, .panel = "Ac14Panel", .family = Family::Ac, .voltageRange = 260, .currentRange = 5,
         .demoAddress = 6},
        {.codes = {"PG1001"}, .panel = "Power7Panel", .family = Family::Power, .voltageRange = 250, .currentRange = 5,
         .demoAddress = 36},
        {.codes = {"MA1002", "MA1003", "MA1004"}, .panel = "Meter1RelayPanel", .family = Family::Meter,
         .voltageRange = 250, .currentRange = 5},
        {.codes = {"YA1001", "YA1002", "YA1003", "YA1004"}, .panel = "AnalogOutputPanel", .family = Family::Output,
         .voltageRange = 10, .currentRange = 20, .demoAddress = 37},
        {.codes = {"TH1001"}, .panel = "ThermocouplePanel", .family = Family::Temperature, .demoAddress = 38},
        {.codes = {"TJ1001"}, .panel = "ThermocoupleIPanel", .family = Family::Temperature, .demoAddress = 39},
        {.codes = {"TH1002"}, .panel = "ThermocouplePanel", .family = Family::Temperature},
        {.codes = {"TR1001", "TR1002", "TR1003"}, .panel = "RtdPanel", .family = Family::Temperature,
         .demoAddress = 40},
        {.codes = {"RT101", "RT1001", "RT1002"}, .panel = "ResistanceBPanel", .family = Family::Resistance,
         .demoAddress = 41},
        {.codes = {"RS101"}, .panel = "ResistancePanel", .family = Family::ResistanceRange, .demoAddress = 42},
        {.codes = {"RT1003"}, .panel = "ResistanceBPanel", .family = Family::Resistance},
        {.codes = {"BT1001"}, .panel = "BatteryPanel", .family = Family::Battery, .voltageRange = 100,
         .currentRange = 200, .identity = IdentityRead::Battery, .demoAddress = 43},
        // A meter with the network firmware; it opens the fallback panel like any unlisted code.
        {.codes = {"MQ46E1"}, .family = Family::Meter, .voltageRange = 250, .currentRange = 5,
         .flags = NetworkFirmware, .demoAddress = 7},
    });
    // clang-format on
    return catalog;
}

// Matching is exact and case-sensitive on the whole code, so "kx1001" or "KX1001 " finds nothing.
// A row without a panel is still returned (MQ46E1 yields its row with NetworkFirmware). The
// pointer refers into rows_ and stays valid only as long as the catalog does.
const ModelRow* ModelCatalog::find(const QString& code) const {
    for (const ModelRow& row : rows_)
        if (row.codes.contains(code, Qt::CaseSensitive)) return &row;
    return nullptr;
}

// False both for an unknown code and for a known row without the bit, and callers cannot tell the
// two apart. When `flag` combines several bits, one shared bit is enough for true.
bool ModelCatalog::has(const QString& code, unsigned flag) const {
    const ModelRow* row = find(code);
    return row && row->has(flag);
}

// Rows with an empty code list are passed over even if they carry the flag. For example, Relays
// gives "SA1003" because that row comes before SA1006, and StandInMeter gives "MQ17D2".
QString ModelCatalog::firstCodeWith(unsigned flag) const {
    for (const ModelRow& row : rows_)
        if (row.has(flag) && !row.codes.isEmpty()) return row.codes.first();
    return {};
}

// Unlike find(), this skips rows with an empty panel and keeps searching. A code held only by such
// a row, like MQ46E1, therefore reaches the fallback "Meter3RelayPanel" just as an unlisted code
// does.
QString ModelCatalog::panelFor(const QString& code) const {
    for (const ModelRow& row : rows_)
        if (!row.panel.isEmpty() && row.codes.contains(code, Qt::CaseSensitive)) return row.panel;
    return fallbackPanel();
}

// Names are deduplicated with a linear contains(), so each panel keeps the position of the first
// row that names it. Ac24HPanel, for example, sits where the AX1001 row is, not where
// AX1002..AX1005 are. No row of the standard table names the fallback, so it ends up last.
QStringList ModelCatalog::panels() const {
    QStringList names;
    for (const ModelRow& row : rows_)
        if (!row.panel.isEmpty() && !names.contains(row.panel)) names << row.panel;
    if (!names.contains(fallbackPanel())) names << fallbackPanel();
    return names;
}

// Rows with demoAddress 0 are left out, and only each row's first code is used. std::sort is not
// stable, so rows sharing an address would come out in no fixed order. In the standard table every
// address is distinct, which gives 43 modules at addresses 1..43.
std::vector<ModelCatalog::DemoModule> ModelCatalog::demoBus() const {
    std::vector<DemoModule> bus;
    for (const ModelRow& row : rows_)
        if (row.demoAddress > 0 && !row.codes.isEmpty()) bus.push_back({row.demoAddress, row.codes.first()});
    std::sort(bus.begin(), bus.end(),
              [](const DemoModule& a, const DemoModule& b) { return a.address < b.address; });
    return bus;
}

} // namespace qd
