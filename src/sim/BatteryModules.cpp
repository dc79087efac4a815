/*
 * Simulates a battery-string monitor's live registers from the simulated seconds. Each cell
 * voltage is a nominal value for the string's size, plus a fixed per-cell offset, plus a small
 * sine wobble; the total voltage sums these. The current and two temperatures are slow sine waves.
 * liveRegister answers a pinned value first, then uses the 24-cell or 54-cell register map by cell
 * count, and leaves every other register without a value.
 */
#include "sim/BatteryModules.h"

#include "sim/Catalog.h"

#include <cmath>

namespace qd::sim {
namespace {
// Two's complement of a signed reading.
quint16 word(long v) {
    // Through qint16, so a negative reading such as -125 becomes 0xFF83 on the wire.
    return static_cast<quint16>(static_cast<qint16>(v));
}
} // namespace

BatteryModule::BatteryModule(int address, const QString& model, quint16 v, quint16 i, int cells)
    : Module(address, model, v, i), cells_(cells) {
    // Both addresses depend on cells_, so each size seeds its own map's range and baud registers.
    setRegister(rangeRegister(), 200);
    setRegister(baudRegister(), 3); // 9600 bit/s
}

std::unique_ptr<Module> BatteryModule::create(int address, const QString& model, const ModelRow& row) {
    // The factory always builds the 24-cell monitor; the 54-cell one is built directly by
    // createModule.
    return std::make_unique<BatteryModule>(address, model, row.voltageRange, row.currentRange, 24);
}

int BatteryModule::cellMillivolts(int c, double seconds) const {
    // Lithium iron phosphate cells at 3.3 V, lead-acid cells at 2.23 V; each cell a little off the others.
    const int nominal = cells_ == 24 ? 3300 : 2230;
    // A fixed offset from -11 to +11 mV per cell: cell 0 gets -11, cell 1 gets -4, cell 4 gets 28
    // % 23 - 11 = -6.
    const int spread = (c * 7) % 23 - 11;
    // Adds a drift of up to ±4 mV, phase-shifted by c so the cells do not move in step.
    return nominal + spread + static_cast<int>(std::lround(4 * std::sin(seconds / 9.0 + c)));
}

int BatteryModule::totalMillivolts(double seconds) const {
    int sum = 0;
    for (int c = 0; c < cells_; ++c)
        sum += cellMillivolts(c, seconds);
    return sum;
}

std::optional<quint16> BatteryModule::liveRegister(int reg, double seconds) const {
    // A pinned register wins over every live value, in both maps.
    if (pins_.contains(reg)) return pins_.value(reg);
    // temperature1 swings 2470 to 2550 and temperature2 2595 to 2665; neither goes negative.
    const long temperature1 = std::lround(2510 + 40 * std::sin(seconds / 30.0));
    const long temperature2 = std::lround(2630 + 35 * std::sin(seconds / 25.0 + 1));
    if (cells_ == 24) {
        switch (reg) {
        case 0x01FF:
            return word(temperature2);
        case 0x0200:
            // Tens of millivolts: 24 cells near 3300 mV sum to about 79200, which reads as about
            // 7920.
            return static_cast<quint16>(totalMillivolts(seconds) / 10);
        case 0x0201: // discharging, in tenths of an ampere
            // Runs from -155 to -95, so it always needs the two's-complement word.
            return word(std::lround(-125 + 30 * std::sin(seconds / 13.0)));
        case 0x0202:
            return static_cast<quint16>(temperature1);
        }
        // Cells 0-23 sit at 0x0203-0x021A.
        if (reg >= 0x0203 && reg < 0x0203 + 24) return word(cellMillivolts(reg - 0x0203, seconds));
        return std::nullopt;
    }
    switch (reg) {
    case 0x0200:
        return static_cast<quint16>(temperature1);
    case 0x0201:
        return static_cast<quint16>(temperature2);
    case 0x0202: // hundredths of an ampere
        // 1050 to 1450, always positive, so a plain cast is enough.
        return static_cast<quint16>(std::lround(1250 + 200 * std::sin(seconds / 13.0)));
    case 0x0203:
        // Hundreds of millivolts: 54 cells near 2230 mV sum to about 120420, which reads as about
        // 1204.
        return static_cast<quint16>(totalMillivolts(seconds) / 100);
    }
    // Cells 0-53 sit at 0x0204-0x0239.
    if (reg >= 0x0204 && reg < 0x0204 + 54) return word(cellMillivolts(reg - 0x0204, seconds));
    return std::nullopt;
}

} // namespace qd::sim
