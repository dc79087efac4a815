#pragma once
#include <QString>

// How the DC acquisition modules encode their registers. hi and lo are the bytes of one word; b0..b3 the
// bytes of a 32-bit value, first byte highest.
namespace qd::dc {

// Sign from the high byte (0x80 and above is negative, magnitude 65536 − w); "+" or "-" followed by
// magnitude × scale ÷ divisor with a fixed number of decimals.
QString signedDisplay(int hi, int lo, double scale, double divisor, int decimals);
// The sign-stripped word (bit 15 cleared) × scale ÷ divisor, shortest decimal text.
QString stripped(int hi, int lo, double scale, double divisor);
// Sign and magnitude: "+" or "-" from the high byte, then the sign-stripped word × scale ÷ divisor with a
// fixed number of decimals (0x8000 is "-0.0000").
QString signMagnitude(int hi, int lo, double scale, double divisor, int decimals);
// The DC power modules' energy counter of two registers, first high, bit 31 dropped: count × scale ÷ 1000
// ÷ 3600 with a fixed number of decimals, no sign.
QString energy(int w1, int w2, double scale, int decimals);

// 32-bit two's complement.
qint64 signedLong(int b0, int b1, int b2, int b3);
// 32-bit with the top bit of the first byte dropped.
qint64 strippedLong(int b0, int b1, int b2, int b3);

// The 16-channel modules' own sign stripping of a high byte: 0xA0-0xFF lose their top bit, 0x80-0x9F
// pass unchanged.
int dc16HighByte(int hi);
int dc16Word(int hi, int lo);
// Their signed 32-bit reading: the unsigned value, or its negative complement when the upper word is
// above 65530.
double dc16Signed(int b0, int b1, int b2, int b3);

// What a 16-channel module's range r (from the selection) means for the display of its half.
struct Dc16Scale {
    enum class Show { Nothing, Scaled, OutOfRange };
    Show show = Show::Nothing;
    double wordDivisor = 10000;  // 16-bit blocks
    double longDivisor = 100000; // 32-bit blocks
    bool coefficient = false;    // r = 1: values are also multiplied by the half's coefficient box
};
Dc16Scale dc16Scale(double r);

} // namespace qd::dc
