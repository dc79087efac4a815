#pragma once
#include "link/ExchangeFrame.h"
#include "link/ExchangeScope.h"
#include "panels/framework/Calibration.h"
#include "panels/framework/CommandRows.h"
#include "panels/framework/PanelEnv.h"
#include "panels/framework/PanelKind.h"
#include "panels/framework/ValueRecorder.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QStringList>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <tuple>

class QAbstractButton;
class QCheckBox;
class QColor;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QRadioButton;
class QScrollArea;
class QSettings;
class QTimer;
class QVBoxLayout;

namespace qd {

class SerialLink;
struct SelectedModule;

// What a read accepts as good (Accept, with the exchange): exactly 5 + 2 × count bytes, or at least that
// many (the first bytes are decoded and the rest ignored).
// What a failed read does: log its error text (in place of the debug text, or after it) and count LabErr,
// or nothing at all.
enum class OnError { Log, Append, Silent };
// When the read's counter goes up: on a good reply, on every poll whatever came back, or never.
enum class CountWhen { Good, EveryPoll, Never };

// One read of a poll tick, in the order the tick runs them.
struct PollRead {
    int function = 3;
    int start = 0;
    int count = 0;
    QByteArray request; // a request of its own (after the address); empty: function, start, count
    int expect = 0;     // reply length awaited for `request`; 0: 5 + 2 × count
    double timeout = 1.0;
    int pauseBeforeMs = 0;
    Accept accept = Accept::Exact;
    int atLeast = 0; // with Accept::AtLeast: the fewest bytes taken as good; 0: the awaited length
    OnError onError = OnError::Log;
    QString errorText = QStringLiteral("Error! 通讯错误 ");
    QString counter; // label counted for this read; empty: the panel's sent counter
    CountWhen countWhen = CountWhen::Good;
    bool clearLogBefore = false; // empty the debug box before this read
    // Work of the tick that belongs before this read whatever the reads before it gave (after the pause).
    std::function<void()> before;
    // Called with a good reply; `exact` is false when it was not exactly the awaited length.
    std::function<void(const QByteArray& reply, bool exact)> decode;
    bool pumpBeforeRead = false; // let events run once more before the reply is read
    // Called with whatever came back (also nothing) before the reply is judged: for panels that keep the
    // data of every long-enough reply and show some values from it on every tick.
    std::function<void(const QByteArray& reply)> received;

    int expected() const { return expect > 0 ? expect : 5 + 2 * count; }
    QByteArray payload() const; // the request after the address
};

// Which controls each mode enables and disables, by object name.
struct ModeLists {
    QStringList setupEnables;  // enabled by set-up mode
    QStringList setupDisables; // disabled by set-up mode (besides the auto-verify box)
    QStringList readEnables;   // enabled by read mode
    QStringList readDisables;  // disabled by read mode
    QStringList loadDisables;  // disabled once more after the panel has loaded
};

// The skeleton every test panel shares: poll timer, clock, read and set-up modes, counters, debug box,
// send period, port toggle, deferred commands. A panel adds its value boxes, reads and commands in its
// constructor and then calls load().
class TestPanel : public QWidget {
    Q_OBJECT
public:
    // `panelName` must be registered (registerPanel); its skeleton row comes from there.
    TestPanel(const PanelEnv& env, const QString& panelName, const QString& title);
    ~TestPanel() override;

    QString panelName() const { return name_; }
    const Skeleton& skeleton() const { return skeleton_; }

    // Controls by object name ("Text3(5)", "LabTX"), for tests and the command line; an unknown name is
    // an error.
    QWidget* control(const QString& name) const;
    bool hasControl(const QString& name) const;
    QString textOf(const QString& name) const;
    void setTextOf(const QString& name, const QString& text);
    void setEnabledOf(const QStringList& names, bool enabled);

    // One poll tick now (tests and the command line drive the panel with this).
    void pollOnce();
    bool lastTickGood() const { return lastTickGood_; }
    bool isReadMode() const;
    QTimer* pollTimer() const { return timer1_; }
    QTimer* clockTimer() const { return timer2_; }
    // The rows of the command buttons built so far, in the order built.
    const QList<CommandRow>& commandRows() const { return commandRows_; }
    // Every value box with what it measures, hidden ones too, in the recording's order.
    QList<ValueColumn> valueFields() const { return valueColumns(this, Shown::AlsoHidden); }

signals:
    void tickFinished();

protected:
    // ---- building (constructor of the panel) ----
    // A column of frames on the right; value sections on the left.
    // A section of Text3 boxes with their captions; `what` says what they measure (boxes of a section
    // that measure different things are described one by one with describe()).
    QGroupBox* addValueSection(const QString& title, const QList<QPair<int, QString>>& boxes,
                               int columns = 4);
    QGroupBox* addValueSection(const QString& title, const QList<QPair<int, QString>>& boxes,
                               const Measure& what, int columns = 4);
    QLineEdit* valueBox(int k) const { return valueBoxes_.value(k); }
    // A section of another control array: boxes "<boxArray>(k)" with caption labels "<labelArray>(k)"
    // ("TxtP(3)" with "LabP(3)").
    QGroupBox* addArraySection(const QString& title, const QString& boxArray, const QString& labelArray,
                               const QList<QPair<int, QString>>& boxes, int columns = 4,
                               const Measure& what = {});
    // What value boxes measure, by name ("Text3(5)"); an unknown name is an error.
    void describe(const QStringList& boxes, const Measure& what);
    // Range boxes with their captions and units (names such as "Text1(0)" or "Text1").
    void addRangeBoxes(const QStringList& names, const QStringList& captionNames, const QStringList& captions,
                       const QStringList& defaults, const QStringList& units = {}, const QString& hint = {});
    double rangeValue(const QString& name) const;
    // A frame of command buttons on the right-hand side.
    QGroupBox* addCommandFrame(const QString& name, const QString& title);
    QPushButton* addButton(QGroupBox* frame, const QString& name, const QString& caption,
                           std::function<void()> onClick);
    // A command button from its row; a Procedure row runs `procedure`.
    QPushButton* addCommand(QGroupBox* frame, const CommandRow& row, std::function<void()> procedure = {});
    // The "电量清零" button of `row`; with a next-tick flag the panel adds the deferred clear itself, where
    // its order among the deferred commands belongs.
    QPushButton* addEnergyClear(QGroupBox* frame, const EnergyClear& row);
    QLabel* addLabel(QWidget* frame, const QString& name, const QString& caption);
    QLineEdit* addLineEdit(QWidget* frame, const QString& name, const QString& text,
                           const QString& caption = {});
    QCheckBox* addCheckBox(QWidget* frame, const QString& name, const QString& caption);
    // The manual command box `checkoutsendtxt` with its caption.
    QLineEdit* addCommandBox(QWidget* frame, const QString& defaultText);
    QGroupBox* orderFrame() const { return fraOrder_; }
    // Per-channel buttons inside FraOrder: each writes its text into `checkoutsendtxt`.
    void addChannelButton(const QString& name, const QString& caption, const QString& writes);

    // Label16 counts the good reads (captioned "收发:"); LabTX is not used.
    void useLabel16AsSentCounter();
    void setReads(const QList<PollRead>& reads) { reads_ = reads; }
    void addRead(const PollRead& read) { reads_.append(read); }
    void setModes(const ModeLists& modes) { modes_ = modes; }
    void setClearLogEachTick(bool clear) { clearLogEachTick_ = clear; }
    // The poll interval read mode starts Timer1 with (panels that set their own at load).
    void setPollInterval(int ms);
    // A command that runs inside the next poll tick, after the reads, in the order added.
    void addDeferred(const QString& flag, std::function<void()> command);
    // Asks for the deferred command under `flag` to run in the next tick (once, however often asked).
    void runInNextTick(const QString& flag);

    // Form load: range boxes from the selection, read mode, set-up buttons disabled, clock started.
    void load();
    // Range boxes filled from the selected module at load.
    void setRangesFromSelection(const QString& voltageBox, const QString& currentBox);

    // ---- running ----
    SerialLink& link() const { return *env_.link; }
    SelectedModule& selected() const { return *env_.selected; }
    quint8 address() const;
    QString addressText() const; // decimal with one leading blank, as at the start of log lines

    // One exchange on the port with the module's address in front. Inside a handler of this panel
    // (buttons, deferred commands, the tick) the port is ours; Aborted means the panel is closing and
    // the handler touches nothing more.
    Reply exchange(const QByteArray& payloadAfterAddress, const ExchangeSpec& how);
    // Older shape: the bytes alone, empty when aborted.
    QByteArray exchange(const QByteArray& payloadAfterAddress, int expected, double timeoutSeconds,
                        ExchangeOptions options = {});
    // A pause that keeps the window alive; false when the panel closed meanwhile.
    bool pause(int ms);
    bool closing() const;
    // Kept for handlers written before commands were queued: true unless the panel is closing.
    bool beginCommand();

    void increment(const QString& counterLabel);
    void countGood() { increment(skeleton_.sentCounterName()); }
    void countError(int readNumber);

    // Debug box.
    void logSet(const QString& text);
    void logAppend(const QString& text);
    QString logText() const;
    void setReplyCount(int n);
    void addReplyCount(int n);

    // ---- calibration commands ----
    // Confirmation, request, echo, wait, count and dump of one logged command.
    void runCalibration(const CalibrationStep& step);
    // Single-channel calibration with a channel number in `checkoutsendtxt` (below `limit`).
    void runChannelCalibration(int limit, int expected, double timeout,
                               CalibrationStep::Spacing spacing = CalibrationStep::Spacing::After);
    // "置初始相位值": CE 1A 37, the phase byte from `Txt_Phase`, the second tail byte.
    void runPhaseValue(int expected, double timeout);

    // Single-channel calibration by register code: a code ("6c") selects a measured box and its rating
    // box; the factor comes from VItoverifyhex, or is typed after the code (unity "4000"/"400000").
    struct RegisterCode {
        QString code; // lower case
        QString measuredBox;
        QString rangeBox;
    };
    void setRegisterCodes(const QList<RegisterCode>& codes) { registerCodes_ = codes; }
    // Codes this module has no measured value for: refused unless a factor is typed.
    void setCodesWithoutMeasurement(const QStringList& codes) { codesWithoutMeasurement_ = codes; }
    void runRegisterCalibration(int factorDigits, int expected = 6, double timeout = 0.5,
                                RegisterForm form = {});
    // What runRegisterCalibration sends after 0xCE 0x1A: the code byte and the factor bytes, from
    // `checkoutsendtxt` (the box left as the command leaves it); nullopt, after its message, when nothing
    // is to be sent. For modules that take the register code in a request of their own.
    struct RegisterArgs {
        quint8 code = 0;
        QByteArray factor;
    };
    std::optional<RegisterArgs> registerCalibrationArgs(int factorDigits, RegisterForm form = {});
    // Com40: the unity factor after a bare two-character code.
    void appendUnityFactor(int factorDigits);
    // Bytes typed as hex pairs in `checkoutsendtxt` ("1A1B1C"), for "相位手动"; nullopt (with a message)
    // when they are not n pairs of hex digits.
    std::optional<QList<int>> manualPhaseBytes(int n);
    // "相位调试" of the three-phase modules: CE 2A with pA + 1, pB, pC from the power-factor boxes, or the
    // bytes typed with "相位手动"; `zeroC` sends 0 for phase C (two-phase modules).
    void runThreePhaseCalibration(const QStringList& pfBoxes, bool zeroC, int expected = 6);

    // Register-code buttons in FraOrder (name, caption, code written), each enabling Comfzjz and disabling
    // ComPhaseAngle, then Com40 (unity factor) and ComN (phase mode).
    void buildChannelButtons(const QList<std::tuple<QString, QString, QString>>& buttons);
    // The six register buttons of the three-phase command set (Ua..Ic).
    void buildThreePhaseButtons();
    // Those buttons with their codes on the first six value boxes and the two range boxes.
    void buildThreePhaseCodes();
    // ComN "相位": the phase calibration instead of the single channel, with its caution text.
    void comN();
    // Fravolt/ComVolt, Fraline/ComCurren and Fraphase/Comphase, disabled until CheAutodata is ticked;
    // `filled` puts the test points into the lists. Modules without power have no angle list.
    enum class TestPoints { WithAngles, VoltsAndAmps };
    void buildLinearityFrames(bool filled, TestPoints points = TestPoints::WithAngles);
    // One exchange with the poll stopped and the port opened if it was closed; the poll starts again
    // afterwards, in set-up mode too.
    QByteArray exchangeOutsidePoll(const QByteArray& payloadAfterAddress, int expected, double timeout,
                                   Input input = Input::Discard);
    // "电量清零" as `row` says, through exchangeOutsidePoll; Labfhzj shows the count.
    void clearEnergy(const EnergyClear& row);
    // With "修改模块前确认" on, asks before `lost` is wiped from the module, naming its address and model;
    // true when the command may go on.
    bool confirmModuleChange(const QString& lost);
    // "量程写入": the two range boxes as registers `reg` and `reg` + 1 (function 16), refused from 65536;
    // the selection takes the ranges once the module has answered. Some panels leave Labfhzj as it was.
    // Panels that write it inside the tick keep the waiting input. What came back; nullopt when nothing
    // was sent.
    enum class ByteCount { Shown, Untouched };
    std::optional<QByteArray> writeRanges(const QString& voltageBox, const QString& currentBox, int reg,
                                          ByteCount count = ByteCount::Shown, Input input = Input::Discard);
    // The port toggle's click; panels whose toggle also switches modes do more.
    virtual void onPortToggle();

    // Hook called at the start of each tick, before the first read.
    virtual void beforeReads() {}
    // Hook called after the reads of each tick (auto-verify and the like), before deferred commands.
    virtual void afterReads() {}
    // Mode hooks: the skeleton's read and set-up mode handling; panels that do more override and call
    // these (or leave them out where their mode options do something else).
    virtual void enterReadMode();
    virtual void enterSetupMode();
    // Set-up refused while auto-verify runs (panels with the guard): read mode is selected again and the
    // user told. Panels with a second set-up option ask this too.
    bool setupRefused();

    void closeEvent(QCloseEvent* event) override;

private:
    friend class CommandScope;
    void buildSkeleton(const QString& title);
    void onTimer1();
    void onTimer2();
    void onSendPeriod();
    void showPortState();
    static std::optional<int> wholeInRangeOf(const QString& text);
    // Per-user window geometries, one per panel class.
    static std::unique_ptr<QSettings> geometryStore();
    void runRead(int index, const PollRead& read, bool& good);

    PanelEnv env_;
    WindowLife* life_ = nullptr;
    QString name_;
    Skeleton skeleton_;
    QTimer* timer1_ = nullptr;
    QTimer* timer2_ = nullptr;
    int hours_ = 0, minutes_ = 0, seconds_ = 0;
    int pollInterval_ = 200;
    QList<PollRead> reads_;
    ModeLists modes_;
    bool clearLogEachTick_ = true;
    QList<QPair<QString, std::function<void()>>> deferred_;
    QList<CommandRow> commandRows_;
    QStringList raised_;
    QHash<int, QLineEdit*> valueBoxes_;
    QList<RegisterCode> registerCodes_;
    QStringList codesWithoutMeasurement_;
    QString replyBuffer_;
    bool lastTickGood_ = false;
    bool tickDue_ = false;
    QPushButton* portToggle_ = nullptr;
    QRadioButton* option1_ = nullptr;
    QRadioButton* option2_ = nullptr;

    QVBoxLayout* valueColumn_ = nullptr;
    QVBoxLayout* rightColumn_ = nullptr;
    QGridLayout* rangeGrid_ = nullptr;
    QGroupBox* fraOrder_ = nullptr;
    QGridLayout* counterGrid_ = nullptr;
    QScrollArea* commandsArea_ = nullptr;
    QGridLayout* orderGrid_ = nullptr;
    QPlainTextEdit* text4_ = nullptr;
};

// The text colour of a box or label (red marks, black values).
void setTextColour(QWidget* w, const QColor& colour);

// Keeps a panel alive while one of its handlers runs and holds the port for it: a panel closed
// meanwhile is deleted when the outermost handler has returned, never under its feet.
class CommandScope : public ExchangeScope {
public:
    explicit CommandScope(TestPanel* panel);
};

} // namespace qd
