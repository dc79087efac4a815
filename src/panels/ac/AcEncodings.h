#pragma once
#include <QString>

// How the AC acquisition modules encode their registers. hi and lo are the bytes of one word.
namespace qd::ac {

int magnitudeCounts(int hi, int lo);                    // bit 15 ignored
QString magnitude(int hi, int lo, double range);        // m × R ÷ 10000
QString magnitudeMulLast(int hi, int lo, double range); // m ÷ 10000 × R (same quantity, other rounding)
QString hundredths(int hi, int lo);
QString maskedHundredths(int hi, int lo);
QString count(int hi, int lo);
// Sign from the high byte, magnitude 65536 − w when negative; shown with "+"/"-" and four decimals.
QString signedScaled(int hi, int lo, double scale);
QString energy(int b0, int b1, int b2, int b3); // 32-bit two's complement ÷ 1000, "0.0000"

} // namespace qd::ac
