/*
 * Chooses a simulated module for a model code by looking up its catalogue row and calling the
 * factory of that row's family with the row's ranges. A code with no row gets a fallback meter
 * row. createModule handles one demo-only battery code before any lookup. demoModelCodes lays out
 * the demo bus as a list indexed by address minus one, which Bus::demo walks from address 1.
 */
#include "sim/Catalog.h"

#include "sim/AcModules.h"
#include "sim/AlarmModules.h"
#include "sim/BatteryModules.h"
#include "sim/Dc32Modules.h"
#include "sim/DcMeterModules.h"
#include "sim/DcModules.h"
#include "sim/DcPowerModules.h"
#include "sim/HarmonicModules.h"
#include "sim/HighFreqModules.h"
#include "sim/MeterModules.h"
#include "sim/OutputModules.h"
#include "sim/PowerModules.h"
#include "sim/SafetyModules.h"
#include "sim/TemperatureModules.h"
#include "sim/ThreePhaseModules.h"

namespace qd::sim {
namespace {

using Make = std::unique_ptr<Module> (*)(int address, const QString& model, const ModelRow& row);

Make makerOf(Family family) {
    switch (family) {
    case Family::Ac:
        return &AcModule::create;
    case Family::Meter:
        return &MeterModule::create;
    case Family::Alarm6:
        return &Alarm6Module::create;
    case Family::Alarm24:
        return &Alarm24Module::create;
    case Family::Power:
        return &PowerModule::create;
    case Family::Dc:
        return &DcModule::create;
    case Family::Dc32:
        return &Dc32Module::create;
    case Family::DcMeter:
        return &DcMeterModule::create;
    case Family::DcPower:
        return &DcPowerModule::create;
    case Family::HighFreq:
        return &HighFreqModule::create;
    case Family::Ac6:
        return &Ac6Module::create;
    case Family::Harmonic:
        return &HarmonicModule::create;
    case Family::Safety:
        return &SafetyModule::create;
    case Family::ThreePhase:
        return &ThreePhaseModule::create;
    case Family::Output:
        return &OutputModule::create;
    case Family::Temperature:
        return &TemperatureModule::create;
    case Family::Resistance:
        return &ResistanceModule::create;
    case Family::ResistanceRange:
        return &ResistanceRangeModule::create;
    case Family::Battery:
        return &BatteryModule::create;
    }
    // Reached only by a Family value outside the listed cases.
    return &MeterModule::create;
}

// Unlisted codes open the three-phase relay meter panel, so they answer as that meter.
const ModelRow kUnlisted{.family = Family::Meter, .voltageRange = 250, .currentRange = 5};

// The demo's second battery monitor has 54 lead-acid cells; like every battery monitor it is listed as
// BT1001, so it needs a code of its own only here.
const QString kBattery54 = QStringLiteral("BT1054");

} // namespace

std::unique_ptr<Module> createModule(int address, const QString& model, const ModelCatalog& catalog) {
    // Checked before the catalogue lookup, because no row holds this code. The module reports
    // BT1001 and takes that row's ranges, or 100 and 200 when the row is absent.
    if (model == kBattery54) {
        const ModelRow* battery = catalog.find(QStringLiteral("BT1001"));
        return std::make_unique<BatteryModule>(address, QStringLiteral("BT1001"),
                                               battery ? battery->voltageRange : 100,
                                               battery ? battery->currentRange : 200, 54);
    }
    const ModelRow* row = catalog.find(model);
    const ModelRow& r = row ? *row : kUnlisted;
    // The requested code is passed on, not a row's, so an unlisted code keeps its own name.
    return makerOf(r.family)(address, model, r);
}

QStringList demoModelCodes(const ModelCatalog& catalog) {
    QStringList codes;
    // Rows at addresses 1, 2 and 5 give ["a", "b", "", "", "e"]. A row whose address is not above
    // the list's length adds no padding and lands at the next index.
    for (const ModelCatalog::DemoModule& m : catalog.demoBus()) {
        // Addresses follow each other from 1; a gap answers nowhere.
        while (codes.size() + 1 < m.address)
            codes << QString();
        codes << m.code;
    }
    // The 54-cell monitor always takes the address after the last demo row.
    return codes << kBattery54;
}

} // namespace qd::sim
