#pragma once
#include "core/ModelCatalog.h"
#include "sim/Module.h"

#include <memory>

namespace qd::sim {

// A battery-string monitor: every cell voltage of the string, its total voltage, current and two
// temperatures, in the register map of its size (24 or 54 cells); a read of the other size's block is
// answered with an exception. Current range and baud code are kept as written (the line speed stays).
class BatteryModule : public Module {
public:
    BatteryModule(int address, const QString& model, quint16 v, quint16 i, int cells);

    // Demo and catalogue: "BT1001" is a 24-cell monitor; "BT1054" stands for a 54-cell one, which
    // reports itself as BT1001 like every monitor the battery search finds.
    static std::unique_ptr<Module> create(int address, const QString& model, const ModelRow& row);

    int cells() const { return cells_; }
    int rangeRegister() const { return cells_ == 24 ? 0x5006 : 0x17F9; }
    int baudRegister() const { return cells_ == 24 ? 0x1016 : 0x14F9; }
    // A register that answers this value until unpinned.
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }

protected:
    std::optional<quint16> liveRegister(int reg, double seconds) const override;

private:
    // Cell c (0-based) in millivolts.
    int cellMillivolts(int c, double seconds) const;
    int totalMillivolts(double seconds) const;

    int cells_;
    QMap<int, quint16> pins_;
};

} // namespace qd::sim
