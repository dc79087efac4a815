/*
 * Pins down the qd::fmt helpers that turn numbers into text and back, through data-driven rows.
 * Each slot fetches one row and compares a single call with the expected string or number, so the
 * rules live in the _data tables. The helpers cover general number text, number text with a sign
 * column, fixed decimals, half-even rounding, flooring, reading a leading number, hex digits, byte
 * dumps and counter increment. initTestCase first switches both the Qt default locale and the C
 * locale to a comma-decimal one, so every row also checks that output keeps a point as decimal
 * separator.
 */
#include "core/Format.h"

#include <QLocale>
#include <QTest>

#include <clocale>
#include <limits>

using namespace qd::fmt;

class TestFormat : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();

    void generalNumber_data();
    void generalNumber();
    void strNumber_data();
    void strNumber();
    void fixed_data();
    void fixed();
    void roundHalfEven_data();
    void roundHalfEven();
    void intPart_data();
    void intPart();
    void leadingNumber_data();
    void leadingNumber();
    void hex2_data();
    void hex2();
    void hexNZ_data();
    void hexNZ();
    void dumpBytes_data();
    void dumpBytes();
    void incrementCounterText_data();
    void incrementCounterText();
};

void TestFormat::initTestCase() {
    // A comma-decimal locale must not leak into the output.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    // The C locale is set as well because the C library's printf and strtod families follow it,
    // not QLocale; where that locale is missing the call fails without effect and only that part
    // of the check is lost.
    std::setlocale(LC_ALL, "de_DE.UTF-8");
}

void TestFormat::generalNumber_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");

    // General form: at most fifteen significant digits, no trailing zeros, no decimal point for
    // whole numbers.
    QTest::newRow("half") << 0.5 << "0.5";
    QTest::newRow("integer") << 260.0 << "260";
    QTest::newRow("decimals") << 1.02 << "1.02";
    // 0.1 + 0.2 is a little above 0.3 in binary; fifteen significant digits hide the excess.
    QTest::newRow("binary noise") << 0.1 + 0.2 << "0.3";
    QTest::newRow("1/3") << 1.0 / 3.0 << "0.333333333333333";
    // The fifteenth digit is rounded, so 2/3 ends in 7 where 1/3 ends in 3.
    QTest::newRow("2/3 rounds") << 2.0 / 3.0 << "0.666666666666667";
    QTest::newRow("negative") << -723.2 << "-723.2";
    QTest::newRow("negative fraction") << -0.25 << "-0.25";
    QTest::newRow("1e-4 fixed") << 0.0001 << "0.0001";
    QTest::newRow("small fixed") << 0.00012 << "0.00012";
    // The switch to exponent form lies between these: 1e-4 and 0.00012 stay fixed, 1e-5 becomes
    // scientific with a signed exponent of at least two digits.
    QTest::newRow("1e-5 scientific") << 1e-5 << "1E-05";
    // Fifteen integer digits still print fixed; 1e15, and any value that rounds to it at fifteen
    // digits, goes scientific.
    QTest::newRow("15 digits fixed") << 123456789012345.0 << "123456789012345";
    QTest::newRow("1e15 scientific") << 1e15 << "1E+15";
    QTest::newRow("rounds up to 1e15") << 999999999999999.9 << "1E+15";
    QTest::newRow("scientific mantissa") << 1.5e20 << "1.5E+20";
    QTest::newRow("3-digit exponent") << 1e100 << "1E+100";
    QTest::newRow("negative scientific") << -2.5e-7 << "-2.5E-07";
    QTest::newRow("zero") << 0.0 << "0";
    // Negative zero, NaN and both infinities all come out as "0".
    QTest::newRow("negative zero") << -0.0 << "0";
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << "0";
    QTest::newRow("inf") << std::numeric_limits<double>::infinity() << "0";
    QTest::newRow("-inf") << -std::numeric_limits<double>::infinity() << "0";
}

void TestFormat::generalNumber() {
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::generalNumber(x), expected);
}

void TestFormat::strNumber_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<QString>("expected");

    // strNumber puts a blank where a minus sign would stand and drops a lone 0 before the point:
    // 0.5 gives " .5", -0.25 gives "-.25".
    QTest::newRow("fraction") << 0.5 << " .5";
    QTest::newRow("negative fraction") << -0.25 << "-.25";
    QTest::newRow("decimals") << 1.02 << " 1.02";
    QTest::newRow("integer") << 260.0 << " 260";
    QTest::newRow("zero") << 0.0 << " 0";
    QTest::newRow("negative zero") << -0.0 << " 0";
    QTest::newRow("negative") << -3.0 << "-3";
    QTest::newRow("scientific") << 1e-5 << " 1E-05";
}

void TestFormat::strNumber() {
    QFETCH(double, x);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::strNumber(x), expected);
}

void TestFormat::fixed_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<int>("decimals");
    QTest::addColumn<QString>("expected");

    // 0.03125 is exact in binary, so at four decimals this is a true tie; fixed rounds it away
    // from zero to 0.0313.
    QTest::newRow("half up where printf rounds down") << 0.03125 << 4 << "0.0313";
    // 1.005 is stored a little below 1.005, yet fixed treats it as the decimal tie it was written
    // as and gives 1.01.
    QTest::newRow("1.005 is a decimal tie") << 1.005 << 2 << "1.01";
    QTest::newRow("tie away from zero") << 2.5 << 0 << "3";
    QTest::newRow("negative tie away from zero") << -2.5 << 0 << "-3";
    QTest::newRow("zero") << 0.0 << 4 << "0.0000";
    // Negative zero prints without a sign, while a nonzero negative that rounds to zero keeps it:
    // -0.00001 at two decimals is "-0.00".
    QTest::newRow("negative zero") << -0.0 << 2 << "0.00";
    QTest::newRow("pads decimals") << 12.3 << 2 << "12.30";
    QTest::newRow("negative fraction") << -0.25 << 1 << "-0.3";
    // Rounding can add a digit: 9.9996 at three decimals carries to 10.000.
    QTest::newRow("carry into new digit") << 9.9996 << 3 << "10.000";
    QTest::newRow("below half a unit") << 1e-5 << 4 << "0.0000";
    QTest::newRow("tiny negative keeps sign") << -0.00001 << 2 << "-0.00";
    // 0.00006 at four decimals: the fifth decimal, 6, rounds the fourth up to 0.0001.
    QTest::newRow("first digit decides") << 0.00006 << 4 << "0.0001";
    // Large values print in full, never in exponent form; twenty decimals show no binary noise for
    // 0.1 + 0.2.
    QTest::newRow("large") << 1e20 << 2 << "100000000000000000000.00";
    QTest::newRow("binary noise") << 0.1 + 0.2 << 20 << "0.30000000000000000000";
    // NaN formats as zero with the requested decimals.
    QTest::newRow("nan") << std::numeric_limits<double>::quiet_NaN() << 1 << "0.0";
}

void TestFormat::fixed() {
    QFETCH(double, x);
    QFETCH(int, decimals);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::fixed(x, decimals), expected);
}

void TestFormat::roundHalfEven_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    // Ties go to the even neighbour: 0.5 to 0, 1.5 to 2, 2.5 to 2, mirrored for negatives; values
    // off the tie round normally.
    QTest::newRow("0.5") << 0.5 << 0.0;
    QTest::newRow("1.5") << 1.5 << 2.0;
    QTest::newRow("2.5") << 2.5 << 2.0;
    QTest::newRow("-0.5") << -0.5 << 0.0;
    QTest::newRow("-1.5") << -1.5 << -2.0;
    QTest::newRow("-2.5") << -2.5 << -2.0;
    QTest::newRow("just below tie") << 2.4999 << 2.0;
    QTest::newRow("just above tie") << 2.5001 << 3.0;
}

void TestFormat::roundHalfEven() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(qd::fmt::roundHalfEven(x), expected);
}

void TestFormat::intPart_data() {
    QTest::addColumn<double>("x");
    QTest::addColumn<double>("expected");

    QTest::newRow("positive") << 2.7 << 2.0;
    // intPart floors rather than truncating: -0.5 gives -1.
    QTest::newRow("negative goes down") << -0.5 << -1.0;
    QTest::newRow("negative integer") << -3.0 << -3.0;
}

void TestFormat::intPart() {
    QFETCH(double, x);
    QFETCH(double, expected);
    QCOMPARE(qd::fmt::intPart(x), expected);
}

void TestFormat::leadingNumber_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("expected");

    // leadingNumber skips leading blanks, reads the longest decimal number at the start and stops
    // at the first character that cannot continue it; text with no number there gives 0.
    QTest::newRow("trailing letter") << "6C" << 6.0;
    QTest::newRow("no number") << "F8" << 0.0;
    QTest::newRow("stops at paren") << "5(05H)" << 5.0;
    QTest::newRow("empty") << "" << 0.0;
    QTest::newRow("blanks, sign, exponent") << " \t -1.5e2x" << -150.0;
    QTest::newRow("no integer digits") << ".5" << 0.5;
    QTest::newRow("sign only") << "-" << 0.0;
    QTest::newRow("point only") << "." << 0.0;
    QTest::newRow("second point stops") << "1.2.3" << 1.2;
    QTest::newRow("integer") << "250" << 250.0;
    QTest::newRow("exponent") << "1e3" << 1000.0;
    QTest::newRow("plus sign") << "+7" << 7.0;
    // Hex prefixes are not read: "0x10" stops after its 0, and "&H10" has no digit at all.
    QTest::newRow("0x is not hex") << "0x10" << 0.0;
    QTest::newRow("&H is not hex") << "&H10" << 0.0;
    // An E without exponent digits, even with a sign, is left out: "1E" is 1 and "2E-x" is 2.
    QTest::newRow("bare E") << "1E" << 1.0;
    QTest::newRow("E with sign only") << "2E-x" << 2.0;
    QTest::newRow("negative exponent") << "5E-1" << 0.5;
    // Out-of-range exponents give infinity on overflow and zero on underflow, not an error.
    QTest::newRow("overflow") << "1e999" << std::numeric_limits<double>::infinity();
    QTest::newRow("underflow") << "-1e-999" << 0.0;
}

void TestFormat::leadingNumber() {
    QFETCH(QString, text);
    QFETCH(double, expected);
    QCOMPARE(qd::fmt::leadingNumber(text), expected);
}

void TestFormat::hex2_data() {
    QTest::addColumn<int>("byte");
    QTest::addColumn<QString>("expected");

    // hex2 keeps only the low byte, as two upper-case digits: 0x1234 gives "34", -1 gives "FF".
    QTest::newRow("padded") << 10 << "0A";
    QTest::newRow("max") << 255 << "FF";
    QTest::newRow("low byte only") << 0x1234 << "34";
    QTest::newRow("negative") << -1 << "FF";
}

void TestFormat::hex2() {
    QFETCH(int, byte);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::hex2(byte), expected);
}

void TestFormat::hexNZ_data() {
    QTest::addColumn<qint64>("v");
    QTest::addColumn<QString>("expected");

    // hexNZ writes upper-case hex with no padding; 4194304 is 0x400000.
    QTest::newRow("zero") << qint64(0) << "0";
    QTest::newRow("byte") << qint64(255) << "FF";
    QTest::newRow("no padding") << qint64(4194304) << "400000";
}

void TestFormat::hexNZ() {
    QFETCH(qint64, v);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::hexNZ(v), expected);
}

void TestFormat::dumpBytes_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("expected");

    const QByteArray data("\x01\x03\x10\xff", 4);
    // Each byte becomes two hex digits and a blank, the last included; -1 means every byte, a
    // count past the end stops at the end, 0 gives an empty string.
    QTest::newRow("all") << data << -1 << "01 03 10 FF ";
    QTest::newRow("limited") << data << 3 << "01 03 10 ";
    QTest::newRow("count beyond size") << data << 9 << "01 03 10 FF ";
    QTest::newRow("zero count") << data << 0 << "";
    QTest::newRow("empty") << QByteArray() << -1 << "";
}

void TestFormat::dumpBytes() {
    QFETCH(QByteArray, bytes);
    QFETCH(int, count);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::dumpBytes(bytes, count), expected);
}

void TestFormat::incrementCounterText_data() {
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("expected");

    // The leading number of the label plus one replaces the whole text: "7 items" gives "8", "0.1"
    // gives "1.1", and an empty label counts as 0.
    QTest::newRow("zero") << "0"
                          << "1";
    QTest::newRow("empty") << ""
                           << "1";
    QTest::newRow("number") << "41"
                            << "42";
    QTest::newRow("text after number") << "7 items"
                                       << "8";
    QTest::newRow("fraction") << "0.1"
                              << "1.1";
}

void TestFormat::incrementCounterText() {
    QFETCH(QString, label);
    QFETCH(QString, expected);
    QCOMPARE(qd::fmt::incrementCounterText(label), expected);
}

// No QApplication is created, since the functions under test need no widgets or event loop.
QTEST_APPLESS_MAIN(TestFormat)
#include "tst_format.moc"
