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
// Two registers, first high, bit 31 ignored: the count ÷ 1000, "0.0000".
QString plainEnergy(int w1, int w2);
// Sign from the high byte, 65536 − w when negative, ÷ 100 with "+"/"-" and two decimals (angles).
QString signedHundredths(int hi, int lo);
// Phase sequence word (bit 15 ignored): 1 "正序", 2 "错序", anything else "无信号".
QString phaseSequence(int hi, int lo);
QString tenths(int hi, int lo);      // w ÷ 10
QString thousandths(int hi, int lo); // w ÷ 1000
// Sign from bit 15, the other fifteen bits the size: m × scale ÷ 10000 with "+"/"-" and four decimals.
QString signMagnitude(int hi, int lo, double scale);
// Tenths of a degree in two's complement, "-" only for negative values ("-20", "20").
QString temperature(int hi, int lo);
// Low byte 0x33: three-phase three-wire; anything else four-wire.
QString wiring(int lo);
// Low byte 0x01: phases in the wrong order; anything else the right order.
QString phaseSequence(int lo);

} // namespace qd::ac
