#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

// Number and text formatting used by the panels. Output follows the
// conventions of the original BASIC program so that displayed values and
// saved text stay identical: 15 significant digits, "." as decimal point
// whatever the locale, and "E+XX" exponents.
namespace qd::fmt {

// Shortest form of x at 15 significant digits: fixed notation for decimal
// exponents -4..14, otherwise "d.dddE+XX". "0.5", "-723.2", "1E-05", "1E+15".
// Negative zero, NaN and infinities give "0".
QString generalNumber(double x);

// generalNumber() as the old STR$ printed it: a leading space instead of a
// sign for non-negative values and no "0" before the point (" .5", "-.25").
QString strNumber(double x);

// x with exactly `decimals` decimals, like a "0.00" picture. Rounds half away
// from zero on the 15-digit decimal form, so 1.005 -> "1.01" (not "1.00").
// A "-" is kept for any negative x, even when every digit shown is zero.
QString fixed(double x, int decimals);

// Banker's rounding to an integer: 0.5 -> 0, 1.5 -> 2, 2.5 -> 2.
double roundHalfEven(double x);

// Largest integer <= x (-0.5 -> -1).
double intPart(double x);

// The number at the start of text (after blanks and tabs), 0 if there is
// none: "6C" -> 6, "  -1.5e2x" -> -150, "F8" -> 0, "1E" -> 1.
double leadingNumber(const QString& text);

// Two upper-case hex digits of the low byte: "0A", "FF".
QString hex2(int byte);

// Upper-case hex without leading zeros; negative values show their 64-bit
// two's complement.
QString hexNZ(qint64 v);

// "01 03 10 ": every byte as two hex digits plus one space (trailing space
// included). A non-negative count limits the output to the first count bytes.
QString dumpBytes(const QByteArray& bytes, int count = -1);

// Label of a counter one step further: "41" -> "42", "" -> "1".
QString incrementCounterText(const QString& label);

// A model code as listed: the code itself when it is letters and digits, otherwise "未知型号" and its
// bytes in hex (a module whose identity sits elsewhere answers with measurements).
bool readableModel(const QString& code);
QString shownModel(const QString& code);

} // namespace qd::fmt
