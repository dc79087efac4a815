#include "sim/Catalog.h"

#include "sim/AcModules.h"
#include "sim/MeterModules.h"

namespace qd::sim {
namespace {

// Model families with their usual ranges. Families without live values answer the identity block only.
std::vector<Family>& families() {
    static std::vector<Family> table = {
        {{"AH1001", "AH1002", "AH1003", "AH1004", "AH1005", "AH1006"}, 260, 5, &AcModule::create},
        {{"AQ1001", "AQ1002", "AQ1003"}, 260, 5, &AcModule::create},
        {{"AP1001", "AP1002"}, 260, 5, &AcModule::create},
        {{"AW1001", "AW1002", "AW1003", "AW1004", "AW1005", "AW1006"}, 260, 5, &AcModule::create},
        {{"AX1001", "AX1002", "AX1003", "AX1004", "AX1005"}, 260, 5, &AcModule::create},
        {{"AN1001"}, 260, 5, &AcModule::create},
        {{"MQ46E1"}, 250, 5, &MeterModule::create},
        {{"MQ35C1", "MQ35C2"}, 400, 50, &MeterModule::create},
        {{"MQ28D1", "MQ17D2"}, 250, 5, &MeterModule::create},
        {{"MA1001", "MA1002", "MA1003", "MA1004"}, 250, 5, &MeterModule::create},
    };
    return table;
}

} // namespace

bool registerFamily(Family family) {
    families().push_back(std::move(family));
    return true;
}

std::unique_ptr<Module> createModule(int address, const QString& model) {
    for (const Family& k : families()) {
        if (!k.models.contains(model)) continue;
        if (k.make) return k.make(address, model, k.voltageRange, k.currentRange);
        return std::make_unique<Module>(address, model, k.voltageRange, k.currentRange);
    }
    // Unlisted codes open the three-phase relay meter panel, so they answer as that meter.
    return MeterModule::create(address, model, 250, 5);
}

QStringList demoModelCodes() {
    // The AC acquisition family first, then the meters (MQ46E1 opens the fallback meter panel).
    return {"AH1001", "AQ1001", "AP1001", "AW1001", "AX1001", "AN1001", "MQ46E1", "MQ35C1", "MQ28D1",
            "MA1001", "KX1001", "PK1001", "MQ28K1", "PL1001", "PR1001", "PN1001", "DL1001", "DK1001",
            "DP1001", "LFKY",   "DZ1001", "EC1001", "EB1001", "EG1001", "FH1001", "DX1001", "DW1001",
            "MQ28F1", "MQ28H1", "SW1001", "SA1001", "MQ46G1", "PM1001", "MH1001", "EN1001", "PG1001",
            "YA1001", "TH1001", "TJ1001", "TR1001", "RT101",  "RS101",  "BT1001",
            // A 54-cell battery monitor (it reports itself as BT1001).
            "BT1054"};
}

} // namespace qd::sim
