#pragma once
#include "panels/framework/CommandRows.h"

// Command rows the six-channel three-phase modules share.
namespace qd::rows {

// "零点调试": CE 0A 30, sixteen bytes back within ten seconds, Labfhzj set to them.
inline CommandRow sixChannelZero() {
    return {.name = "comi",
            .caption = "零点调试",
            .step = {.request = cal::request(0x0A, 0x30), .expected = 16, .timeout = 10, .addCount = false}};
}

// "置初始相位值": CE 2A 18 with the phase bytes 18 18, unlogged.
inline CommandRow initialPhase2A() {
    return {.name = "Command7",
            .caption = "置初始相位值",
            .step = {.request = cal::requestWith(0x2A, 0x18, {0x18, 0x18}),
                     .expected = 6,
                     .timeout = 0.5,
                     .noLog = true,
                     .addCount = false}};
}

// "单路校正" by register code; the panel runs it.
inline CommandRow registerCalibration() {
    return {.name = "Comfzjz",
            .caption = "单路校正",
            .kind = CommandRow::Kind::Procedure,
            .changes = "单路校正系数"};
}

} // namespace qd::rows
