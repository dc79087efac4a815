#pragma once
#include "panels/framework/TestPanel.h"

#include <QList>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class QButtonGroup;

namespace qd {

// Codes, captions and encodings of the temperature and resistance modules.
namespace sensor {

// One entry of a code table: a module's code and the text that stands for it.
struct CodeText {
    int code;
    QString text;
};

// Thermocouple types, as shown and as typed (typed text is taken in upper case).
const QList<CodeText>& thermocoupleTypes();
// Resistance-thermometer types as a type read shows them.
const QList<CodeText>& rtdShown();
// Texts a type write takes for the resistance thermometers (upper case): the letters and digits the
// module's own list uses, and the names the panel shows.
const QList<CodeText>& rtdWritten();
// Ranges and sensors of the eight-channel resistance module, in the order of its list.
const QList<CodeText>& resistanceRanges();

// The code of `text` in `table`, compared exactly.
std::optional<int> codeOf(const QList<CodeText>& table, const QString& text);
// The text of `code`, nullopt for a code the table does not have.
std::optional<QString> textOf(const QList<CodeText>& table, int code);

// The request as the debug box echoes it: the label, byte 0 in hex, bytes 1-4 each as a space and the
// byte with its own leading space, then a space and bytes 5-7 in hex each followed by a space (the last
// space left off when `closingSpace` is false). Hex here has no leading zeros.
QString echo(const QString& label, const QByteArray& frame, bool closingSpace = true);

// Channel temperature, sign and 15-bit magnitude in 0.1 °C: "+25.3"; 7F FF "断线", 80 00 "故障".
QString signMagnitudeTenths(int hi, int lo);
// Cold junction: the 15-bit magnitude in 0.1 °C without a sign ("25").
QString magnitudeTenths(int hi, int lo);
// Channel temperature of the TJ module: sign and four decimals, negative values as 65536 − word
// ("-10.0000" for FF 9C); 7F FF "断线".
QString signedTenthsFourDecimals(int hi, int lo);
// Eight-channel resistance: 31 value bits (bit 31 cleared) in 0.01 Ω; all of them set is "断线".
QString resistanceOhms(quint32 value);
// Sixteen-channel resistance: signed 32-bit in 0.01 Ω; -0.01 (all bits set) is "超量程或断线".
QString signedResistanceOhms(quint32 value);
// Line-resistance compensation: signed 16-bit in 0.001 Ω.
QString compensationOhms(int word);

// Function 3 for `count` registers from `start`, and function 6 of one register (after the address).
QByteArray readRequest(int start, int count);
QByteArray writeRequest(int reg, int value);

// Reply words, high word first, as one 32-bit value (register k and k + 1).
quint32 replyLong(const QByteArray& reply, int k);

} // namespace sensor

// What the temperature and resistance panels share: the request echo, the sampling speed, option
// groups ticked by code, settings reads with their echo and dump, commands that the next poll tick runs,
// the first reads at opening, and single-channel calibration.
class SensorPanel : public TestPanel {
    Q_OBJECT
protected:
    SensorPanel(const PanelEnv& env, const QString& panelName, const QString& title);

    // The echo of a request as it goes on the wire (address and CRC added).
    QString echoOf(const QString& label, const QByteArray& payloadAfterAddress,
                   bool closingSpace = true) const;

    struct Option {
        QString name;
        QString caption;
        int code;
    };
    // Option buttons of one group in `frame`, `perRow` to a row; the group's ids are the codes.
    QButtonGroup* addOptions(QGroupBox* frame, const QList<Option>& options, int perRow = 2);
    // Ticks the option of `code`; a code the group does not have ticks nothing.
    static void tick(QButtonGroup* group, int code);
    // The code of the ticked option, 0 when none is ticked.
    static int tickedCode(QButtonGroup* group);

    // Frame "采样速度": Opt_spd(0)-Opt_spd(3), Command7 "速度值读取", Comd13 "速度修改" and Lab_speed.
    // Deferred: the buttons raise flags that the next tick serves (the write takes the tick as it is
    // when clicked); otherwise they talk to the module at once. `readBlanksStatus`: the read button
    // blanks Lab_speed when clicked.
    QGroupBox* addSpeedFrame(const QStringList& captions, const QString& statusCaption, bool deferred,
                             bool readBlanksStatus = false);
    void readSpeed();
    void writeSpeed(int code);

    // A button whose command runs in the next poll tick, after the reads, in the order these buttons are
    // made. `check` runs at the click and may refuse (with its own message): nothing is raised then.
    QPushButton* addDeferredButton(QGroupBox* frame, const QString& name, const QString& caption,
                                   std::function<void()> command, std::function<bool()> check = {});

    // A read of a settings block logged in the debug box: the echo appended to what it holds, then
    // with the exact reply `show`, the sent counter, "返回数据：" and the dump, `Label4` "读取成功";
    // otherwise "Error! 通讯错误3 ", error type 3 and `Label4` "读取失败".
    void readSettings(const QString& label, int start, int count, bool closingSpace,
                      const std::function<void(const QByteArray& reply)>& show);
    // Result of a settings write: Labfhzj the bytes received, Label4 "修改成功" or "修改不成功"; the debug
    // box shows the failure too (and the success where `logSuccess`).
    void reportSettingsWrite(const Reply& reply, bool logSuccess = false);
    // Function 6, one register; the reply as it came (8 bytes are the module's echo).
    Reply writeWord(int reg, int value, double timeout, Input input = Input::Discard);

    // The first reads of the panel, before its first poll tick: the speed, a pause, then `second`.
    void runOpening(int pauseMs, const std::function<void()>& second);

    // Frame with `checkoutsendtxt` "1" and `Comfzjz` "单路校正" (channels below 25, five reply bytes,
    // 13 s), and the FraOrder buttons ComV1-ComV12 and ComI1-ComI4 that choose channels 1-16.
    void addChannelCalibration();

    // FraOrder stays out of sight on panels without per-channel commands.
    void hideOrderFrame();

    static int fullFrameSize(int count) { return 5 + 2 * count; }

    QLabel* label4_ = nullptr;   // result of the settings commands
    QLabel* labSpeed_ = nullptr; // result of the speed commands
    QButtonGroup* speeds_ = nullptr;

private:
    int speedToWrite_ = 0; // ticked when the deferred speed write was clicked
};

} // namespace qd
