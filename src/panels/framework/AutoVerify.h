#pragma once
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

namespace qd {

class TestPanel;

// Where the verification finds its registers and shows its values. The default is the interleaved
// three-phase layout: phase voltages and currents alternating in registers 0-5 (boxes 1-6), totals,
// power factor and frequency after them, the phase powers at 0x000E.
struct AutoVerifyLayout {
    QString voltageRangeBox = QStringLiteral("Text1");
    QString currentRangeBox = QStringLiteral("Text2");
    int voltageRegs[3] = {0, 2, 4};
    int voltageBoxes[3] = {1, 3, 5};
    int currentRegs[3] = {1, 3, 5};
    int currentBoxes[3] = {2, 4, 6};
    int activeReg = 6, activeBox = 7;
    int reactiveReg = 7, reactiveBox = 8;
    int pfReg = 8, pfBox = 9;
    int frequencyReg = 9, frequencyBox = 10; // thousandths
    int phasePowerRegs[3] = {14, 15, 16};
    int phasePowerBoxes[3] = {12, 13, 14};
    // Modules that measure no power stop after the currents (the power registers are left unread).
    enum class Extent { Full, VoltagesAndCurrents };
    Extent extent = Extent::Full;
};

// The same verification on a module with one voltage and a list of current channels, each with its
// power and power factor, read in the module's own layout (the boxes hold the normal decode).
struct ChannelVerifyLayout {
    struct Channel {
        int number;              // shown in the failure names (" I5", " P5", " COS5")
        int currentReg, currentBox;
        int powerReg, powerBox;
        int pfReg, pfBox;
        int reactiveReg = -1;    // its sign picks the quadrant; -1: none, taken as positive
    };
    QString voltageRangeBox = QStringLiteral("Text1");
    QString currentRangeBox = QStringLiteral("Text2");
    int voltageReg = 0, voltageBox = 0;
    QList<Channel> channels;
};

// Automatic verification of a three-phase module against the test points of its calibration source:
// every good reply is decoded in the verification layout, the test points are chosen from the
// measured fractions of the ranges, and every value outside its tolerance is marked "超标" in red and
// named in Text5. The panel owns the boxes Text1, Text2, Text3(k), Text5 and the lists ComVolt,
// ComCurren and Comphase.
class AutoVerify {
public:
    AutoVerify(TestPanel& panel, std::function<void(const QString&)> appendLog, AutoVerifyLayout layout = {});

    // One reply of the block (register k at bytes 3 + 2k).
    void check(const QByteArray& reply);
    // One reply of a module in a channel layout, after its normal decode: voltage and currents against
    // the points they select, each channel's power and power factor against its own test angle.
    void checkChannels(const QByteArray& reply, const ChannelVerifyLayout& layout);

    // List entries, in their order.
    static QStringList voltagePoints();
    static QStringList currentPoints();
    static QStringList anglePoints();

    // The list item a ratio selects, from its number text (" .5", " 1", " .0517").
    static int voltageItem(const QString& ratioText);
    static int currentItem(const QString& ratioText);

    struct Angle {
        int item; // -1: none
        double cos;
        double sin;
    };
    // The test angle from the power factor text ("+0.7071") and the sign of the reactive power.
    static Angle angle(const QString& pfText, bool reactiveNegative);
    // Power factor outside ± 0.35 % of cos; the angle 135/225 has its bounds the other way round.
    static bool powerFactorFails(double value, double cos, bool secondQuadrant);

private:
    void fail(int box);
    void setBox(int box, const QString& text);
    QString box(int k) const;
    void select(const QString& list, int item);
    double point(const QString& list) const;
    double rangeOf(const QString& name); // empty or zero becomes "1"

    TestPanel& panel_;
    std::function<void(const QString&)> appendLog_;
    AutoVerifyLayout layout_;
};

} // namespace qd
