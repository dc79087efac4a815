/*
 * Tests battery cell monitors in two sizes, 24 and 54 cells, each described by a Map: the
 * registers the poll reads, four pack quantities, where the cells start, and the range and baud
 * registers. Set-up mode polls with the 24-cell map and read mode with the 54-cell map. useMap
 * sets the poll read, and decode turns each reply into box texts. Range read, range write and baud
 * write are buttons that queue deferred requests for the next tick; each one addresses the
 * registers of whichever map is current when it runs.
 */
#include "panels/output/BatteryPanel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "panels/framework/shared/AcEncodings.h"

#include <QBoxLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>

namespace qd {
namespace {

using Enc = BatteryPanel::Enc;

// 0x1C registers from 0x01FF run to 0x021A, the last of the 24 cells (0x0203 + 23), so a full
// reply is 5 + 2 * 28 = 61 bytes.
const BatteryPanel::Map kCells24{
    .cells = 24,
    .start = 0x01FF,
    .count = 0x1C,
    .timeout = 1.0,
    .quantities = {{.reg = 0x01FF, .enc = Enc::Signed, .divisor = 100, .box = 1},
                   {.reg = 0x0200, .enc = Enc::Masked, .divisor = 100, .box = 2},
                   {.reg = 0x0201, .enc = Enc::Signed, .divisor = 10, .box = 3},
                   {.reg = 0x0202, .enc = Enc::Masked, .divisor = 100, .box = 4}},
    .firstCell = 0x0203,
    .rangeRegister = 0x5006,
    .baudRegister = 0x1016,
};

// 0x3A registers from 0x0200 run to 0x0239, the last of the 54 cells (0x0204 + 53), giving a
// 121-byte reply. The quantities are listed by box, not by register order.
const BatteryPanel::Map kCells54{
    .cells = 54,
    .start = 0x0200,
    .count = 0x3A,
    .timeout = 0.9,
    .quantities = {{.reg = 0x0201, .enc = Enc::Masked, .divisor = 100, .box = 1},
                   {.reg = 0x0203, .enc = Enc::Masked, .divisor = 10, .box = 2},
                   {.reg = 0x0202, .enc = Enc::Masked, .divisor = 100, .box = 3},
                   {.reg = 0x0200, .enc = Enc::Masked, .divisor = 100, .box = 4}},
    .firstCell = 0x0204,
    .rangeRegister = 0x17F9,
    .baudRegister = 0x14F9,
};

// Names that tie each button to its deferred action; addDeferred and runInNextTick must use the
// same string.
const QString kWriteRange = QStringLiteral("writeRange");
const QString kReadRange = QStringLiteral("readRange");
const QString kWriteBaud = QStringLiteral("writeBaud");

// Cell c gets box 4 + c, so cell 1 lands in box 5, right after the four pack quantities; decode
// relies on this numbering.
QList<QPair<int, QString>> cellBoxes(int first, int last) {
    QList<QPair<int, QString>> boxes;
    for (int c = first; c <= last; ++c)
        boxes.append({4 + c, QStringLiteral("第%1节电压:").arg(c)});
    return boxes;
}

} // namespace

BatteryPanel::BatteryPanel(const PanelEnv& env)
    : TestPanel(env, QStringLiteral("BatteryPanel"), QStringLiteral("QD系列24路电池巡检仪产品测试窗口")) {
    // The two sizes, the smaller first.
    auto* frame1 = qobject_cast<QGroupBox*>(control(QStringLiteral("Frame1")));
    // Option1 goes to the top of the frame so that the 24-cell choice is listed first.
    frame1->setTitle(QStringLiteral("读型号数据"));
    qobject_cast<QBoxLayout*>(frame1->layout())->insertWidget(0, control(QStringLiteral("Option1")));

    addValueSection(QStringLiteral("电池组"),
                    {{1, QStringLiteral("电池组温度2:")},
                     {2, QStringLiteral("总电压:")},
                     {3, QStringLiteral("电池组电流:")},
                     {4, QStringLiteral("电池组温度1:")}},
                    4);
    describe({QStringLiteral("Text3(1)"), QStringLiteral("Text3(4)")}, {.kind = Kind::Temperature});
    describe({QStringLiteral("Text3(2)")}, {.kind = Kind::Voltage});
    addValueSection(QStringLiteral("1到24节电压"), cellBoxes(1, 24), Measure{.kind = Kind::Voltage}, 6);
    // Kept so useMap can hide cells 25 to 54 while the 24-cell map is in use.
    upperCells_ =
        addValueSection(QStringLiteral("25到54节电压"), cellBoxes(25, 54), Measure{.kind = Kind::Voltage}, 6);

    QGroupBox* range = addCommandFrame(QStringLiteral("FraRange"), QStringLiteral("量程"));
    range_ =
        addLineEdit(range, QStringLiteral("Txt_Currnet"), QStringLiteral("200"), QStringLiteral("实际量程:"));
    // The current is decoded without it, but it is the range on the label the current is judged by.
    describe({QStringLiteral("Text3(3)")}, {.kind = Kind::Current, .range = QStringLiteral("Txt_Currnet")});
    // Both range buttons only queue their request; the exchange happens on the next tick, between
    // polls.
    addButton(range, QStringLiteral("Command5"), QStringLiteral("量程读取"),
              [this] { runInNextTick(kReadRange); });
    addButton(range, QStringLiteral("Command7"), QStringLiteral("写入量程"),
              [this] { runInNextTick(kWriteRange); });
    auto* hint = new QLabel(QStringLiteral("注:量程参数请对照产品标签上的输入量程填入"), range);
    hint->setWordWrap(true);
    qobject_cast<QGridLayout*>(range->layout())->addWidget(hint, 9, 0, 1, 2);

    // The baud rate sits in the debug frame.
    auto* frame3 = qobject_cast<QGroupBox*>(control(QStringLiteral("Frame3")));
    auto* grid = qobject_cast<QGridLayout*>(frame3->layout());
    const int row = grid->rowCount();
    grid->addWidget(new QLabel(QStringLiteral("波特率修改:"), frame3), row, 0, 1, 2);
    const QStringList rates{QStringLiteral("2400bps"), QStringLiteral("4800bps"), QStringLiteral("9600bps"),
                            QStringLiteral("19200bps")};
    // Four options in two columns, named Option3 to Option6. writeBaud sends index + 1, so 2400 is
    // code 1 and 19200 is code 4.
    for (int i = 0; i < rates.size(); ++i) {
        auto* option = new QRadioButton(rates[i], frame3);
        option->setObjectName(QStringLiteral("Option%1").arg(3 + i));
        grid->addWidget(option, row + 1 + i / 2, i % 2);
        bauds_.append(option);
    }
    // 9600 is checked at start, which matches the code writeBaud falls back to.
    bauds_[2]->setChecked(true);
    addButton(frame3, QStringLiteral("Command4"), QStringLiteral("修改"),
              [this] { runInNextTick(kWriteBaud); });

    addDeferred(kWriteRange, [this] { writeRange(); });
    addDeferred(kReadRange, [this] { readRange(); });
    addDeferred(kWriteBaud, [this] { writeBaud(); });

    load();
    // Hidden because this panel has no calibration commands.
    orderFrame()->hide(); // no calibration commands on this panel
    // Read mode at load means the 24-cell monitor here.
    qobject_cast<QRadioButton*>(control(QStringLiteral("Option1")))->setChecked(true);
    // Runs after load(), so the 24-cell map and its poll take over from whatever load set up.
    enterSetupMode();
    // Overwrites the "200" placeholder with the selected module's range.
    range_->setText(QString::number(selected().currentRange));
}

void BatteryPanel::enterReadMode() {
    TestPanel::enterReadMode();
    useMap(kCells54);
}

void BatteryPanel::enterSetupMode() {
    // Both modes poll through the base read mode; the only difference between them is the map.
    TestPanel::enterReadMode();
    useMap(kCells24);
}

void BatteryPanel::useMap(const Map& map) {
    map_ = &map;
    upperCells_->setVisible(map.cells == 54);
    // A single read covers the quantities and every cell, so one reply fills the whole panel.
    setReads({PollRead{.start = map.start,
                       .count = map.count,
                       .timeout = map.timeout,
                       .decode = [this](const QByteArray& reply, bool) { decode(reply); }}});
}

void BatteryPanel::show(int box, const QString& text, bool negative) {
    QLineEdit* b = valueBox(box);
    b->setText(text);
    // Non-negative values are reset to black; a negative value keeps the colour the box already
    // has.
    if (!negative) setTextColour(b, Qt::black);
}

void BatteryPanel::decode(const QByteArray& reply) {
    // The map of the read that was sent: a mode switch during the wait takes effect next tick.
    const Map& map = reply.size() == 5 + 2 * kCells24.count ? kCells24 : kCells54;
    const auto hiLo = [&](int reg) {
        // Data starts at byte 3 and each register takes two bytes. For the 24-cell map, the first
        // cell 0x0203 is register 4 past 0x01FF, so it starts at byte 11.
        const int at = 3 + 2 * (reg - map.start);
        return std::pair{replyByte(reply, at), replyByte(reply, at + 1)};
    };
    for (const Quantity& q : map.quantities) {
        const auto [hi, lo] = hiLo(q.reg);
        if (q.enc == Enc::Signed)
            show(q.box, ac::signedScaled(hi, lo, 10000.0 / q.divisor), hi >= 0x80);
        else
            show(q.box, fmt::generalNumber(ac::magnitudeCounts(hi, lo) / q.divisor), false);
    }
    for (int c = 0; c < map.cells; ++c) {
        const auto [hi, lo] = hiLo(map.firstCell + c);
        // Cells use the scale 10000 / 1000 = 10 and go into box 5 + c, which is cell c + 1 in
        // cellBoxes numbering.
        show(5 + c, ac::signedScaled(hi, lo, 10000.0 / 1000), hi >= 0x80);
    }
}

void BatteryPanel::readRange() {
    QByteArray request;
    // Function 0x03 reads one register (count 0x0001), the current map's range register. The
    // 7-byte reply carries the value in bytes 3 and 4.
    request.append('\x03');
    request.append(static_cast<char>(map_->rangeRegister >> 8));
    request.append(static_cast<char>(map_->rangeRegister & 0xFF));
    request.append('\x00');
    request.append('\x01');
    const Reply r = exchange(request, {.expect = 7, .timeout = 1.0});
    // An aborted exchange is dropped without logging or counting anything; any other failed reply
    // counts as two errors.
    if (r.outcome == Outcome::Aborted) return;
    if (r.exactly(7)) {
        range_->setText(QString::number(ac::magnitudeCounts(replyByte(r.bytes, 3), replyByte(r.bytes, 4))));
        setTextColour(range_, Qt::black);
        countGood();
        return;
    }
    logSet(QStringLiteral("Error! 通讯错误 "));
    countError(2);
}

void BatteryPanel::writeRange() {
    // The range read shows 15 bits, so a larger range would not read back as written.
    const auto range = wholeInRange(range_->text(), 1, 32767);
    if (!range) {
        inform(this, QStringLiteral("量程应为1到32767之间的整数!"), QStringLiteral("量程写入"),
               Prompts::Icon::Warning);
        return;
    }
    if (!confirm(this, QStringLiteral("你确定要写入吗？按ENTER确认"), QStringLiteral("量程写入"))) return;
    QByteArray request;
    // Function 0x06 writes the single range register, value high byte first.
    request.append('\x06');
    request.append(static_cast<char>(map_->rangeRegister >> 8));
    request.append(static_cast<char>(map_->rangeRegister & 0xFF));
    request.append(static_cast<char>(*range >> 8));
    request.append(static_cast<char>(*range & 0xFF));
    logSet(addressText() + QStringLiteral(" 50 06 =>"));
    // The long 13 s timeout covers the module storing the value. The reply is logged but not
    // checked.
    const Reply r = exchange(request, {.expect = 8, .timeout = 13});
    if (r.outcome == Outcome::Aborted) return;
    logWriteReply(r.bytes);
}

void BatteryPanel::writeBaud() {
    if (!confirm(this, QStringLiteral("你确定要修改波特率吗？按ENTER确认"), QStringLiteral("波特率修改")))
        return;
    // With no option checked, code 3 (9600) is sent; if several were checked, the last one would
    // win.
    int code = 3;
    for (int i = 0; i < bauds_.size(); ++i)
        if (bauds_[i]->isChecked()) code = i + 1;
    QByteArray request;
    request.append('\x06');
    request.append(static_cast<char>(map_->baudRegister >> 8));
    request.append(static_cast<char>(map_->baudRegister & 0xFF));
    request.append('\x00');
    request.append(static_cast<char>(code));
    logSet(addressText() + QStringLiteral(" 10 16 =>"));
    const Reply r = exchange(request, {.expect = 8, .timeout = 13});
    if (r.outcome == Outcome::Aborted) return;
    logWriteReply(r.bytes);
}

void BatteryPanel::logWriteReply(const QByteArray& reply) {
    // An empty reply adds nothing to the reply count and writes no dump.
    if (reply.isEmpty()) return;
    addReplyCount(static_cast<int>(reply.size()));
    QString dump;
    // At most the first 8 bytes are dumped as " HH", which is the length of a normal write echo.
    for (int i = 0; i < qMin<int>(8, reply.size()); ++i)
        dump += QLatin1Char(' ') + fmt::hex2(replyByte(reply, i));
    logAppend(dump);
}

namespace {
// Registered during static initialisation, so the panel can be created by name. Set-up mode is
// captioned as the 24-cell series and read mode as the 54-cell series, matching the maps the two
// modes use.
const QString kKind = registerPanel({
    .name = QStringLiteral("BatteryPanel"),
    .skeleton = {.wording = Skeleton::Wording::Own,
                 .setupCaption = QStringLiteral("BT24系列 24路巡检仪"),
                 .readCaption = QStringLiteral("BT54系列 54路巡检仪"),
                 .sendPeriodActs = false},
    .create = [](const PanelEnv& env) -> TestPanel* { return new BatteryPanel(env); },
});
} // namespace

} // namespace qd
