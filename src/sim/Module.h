#pragma once
#include <QByteArray>
#include <QList>
#include <QMap>
#include <QString>
#include <optional>

namespace qd::sim {

// What a module does wrong on purpose, for tests and the demo.
enum class Fault {
    None,
    Silence,   // no answer at all
    Short,     // answer cut short
    Long,      // one byte too many after the answer
    StrayByte, // one stray byte before the answer
    Exception, // a 5-byte Modbus exception instead of the answer
    Late,      // the answer arrives well after any deadline
};

// Baud rate of a module's baud code (the index into the address dialog's list).
int baudForCode(int code);

// One simulated module: identity, holding registers, coils and calibration replies.
class Module {
public:
    Module(int address, const QString& model, quint16 voltageRange, quint16 currentRange);
    virtual ~Module() = default;

    int address() const { return address_; }
    QString model() const { return model_; }
    int baudCode() const { return baudCode_; }
    int parityCode() const { return parityCode_; }
    quint16 voltageRange() const { return vRange_; }
    quint16 currentRange() const { return iRange_; }
    // The line settings text this module listens at ("9600,n,8,1").
    QString lineText() const;

    void setAddress(int a) { address_ = a; }
    void setModel(const QString& m) { model_ = m; }
    void setBaudCode(int c) { baudCode_ = c; }
    void setParityCode(int c) { parityCode_ = c; }
    void setRanges(quint16 v, quint16 i) {
        vRange_ = v;
        iRange_ = i;
    }

    // General settings (0x004E/0x00EE, 0x004F/0x00EF, 0x0058/0x00F8, 0x0058-0x0059).
    int zeroSuppression() const { return zeroSuppression_; }
    void setZeroSuppression(int v) { zeroSuppression_ = v; }
    int responseCode() const { return responseCode_; }
    void setResponseCode(int c) { responseCode_ = c; }
    // Major version in the high byte, minor in the low byte.
    quint16 version() const { return version_; }
    void setVersion(quint16 v) { version_ = v; }
    // The wireless meter families keep the upload interval at 0x0058 (where the others keep their
    // version) and the upload count at 0x0059.
    bool uploads() const { return uploads_; }
    int uploadInterval() const { return uploadInterval_; }
    int uploadCount() const { return uploadCount_; }
    void setUpload(int interval, int count) {
        uploadInterval_ = interval;
        uploadCount_ = count;
    }

    // Holding registers that are plainly stored (settings); live values come from liveRegister().
    void setRegister(int reg, quint16 value) { regs_[reg] = value; }
    std::optional<quint16> storedRegister(int reg) const;
    // A register that answers this value, whatever the module would say, until unpinned (tests).
    void pin(int reg, quint16 value) { pins_[reg] = value; }
    void unpin(int reg) { pins_.remove(reg); }
    bool coil(int n) const { return coils_.value(n, false); }

    // Length of the reply to a calibration request with this group and code (0: no reply); the same as
    // the prefix CE group code.
    void setCalibrationReply(quint8 group, quint8 code, int length);
    // Length of the reply to every calibration request that begins with `prefix`, counted from the
    // function byte 0xCE (the address is left out). The longest matching prefix wins, so two requests
    // that differ only after the code can have replies of their own. Unknown requests get 8 bytes.
    void setCalibrationReply(const QByteArray& prefix, int length);
    // One request answered with these lengths in turn, the last repeating (a request the panels await
    // with different lengths).
    void setCalibrationReplies(const QByteArray& prefix, const QList<int>& lengths);

    void setFault(Fault f, int times = -1) {
        fault_ = f;
        faultTimes_ = times;
    }
    // The fault to apply to the next answer (and count it down).
    Fault takeFault();

    // The full answer to a request addressed to this module (CRC included), or empty for none. Modules
    // whose firmware answers some request with bare bytes (no Modbus frame) override it.
    virtual QByteArray answer(const QByteArray& request, double seconds);

protected:
    // Live value of a measurement register at time `seconds` since the bus started.
    virtual std::optional<quint16> liveRegister(int reg, double seconds) const;
    // A write to a register; false makes the module answer with exception 02.
    virtual bool writeRegister(int reg, quint16 value);
    virtual bool writeCoil(int n, bool on);
    // Reply payload (without CRC) to a calibration request; the default answers with the configured length.
    virtual QByteArray calibrate(const QByteArray& request);

    std::optional<quint16> readRegister(int reg, double seconds) const;
    static QByteArray exception(quint8 address, quint8 function, quint8 code);

    QMap<int, quint16> regs_;
    QMap<int, bool> coils_;
    // The reply length for a calibration request (address first, no CRC); takes its turn in a sequence.
    int calibrationReplyLength(const QByteArray& request);

private:
    struct CalibrationReply {
        QByteArray prefix;
        QList<int> lengths;
        int answered = 0;
    };
    QList<CalibrationReply> calReplies_;
    QMap<int, quint16> pins_;

    std::optional<quint16> identityRegister(int reg) const;
    bool writeIdentity(int reg, quint16 value);
    std::optional<quint16> settingRegister(int reg) const;
    bool writeSetting(int reg, quint16 value);

    int address_;
    QString model_;
    int baudCode_ = 1; // 9600
    int parityCode_ = 0;
    quint16 vRange_;
    quint16 iRange_;
    int zeroSuppression_ = 20;
    int responseCode_ = 0;
    quint16 version_ = 0x0103;
    bool uploads_ = false;
    int uploadInterval_ = 200;
    int uploadCount_ = 31;
    Fault fault_ = Fault::None;
    int faultTimes_ = -1;
};

} // namespace qd::sim
