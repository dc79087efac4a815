#pragma once
#include "panels/framework/TestPanel.h"

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;

namespace qd {

// What the two alarm/control acquisition panels share: the status label, the red marks of failed
// reads, the setting frames with their single and group writes, the all-relay commands and the
// automatic calibration that the user can stop.
class AlarmPanel : public TestPanel {
    Q_OBJECT
public:
    // Tests run the 200-attempt limits of the automatic calibration without waiting minutes.
    void setAutoCalibrationPace(int signalPauseMs, int removalPauseMs);

protected:
    // One group button of a setting frame: function 16 from `start`, `count` registers.
    struct GroupWrite {
        QString button;
        QString caption;
        int start = 0;
        int count = 0;
        double timeout = 2.0;
        QString refusal; // shown for a value at or above the frame's limit
    };
    // A setting frame: value box, number box after "单路,第", single button and two group buttons. Every
    // value goes out as one word per register (a function code as 00 and the code).
    struct SettingFrame {
        QString name; // object name of the frame
        QString title;
        QString valueCaption;
        QString valueBox;
        QString valueDefault;
        QString unit;
        QString numberBox;
        QString singleButton;
        int singleBase = 0; // number n writes register singleBase + n
        int limit = 0;      // whole values from 0 up to below this
        QString refusalTitle;
        GroupWrite first;
        GroupWrite second;
    };
    // The number boxes and relay numbers: whole numbers 1..channels.
    struct Numbers {
        int channels = 0;
        QString refusal;
    };

    AlarmPanel(const PanelEnv& env, const QString& panelName, const QString& title, Numbers numbers);

    // ---- building ----
    // "通讯正常" status label Label3(5) in its own small frame.
    void addStatusLabel(QWidget* frame);
    // A setting frame placed into `parent`'s grid at (row, column).
    QGroupBox* addSettingFrame(QWidget* parent, int row, int column, const SettingFrame& frame);
    // The automatic calibration frame: "自动校准从" Text8 "到" Text9, Command19, attempts in Label12.
    void addAutoCalibration(QGroupBox* frame);
    // Value boxes Text3(first)..Text3(last) at most `width` pixels wide (short numbers).
    void narrowBoxes(int first, int last, int width);
    // The names "Text3(first)".."Text3(last)".
    static QStringList boxNames(int first, int last);
    // Thresholds read back are percentages of the range; function codes are states.
    static inline const Measure kThreshold{.kind = Kind::Ratio, .unit = QStringLiteral("%")};
    static inline const Measure kFunction{.kind = Kind::Text};
    // A read of the poll whose failure is handled by `failed` (nothing is counted or logged).
    PollRead alarmRead(PollRead read, std::function<void()> failed);

    // ---- values ----
    void showValue(int k, const QString& text); // black text
    void blank(int first, int last);            // a space each
    void markFailed(int first, int last);       // a red "X" each
    void showStatus(bool good);
    static int masked(const QByteArray& reply, int k);

    // ---- commands ----
    // A whole number 1..channels in `box`, or a message and nullopt.
    std::optional<int> numberIn(const QString& box);
    // A whole number low..high in `box`, or a message and nullopt.
    std::optional<int> valueIn(const QString& box, int low, int high, const QString& what);
    // 06, register, word; 8 bytes.
    Reply writeWord(int reg, int value, double timeout);
    // "所有继电器闭合" / "所有继电器断开": coils 0x00C8-0x00DF at once.
    void allRelays(bool close);
    // Appends reply bytes "HH " each.
    void appendReply(const QByteArray& bytes);
    void selectReadMode();

    // ---- automatic calibration ----
    // One channel (counting from 1); false ends the run (limit, stop, or the panel closing).
    virtual bool calibrateChannel(int k) = 0;
    virtual int lastChannel() const = 0;
    // The pause after each attempt and whether the user asked to stop.
    bool attemptPause(int ms);
    bool stopRequested() const { return stopRequested_; }
    int signalPauseMs() const { return signalPauseMs_; }
    int removalPauseMs() const { return removalPauseMs_; }
    void showAttempts(int n);
    double autoRange() const; // R, the number in Text1(0)

    static constexpr int kAttemptLimit = 200;

private:
    void writeSingle(const SettingFrame& frame);
    void writeGroup(const SettingFrame& frame, const GroupWrite& group);
    std::optional<int> settingValue(const SettingFrame& frame, const QString& refusal);
    void onCommand19();
    void runAutoCalibration();

    Numbers numbers_;
    QLabel* status_ = nullptr;
    QLabel* attempts_ = nullptr;
    QLineEdit* text8_ = nullptr;
    QPushButton* command19_ = nullptr;
    QRadioButton* option2_ = nullptr;
    bool autoRunning_ = false;
    bool stopRequested_ = false;
    int signalPauseMs_ = 300;
    int removalPauseMs_ = 200;
};

} // namespace qd
