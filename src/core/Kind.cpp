/*
 * A fixed table pairs each Kind with its point key, its usual unit and two display flags, and both
 * lookups walk it from the top. infoOf searches by kind and falls back to the first row, Unknown,
 * which is why that row must stay first. kindOfKey searches by key and can only return kinds whose
 * key is not empty.
 */
#include "core/Kind.h"

#include <array>

namespace qd {

namespace {
// clang-format off
constexpr std::array kKinds{
    KindInfo{.kind = Kind::Unknown,       .key = "",   .unit = "",    .hasUnit = false, .numeric = false},
    KindInfo{.kind = Kind::Voltage,       .key = "U",  .unit = "V",   .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Current,       .key = "I",  .unit = "A",   .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::ActivePower,   .key = "P",  .unit = "W",   .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::ReactivePower, .key = "Q",  .unit = "var", .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::ApparentPower, .key = "S",  .unit = "VA",  .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::PowerFactor,   .key = "PF", .unit = "",    .hasUnit = false, .numeric = true},
    KindInfo{.kind = Kind::Frequency,     .key = "F",  .unit = "Hz",  .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Energy,        .key = "E",  .unit = "kWh", .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Angle,         .key = "",   .unit = "°",   .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Temperature,   .key = "T",  .unit = "℃",   .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Resistance,    .key = "R",  .unit = "Ω",   .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Output,        .key = "O",  .unit = "",    .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::Ratio,         .key = "",   .unit = "",    .hasUnit = false, .numeric = true},
    KindInfo{.kind = Kind::Time,          .key = "",   .unit = "",    .hasUnit = true,  .numeric = true},
    KindInfo{.kind = Kind::RawCount,      .key = "",   .unit = "",    .hasUnit = false, .numeric = true},
    KindInfo{.kind = Kind::Text,          .key = "",   .unit = "",    .hasUnit = false, .numeric = false},
};
// clang-format on
} // namespace

// A value outside the table, possible only through a cast, gets the Unknown row, whose key and
// unit are empty and which counts as not numeric.
const KindInfo& infoOf(Kind kind) {
    for (const KindInfo& info : kKinds)
        if (info.kind == kind) return info;
    return kKinds.front();
}

Kind kindOfKey(const QString& key) {
    // The `*info.key` test skips rows with an empty key (Unknown, Angle, Ratio, Time, RawCount,
    // Text), so an empty key gives Unknown. Whole strings are compared ignoring case, so "pf"
    // gives PowerFactor and "P" never matches "PF". Blanks are not trimmed: " U" gives Unknown.
    for (const KindInfo& info : kKinds)
        if (*info.key && key.compare(QLatin1String(info.key), Qt::CaseInsensitive) == 0) return info.kind;
    return Kind::Unknown;
}

} // namespace qd
