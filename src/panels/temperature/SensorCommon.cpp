/*
 * Holds what the temperature and resistance panels share: code/text tables and lookups, formatters
 * for register values, builders for read (function 3) and write (function 6) request payloads, and
 * SensorPanel, the base class. SensorPanel adds option groups, speed frames, deferred buttons and
 * the settings read and write helpers. Payloads leave out the address and CRC; echoOf adds both so
 * that the full frame can be logged. Settings helpers report into label4_ and speed helpers into
 * labSpeed_, so a panel must create those labels before any of them runs.
 */
#include "panels/temperature/SensorCommon.h"

#include "core/Format.h"
#include "core/ValueHelpers.h"
#include "link/ModbusCrc.h"
#include "panels/framework/shared/AcEncodings.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace qd {

namespace sensor {

const QList<CodeText>& thermocoupleTypes() {
    static const QList<CodeText> table = {
        {.code = 0, .text = QStringLiteral("B")}, {.code = 1, .text = QStringLiteral("C")},
        {.code = 2, .text = QStringLiteral("E")}, {.code = 3, .text = QStringLiteral("J")},
        {.code = 4, .text = QStringLiteral("K")}, {.code = 5, .text = QStringLiteral("N")},
        {.code = 6, .text = QStringLiteral("R")}, {.code = 7, .text = QStringLiteral("S")},
        {.code = 8, .text = QStringLiteral("T")},
    };
    return table;
}

// Codes 3 to 8 have blank text, so textOf returns a blank for them instead of an empty value.
const QList<CodeText>& rtdShown() {
    static const QList<CodeText> table = {
        {.code = 0, .text = QStringLiteral("PT100")}, {.code = 1, .text = QStringLiteral("Cu100")},
        {.code = 2, .text = QStringLiteral("Cu50")},  {.code = 3, .text = QStringLiteral("  ")},
        {.code = 4, .text = QStringLiteral("  ")},    {.code = 5, .text = QStringLiteral("  ")},
        {.code = 6, .text = QStringLiteral("  ")},    {.code = 7, .text = QStringLiteral("  ")},
        {.code = 8, .text = QStringLiteral("  ")},
    };
    return table;
}

// Codes repeat here: both "0" and "PT100" map to 0, and textOf(0) returns "0" because the first
// match wins.
const QList<CodeText>& rtdWritten() {
    static const QList<CodeText> table = {
        {.code = 0, .text = QStringLiteral("0")},     {.code = 1, .text = QStringLiteral("1")},
        {.code = 2, .text = QStringLiteral("2")},     {.code = 3, .text = QStringLiteral("J")},
        {.code = 4, .text = QStringLiteral("K")},     {.code = 5, .text = QStringLiteral("N")},
        {.code = 6, .text = QStringLiteral("R")},     {.code = 7, .text = QStringLiteral("S")},
        {.code = 8, .text = QStringLiteral("T")},     {.code = 0, .text = QStringLiteral("PT100")},
        {.code = 1, .text = QStringLiteral("CU100")}, {.code = 2, .text = QStringLiteral("CU50")},
    };
    return table;
}

// Entries are found by text, so this order only sets the order in which a combo lists them, with
// 206 ahead of 205.
const QList<CodeText>& resistanceRanges() {
    static const QList<CodeText> table = {
        {.code = 200, .text = QStringLiteral("0.02-25Ω")},
        {.code = 201, .text = QStringLiteral("0.02-1kΩ")},
        {.code = 202, .text = QStringLiteral("0.02-5kΩ")},
        {.code = 203, .text = QStringLiteral("0.02-20kΩ")},
        {.code = 204, .text = QStringLiteral("0.02-100kΩ")},
        {.code = 206, .text = QStringLiteral("0.02-1MΩ")},
        {.code = 205, .text = QStringLiteral("0.02-10MΩ")},
        {.code = 207, .text = QStringLiteral("0.02-40MΩ")},
        {.code = 9, .text = QStringLiteral("PT100")},
        {.code = 10, .text = QStringLiteral("PT1000")},
        {.code = 11, .text = QStringLiteral("NTC 10K B=3435")},
        {.code = 12, .text = QStringLiteral("PTC")},
        {.code = 13, .text = QStringLiteral("电阻")},
        {.code = 14, .text = QStringLiteral("Cu50")},
        {.code = 15, .text = QStringLiteral("Cu100")},
        {.code = 16, .text = QStringLiteral("NTC 100K B=3950")},
        {.code = 17, .text = QStringLiteral("NTC 10K B=3950")},
        {.code = 255, .text = QStringLiteral("通道关闭")},
    };
    return table;
}

// The comparison is exact and case-sensitive, the first match wins, and unknown text gives an
// empty optional.
std::optional<int> codeOf(const QList<CodeText>& table, const QString& text) {
    for (const CodeText& e : table)
        if (e.text == text) return e.code;
    return std::nullopt;
}

std::optional<QString> textOf(const QList<CodeText>& table, int code) {
    for (const CodeText& e : table)
        if (e.code == code) return e.text;
    return std::nullopt;
}

// The frame needs at least eight bytes: address, five payload bytes and two CRC bytes. Byte 0 and
// bytes 5 to 7 go through hexNZ, bytes 1 to 4 are shown in decimal, and each part is separated by
// a blank.
QString echo(const QString& label, const QByteArray& frame, bool closingSpace) {
    const auto at = [&frame](int k) { return static_cast<quint8>(frame.at(k)); };
    QString s = label + fmt::hexNZ(at(0));
    for (int k = 1; k <= 4; ++k)
        s += QLatin1Char(' ') + fmt::strNumber(at(k));
    s += QLatin1Char(' ');
    for (int k = 5; k <= 7; ++k)
        s += fmt::hexNZ(at(k)) + QLatin1Char(' ');
    if (!closingSpace) s.chop(1);
    return s;
}

// The checks are made on the formatted text: a magnitude of 32767 counts with a plus sign shows
// the broken-wire text, and a minus sign with zero magnitude shows the fault text.
QString signMagnitudeTenths(int hi, int lo) {
    const QString text = fuhao(fmt::hex2(hi)) + fmt::generalNumber(ac::magnitudeCounts(hi, lo) / 10.0);
    if (text == QLatin1String("+3276.7")) return QStringLiteral("断线");
    if (text == QLatin1String("-0")) return QStringLiteral("故障");
    return text;
}

QString magnitudeTenths(int hi, int lo) {
    return fmt::generalNumber(ac::magnitudeCounts(hi, lo) / 10.0);
}

QString signedTenthsFourDecimals(int hi, int lo) {
    // The raw word 0x7FFF is reported as a broken wire before any scaling takes place.
    if (hi == 0x7F && lo == 0xFF) return QStringLiteral("断线");
    return ac::signedScaled(hi, lo, 1000.0);
}

QString resistanceOhms(quint32 value) {
    // Bit 31 is dropped. All 31 remaining bits set means a broken wire; otherwise the value is
    // divided by 100, so 12345 shows as 123.45.
    const quint32 v = value & 0x7FFFFFFFu;
    if (v == 0x7FFFFFFFu) return QStringLiteral("断线");
    return fmt::generalNumber(v / 100.0);
}

QString signedResistanceOhms(quint32 value) {
    // The value is read as signed 32-bit, so 0xFFFFFFFF becomes -1 and formats as "-0.01", which
    // maps to the over-range text.
    const QString text = fmt::generalNumber(static_cast<qint32>(value) / 100.0);
    return text == QLatin1String("-0.01") ? QStringLiteral("超量程或断线") : text;
}

QString compensationOhms(int word) {
    // The word is reread as signed 16-bit, so 0xFFEC gives -20 and shows as -0.02.
    return fmt::generalNumber(static_cast<qint16>(static_cast<quint16>(word)) / 1000.0);
}

quint32 replyLong(const QByteArray& reply, int k) {
    // Word k is the high half and word k + 1 the low half.
    return (static_cast<quint32>(replyWord(reply, k)) << 16) | static_cast<quint32>(replyWord(reply, k + 1));
}

QByteArray readRequest(int start, int count) {
    // Five bytes: function 3, then the start and count, each high byte first. readRequest(0, 16)
    // gives 03 00 00 00 10.
    QByteArray p;
    p.append('\x03');
    p.append(static_cast<char>(start >> 8));
    p.append(static_cast<char>(start & 0xFF));
    p.append(static_cast<char>(count >> 8));
    p.append(static_cast<char>(count & 0xFF));
    return p;
}

QByteArray writeRequest(int reg, int value) {
    QByteArray p;
    p.append('\x06');
    p.append(static_cast<char>(reg >> 8));
    p.append(static_cast<char>(reg & 0xFF));
    // Only the low 16 bits of value are kept, so a negative value goes out in two's complement.
    p.append(static_cast<char>((value >> 8) & 0xFF));
    p.append(static_cast<char>(value & 0xFF));
    return p;
}
} // namespace sensor

namespace {
constexpr int kSpeedRegister = 0x0081;
} // namespace

using sensor::readRequest;
using sensor::writeRequest;

SensorPanel::SensorPanel(const PanelEnv& env, const QString& panelName, const QString& title)
    : TestPanel(env, panelName, title) {}

QString SensorPanel::echoOf(const QString& label, const QByteArray& payloadAfterAddress,
                            bool closingSpace) const {
    return sensor::echo(label, withCrc(QByteArray(1, static_cast<char>(address())) + payloadAfterAddress),
                        closingSpace);
}

QButtonGroup* SensorPanel::addOptions(QGroupBox* frame, const QList<Option>& options, int perRow) {
    // Each option's code becomes its button id, which is what tick() and tickedCode() use. The
    // options sit perRow to a row, in a widget that spans two columns of the frame's next grid
    // row.
    auto* group = new QButtonGroup(frame);
    auto* row = new QWidget(frame);
    auto* grid = new QGridLayout(row);
    grid->setContentsMargins(0, 0, 0, 0);
    for (int i = 0; i < options.size(); ++i) {
        auto* option = new QRadioButton(options[i].caption, row);
        option->setObjectName(options[i].name);
        group->addButton(option, options[i].code);
        grid->addWidget(option, i / perRow, i % perRow);
    }
    auto* frameGrid = qobject_cast<QGridLayout*>(frame->layout());
    if (frameGrid)
        frameGrid->addWidget(row, frameGrid->rowCount(), 0, 1, 2);
    else
        frame->layout()->addWidget(row);
    return group;
}

void SensorPanel::tick(QButtonGroup* group, int code) {
    // A code with no button leaves the current tick as it is.
    if (QAbstractButton* option = group->button(code)) option->setChecked(true);
}

int SensorPanel::tickedCode(QButtonGroup* group) {
    // checkedId() is -1 when nothing is ticked, and this turns that into code 0.
    return qMax(0, group->checkedId());
}

QGroupBox* SensorPanel::addSpeedFrame(const QStringList& captions, const QString& statusCaption,
                                      bool deferred, bool readBlanksStatus) {
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraSpeed"), QStringLiteral("采样速度"));
    QList<Option> options;
    for (int code = 0; code < captions.size(); ++code)
        options.append(
            {.name = QStringLiteral("Opt_spd(%1)").arg(code), .caption = captions[code], .code = code});
    speeds_ = addOptions(frame, options);
    // Deferred buttons record the tick on click and write it in the next poll tick; the other
    // buttons read or write at once.
    if (deferred) {
        addDeferredButton(
            frame, QStringLiteral("Command7"), QStringLiteral("速度值读取"), [this] { readSpeed(); },
            [this, readBlanksStatus] {
                if (readBlanksStatus) labSpeed_->setText(QStringLiteral(" "));
                return true;
            });
        addDeferredButton(
            frame, QStringLiteral("Comd13"), QStringLiteral("速度修改"),
            [this] { writeSpeed(speedToWrite_); },
            [this] {
                speedToWrite_ = tickedCode(speeds_);
                return true;
            });
    } else {
        addButton(frame, QStringLiteral("Command7"), QStringLiteral("速度值读取"), [this] { readSpeed(); });
        addButton(frame, QStringLiteral("Comd13"), QStringLiteral("速度修改"),
                  [this] { writeSpeed(tickedCode(speeds_)); });
    }
    labSpeed_ = addLabel(frame, QStringLiteral("Lab_speed"), statusCaption);
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    grid->addWidget(labSpeed_, grid->rowCount(), 0, 1, 2);
    return frame;
}

void SensorPanel::readSpeed() {
    logSet(QString());
    // A one-register read reply should be seven bytes long, and the option to tick comes from byte
    // 4.
    const Reply r = exchange(readRequest(kSpeedRegister, 1), {.expect = 7, .timeout = 0.5});
    if (r.outcome == Outcome::Aborted) return;
    if (!r.exactly(7)) {
        labSpeed_->setText(QStringLiteral("速度读取错误"));
        return;
    }
    tick(speeds_, replyByte(r.bytes, 4));
    labSpeed_->setText(QStringLiteral("速度读取成功"));
}

void SensorPanel::writeSpeed(int code) {
    const Reply r = writeWord(kSpeedRegister, code, 1.0);
    if (r.outcome == Outcome::Aborted) return;
    labSpeed_->setText(r.exactly(8) ? QStringLiteral("速度修改成功") : QStringLiteral(" 速度修改出错"));
}

QPushButton* SensorPanel::addDeferredButton(QGroupBox* frame, const QString& name, const QString& caption,
                                            std::function<void()> command, std::function<bool()> check) {
    addDeferred(name, std::move(command));
    return addButton(frame, name, caption, [this, name, check = std::move(check)] {
        // A check that returns false cancels the click. Otherwise the command registered under
        // this name is queued with runInNextTick.
        if (check && !check()) return;
        runInNextTick(name);
    });
}

void SensorPanel::readSettings(const QString& label, int start, int count, bool closingSpace,
                               const std::function<void(const QByteArray& reply)>& show) {
    const QByteArray request = readRequest(start, count);
    logAppend(echoOf(label, request, closingSpace));
    // fullFrameSize(count) is the reply length expected for count registers, and only an exact
    // match counts as success.
    const int n = fullFrameSize(count);
    const Reply r = exchange(request, {.expect = n, .timeout = 1.0});
    if (r.outcome == Outcome::Aborted) return;
    if (!r.exactly(n)) {
        // A failure replaces the log, counts error 3 and marks label4_ as failed, without calling
        // show.
        logSet(QStringLiteral("Error! 通讯错误3 "));
        countError(3);
        label4_->setText(QStringLiteral("读取失败"));
        return;
    }
    show(r.bytes);
    countGood();
    logAppend(QStringLiteral("返回数据：") + fmt::dumpBytes(r.bytes, n));
    label4_->setText(QStringLiteral("读取成功"));
}

void SensorPanel::reportSettingsWrite(const Reply& reply, bool logSuccess) {
    // The reply size is recorded whatever the outcome, and only an eight-byte reply counts as
    // success.
    setReplyCount(static_cast<int>(reply.size()));
    const bool good = reply.exactly(8);
    const QString result = good ? QStringLiteral("修改成功") : QStringLiteral("修改不成功");
    label4_->setText(result);
    // The log gets the result only on failure, or also on success when logSuccess is set.
    if (!good || logSuccess) logSet(result);
}

Reply SensorPanel::writeWord(int reg, int value, double timeout, Input input) {
    return exchange(writeRequest(reg, value), {.expect = 8, .timeout = timeout, .input = input});
}

void SensorPanel::runOpening(int pauseMs, const std::function<void()>& second) {
    // The port stays ours from the first read to the second, so no poll tick comes between them.
    CommandScope scope(this);
    readSpeed();
    // Stops if the panel went away or the pause was cut short, so second() never runs on a panel
    // that no longer exists.
    if (!scope.alive() || !scope.pause(pauseMs)) return;
    second();
}

void SensorPanel::addChannelCalibration() {
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraCalibration"), QStringLiteral("单路校正"));
    addCommandBox(frame, QStringLiteral("1"));
    addButton(frame, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runChannelCalibration(25, 5, 13.0); });
    // Buttons ComV1 to ComV12 are captioned V1 to V9, then 10 to 12; ComI1 to ComI4 continue with
    // 13 to 16. Each one passes its channel number as text.
    for (int n = 1; n <= 12; ++n)
        addChannelButton(QStringLiteral("ComV%1").arg(n),
                         n < 10 ? QStringLiteral("V%1").arg(n) : QString::number(n), QString::number(n));
    for (int n = 1; n <= 4; ++n)
        addChannelButton(QStringLiteral("ComI%1").arg(n), QString::number(12 + n), QString::number(12 + n));
}

void SensorPanel::hideOrderFrame() {
    orderFrame()->hide();
}

} // namespace qd
