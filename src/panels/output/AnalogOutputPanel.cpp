/*
 * Runs the test panel of a ten-output analog output module. Two poll reads show the ten set values
 * (0x0000-0x0009) and the mode word with ten calibration values (0x0027-0x0031); the mode word
 * decides whether the calibration buttons are usable. Writes that can wait go through
 * runInNextTick, under a name registered with addDeferred. Single-output setting and automatic
 * calibration instead stop the poll timer, ask through prompts, write at once and restart the
 * timer. The output range is held in the combo box and nominal_, both set by selectRange from the
 * model code, a range read or the user's choice.
 */
#include "panels/output/AnalogOutputPanel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "link/Guards.h"
#include "link/SerialLink.h"

#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <algorithm>
#include <cmath>

namespace qd {
namespace {
const QString kName = QStringLiteral("AnalogOutputPanel");

constexpr int kOutputs = 10;
constexpr int kSetValues = 0x0000;
// With ten outputs, the calibration values sit at 0x0028 to 0x0031, just after the mode word.
constexpr int kModeWord = 0x0027; // output n's calibration value is kModeWord + n
constexpr int kRangeRegister = 0x0057;
// The single output setting never goes above this, whatever the range allows.
constexpr int kSingleOutputLimit = 20000;
// Measured values and manual calibration values above this are refused.
constexpr int kCalibrationLimit = 24000;

// Deferred requests, served in this order.
const QString kCalibrationStart = QStringLiteral("calibrationStart");
const QString kRangeWrite = QStringLiteral("rangeWrite");
const QString kSyncOutput = QStringLiteral("syncOutput");
const QString kManualCalibration = QStringLiteral("manualCalibration");
const QString kSyncCalibration = QStringLiteral("syncCalibration");
const QString kRangeRead = QStringLiteral("rangeRead");

const QString kOutputNumberPrompt = QStringLiteral("请输入需要修改的数号");
const QString kOutputNumberTitle = QStringLiteral("DA输出控制-路号");
const QString kInputErrorTitle = QStringLiteral("输入错误");
const QString kOutOfRange = QStringLiteral("输入值超范围!");

// Function 16 writing `words` from `reg` on.
QByteArray presetRegisters(int reg, const QList<int>& words) {
    // Function 16 layout: register, quantity (its high byte always 0), byte count 2n, then each
    // word high first. Register 0x0057 with {0x3032} gives 10 00 57 00 01 02 30 32.
    QByteArray r;
    r.append('\x10');
    r.append(static_cast<char>(reg >> 8));
    r.append(static_cast<char>(reg & 0xFF));
    r.append('\0');
    r.append(static_cast<char>(words.size()));
    r.append(static_cast<char>(2 * words.size()));
    for (int w : words) {
        r.append(static_cast<char>(w >> 8));
        r.append(static_cast<char>(w & 0xFF));
    }
    return r;
}

// A value typed into an input box: a number, not negative. nullopt otherwise.
std::optional<double> typedValue(const QString& text) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < 0) return std::nullopt;
    return v;
}

// A typed value as the register word it goes out as: rounded once (halves to even), then split. Rounding
// the low byte apart from the high byte would lose 256 at every odd half below a multiple of 256.
std::optional<int> wordOf(double value) {
    // Example: 2.5 becomes 2 and 3.5 becomes 4; 65535.6 rounds to 65536 and is refused.
    const double w = fmt::roundHalfEven(value);
    if (w < 0 || w > 65535) return std::nullopt;
    return static_cast<int>(w);
}

void refuse(QWidget* parent, const QString& text) {
    inform(parent, text, kInputErrorTitle, Prompts::Icon::Critical);
}

const QString kNumerals[kOutputs] = {
    QStringLiteral("一"), QStringLiteral("二"), QStringLiteral("三"), QStringLiteral("四"),
    QStringLiteral("五"), QStringLiteral("六"), QStringLiteral("七"), QStringLiteral("八"),
    QStringLiteral("九"), QStringLiteral("十"),
};

// A widget moved to its own cell of a frame's grid.
void put(QGridLayout* grid, QWidget* w, int row, int column, int columnSpan = 1) {
    // Removing the widget and adding it again moves a widget that the helpers already put in the
    // grid to the chosen cell.
    grid->removeWidget(w);
    grid->addWidget(w, row, column, 1, columnSpan);
}
} // namespace

const QList<AnalogOutputPanel::OutputRange>& AnalogOutputPanel::ranges() {
    // digit is the last character of a model code and the low byte written to the range register,
    // and item is the combo index. largest bounds the sync and single output values, and putBack
    // replaces a sync value that is too large.
    static const QList<OutputRange> table{
        {.digit = '1',
         .item = 2,
         .caption = QStringLiteral("0-10V"),
         .nominal = 10000,
         .unit = QStringLiteral("mV"),
         .largest = 12000,
         .putBack = 5000,
         .message = QStringLiteral("0-10V输出，数据最大12000")},
        {.digit = '2',
         .item = 1,
         .caption = QStringLiteral("0-20mA"),
         .nominal = 20000,
         .unit = QStringLiteral("µA"),
         .largest = 24000,
         .putBack = 20000,
         .message = QStringLiteral("0-20mA输出，数据最大24000")},
        {.digit = '3',
         .item = 0,
         .caption = QStringLiteral("0-5V"),
         .nominal = 5000,
         .unit = QStringLiteral("mV"),
         .largest = 6000,
         .putBack = 6000,
         .message = QStringLiteral("0-5V输出，数据最大6000")},
        {.digit = '4',
         .item = 3,
         .caption = QStringLiteral("4-20MA"),
         .nominal = 20000,
         .unit = QStringLiteral("µA"),
         .largest = 24000,
         .putBack = 20000,
         .message = QStringLiteral("4-20mA输出，数据最大24000")},
    };
    return table;
}

const AnalogOutputPanel::OutputRange* AnalogOutputPanel::rangeOfDigit(int digit) {
    // Compares character codes: '2' finds the 0-20mA row, and any code not in the table gives
    // null.
    for (const OutputRange& r : ranges())
        if (r.digit == digit) return &r;
    return nullptr;
}

const AnalogOutputPanel::OutputRange* AnalogOutputPanel::rangeOfItem(int item) {
    for (const OutputRange& r : ranges())
        if (r.item == item) return &r;
    return nullptr;
}

std::optional<double> AnalogOutputPanel::calibrationValue(int nominal, double x) {
    // Maps a measured value to a calibration word by nominal. 20000 with x 20100 gives 9950, 10000
    // with x 10040 gives 5020, and 5000 passes x unchanged. Any other nominal gives nullopt, which
    // the callers refuse.
    switch (nominal) {
    case 20000: // current outputs
        return (20000 - x) / 2 + 10000;
    case 5000:
        return x;
    case 10000:
        return (x - 10000) / 2 + 5000;
    }
    return std::nullopt;
}

AnalogOutputPanel::AnalogOutputPanel(const PanelEnv& env)
    : TestPanel(env, kName, QStringLiteral("QD系列10路DA输出模块产品测试窗口")) {
    // Boxes and commands are built before setReads and load, because the decoders and the mode
    // lists refer to them.
    buildBoxes();
    buildCommands();
    // The debug box keeps what the commands and the failed block A left there for reading.
    setClearLogEachTick(false);
    setReads({
        {.start = kSetValues,
         .count = kOutputs,
         .timeout = 0.2,
         .before =
             [this] {
                 // The set values are emptied before the read, so a failed read leaves them blank
                 // rather than stale.
                 for (int k = 0; k < kOutputs; ++k)
                     valueBox(k)->clear();
             },
         .decode = [this](const QByteArray& reply, bool) { showWords(reply, 0, 0, kOutputs); }},
        {.start = kModeWord,
         .count = 1 + kOutputs,
         .timeout = 0.2,
         .pauseBeforeMs = 30,
         .onError = OnError::Silent,
         .countWhen = CountWhen::Never,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Reply register 0 is the mode word; registers 1 to 10 go to boxes 11 to 20.
                 showModeWord(replyWord(reply, 0));
                 showWords(reply, 1, 11, kOutputs);
             },
         .received =
             [this](const QByteArray& reply) {
                 // This read stays silent and never adds to the shared error count. Instead, any
                 // reply other than 27 bytes (5 + 2 × 11) raises LabERR1.
                 if (reply.size() != 5 + 2 * (1 + kOutputs))
                     labErr1_->setText(fmt::incrementCounterText(labErr1_->text()));
             }},
    });
    addDeferred(kCalibrationStart, [this] { calibrationStart(); });
    addDeferred(kRangeWrite, [this] { rangeWrite(); });
    addDeferred(kSyncOutput, [this] { syncOutput(); });
    addDeferred(kManualCalibration, [this] { manualCalibration(); });
    addDeferred(kSyncCalibration, [this] { syncCalibration(); });
    addDeferred(kRangeRead, [this] { rangeRead(); });
    // Command11 and Command5 are listed as disabled by load; Command9 turns Command11 back on.
    setModes({.loadDisables = {QStringLiteral("Command11"), QStringLiteral("Command5")}});
    load();

    const QString model = selected().modelCode.trimmed();
    // The model code's last character picks the range. Text2 then shows the nominal, which is
    // within every range's largest, so checkSyncOutput shows no message.
    if (const OutputRange* r = model.isEmpty() ? nullptr : rangeOfDigit(model.back().unicode())) {
        selectRange(*r);
        text2_->setText(QString::number(nominal_));
    }
    text1_->setText(QStringLiteral("5000"));
}

void AnalogOutputPanel::buildBoxes() {
    QList<QPair<int, QString>> outputs;
    QList<QPair<int, QString>> calibrations;
    for (int k = 0; k < kOutputs; ++k) {
        // Set boxes are 0 to 9 and calibration boxes 11 to 20, one per output; box 10 is the mode
        // word box built below.
        outputs.append({k, QStringLiteral("第%1路输出:").arg(kNumerals[k])});
        calibrations.append(
            {11 + k, QStringLiteral("第%1路校准值%2")
                         .arg(kNumerals[k], k + 1 < kOutputs ? QStringLiteral("：") : QStringLiteral(":"))});
    }

    // The set values count in the unit of the model's range; a model code that names none leaves
    // them bare counts.
    const QString model = selected().modelCode.trimmed();
    const OutputRange* range = model.isEmpty() ? nullptr : rangeOfDigit(model.back().unicode());
    const Measure setValue =
        range ? Measure{.kind = Kind::Output, .unit = range->unit} : Measure{.kind = Kind::RawCount};
    QGroupBox* set = addValueSection(QStringLiteral("DA输出值"), outputs, setValue, 5);
    QGroupBox* cal =
        addValueSection(QStringLiteral("DA输出校准值"), calibrations, {.kind = Kind::RawCount}, 5);
    // Counts of at most five digits: narrow boxes keep the panel within a screen's width.
    for (QLineEdit* box : set->findChildren<QLineEdit*>() + cal->findChildren<QLineEdit*>())
        box->setMaximumWidth(80);
    auto* setGrid = qobject_cast<QGridLayout*>(set->layout());
    QLabel* hint =
        addLabel(set, QStringLiteral("Label_Hint"),
                 QStringLiteral("需要改变某路的输出值双击对应路的数据在弹出的提示窗口输入对应的值点确定即可"
                                "修改输出值；"));
    hint->setWordWrap(true);
    setGrid->addWidget(hint, setGrid->rowCount(), 0, 1, setGrid->columnCount());

    auto* calGrid = qobject_cast<QGridLayout*>(cal->layout());
    const int row = calGrid->rowCount();
    calGrid->addWidget(addLabel(cal, QStringLiteral("Label_Text3(10)"), QStringLiteral("校准模式字:")), row,
                       0);
    modeBox_ = new QLineEdit(cal);
    modeBox_->setObjectName(QStringLiteral("Text3(10)"));
    describe({modeBox_->objectName()}, {.kind = Kind::Text}); // a key in hexadecimal
    modeBox_->setMinimumWidth(70);
    modeBox_->setMaximumWidth(80);
    calGrid->addWidget(modeBox_, row, 1);
    calGrid->addWidget(addLabel(cal, QStringLiteral("Label_LabERR1"), QStringLiteral("通讯错误:")), row, 2);
    // LabERR1 counts the wrong-length replies of the second poll read.
    labErr1_ = addLabel(cal, QStringLiteral("LabERR1"), QStringLiteral("0"));
    calGrid->addWidget(labErr1_, row, 3);
}

void AnalogOutputPanel::buildCommands() {
    QGroupBox* outputs = addCommandFrame(QStringLiteral("FraOutput"), QStringLiteral("DA输出设置"));
    auto* outGrid = qobject_cast<QGridLayout*>(outputs->layout());
    put(outGrid,
        addButton(outputs, QStringLiteral("Command12"), QStringLiteral("单路输出设置"),
                  [this] { singleOutput(); }),
        0, 0);
    text2_ = addLineEdit(outputs, QStringLiteral("Text2"), QStringLiteral("5000"),
                         QStringLiteral("1-10路输出同步设置:"));
    // addLineEdit placed the label and the box itself; both are moved into row 1 here.
    put(outGrid, outputs->findChild<QLabel*>(QStringLiteral("Label_Text2")), 1, 0);
    put(outGrid, text2_, 1, 1);
    put(outGrid,
        addButton(outputs, QStringLiteral("Comd3"), QStringLiteral("同步输出设置"),
                  [this] { askSyncOutput(); }),
        2, 0);
    combo1_ = new QComboBox(outputs);
    combo1_->setObjectName(QStringLiteral("Combo1"));
    combo1_->setPlaceholderText(QStringLiteral("输出规格"));
    // The list is indexed by item, so each combo index equals the item of its range. Index -1
    // leaves no range chosen until the user or a range read picks one.
    QStringList items(ranges().size());
    for (const OutputRange& r : ranges())
        items[r.item] = r.caption;
    combo1_->addItems(items);
    combo1_->setCurrentIndex(-1);
    outGrid->addWidget(combo1_, 3, 0);
    put(outGrid,
        addButton(outputs, QStringLiteral("Comd2"), QStringLiteral("输出规格设置"),
                  [this] { runInNextTick(kRangeWrite); }),
        3, 1);
    put(outGrid,
        addButton(outputs, QStringLiteral("Comd13"), QStringLiteral("规格读出"),
                  [this] { runInNextTick(kRangeRead); }),
        4, 1);
    // Every change to Text2, whether typed or set by code, is checked against the chosen range.
    connect(text2_, &QLineEdit::textChanged, this, [this] { checkSyncOutput(); });

    QGroupBox* calibration = addCommandFrame(QStringLiteral("FraCalibration"), QStringLiteral("DA输出校准"));
    auto* calGrid = qobject_cast<QGridLayout*>(calibration->layout());
    command11_ = addButton(calibration, QStringLiteral("Command11"), QStringLiteral("校准"),
                           [this] { askCalibrationStart(); });
    command5_ = addButton(calibration, QStringLiteral("Command5"), QStringLiteral("自动输出校准"),
                          [this] { automaticCalibration(); });
    command4_ = addButton(calibration, QStringLiteral("Command4"), QStringLiteral("手动输出校准"),
                          [this] { runInNextTick(kManualCalibration); });
    command7_ = addButton(calibration, QStringLiteral("Command7"), QStringLiteral("同步输出置数"),
                          [this] { askSyncCalibration(); });
    text1_ =
        addLineEdit(calibration, QStringLiteral("Text1"), QStringLiteral("5000"), QStringLiteral("置数值 :"));
    QLabel* units = addLabel(calibration, QStringLiteral("Label_Units"),
                             QStringLiteral("校准:电流输出1个字代表2uA；电压输出1个字代表1mV(分辩率2.4mv)"));
    calGrid->addWidget(units, calGrid->rowCount(), 0, 1, 2);

    // Counting from zero again is what lets the calibration start be asked for.
    connect(qobject_cast<QPushButton*>(control(QStringLiteral("Command9"))), &QPushButton::clicked, this,
            [this] { command11_->setEnabled(true); });

    // The per-channel buttons of the skeleton's command frame have no action: shown disabled, so none
    // looks like it does something.
    auto* orderGrid = qobject_cast<QGridLayout*>(orderFrame()->layout());
    const QString kinds[2] = {QStringLiteral("V"), QStringLiteral("I")};
    for (int kind = 0; kind < 2; ++kind) {
        for (int k = 1; k <= 12; ++k) {
            auto* button = new QPushButton(kinds[kind] + QString::number(k), orderFrame());
            button->setObjectName(QStringLiteral("Com%1%2").arg(kinds[kind]).arg(k));
            button->setMinimumWidth(36);
            button->setEnabled(false);
            // Six buttons per row: V1-V12 fill rows 0 and 1 and I1-I12 fill rows 2 and 3, so I8
            // lands at row 3, column 1.
            orderGrid->addWidget(button, 2 * kind + (k - 1) / 6, (k - 1) % 6);
        }
    }
}

// ---- poll ----

void AnalogOutputPanel::showWords(const QByteArray& reply, int firstRegister, int firstBox, int count) {
    for (int k = 0; k < count; ++k)
        valueBox(firstBox + k)->setText(QString::number(replyWord(reply, firstRegister + k) & 0x7FFF));
}

void AnalogOutputPanel::showModeWord(int word) {
    // Each byte is formatted by hexNZ and the two texts are joined.
    modeBox_->setText(fmt::hexNZ(word >> 8) + fmt::hexNZ(word & 0xFF));
    // The three calibration buttons are enabled only while the module reports the calibration key
    // and Command11 is enabled.
    const bool calibrating = word == guard::kOutputCalibrationKey && command11_->isEnabled();
    for (QPushButton* b : {command5_, command4_, command7_})
        b->setEnabled(calibrating);
}

// ---- range ----

const AnalogOutputPanel::OutputRange* AnalogOutputPanel::selectedRange() const {
    // Null while the combo has no selection (index -1).
    return rangeOfItem(combo1_->currentIndex());
}

void AnalogOutputPanel::selectRange(const OutputRange& range) {
    combo1_->setCurrentIndex(range.item);
    nominal_ = range.nominal;
}

void AnalogOutputPanel::checkSyncOutput() {
    const OutputRange* range = selectedRange();
    // Example on 0-10V: typing 13000 exceeds 12000, so the range's message appears and 5000 is put
    // back. That setText calls this method again, but 5000 passes. Without a chosen range nothing
    // is checked.
    if (!range || fmt::leadingNumber(text2_->text()) <= range->largest) return;
    inform(this, range->message, QStringLiteral("数据超范围提示"), Prompts::Icon::None);
    text2_->setText(QString::number(range->putBack));
}

// ---- buttons ----

void AnalogOutputPanel::resumePolling() {
    pollTimer()->start();
    // The port is reopened if it was closed while the poll was stopped.
    if (!link().portOpen()) link().setPortOpen(true);
}

void AnalogOutputPanel::showReply(const QByteArray& reply, int length) {
    // Only a reply of exactly the awaited length reaches the log.
    if (reply.size() == length)
        logSet(cal::dumpWithMarks(reply, length, {}, CalibrationStep::Spacing::Before));
}

bool AnalogOutputPanel::writeWord(int reg, int value, double timeout) {
    const Reply r = exchange(presetRegisters(reg, {value}), {.expect = 8, .timeout = timeout});
    // Returns false only when aborted; a short reply still counts as done and is simply not
    // logged.
    if (r.outcome == Outcome::Aborted) return false;
    showReply(r.bytes, 8);
    return true;
}

void AnalogOutputPanel::singleOutput() {
    // The poll stays stopped through both prompts. Putting them in a lambda lets every early
    // return still reach resumePolling.
    pollTimer()->stop();
    const auto ask = [this] {
        const auto n =
            Prompts::current().input(this, kOutputNumberPrompt, kOutputNumberTitle, QStringLiteral("1"));
        if (!n || closing()) return;
        const auto v = Prompts::current().input(this, QStringLiteral("请输入DA输出值"),
                                                QStringLiteral("DA输出值修改"), {});
        if (!v || closing()) return;
        if (v->trimmed().isEmpty()) {
            refuse(this, QStringLiteral("输入值不能为空!"));
            return;
        }
        // The range chosen also bounds a single output.
        const OutputRange* chosen = selectedRange();
        // The limit is 12000 for 0-10V, 6000 for 0-5V and 20000 for the current ranges; with no
        // range chosen it is 20000.
        const int limit = std::min(kSingleOutputLimit, chosen ? chosen->largest : kSingleOutputLimit);
        const QString model = selected().modelCode.trimmed();
        // Besides the combo choice, the model code must name a range, or the value is refused.
        const bool knownRange = !model.isEmpty() && rangeOfDigit(model.back().unicode());
        const auto output = wholeInRange(*n, 1, kOutputs);
        const auto value = typedValue(*v);
        const auto word = value && *value <= limit ? wordOf(*value) : std::nullopt;
        if (!output || !word || !knownRange) {
            refuse(this, kOutOfRange);
            return;
        }
        const Reply r =
            exchange(presetRegisters(kSetValues + *output - 1, {*word}), {.expect = 8, .timeout = 1.5});
        if (r.outcome != Outcome::Aborted) showReply(r.bytes, 8);
    };
    ask();
    if (!closing()) resumePolling();
}

void AnalogOutputPanel::automaticCalibration() {
    pollTimer()->stop();
    QString proposal = QStringLiteral("1");
    for (;;) {
        // Each pass proposes the next output, and the last measured value becomes the next
        // default.
        const auto n = Prompts::current().input(this, QStringLiteral("请输入需要修改的数号,输入11结束！"),
                                                kOutputNumberTitle, proposal);
        if (!n || closing()) break;
        // The debug box is cleared each pass, so it shows only this output's reply.
        logSet(QString());
        const auto x = Prompts::current().input(
            this, QStringLiteral("请输入输出读到的实际值(电压为mV/电流为uA),输入0不校准"),
            QStringLiteral("输出实际值mV/uA"), lastMeasured_);
        if (!x || closing()) break;
        lastMeasured_ = *x;

        const auto output = wholeInRange(*n, 1, kOutputs);
        bool isNumber = false;
        // Output 10, or any number past it, is the last pass.
        const bool last = n->trimmed().toDouble(&isNumber) >= kOutputs && isNumber;
        if (x->trimmed().isEmpty()) {
            refuse(this, QStringLiteral("输入值不能为空!"));
        } else {
            const auto measured = typedValue(*x);
            // Zero, or anything above 24000, gives no calibration value and is refused. Example:
            // nominal 10000, output 3 and measured 10040 write 5020 to register 0x002A.
            const bool usable = measured && *measured > 0 && *measured <= kCalibrationLimit;
            const auto c = usable ? calibrationValue(nominal_, *measured) : std::nullopt;
            const auto word = c ? wordOf(*c) : std::nullopt;
            if (!output || !word) {
                refuse(this, kOutOfRange);
            } else if (!writeWord(kModeWord + *output, *word, 1.0)) {
                // An aborted write returns without resuming the poll.
                return;
            }
        }
        if (closing()) return;
        if (last) break;
        // A number that names no output is asked for again.
        if (output) proposal = QString::number(*output + 1);
    }
    if (!closing()) resumePolling();
}

void AnalogOutputPanel::askSyncOutput() {
    const auto v = wholeInRange(text2_->text(), 0, 65535);
    if (!v) {
        refuse(this, kOutOfRange);
        return;
    }
    // The value is checked and kept at the click, so the next tick writes it even if Text2 changes
    // in the meantime.
    syncOutputValue_ = *v;
    runInNextTick(kSyncOutput);
}

void AnalogOutputPanel::askSyncCalibration() {
    const auto v = wholeInRange(text1_->text(), 0, 65535);
    if (!v) {
        refuse(this, kOutOfRange);
        return;
    }
    syncCalibrationValue_ = *v;
    runInNextTick(kSyncCalibration);
}

void AnalogOutputPanel::askCalibrationStart() {
    // Only a confirmed prompt queues the start.
    if (confirm(this, QStringLiteral("你确定要执行输出校准吗？按ENTER确认"),
                QStringLiteral("请在技术人员指导下操作")))
        runInNextTick(kCalibrationStart);
}

// ---- deferred requests ----

void AnalogOutputPanel::calibrationStart() {
    // Nothing is sent when pause fails.
    if (!pause(50)) return;
    const Reply r =
        exchange(presetRegisters(kModeWord, {guard::kOutputCalibrationKey}), {.expect = 16, .timeout = 1.0});
    if (r.outcome == Outcome::Aborted) return;
    setReplyCount(static_cast<int>(r.size()));
    showReply(r.bytes, 16);
}

void AnalogOutputPanel::rangeWrite() {
    if (!pause(50)) return;
    const OutputRange* range = selectedRange();
    if (!range) return; // no range chosen: nothing to write
    const Reply r =
        exchange(presetRegisters(kRangeRegister, {0x3000 | range->digit}), {.expect = 8, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    setReplyCount(static_cast<int>(r.size()));
    if (r.exactly(8))
        logSet(QString::fromLatin1(r.bytes.toHex().toUpper()) + QStringLiteral("修改成功"));
    else
        logSet(QStringLiteral("修改不成功"));
    // nominal_ follows the chosen range whether or not the module confirmed the write, and the
    // range is then read back on the next tick.
    nominal_ = range->nominal;
    runInNextTick(kRangeRead);
}

void AnalogOutputPanel::syncOutput() {
    if (!pause(50)) return;
    const QByteArray reply =
        exchangeOutsidePoll(presetRegisters(kSetValues, QList<int>(kOutputs, syncOutputValue_)), 8, 1.0);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    showReply(reply, 8);
}

void AnalogOutputPanel::manualCalibration() {
    const auto n =
        Prompts::current().input(this, kOutputNumberPrompt, kOutputNumberTitle, QStringLiteral("1"));
    if (!n || closing()) return;
    const auto c = Prompts::current().input(this, QStringLiteral("请输入需要写入的输出DA值"),
                                            QStringLiteral("手动校准DA输出"), QStringLiteral("5004"));
    if (!c || closing()) return;
    if (c->trimmed().isEmpty()) {
        refuse(this, QStringLiteral("输入值为空!"));
        return;
    }
    const auto output = wholeInRange(*n, 1, kOutputs);
    const auto value = typedValue(*c);
    const auto word = value && *value <= kCalibrationLimit ? wordOf(*value) : std::nullopt;
    // Zero is refused here, as well as any value above 24000.
    if (!output || !word || *word == 0) {
        refuse(this, kOutOfRange);
        return;
    }
    writeWord(kModeWord + *output, *word, 1.0);
}

void AnalogOutputPanel::syncCalibration() {
    if (!pause(50)) return;
    const QByteArray reply = exchangeOutsidePoll(
        presetRegisters(kModeWord + 1, QList<int>(kOutputs, syncCalibrationValue_)), 8, 1.0);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    showReply(reply, 8);
}

void AnalogOutputPanel::rangeRead() {
    if (!pause(50)) return;
    // Reads the single register 0x0057; byte 4 of the 7-byte reply is its low data byte, the range
    // digit.
    const Reply r = exchange(QByteArray::fromHex("0300570001"), {.expect = 7, .timeout = 1.0});
    if (r.outcome == Outcome::Aborted || r.size() < 7) return;
    if (const OutputRange* range = rangeOfDigit(replyByte(r.bytes, 4))) selectRange(*range);
    // An unknown digit leaves the combo and nominal_ as they were, but Text2 is still reset to
    // nominal_.
    text2_->setText(QString::number(nominal_));
}

namespace {
// Registers the panel under kName with a 200 ms poll, created by the factory below.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 200, .modesAct = false},
    .create = [](const PanelEnv& env) -> TestPanel* { return new AnalogOutputPanel(env); },
});
} // namespace

} // namespace qd
