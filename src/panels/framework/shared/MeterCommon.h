#pragma once
#include "panels/framework/TestPanel.h"
#include "panels/framework/shared/Measures.h"

#include <array>
#include <optional>

class QGroupBox;

namespace qd {

// How the meter modules encode their registers. hi and lo are the bytes of one word.
namespace meter {

int maskedCounts(int hi, int lo);                // bit 15 ignored
QString magnitude(int hi, int lo, double range); // voltage and current: m × range ÷ 10000
QString maskedInteger(int hi, int lo);
QString maskedTenths(int hi, int lo);
QString hundredths(int hi, int lo);
// "+"/"-" from the high byte, 65536 − w when negative, a × scale ÷ 10000 with four decimals.
QString signedValue(int hi, int lo, double scale);
// Two registers, first high, bit 31 ignored: count × V × I ÷ 1000 ÷ 3600, four decimals.
QString energy(int w1, int w2, double v, double i);
// Two registers, first high, bit 31 ignored: the count ÷ 1000 with four decimals, no range factor.
QString plainEnergy(int w1, int w2);

// "电量清零" of the meters: register 0x0080, a six-byte answer.
// The module answers with the 8-byte echo of a write, taken as the 6 awaited and more.
inline const EnergyClear kEnergyClear{
    .request = zeroRegisters(0x0080), .expect = 6, .accept = Accept::AtLeast};

// The single-phase modules take the same byte without the extra one.
int singlePhaseByte(double pf);

// The pulse value as the two bytes written to the relay register (62580 is the modules' FF 00).
QByteArray pulseWord(int value);

} // namespace meter

// What the meter panels share: range boxes, register fields, kept block data, and the command set of
// the family (settings writes, energy clear, range write, pulse output, register-code calibration,
// phase calibration).
class MeterPanel : public TestPanel {
    Q_OBJECT
public:
    enum class Enc {
        Voltage,
        Current,
        MaskedInteger,
        MaskedTenths,
        Hundredths,
        Power,
        TotalPower,
        Ratio,
        Energy,
        PlainEnergy
    };
    struct Field {
        int reg; // register offset within its block
        Enc enc;
        int box; // Text3(box)
        QString caption;
        Measure what = {}; // what the box measures
    };
    using Code = RegisterCode;
    // One settings write: register, box, byte or 16-bit word, and the name used in messages.
    struct Setting {
        int reg;
        QString box;
        bool word;
        QString name;
    };

protected:
    MeterPanel(const PanelEnv& env, const QString& panelName, const QString& title, const QString& vDefault,
               const QString& iDefault);

    // Value boxes with their captions, in one section.
    void addFields(const QString& title, const QList<Field>& fields, int columns = 4);
    // Text of one field from block data (register k at data bytes 2k and 2k + 1).
    QString decode(const QByteArray& data, const Field& f) const;
    // Writes the fields into their boxes; block A also turns the plain and positive boxes black.
    void showFields(const QByteArray& data, const QList<Field>& fields, bool colours);
    // Function-3 read of the poll; the whole reply.
    QByteArray readBlock(int start, int count, double timeout);
    static QByteArray dataOf(const QByteArray& reply, int count) { return reply.mid(3, 2 * count); }
    // Block A: the data of a reply of at least its length become the panel's current data, also when
    // the reply is too long to be decoded.
    void keepBlock(const QByteArray& reply, int count) {
        if (reply.size() >= 5 + 2 * count) data_ = dataOf(reply, count);
    }
    double voltageRange() const { return rangeValue(QStringLiteral("Text1")); }
    double currentRange() const { return rangeValue(QStringLiteral("Text2")); }
    // Clears Text5 (the debug box is cleared by the tick itself).
    void beginCycle();

    // ---- building the command set ----
    QGroupBox* settingsFrame() const { return setFrame_; }
    QGroupBox* buildSettingsFrame(const QList<std::pair<int, QString>>& boxes, const QStringList& defaults,
                                  const QStringList& explanations);
    QGroupBox* commandFrame() const { return commandFrame_; }
    // comi, Comv, comzbzj, Comfzjz, Command7, ComPhaseAngle, the command box and "相位手动".
    void buildCalibrationButtons(const QString& comvCaption, const QStringList& pfBoxes, bool twoPhaseBox);
    // The three-phase commands; the single-phase panel has its own.
    virtual void onZero2();
    virtual void onRated();
    virtual void onInitialPhase();
    virtual void onPhase();
    void setCodes(const QList<Code>& codes) { setRegisterCodes(codes); }
    // Codes that have no measured box here: refused without a unity factor.
    void setRefusedCodes(const QStringList& codes) { setCodesWithoutMeasurement(codes); }

    // ---- commands ----
    void writeSettings(const QList<Setting>& settings);
    void writeRanges(int reg, ByteCount count = ByteCount::Shown) {
        TestPanel::writeRanges(QStringLiteral("Text1"), QStringLiteral("Text2"), reg, count);
    }
    void askPulse(); // Command10 (Command5 on the single-phase panel)
    void servicePulse();
    bool pulseAsked() const { return pulseAsked_; }
    void phaseCalibration(const QStringList& pfBoxes, bool twoPhaseBox);
    // A logged calibration step (echo, wait, count, dump).
    static CalibrationStep step(const QByteArray& request, int expected, double timeout, const QString& echo,
                                bool addCount, const QString& confirmText = {});
    // Raw request without the trailing CRC (the nine-byte requests); what came back.
    QByteArray exchangeRaw(const QByteArray& bytes, int expected, double timeout);
    void setPollRunningAfter();

    QByteArray data_; // the data bytes of the last block A reply that was long enough

    QStringList pfBoxes_;
    bool twoPhaseBox_ = false;

private:
    QGroupBox* setFrame_ = nullptr;
    QGroupBox* commandFrame_ = nullptr;
    bool pulseAsked_ = false;
    int pulseValue_ = 0;
};

namespace meter {
// Block A of the three-phase relay meter (registers 0x0000-0x000F), with the captions of its voltages.
QList<MeterPanel::Field> threePhaseInstant(const QStringList& voltageCaptions);
// Its four energy counters (0x0010-0x0017) into Text3(16)-Text3(19).
QList<MeterPanel::Field> threePhaseEnergies();
} // namespace meter

// Space before each byte: " 01 06 01 30".
QString spacedHex(const QByteArray& bytes, int count = -1);

} // namespace qd
