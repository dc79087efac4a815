/*
 * Builds the single-channel DC meter panel and drives its polling. Each tick reads nine
 * measurement registers from 0x0000 and the alarm-setting block from 0x012C. The measurements are
 * either shown plainly or, with CheAutodata ticked, checked against the selected test points, and
 * afterReads then services a requested relay pulse. The Variant given at construction sets the
 * display divisor, the energy decimals, the number of alarm settings and what Command5 does, so
 * build must run after variant_ is stored. setModes ties the calibration and write buttons to
 * set-up, read and load modes.
 */
#include "panels/dc/DcMeterPanels.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "panels/framework/AutoVerify.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace qd {

namespace {
const QString kName = QStringLiteral("DcMeterPanel");

// The DC meters' own choice of the voltage test point from the text of r: "6" or "5" in its third
// character is the 50 % point, "2" or "1" the 20 % point, "9" full scale.
int voltagePoint(const QString& ratio) {
    // A text shorter than three characters leaves `third` null, so only the last line decides.
    // Examples: "0.5" and "0.6" give 1, "0.2" and "0.1" give 2, "0.9" gives 0.
    const QChar third = ratio.size() >= 3 ? ratio[2] : QChar();
    if (third == QLatin1Char('6') || third == QLatin1Char('5')) return 1;
    if (third == QLatin1Char('2') || third == QLatin1Char('1')) return 2;
    if (third == QLatin1Char('9')) return 0;
    // The results are ComVolt indices. Anything unmatched falls through here: "1" gives 0, while
    // "0" or "0.4" give 3.
    return ratio.trimmed().startsWith(QLatin1Char('1')) ? 0 : 3;
}

// Sign and magnitude as a number: "-" when the high byte is 0x80 or more.
double signMagnitude(int hi, int lo, double scale) {
    // Bit 7 of hi is the sign; the other 15 bits with lo are the magnitude in ten-thousandths of
    // scale. So hi 0x27, lo 0x10 is 10000 and gives exactly scale, and hi 0xA7, lo 0x10 gives
    // minus scale.
    const double m = ((hi & 0x7F) * 256 + lo) * scale / 10000.0;
    return hi >= 0x80 ? -m : m;
}

bool outside(double value, double expected, double tolerance) {
    // The comparisons are strict, so a value lying exactly on expected ± tolerance still passes.
    return value < expected - tolerance || value > expected + tolerance;
}
} // namespace

// The standard meters: this file's name and window title with a 500 voltage default.
DcMeterPanel::DcMeterPanel(const PanelEnv& env)
    : DcMeterPanel(env, {.name = kName,
                         .title = QStringLiteral("QD-6511/6521/6531产品测试窗口"),
                         .voltageDefault = QStringLiteral("500")}) {}

DcMeterPanel::DcMeterPanel(const PanelEnv& env, const Variant& variant)
    : MeterPanel(env, variant.name, variant.title, variant.voltageDefault, QStringLiteral("20")),
      variant_(variant) {
    // Runs in the body, after variant_ is initialised, because build and the display code both
    // read variant_.high.
    build();
}

void DcMeterPanel::build() {
    const bool high = variant_.high;
    // The counters of these meters: LabTX, and the errors in Laberr.
    setTextOf(QStringLiteral("Label16"), QStringLiteral("通讯次数："));
    setTextOf(QStringLiteral("Label14"), QStringLiteral("通讯错误："));
    // Renamed so that the first read's length check, which increments "Laberr", finds this label.
    control(QStringLiteral("LabErr"))->setObjectName(QStringLiteral("Laberr"));
    // Their verification writes no message line.
    control(QStringLiteral("Text5"))->hide();
    control(QStringLiteral("Label_Text5"))->hide();

    addValueSection(QStringLiteral("测量值"),
                    {{1, QStringLiteral("直流电压:")},
                     {2, QStringLiteral("直流电流：")},
                     {3, QStringLiteral("直流功率：")},
                     {4, QStringLiteral("正向电度：")},
                     {5, QStringLiteral("反向电度：")}},
                    1);
    // Both boxes are scaled by the range boxes Text1 and Text2, which setRangesFromSelection fills
    // at the end of build.
    describe({QStringLiteral("Text3(1)")}, {.kind = Kind::Voltage, .range = QStringLiteral("Text1")});
    describe({QStringLiteral("Text3(2)")}, {.kind = Kind::Current, .range = QStringLiteral("Text2")});
    // Power and energy are scaled by both ranges, so neither box alone is theirs.
    describe({QStringLiteral("Text3(3)")}, {.kind = Kind::ActivePower});
    describe({QStringLiteral("Text3(4)"), QStringLiteral("Text3(5)")}, {.kind = Kind::Energy});
    addArraySection(QStringLiteral("模块地址"), QStringLiteral("Text8"), QStringLiteral("Label_Text8"),
                    {{0, QStringLiteral("地址:")}}, 1, {.kind = Kind::Text});
    // This is the box the address section just created; applyAddress and the next two lines rely
    // on it being found under this name.
    addressBox_ = findChild<QLineEdit*>(QStringLiteral("Text8(0)"));
    addressBox_->setText(QString::number(address()));
    // Applied when editing finishes rather than on each keystroke, so a half-typed address is
    // never taken.
    connect(addressBox_, &QLineEdit::editingFinished, this, [this] { applyAddress(); });

    // Alarm settings, explained as the module's manual does.
    QList<std::pair<int, QString>> settingBoxes = {{0, QStringLiteral("报警参数")},
                                                   {1, QStringLiteral("报警阀值1")},
                                                   {2, QStringLiteral("报警阀值2")},
                                                   {3, QStringLiteral("报警功能")},
                                                   {4, QStringLiteral("继电器状态：")}};
    // The defaults line up with settingBoxes by position. The relay-state box starts empty.
    QStringList defaults = {QStringLiteral("1"), QStringLiteral("10"), QStringLiteral("80"),
                            QStringLiteral("1"), QString()};
    QStringList explanations;
    if (high) {
        explanations = {QStringLiteral("报警阀值设置为量程的%比; "),
                        QStringLiteral("报警功能：0-关闭；1-下限报警；2-上限报警；3-上下限报警;4-区域")};
    } else {
        // Only the standard meters get the "回差" box 5 (default 20) and the "延时报警" box 6 (default
        // 1); the high variant stops at box 4.
        settingBoxes += {{5, QStringLiteral("回差")}, {6, QStringLiteral("延时报警")}};
        defaults += {QStringLiteral("20"), QStringLiteral("1")};
        explanations = {QStringLiteral("报警阀值设置为量程的%比关系; "),
                        QStringLiteral("报警功能：0-关闭；1-下限报警；2-上限报警；3-上下限报警;4-区域;"),
                        QStringLiteral("特殊报警功能：5-下限报警；6-上限报警；7-上下限报警;8-区域"),
                        QStringLiteral("报警功能1-4时阀值设置为1-120(对应量程1-120%); "),
                        QStringLiteral("5-8时阀值为1-1200(对应量程0.1-120%); "),
                        QStringLiteral("报警参数;7电压 8电流,其它对应说明书寄存器； "),
                        QStringLiteral("延时报警;1 代表持续 100ms")};
    }
    QGroupBox* settings = buildSettingsFrame(settingBoxes, defaults, explanations);
    addLineEdit(settings, QStringLiteral("Txtmc"), QStringLiteral("20"), QStringLiteral("脉冲值"));
    addButton(settings, QStringLiteral("Command8"), QStringLiteral("参数设置"), [this, high] {
        // Registers 0x012C-0x012F are written from boxes 0-3, and the relay-state box 4 is never
        // written. On the standard meters 0x0131 is also written from box 5, while the delay in
        // box 6 goes out through Command5.
        QList<Setting> all = {{0x012C, QStringLiteral("Text7(0)"), false, QStringLiteral("报警参数")},
                              {0x012D, QStringLiteral("Text7(1)"), !high, QStringLiteral("报警阀值1")},
                              {0x012E, QStringLiteral("Text7(2)"), !high, QStringLiteral("报警阀值2")},
                              {0x012F, QStringLiteral("Text7(3)"), false, QStringLiteral("报警功能")}};
        if (!high) all.append({0x0131, QStringLiteral("Text7(5)"), false, QStringLiteral("回差")});
        writeSettings(all);
    });
    // On the high variant Command5 has a caption but no action.
    if (high)
        addButton(settings, QStringLiteral("Command5"), QStringLiteral("隐藏调试窗口"), {});
    else
        addButton(settings, QStringLiteral("Command5"), QStringLiteral("延时设置"), [this] { writeDelay(); });
    // Command9 of the counter frame asks for the pulse; the next tick ends with it.
    connect(qobject_cast<QPushButton*>(control(QStringLiteral("Command9"))), &QPushButton::clicked, this,
            [this] { askPulse(); });

    QGroupBox* f = commandFrame();
    addButton(f, QStringLiteral("Command7"), QStringLiteral("量程写入"),
              [this] { writeRanges(selected().extendedSearch ? 0x00F3 : 0x0053); });
    addButton(f, QStringLiteral("Command10"), QStringLiteral("6521写入"), [this] { writeSeries(); });
    // These meters show the reply as every other command here does: two-digit hex, spaced.
    addEnergyClear(f, {.request = zeroRegisters(0x0080), .shown = EnergyClear::Shown::Spaced});
    addButton(f, QStringLiteral("Comajfw"), QStringLiteral("产品复位"), {});
    addButton(f, QStringLiteral("comi"), QStringLiteral("交流零点调试"), [this] {
        // The log line carries no address here.
        logSet(QStringLiteral("CE 0A 30>"));
        // The log line is written before the exchange, and noLog stops runCalibration from writing
        // its own.
        runCalibration({.request = cal::request(0x0A, 0x30), .expected = 18, .timeout = 10, .noLog = true});
    });
    addButton(f, QStringLiteral("comv"), QStringLiteral("直流零点调试"), [this] {
        logSet(QStringLiteral("CE 0A 31>"));
        runCalibration({.request = cal::request(0x0A, 0x31), .expected = 18, .timeout = 10, .noLog = true});
    });
    addButton(f, QStringLiteral("comzbzj"), QStringLiteral("额定值校准"), [this] {
        // Declining the confirmation sends nothing.
        if (!confirm(this, QStringLiteral("你确定要置标准数吗？按ENTER确认"), QStringLiteral("产品复位")))
            return;
        // Empties the log before the exchange, since noLog suppresses the calibration's own line.
        logSet(QString());
        runCalibration({.request = cal::request(0x0A, 0x37), .expected = 18, .timeout = 8, .noLog = true});
    });
    addButton(f, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"), [this] { calibrateChannel(); });
    addCommandBox(f, QStringLiteral("75"));
    // The first read's decode checks this box at every tick to choose between verify and show.
    autoData_ = addCheckBox(f, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));

    orderFrame()->setTitle(QStringLiteral("调试命令集"));
    // Each button carries the code that setCodes maps to a value box and a range box: "75" for
    // voltage, "6c" for current. Clicking either enables Comfzjz, which the set-up list below
    // leaves out.
    for (const auto& [name, caption, code] :
         {std::tuple{"Com54", "U", "75"}, std::tuple{"Com57", "I", "6c"}}) {
        addChannelButton(QString::fromLatin1(name), QString::fromLatin1(caption), QString::fromLatin1(code));
        connect(qobject_cast<QPushButton*>(control(QString::fromLatin1(name))), &QPushButton::clicked, this,
                [this] { setEnabledOf({QStringLiteral("Comfzjz")}, true); });
    }
    addButton(orderFrame(), QStringLiteral("Com40"), QStringLiteral("40 00 00"),
              [this] { appendUnityFactor(6); });
    setCodes({{"75", "Text3(1)", "Text1"}, {"6c", "Text3(2)", "Text2"}});
    buildLinearityFrames(true, TestPoints::VoltsAndAmps);
    // Only the voltage points wait for the verification; the current list is open from the start.
    setEnabledOf({QStringLiteral("Fraline")}, true);

    // The poll keeps the debug box, so a pulse reply stays readable; a wrong length only counts an error.
    setClearLogEachTick(false);
    // The high meters have five alarm registers (0x012C-0x0130) and the standard ones six (to
    // 0x0131). The decode fills the same number of Text7 boxes.
    const int alarmRegisters = high ? 5 : 6;
    setReads({
        {.start = 0x0000,
         .count = 9,
         .timeout = 0.3,
         .onError = OnError::Silent,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // With CheAutodata ticked the reply is checked against the test points; otherwise
                 // it is only displayed.
                 if (autoData_->isChecked())
                     verify(reply);
                 else
                     show(reply);
             },
         .received =
             [this](const QByteArray& reply) {
                 // A full reply is 3 + 2 × 9 + 2 = 23 bytes, with register k at bytes 3+2k and
                 // 4+2k. Any other length adds one to Laberr.
                 if (reply.size() != 23) increment(QStringLiteral("Laberr"));
             }},
        {.start = 0x012C,
         .count = alarmRegisters,
         .timeout = 0.3,
         .accept = Accept::AtLeast,
         .onError = OnError::Silent,
         .countWhen = CountWhen::Never,
         .decode =
             [this, alarmRegisters](const QByteArray& reply, bool) {
                 // Register k of the block goes to Text7(k). On the standard meters Text7(6), the
                 // delay, is never filled by this read, so it keeps what was typed.
                 for (int k = 0; k < alarmRegisters; ++k)
                     setTextOf(QStringLiteral("Text7(%1)").arg(k),
                               dc::stripped(replyByte(reply, 3 + 2 * k), replyByte(reply, 4 + 2 * k), 1, 1));
             }},
    });

    // Set-up mode enables these buttons, and read mode disables them together with Comfzjz.
    QStringList setup = {QStringLiteral("comv"), QStringLiteral("comi"), QStringLiteral("Comajfw"),
                         QStringLiteral("comzbzj"), QStringLiteral("Command8")};
    // The series write is for the standard meters only.
    if (!high) setup << QStringLiteral("Command10");
    QStringList read = setup;
    read << QStringLiteral("Comfzjz");
    QStringList atLoad = read;
    // For the standard meters Command10 is already in the list through setup. The high meters add
    // it only here, so it is disabled at load and never enabled.
    if (high) atLoad << QStringLiteral("Command10");
    setModes({.setupEnables = setup, .readDisables = read, .loadDisables = atLoad});
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    // Runs last, once every control, read and mode exists.
    load();
}

void DcMeterPanel::afterReads() {
    // Runs after each tick's reads have finished, which is where a pulse asked for with Command9
    // is completed.
    servicePulse();
}

void DcMeterPanel::show(const QByteArray& reply) {
    // Scales the three words by voltage range, current range and their product. On a standard
    // meter with ranges 500 and 20, a word of 10000 shows as 500, 20 and 10000.
    const double v = voltageRange();
    const double i = currentRange();
    const double factors[3] = {v, i, v * i};
    for (int k = 0; k < 3; ++k) {
        const int hi = replyByte(reply, 3 + 2 * k);
        const int lo = replyByte(reply, 4 + 2 * k);
        QLineEdit* box = valueBox(1 + k);
        // The high-resolution meters count 50000 to the range, as sign and magnitude.
        const QString text = variant_.high ? dc::signMagnitude(hi, lo, factors[k], 50000, 4)
                                           : dc::signedDisplay(hi, lo, factors[k], 10000, 4);
        box->setText(text);
        // Only high-variant text or text starting with "+" is reset to black. Any other text keeps
        // whatever colour the box had before.
        if (variant_.high || text.startsWith(QLatin1Char('+'))) setTextColour(box, Qt::black);
    }
    showEnergies(reply);
}

void DcMeterPanel::showEnergies(const QByteArray& reply) {
    // Both energies scale by the product of the ranges, for example 500 × 20 = 10000.
    const double scale = voltageRange() * currentRange();
    for (int k = 0; k < 2; ++k) {
        // k 0 reads registers 3 and 4, k 1 reads registers 5 and 6. The text in front comes from
        // fuhao applied to the high byte of the first register of the pair, reply byte 9 or 13.
        const int first = 3 + 2 * k;
        QLineEdit* box = valueBox(4 + k);
        box->setText(
            fuhao(fmt::hex2(replyByte(reply, 3 + 2 * first))) +
            dc::energy(replyWord(reply, first), replyWord(reply, first + 1), scale, variant_.high ? 3 : 4));
        setTextColour(box, Qt::black);
    }
}

void DcMeterPanel::verify(const QByteArray& reply) {
    // The selected text of these combos supplies the test-point percentage used below.
    auto* volts = qobject_cast<QComboBox*>(control(QStringLiteral("ComVolt")));
    auto* amps = qobject_cast<QComboBox*>(control(QStringLiteral("ComCurren")));
    // Shown as sign and magnitude over 10000, then compared with the point its own value selects.
    const auto showChecked = [this, &reply](int k, double factor, double expected, double tolerance) {
        const int hi = replyByte(reply, 3 + 2 * k);
        const int lo = replyByte(reply, 4 + 2 * k);
        QLineEdit* box = valueBox(1 + k);
        const QString text = dc::signMagnitude(hi, lo, factor, 10000, 4);
        if (outside(signMagnitude(hi, lo, factor), expected, tolerance)) {
            box->setText(QStringLiteral("超标") + text);
            setTextColour(box, Qt::red);
        } else {
            box->setText(text);
            setTextColour(box, Qt::black);
        }
    };
    const auto word = [&reply](int k) {
        return std::pair{replyByte(reply, 3 + 2 * k), replyByte(reply, 4 + 2 * k)};
    };

    // Voltage: an empty or zero range first becomes 1.
    if (fmt::leadingNumber(textOf(QStringLiteral("Text1"))) == 0)
        setTextOf(QStringLiteral("Text1"), QStringLiteral("1"));
    const double v = voltageRange();
    const auto [vh, vl] = word(0);
    // The reading over the range picks the combo index. For example, 250 on a 500 range gives 0.5,
    // which as the text "0.5" selects index 1.
    volts->setCurrentIndex(voltagePoint(fmt::strNumber(signMagnitude(vh, vl, v) / v)));
    const double vp = fmt::leadingNumber(volts->currentText());
    // Expects that percentage of the range, within 0.16 % of the range. On a 500 range at a 50
    // point this is 250 ± 0.8, so 250.9 is flagged.
    showChecked(0, v, v * vp / 100.0, v * 0.16 / 100.0);

    // Current: its tolerance is taken before an empty range becomes 1; the 10 % point has a tighter one.
    double tolerance = currentRange() * 0.9 / 100.0;
    if (fmt::leadingNumber(textOf(QStringLiteral("Text2"))) == 0)
        setTextOf(QStringLiteral("Text2"), QStringLiteral("1"));
    const double i = currentRange();
    const auto [ih, il] = word(1);
    const int item = AutoVerify::currentItem(fmt::strNumber(signMagnitude(ih, il, i) / i));
    amps->setCurrentIndex(item);
    // Index 4 narrows the tolerance from 0.9 % to 0.6 % of the range; on a 20 range, from 0.18 to
    // 0.12.
    if (item == 4) tolerance = i * 0.6 / 100.0;
    const double ip = fmt::leadingNumber(amps->currentText());
    showChecked(1, i, i * ip / 100.0, tolerance);

    // Power expects the product of both points, within 0.9 % of v × i. At 500 V and 20 A with
    // points 50 and 100, that is 5000 ± 90.
    showChecked(2, v * i, v * i * ip / 100.0 * vp / 100.0, v * i * 0.9 / 100.0);
    showEnergies(reply);
}

void DcMeterPanel::calibrateChannel() {
    const auto args = registerCalibrationArgs(6);
    // Nothing is sent when registerCalibrationArgs returns empty.
    if (!args) return;
    const QByteArray reply =
        exchangeRaw(cal::crcInsideRequest(address(), 0x1A, args->code, args->factor), 8, 8);
    // If the panel started closing during the exchange, its widgets are left alone.
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    // Each byte in upper-case hex without its leading zero, no separators.
    QString text;
    // Leading zeros are dropped per byte and nothing separates the bytes, so 0x01 0x1A logs as
    // "11A".
    for (int k = 0; k < qMin<int>(8, reply.size()); ++k)
        text += fmt::hexNZ(static_cast<quint8>(reply[k]));
    logSet(text);
}

void DcMeterPanel::writeDelay() {
    // Only whole numbers from 0 to 65535 pass, so the value fits the two bytes appended below.
    const auto delay = wholeInRange(textOf(QStringLiteral("Text7(6)")), 0, 65535);
    if (!delay) {
        inform(this, QStringLiteral("延时报警应为0到65535之间的整数！"), QStringLiteral("提示"));
        return;
    }
    QByteArray request = QByteArray::fromHex("060132");
    // High byte first: 300 is sent as 0x01, then 0x2C.
    request.append(static_cast<char>(*delay >> 8));
    request.append(static_cast<char>(*delay & 0xFF));
    const Reply r = exchange(request, {.expect = 8, .timeout = 10});
    // An aborted exchange logs nothing. Any other outcome is logged and its byte count shown.
    if (r.outcome == Outcome::Aborted) return;
    logSet(QStringLiteral("06 01 32>") + spacedHex(r.bytes));
    setReplyCount(static_cast<int>(r.size()));
}

void DcMeterPanel::writeSeries() {
    // The characters "11" into the model register.
    const Reply r = exchange(QByteArray::fromHex("1000560001023131"), {.expect = 8, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    setReplyCount(static_cast<int>(r.size()));
    logSet(fmt::dumpBytes(r.bytes, 8));
}

void DcMeterPanel::applyAddress() {
    // Every request of the tool goes to this address from now on: only a whole 1-254 is taken, so an
    // emptied box never addresses every module on the bus.
    if (applyingAddress_) return;
    applyingAddress_ = true;
    // Values like "0", "255" or an empty box are rejected.
    const auto typed = wholeInRange(addressBox_->text(), 1, 254);
    if (typed) {
        selected().address = QString::number(*typed);
        // Written back in the form stored in the selection.
        addressBox_->setText(selected().address);
    } else {
        inform(this, QStringLiteral("地址应为1到254之间的整数！"), QStringLiteral("提示"));
        // Restores the address still in use, so the box never shows one that was not applied.
        addressBox_->setText(QString::number(address()));
    }
    applyingAddress_ = false;
}

namespace {
// Registered with the same skeleton as the high variant.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.command9Caption = QStringLiteral("继电器脉冲输出"),
                 .command9 = Skeleton::Command9::OfPanel,
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new DcMeterPanel(env); },
});
} // namespace

} // namespace qd
