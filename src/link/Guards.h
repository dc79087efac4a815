#pragma once
#include <cstdint>

// Values agreed with the module firmware. The tool and the simulated modules both take them from here.
namespace qd::guard {

// Last two bytes of every plain calibration request (function 0xCE).
inline constexpr std::uint8_t kCalibrationTail[2] = {0x35, 0x53};
// Written to register 0x0027 of the analog output modules to enter calibration mode.
inline constexpr std::uint16_t kOutputCalibrationKey = 0x5AA5;
// Line-resistance compensation lock (register 0x8000) of the resistance modules.
inline constexpr std::uint16_t kCompensationUnlock = 0xA55A;
inline constexpr std::uint16_t kCompensationLock = 0x0000;

} // namespace qd::guard
