#pragma once
#include <QString>
#include <QStringList>
#include <vector>

namespace qd {

// Which simulated module answers for a model on the demo bus and in `qdtool sim`.
enum class Family {
    Ac,          // the multi-channel AC acquisition modules
    Meter,       // the energy meters
    Alarm6,      // six channels with alarm relays
    Alarm24,     // 24 channels with alarm relays
    Power,       // single-phase multi-channel power
    Dc,          // DC acquisition, 12 to 24 channels
    Dc32,        // 32 digital inputs and outputs
    DcMeter,     // DC energy meters
    DcPower,     // DC power
    HighFreq,    // eight high-frequency channels
    Ac6,         // six-channel AC acquisition
    Harmonic,    // six-channel harmonic type
    Safety,      // three-phase electrical safety
    ThreePhase,  // multi-loop and two-read three-phase power
    Output,      // analog outputs
    Temperature, // thermocouples and resistance thermometers
    Resistance,  // resistance inputs
    ResistanceRange,
    Battery,
};

// Where the search finds a model's identity block.
enum class IdentityRead {
    Standard,      // 0x0050
    MultiFunction, // 0x00F0: the module keeps measurements at 0x0050 ("多功能功率模块")
    Battery,       // 0x0203, listed as BT1001
};

// What a panel or the simulator does differently for some models of its row.
namespace model_flag {
enum : unsigned {
    // The network firmware: the meter panel leaves out "非网络版程序".
    NetworkFirmware = 1u << 0,
    // No duty cycle, pulse width or frequency: the panel shows levels only.
    LevelsOnly = 1u << 1,
    // Two relay outputs where the others have temperature 4 and the wiring, sequence and vector sums.
    Relays = 1u << 2,
    // Registers 0 and 1 shown as frequency and voltage.
    FrequencyVoltage = 1u << 3,
    // Registers 0 and 1 shown as voltage and frequency.
    VoltageFrequency = 1u << 4,
    // One voltage and three currents in each half of the channels.
    OneVoltagePerHalf = 1u << 5,
    // The code a six-channel combination module is given to be read as a three-phase meter.
    StandInMeter = 1u << 6,
};
}

// One model or group of models: the codes a module reports, the panel that opens for them, which
// simulated module stands in for them with which ranges, and what sets them apart within their panel.
struct ModelRow {
    QStringList codes;
    QString panel; // empty: no row of its own, the code opens the fallback panel like any unknown one
    Family family = Family::Meter;
    quint16 voltageRange = 0; // the ranges a simulated module reports
    quint16 currentRange = 0;
    IdentityRead identity = IdentityRead::Standard;
    unsigned flags = 0;  // model_flag bits
    int demoAddress = 0; // where the demo bus places the row's first code; 0: not on the demo bus

    bool has(unsigned flag) const { return (flags & flag) != 0; }
};

// The models the tool knows, in the order the dispatch reads them: the first row with a panel that
// holds a code decides its panel, and a code no such row holds opens the fallback panel.
class ModelCatalog {
public:
    explicit ModelCatalog(std::vector<ModelRow> rows) : rows_(std::move(rows)) {}
    static const ModelCatalog& standard();
    static QString fallbackPanel() { return QStringLiteral("Meter3RelayPanel"); }

    const std::vector<ModelRow>& rows() const { return rows_; }
    // The first row holding `code` exactly (case counts), with or without a panel; nullptr when none.
    const ModelRow* find(const QString& code) const;
    // Whether the first row holding `code` carries `flag`.
    bool has(const QString& code, unsigned flag) const;
    QString panelFor(const QString& code) const;
    // The first code of the first row that carries `flag`; empty when none does.
    QString firstCodeWith(unsigned flag) const;
    // Every panel name once, in row order, the fallback last if no row names it.
    QStringList panels() const;
    // The model code at each demo address, in address order.
    struct DemoModule {
        int address = 0;
        QString code;
    };
    std::vector<DemoModule> demoBus() const;

private:
    std::vector<ModelRow> rows_;
};

} // namespace qd
