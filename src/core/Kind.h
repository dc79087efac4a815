#pragma once
#include <QString>

namespace qd {

// What a value box measures. Reports, trends and recordings group and judge boxes by it; the key is the
// short name a verification point uses ("U=220", "PF=1").
enum class Kind {
    Unknown,       // not described (a fault the panel walk test reports)
    Voltage,       // U
    Current,       // I
    ActivePower,   // P
    ReactivePower, // Q
    ApparentPower, // S
    PowerFactor,   // PF
    Frequency,     // F
    Energy,        // E
    Angle,         // phase angle
    Temperature,   // T
    Resistance,    // R
    Output,        // O: what an output module drives
    Ratio,         // a share or a duty cycle, no unit of its own
    Time,          // a period or a pulse width
    RawCount,      // converter counts, register words
    Text,          // a state, a hint, a serial number
};

struct KindInfo {
    Kind kind;
    const char* key;  // "U", "PF"; empty for kinds a point cannot name
    const char* unit; // the usual unit; empty when the panel must say it or the kind has none
    bool hasUnit;     // false: ratios, counts and texts are shown bare
    bool numeric;     // false: texts (not offered as trend lines, never judged)
};

const KindInfo& infoOf(Kind kind);
// The kind a point key names ("U", "pf"); Unknown for anything else.
Kind kindOfKey(const QString& key);

} // namespace qd
