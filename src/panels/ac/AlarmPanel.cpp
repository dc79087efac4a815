/*
 * Builds and runs what Alarm6Panel and Alarm24Panel share on top of TestPanel: setting frames
 * whose buttons queue Modbus writes through WindowLife, helpers that fill, blank or mark the
 * Text3(k) value boxes, and the automatic calibration loop. After a write whose exchange was not
 * aborted, selectReadMode returns the panel to read mode by checking Option2 and calling
 * enterReadMode. The calibration loop calls the subclass's calibrateChannel for each channel up to
 * lastChannel(). A second press of Command19 only sets stopRequested_, which attemptPause hands
 * back to the subclass.
 */
#include "panels/ac/AlarmPanel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/ModbusCrc.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qd {

AlarmPanel::AlarmPanel(const PanelEnv& env, const QString& panelName, const QString& title, Numbers numbers)
    : TestPanel(env, panelName, title), numbers_(std::move(numbers)) {
    // The radio button is looked up by its object name, so it must already exist when this
    // constructor runs. selectReadMode checks it after every write.
    option2_ = qobject_cast<QRadioButton*>(control(QStringLiteral("Option2")));
}

// Replaces the default pauses of 300 ms after a signal and 200 ms after a removal. The subclasses
// read them through signalPauseMs() and removalPauseMs().
void AlarmPanel::setAutoCalibrationPace(int signalPauseMs, int removalPauseMs) {
    signalPauseMs_ = signalPauseMs;
    removalPauseMs_ = removalPauseMs;
}

// ---- building ----

void AlarmPanel::addStatusLabel(QWidget* frame) {
    status_ = addLabel(frame, QStringLiteral("Label3(5)"), QStringLiteral("通讯正常"));
    frame->layout()->addWidget(status_);
}

// Lays out three rows: value box and unit, then the "单路,第" number box with its single-write
// button, then the two group buttons, each two columns wide. The frame goes into parent's grid, so
// parent must already have a QGridLayout.
QGroupBox* AlarmPanel::addSettingFrame(QWidget* parent, int row, int column, const SettingFrame& f) {
    auto* frame = new QGroupBox(f.title, parent);
    frame->setObjectName(f.name);
    auto* grid = new QGridLayout(frame);
    grid->addWidget(addLabel(frame, QStringLiteral("Label_%1").arg(f.valueBox), f.valueCaption), 0, 0);
    auto* value = new QLineEdit(f.valueDefault, frame);
    value->setObjectName(f.valueBox);
    value->setMaximumWidth(50);
    grid->addWidget(value, 0, 1);
    if (!f.unit.isEmpty()) grid->addWidget(new QLabel(f.unit, frame), 0, 2);
    grid->addWidget(new QLabel(QStringLiteral("单路,第"), frame), 1, 0);
    auto* number = new QLineEdit(QStringLiteral("1"), frame);
    number->setObjectName(f.numberBox);
    number->setMaximumWidth(50);
    grid->addWidget(number, 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("路"), frame), 1, 2);
    // Each click is queued on the link under the button's object name rather than run at once.
    // Clicks are dropped once the panel is closing.
    const auto button = [&](const QString& name, const QString& caption, std::function<void()> onClick) {
        auto* b = new QPushButton(caption, frame);
        b->setObjectName(name);
        connect(b, &QPushButton::clicked, this, [this, name, onClick = std::move(onClick)] {
            if (!closing()) WindowLife::of(this).submit(link(), name, onClick);
        });
        return b;
    };
    // Each lambda captures f by value because f is a reference that only lives for this call,
    // while the click can come at any later time.
    grid->addWidget(button(f.singleButton, QStringLiteral("设定"), [this, f] { writeSingle(f); }), 1, 3);
    grid->addWidget(button(f.first.button, f.first.caption, [this, f] { writeGroup(f, f.first); }), 2, 0, 1,
                    2);
    grid->addWidget(button(f.second.button, f.second.caption, [this, f] { writeGroup(f, f.second); }), 2, 2,
                    1, 2);
    qobject_cast<QGridLayout*>(parent->layout())->addWidget(frame, row, column);
    return frame;
}

void AlarmPanel::addAutoCalibration(QGroupBox* frame) {
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // The calibration rows are appended below whatever rows the frame already has, taking rows
    // row, row + 1 and row + 2.
    const int row = grid->rowCount();
    grid->addWidget(addLabel(frame, QStringLiteral("Label_Text8"), QStringLiteral("自动校准从")), row, 0);
    text8_ = new QLineEdit(QStringLiteral("1"), frame);
    text8_->setObjectName(QStringLiteral("Text8"));
    text8_->setMaximumWidth(50);
    grid->addWidget(text8_, row, 1);
    grid->addWidget(addLabel(frame, QStringLiteral("Label_Text9"), QStringLiteral("到")), row + 1, 0);
    auto* text9 = new QLineEdit(QStringLiteral("24"), frame);
    text9->setObjectName(QStringLiteral("Text9"));
    text9->setMaximumWidth(50);
    grid->addWidget(text9, row + 1, 1);
    command19_ = new QPushButton(QStringLiteral("自动校准"), frame);
    command19_->setObjectName(QStringLiteral("Command19"));
    grid->addWidget(command19_, row + 2, 0);
    attempts_ = addLabel(frame, QStringLiteral("Label12"), QStringLiteral("0"));
    grid->addWidget(attempts_, row + 2, 1);
    // Not queued like the other buttons: while a run holds the port, a press must stop it at once.
    connect(command19_, &QPushButton::clicked, this, &AlarmPanel::onCommand19);
}

void AlarmPanel::narrowBoxes(int first, int last, int width) {
    for (int k = first; k <= last; ++k) {
        // The minimum width is only ever lowered, so the maximum set next never ends up below it.
        // For example, width 40 with a minimum of 60 gives 40..40, and width 40 with a minimum of
        // 0 gives 0..40.
        valueBox(k)->setMinimumWidth(qMin(width, valueBox(k)->minimumWidth()));
        valueBox(k)->setMaximumWidth(width);
    }
}

QStringList AlarmPanel::boxNames(int first, int last) {
    QStringList names;
    for (int k = first; k <= last; ++k)
        names << QStringLiteral("Text3(%1)").arg(k);
    return names;
}

PollRead AlarmPanel::alarmRead(PollRead read, std::function<void()> failed) {
    // Failures of this read raise no error and are never counted; the only reaction to a bad reply
    // is `failed`.
    read.onError = OnError::Silent;
    read.countWhen = CountWhen::Never;
    const int n = read.expected();
    const bool atLeast = read.accept == Accept::AtLeast;
    read.received = [n, atLeast, failed = std::move(failed)](const QByteArray& reply) {
        // With an expected length n = 8, a 7-byte reply calls failed. A 9-byte reply calls failed
        // unless the read accepts at least n bytes.
        const bool accepted = reply.size() == n || (atLeast && reply.size() > n);
        if (!accepted && failed) failed();
    };
    return read;
}

// ---- values ----

void AlarmPanel::showValue(int k, const QString& text) {
    QLineEdit* box = valueBox(k);
    box->setText(text);
    setTextColour(box, Qt::black);
}

void AlarmPanel::blank(int first, int last) {
    for (int k = first; k <= last; ++k)
        valueBox(k)->setText(QStringLiteral(" "));
}

void AlarmPanel::markFailed(int first, int last) {
    for (int k = first; k <= last; ++k) {
        valueBox(k)->setText(QStringLiteral("X"));
        setTextColour(valueBox(k), Qt::red);
    }
}

void AlarmPanel::showStatus(bool good) {
    status_->setText(good ? QStringLiteral("通讯正常!") : QStringLiteral("通讯错误!"));
    setTextColour(status_, good ? Qt::black : Qt::red);
}

int AlarmPanel::masked(const QByteArray& reply, int k) {
    // Clears the top bit of word k, so 0x8123 becomes 0x0123 and 0x7FFF stays 0x7FFF.
    return replyWord(reply, k) & 0x7FFF;
}

// ---- commands ----

std::optional<int> AlarmPanel::numberIn(const QString& box) {
    const auto n = wholeInRange(textOf(box), 1, numbers_.channels);
    // Any text that is not a whole number from 1 to numbers_.channels shows the panel's own
    // refusal text.
    if (!n) inform(this, numbers_.refusal, QStringLiteral("提示"), Prompts::Icon::Warning);
    return n;
}

std::optional<int> AlarmPanel::valueIn(const QString& box, int low, int high, const QString& what) {
    const auto v = wholeInRange(textOf(box), low, high);
    // For example, what "延时" with 0..99 shows "延时应为0到99之间的整数!".
    if (!v)
        inform(this, QStringLiteral("%1应为%2到%3之间的整数!").arg(what).arg(low).arg(high),
               QStringLiteral("提示"), Prompts::Icon::Warning);
    return v;
}

Reply AlarmPanel::writeWord(int reg, int value, double timeout) {
    // Builds function 06 with the register and the value, each high byte first. For example, reg
    // 0x0103 and value 300 give 06 01 03 01 2C. The address byte is not added here, as allRelays
    // also hands exchange a request without it. The reply counts as complete at 8 bytes.
    QByteArray request;
    request.append('\x06');
    request.append(static_cast<char>(reg >> 8));
    request.append(static_cast<char>(reg & 0xFF));
    request.append(static_cast<char>(value >> 8));
    request.append(static_cast<char>(value & 0xFF));
    return exchange(request, {.expect = 8, .timeout = timeout});
}

void AlarmPanel::appendReply(const QByteArray& bytes) {
    logAppend(fmt::dumpBytes(bytes));
}

void AlarmPanel::selectReadMode() {
    option2_->setChecked(true);
    enterReadMode();
}

std::optional<int> AlarmPanel::settingValue(const SettingFrame& f, const QString& refusal) {
    // A value the module cannot take, or one that does not fit the request's word, goes nowhere.
    const auto v = wholeInRange(textOf(f.valueBox), 0, f.limit - 1);
    if (!v) {
        Prompts::current().message(this, refusal, f.refusalTitle, Prompts::Icon::Warning,
                                   Prompts::Buttons::OkCancel);
        // Read mode is selected even when the value is refused, so a refusal also ends command
        // mode.
        selectReadMode();
    }
    return v;
}

void AlarmPanel::writeSingle(const SettingFrame& f) {
    const auto n = numberIn(f.numberBox);
    if (!n) return;
    const auto v = settingValue(f, f.first.refusal);
    if (!v) return;
    // Number n targets register singleBase + n. With singleBase 0x0100 and n = 3, the value goes
    // to 0x0103.
    const Reply r = writeWord(f.singleBase + *n, *v, 3.0);
    // An aborted exchange leaves both the log and the mode as they are. Any other outcome, a short
    // reply included, logs whatever bytes came back and returns to read mode.
    if (r.outcome == Outcome::Aborted) return;
    appendReply(r.bytes);
    selectReadMode();
}

void AlarmPanel::writeGroup(const SettingFrame& f, const GroupWrite& g) {
    const auto v = settingValue(f, g.refusal);
    if (!v) return;
    QByteArray request;
    // Function 16 request: start and count high byte first, then the byte count 2 × count, then
    // the same value once per register. For count 6 and value 5, that is 10, start, 00 06, 0C,
    // then 00 05 six times.
    request.append('\x10');
    request.append(static_cast<char>(g.start >> 8));
    request.append(static_cast<char>(g.start & 0xFF));
    request.append(static_cast<char>(g.count >> 8));
    request.append(static_cast<char>(g.count & 0xFF));
    request.append(static_cast<char>(2 * g.count));
    for (int k = 0; k < g.count; ++k) {
        request.append(static_cast<char>(*v >> 8));
        request.append(static_cast<char>(*v & 0xFF));
    }
    const Reply r = exchange(request, {.expect = 8, .timeout = g.timeout});
    if (r.outcome == Outcome::Aborted) return;
    appendReply(r.bytes);
    selectReadMode();
}

void AlarmPanel::allRelays(bool close) {
    const char state = close ? '\xFF' : '\x00';
    QByteArray request = QByteArray::fromHex("0F00C8001803");
    // Three state bytes of eight coils each cover the 24 coils, all 0xFF to close or all 0x00 to
    // open.
    request.append(QByteArray(3, state));
    // This full frame, with the address in front and the CRC behind, is built only so the log
    // shows what goes out. exchange is given the request without them.
    QByteArray frame;
    frame.append(static_cast<char>(address()));
    frame.append(request);
    QString sent;
    for (const char b : withCrc(frame))
        sent += QLatin1Char(' ') + fmt::hex2(static_cast<quint8>(b));
    logSet(sent);
    const Reply r = exchange(request, {.expect = 8, .timeout = 1.0});
    if (r.outcome == Outcome::Aborted) return;
    // Any reply length other than 8 keeps the sent frame in the log and asks the user to send
    // again.
    if (!r.exactly(8)) {
        Prompts::current().message(this, QStringLiteral("读取与发送命令冲突，命令发送不成功,请重新发送"),
                                   QStringLiteral("返回提示"), Prompts::Icon::Warning,
                                   Prompts::Buttons::OkCancel);
        return;
    }
    // The reply dump goes in front of the sent frame that logSet stored above, with "返回" between
    // them.
    logSet(fmt::dumpBytes(r.bytes) + QStringLiteral("返回") + logText());
}

// ---- automatic calibration ----

void AlarmPanel::onCommand19() {
    // A press during a run comes here directly, not through the queue. It only raises the flag
    // that attemptPause reports, so the current channel ends at its next pause.
    if (autoRunning_) {
        stopRequested_ = true;
        return;
    }
    if (!closing())
        WindowLife::of(this).submit(link(), QStringLiteral("Command19"), [this] { runAutoCalibration(); });
}

void AlarmPanel::runAutoCalibration() {
    // The run starts at Text8 and ends at lastChannel(), 7 or 24. A start above the last channel
    // runs no channel but still resets the button below.
    const auto first = wholeInRange(text8_->text(), 1, 65535);
    if (!first) {
        inform(this, QStringLiteral("起始路号应为从1开始的整数!"), QStringLiteral("提示"),
               Prompts::Icon::Warning);
        return;
    }
    if (!confirm(this, QStringLiteral("你确定要执行自动校准额定值吗？按ENTER确认"),
                 QStringLiteral("产品校准")))
        return;
    // The button caption turns to "停止校准" for the run, so the same button now stops it.
    autoRunning_ = true;
    stopRequested_ = false;
    command19_->setText(QStringLiteral("停止校准"));
    for (int k = *first; k <= lastChannel(); ++k) {
        // calibrateChannel returns false on its attempt limit, on a stop or when the panel closes,
        // and that ends the whole run, not just the channel.
        if (!calibrateChannel(k)) break;
    }
    // Once the panel is closing, the flags and caption are left as they are.
    if (closing()) return;
    autoRunning_ = false;
    stopRequested_ = false;
    command19_->setText(QStringLiteral("自动校准"));
}

bool AlarmPanel::attemptPause(int ms) {
    // False when pause reports false or when a stop has been requested during the pause. Either
    // one tells calibrateChannel to give up.
    return pause(ms) && !stopRequested_;
}

void AlarmPanel::showAttempts(int n) {
    attempts_->setText(QString::number(n));
}

double AlarmPanel::autoRange() const {
    // R for the calibration is the number at the start of Text1(0)'s text.
    return fmt::leadingNumber(textOf(QStringLiteral("Text1(0)")));
}

} // namespace qd
