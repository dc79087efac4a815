/*
 * Provides the shared PowerPanel base for the twelve-channel panels. The constructor turns a
 * Definition into range boxes, grouped value sections and one PollRead per Read, and decodeRead
 * turns each reply back into those same value boxes field by field. decodeWord maps each encoding
 * to an AC or meter formatter, scaled by the current voltage and current ranges. The remaining
 * builders are called from subclass constructors to add calibration steps, reset, range switching,
 * verification, linearity frames and channel buttons. addVerification creates the verifier that
 * decodeRead and beforeReads consult, and build55Commands also installs the mode lists.
 */
#include "panels/ac/Power12Common.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/MeterCommon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace qd {

namespace {
// Energy encodings occupy two registers per value; decodeRead uses this both for the stride and to
// fetch the following register.
bool twoRegisters(PowerPanel::Enc enc) {
    return enc == PowerPanel::Enc::PowerEnergy || enc == PowerPanel::Enc::PlainEnergy;
}

// Shown by runChannel55 when a single-channel step gets no reply.
const QString kNoReply = QStringLiteral("数据无返回,请确认输入信号是否正常");
} // namespace

namespace power {
// Groups form the outer loop and phases the inner one. For example, ("I", ":") yields IA1:, IB1:,
// IC1:, IA2: … IC4:, twelve captions in all.
QStringList phaseCaptions(const QString& prefix, const QString& suffix) {
    QStringList out;
    for (int g = 1; g <= 4; ++g)
        for (const char* phase : {"A", "B", "C"})
            out << prefix + QLatin1String(phase) + QString::number(g) + suffix;
    return out;
}
} // namespace power

// hi and lo are the high and low bytes of one register, and next is the following register, used
// only by the energy encodings. Power is scaled by v·i, group power by 3·v·i and ratios by 1. With
// 250 V and 32 A that gives 8000 for SignedPower and 24000 for GroupPower. NotShown yields an
// empty string.
QString PowerPanel::decodeWord(Enc enc, int hi, int lo, int next, double v, double i) {
    switch (enc) {
    case Enc::Voltage:
        return ac::magnitude(hi, lo, v);
    case Enc::Current:
        return ac::magnitude(hi, lo, i);
    case Enc::MaskedInteger:
        return meter::maskedInteger(hi, lo);
    case Enc::MaskedHundredths:
        return ac::maskedHundredths(hi, lo);
    case Enc::Hundredths:
        return ac::hundredths(hi, lo);
    case Enc::SignedPower:
        return ac::signedScaled(hi, lo, v * i);
    case Enc::SignedRatio:
        return ac::signedScaled(hi, lo, 1.0);
    case Enc::PowerEnergy:
        // Energy encodings get the whole first register rebuilt as hi·256+lo plus the next
        // register.
        return meter::energy(hi * 256 + lo, next, v, i);
    case Enc::PlainEnergy:
        return ac::plainEnergy(hi * 256 + lo, next);
    case Enc::GroupPower:
        return ac::magnitude(hi, lo, v * i * 3);
    case Enc::MaskedRatio:
        return ac::magnitude(hi, lo, 1.0);
    case Enc::SignedVoltage:
        return ac::signedScaled(hi, lo, v);
    case Enc::SignedAngle:
        return ac::signedHundredths(hi, lo);
    case Enc::PhaseSequence:
        return ac::phaseSequence(hi, lo);
    case Enc::NotShown:
        break;
    }
    return {};
}

PowerPanel::PowerPanel(const PanelEnv& env, const Definition& def)
    : TestPanel(env, def.panel, def.title), def_(def) {
    // Text1 is always the voltage range and Text2 the current range. Power12CPanel's current sums
    // and switchRange both rely on these names.
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("电压量程:"), QStringLiteral("电流量程:")},
                  {def.voltageDefault, def.currentDefault}, {QStringLiteral("V"), QStringLiteral("A")},
                  def.rangeHint);
    // Replies of commands run in read mode stay readable: the poll leaves the debug box alone.
    setClearLogEachTick(false);

    QList<PollRead> reads;
    for (const Read& read : def.reads) {
        QList<QPair<int, QString>> boxes;
        int sectionColumns = 0;
        const auto flush = [&] {
            if (!boxes.isEmpty()) addValueSection(QString(), boxes, sectionColumns);
            boxes.clear();
        };
        for (const Field& f : read.fields) {
            // A field's own column count wins over the definition default.
            const int columns = f.columns > 0 ? f.columns : def.columns;
            // used counts the boxes already sitting in the last, partly filled row of the open
            // section.
            const int used = static_cast<int>(boxes.size()) % qMax(1, sectionColumns);
            // Starts a new section when the column count changes or when the field would overflow
            // a partly filled row. In Power12CPanel's first read, five boxes fill 5 of 6 columns,
            // so the twelve currents (5+12>6) start fresh, and a field that begins on an empty row
            // may span several rows.
            if (columns != sectionColumns || (used != 0 && used + f.n > columns)) flush();
            sectionColumns = columns;
            // Caption choice: an explicit list entry by index, else the pattern filled with the
            // 1-based index when n>1, else the caption as it stands.
            for (int j = 0; j < f.n; ++j)
                boxes.append({f.firstBox + j, !f.captions.isEmpty() ? f.captions.value(j)
                                              : f.n > 1             ? f.caption.arg(j + 1)
                                                                    : f.caption});
        }
        flush();
        // Each box, addressed as Text3(index), is described with its field's measure, including
        // fields that share one Measure.
        for (const Field& f : read.fields)
            for (int j = 0; j < f.n; ++j)
                describe({QStringLiteral("Text3(%1)").arg(f.firstBox + j)}, f.what);
        PollRead poll;
        poll.start = read.start;
        poll.count = read.count;
        poll.timeout = read.timeout;
        poll.accept = read.accept;
        poll.counter = read.counter;
        poll.countWhen = read.countWhen;
        poll.pauseBeforeMs = read.pauseBeforeMs;
        // The Read is captured by value, so each poll decodes against its own field list; the bool
        // argument is ignored.
        poll.decode = [this, read](const QByteArray& reply, bool) { decodeRead(read, reply); };
        reads.append(poll);
    }
    setReads(reads);
    // The legend is added after all value sections, as a section with no boxes.
    if (!def.legend.isEmpty()) addValueSection(def.legend, {});
    if (def.rangesFromSelection) setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
}

void PowerPanel::decodeRead(const Read& read, const QByteArray& reply) {
    // Ranges are read once per reply and shared by every field in it.
    const double v = voltageRange();
    const double i = currentRange();
    for (const Field& f : read.fields) {
        const int width = twoRegisters(f.enc) ? 2 : 1;
        // NotShown fields leave their boxes untouched.
        if (f.enc == Enc::NotShown) continue;
        for (int j = 0; j < f.n; ++j) {
            // Word offset within the reply. For Power12BPanel's energy at 0x31 with j=2, k is 0x35
            // and next comes from 0x36; in Power12CPanel's second read, 0x80−0x68 gives 24.
            const int k = f.reg - read.start + width * j;
            const int w = replyWord(reply, k);
            const int next = width == 2 ? replyWord(reply, k + 1) : 0;
            QLineEdit* box = valueBox(f.firstBox + j);
            const QString text = decodeWord(f.enc, w >> 8, w & 0xFF, next, v, i);
            box->setText(text);
            // Unsigned and positive values turn black again after a red verification mark.
            if (!text.startsWith(QLatin1Char('-'))) {
                QPalette pal = box->palette();
                pal.setColor(QPalette::Text, Qt::black);
                box->setPalette(pal);
            }
        }
    }
    // Runs only when addVerification has created both the verifier and its CheAutodata checkbox
    // and the box is ticked.
    auto* verifying = findChild<QCheckBox*>(QStringLiteral("CheAutodata"));
    if (verify_ && verifying && verifying->isChecked()) verify_->checkChannels(reply, verifyLayout_);
}

void PowerPanel::beforeReads() {
    // Empties the Text5 verification result before each tick's reads, but only for panels with a
    // verifier.
    if (verify_) setTextOf(QStringLiteral("Text5"), QString());
}

// ---- building ----

QList<PowerPanel::StepButton> PowerPanel::zeroAndRated(int zeroExpected, double zeroTimeout,
                                                       int ratedExpected, const QString& rated1,
                                                       const QString& rated2) {
    // Rated steps add to the count and ask for confirmation; zero steps do neither.
    const auto step = [](quint8 group, quint8 code, int expected, double timeout, const char* log,
                         bool rated) {
        CalibrationStep s;
        s.request = cal::request(group, code);
        s.expected = expected;
        s.timeout = timeout;
        s.log = QString::fromUtf8(log);
        s.addCount = rated;
        if (rated) s.confirmText = cal::ratedConfirm();
        return s;
    };
    // The Comv step ignores the parameters and always expects 38 bytes within 13 s.
    return {
        {QStringLiteral("comi"), QStringLiteral("零点调试1"),
         step(0x0A, 0x30, zeroExpected, zeroTimeout, " 0A 30 =>", false)},
        {QStringLiteral("Comv"), QStringLiteral("零点调试2"),
         step(0x0A, 0x31, 38, 13.0, " CE 0A 31 =>", false)},
        {QStringLiteral("comzbzj"), rated1, step(0x1A, 0x32, ratedExpected, 13.0, " 1A 32 =>", true)},
        {QStringLiteral("Command10"), rated2, step(0x1A, 0x33, ratedExpected, 13.0, " 1A 33 =>", true)},
    };
}

QPushButton* PowerPanel::addStep(QGroupBox* frame, const QString& name, const QString& caption,
                                 const CalibrationStep& step) {
    // The step is captured by value, so later changes to the caller's copy do not reach the
    // button.
    return addButton(frame, name, caption, [this, step] { runCalibration(step); });
}

void PowerPanel::addWideLabel(QGroupBox* frame, const QString& name, const QString& text) {
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // Places the label in a new bottom row spanning two columns of the frame's grid.
    grid->addWidget(addLabel(frame, name, text), grid->rowCount(), 0, 1, 2);
}

void PowerPanel::addReset(QGroupBox* frame) {
    addButton(frame, QStringLiteral("Command8"), QStringLiteral("复位"), [this] { reset(); });
}

void PowerPanel::reset() {
    // Expects 8 bytes within 1 s outside the poll, then stops if the panel began closing during
    // the wait. The count is set even when the reply is empty.
    const QByteArray reply = exchangeOutsidePoll(QByteArray::fromHex("1000820001020000"), 8, 1.0);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    if (!reply.isEmpty()) logSet(fmt::dumpBytes(reply, 8));
}

void PowerPanel::addRangeSwitch(QGroupBox* frame) {
    addLineEdit(frame, QStringLiteral("Text7"), QStringLiteral("1"));
    addButton(frame, QStringLiteral("Command5"), QStringLiteral("量程切换"), [this] { switchRange(); });
}

void PowerPanel::switchRange() {
    inform(this,
           QStringLiteral("量程切换在以下文本框中输入1时代表切换为小电流测量，此时量程为额定量程的五分之一；"
                          "在文本框中输入0切换为原额定量程！"),
           QStringLiteral("调试错误提示"));
    const auto value = wholeInRange(textOf(QStringLiteral("Text7")), 0, 255);
    if (!value) {
        inform(this, QStringLiteral("量程切换值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    // A fixed four-byte prefix followed by the chosen value as one byte.
    QByteArray request = QByteArray::fromHex("06004F00");
    request.append(static_cast<char>(*value));
    const QByteArray reply = exchange(request, 8, 0.5);
    // Without a reply nothing is logged and the count is left as it was; only an 8-byte reply can
    // change the range.
    if (closing() || reply.isEmpty()) return;
    logAppend(fmt::dumpBytes(reply, 8));
    setReplyCount(static_cast<int>(reply.size()));
    if (reply.size() != 8) return;
    // The range changes once per switch, and only when the module took it.
    if (*value == 1 && !smallRange_) {
        setTextOf(QStringLiteral("Text2"), fmt::generalNumber(currentRange() / 5.0));
        smallRange_ = true;
    } else if (*value == 0 && smallRange_) {
        setTextOf(QStringLiteral("Text2"), fmt::generalNumber(currentRange() * 5.0));
        smallRange_ = false;
    }
}

void PowerPanel::addVerification(QGroupBox* frame, const ChannelVerifyLayout& layout) {
    addCheckBox(frame, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));
    addWideLabel(frame, QStringLiteral("Label_Autodata"), QStringLiteral(" 线性测试为自动跟踪"));
    addLineEdit(frame, QStringLiteral("Text5"), QString(), QStringLiteral("检验结果:"));
    buildLinearityFrames(true);
    // Stored for decodeRead to pass to the verifier on every reply.
    verifyLayout_ = layout;
    // The latest failure line replaces the last one, so the box does not grow tick after tick.
    verify_ = std::make_unique<AutoVerify>(*this, [this](const QString& line) { logSet(line); });
}

void PowerPanel::addIdleLinearityFrames(bool filled, bool phaseFrame) {
    buildLinearityFrames(filled);
    // Without a phase frame, Fraphase is deleted right after buildLinearityFrames creates it.
    if (!phaseFrame) delete control(QStringLiteral("Fraphase"));
}

void PowerPanel::addEvenOddChannelButtons() {
    // Channels 10–12 are captioned with the bare number; voltage channel k sends 2k and current
    // channel k sends 2k−1.
    for (int k = 1; k <= 12; ++k)
        addChannelButton(QStringLiteral("ComV%1").arg(k),
                         k <= 9 ? QStringLiteral("V%1").arg(k) : QString::number(k), QString::number(2 * k));
    for (int k = 1; k <= 12; ++k)
        addChannelButton(QStringLiteral("ComI%1").arg(k),
                         k <= 9 ? QStringLiteral("I%1").arg(k) : QString::number(k),
                         QString::number(2 * k - 1));
}

// ---- the 0x55 group ----

CalibrationStep PowerPanel::rated55(const QByteArray& request, int expected, double timeout,
                                    const QString& log, int dump) {
    // Every 0x55 rated step asks for confirmation and dumps the given number of bytes.
    CalibrationStep s;
    s.request = request;
    s.expected = expected;
    s.timeout = timeout;
    s.confirmText = cal::ratedConfirm();
    s.log = log;
    s.dumpCount = dump;
    return s;
}

void PowerPanel::runChannel55(quint8 sub) {
    // Only channels 0-15 fit the module's table; anything else sends nothing.
    const auto n = wholeInRange(textOf(QStringLiteral("checkoutsendtxt")), 0, 15);
    if (!n) return;
    CalibrationStep s;
    // The channel number travels as the request's single data byte, and the step expects 4 bytes
    // within 5 s.
    s.request = cal::requestWith(0x55, sub, {*n});
    s.expected = 4;
    s.timeout = 5.0;
    s.log = QStringLiteral(" ce 55 %1 =>").arg(fmt::hex2(sub)) + fmt::strNumber(*n);
    s.silenceText = kNoReply;
    runCalibration(s);
}

void PowerPanel::build55Commands(bool groups) {
    auto* debug = qobject_cast<QGroupBox*>(control(QStringLiteral("Frame3")));
    // Present on both modules; no mode enables them.
    const auto plain = zeroAndRated(38, 13.0, 38, {}, {});
    for (int k = 0; k < 2; ++k)
        addStep(debug, plain[k].name, plain[k].caption, plain[k].step);

    // The phase voltage steps differ only in the data byte: 0x00, 0x01 or 0x02.
    addStep(debug, QStringLiteral("comzbzj"), QStringLiteral("A相电压校准"),
            rated55(cal::requestWith(0x55, 0x01, {0x00}), 12, 5.0, QStringLiteral(" 01 ce 55 01 00=>"), 4));
    addStep(debug, QStringLiteral("Command10"), QStringLiteral("B相电压校准"),
            rated55(cal::requestWith(0x55, 0x01, {0x01}), 12, 5.0, QStringLiteral("01 ce 55 01 01=>"), 4));
    addStep(debug, QStringLiteral("Command12"), QStringLiteral("C相电压校准"),
            rated55(cal::requestWith(0x55, 0x01, {0x02}), 160, 5.0, QStringLiteral("01 ce  55 01 02=>"), 4));
    // The group variant waits longer and expects and dumps 144 bytes; the other expects and dumps
    // 160.
    addStep(debug, QStringLiteral("Command11"), QStringLiteral("所有额定值校准"),
            groups ? rated55(cal::requestWith(0xAA, 0x55, {0xAA}), 144, 25.0,
                             QStringLiteral(" ce aa 55 aa=>"), 144)
                   : rated55(cal::requestWith(0xAA, 0x55, {0xAA}), 160, 16.0,
                             QStringLiteral("01 ce aa 55 aa=>"), 160));
    addButton(debug, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"), [this] { runChannel55(0x02); });
    addButton(debug, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"),
              [this] { runChannel55(0x03); });
    // Sends without logging, counting or a confirmation prompt.
    CalibrationStep initial;
    initial.noLog = true;
    initial.addCount = false;
    if (groups) {
        initial.request = cal::requestWith(0x55, 0x03, {0x00});
        initial.expected = 80;
        initial.timeout = 10.0;
    } else {
        initial.request = cal::requestWith(0x55, 0x04, {0x00});
        initial.expected = 8;
        initial.timeout = 0.5;
    }
    addStep(debug, QStringLiteral("Command7"),
            groups ? QStringLiteral("所有值置初始值") : QStringLiteral("置初始相位值"), initial);

    // Here current channel k sends k−1, so I1 sends 0 and I12 sends 11, unlike the odd numbering
    // of addEvenOddChannelButtons.
    for (int k = 1; k <= 12; ++k) {
        addChannelButton(QStringLiteral("ComI%1").arg(k),
                         k <= 9 ? QStringLiteral("I%1").arg(k) : QString::number(k), QString::number(k - 1));
        // Narrow, so the many value boxes of these modules keep the room.
        control(QStringLiteral("ComI%1").arg(k))->setMaximumWidth(56);
    }
    // The extended current inputs, inside FraOrder below the channel buttons.
    auto* extended = new QGroupBox(orderFrame());
    extended->setObjectName(QStringLiteral("FraExtended"));
    extended->setFlat(true);
    new QGridLayout(extended);
    auto* order = qobject_cast<QGridLayout*>(orderFrame()->layout());
    // Occupies a new bottom row spanning six columns of the order frame's grid.
    order->addWidget(extended, order->rowCount(), 0, 1, 6);
    const QList<std::pair<int, const char*>> inputs = {{0x03, "01 ce  55 02 03=>"},
                                                       {0x07, "01 ce  55 02 07=>"},
                                                       {0x0B, "01 ce  55 02 0b=>"},
                                                       {0x0F, "01 ce  55 02  0f=>"}};
    // Command13 to Command16 send sub 0x02 with data bytes 0x03, 0x07, 0x0B and 0x0F, each
    // expecting 12 bytes.
    for (int k = 0; k < 4; ++k)
        addStep(extended, QStringLiteral("Command%1").arg(13 + k), QStringLiteral("I%1扩展").arg(k + 1),
                rated55(cal::requestWith(0x55, 0x02, {inputs[k].first}), 12, 5.0,
                        QString::fromUtf8(inputs[k].second), 4));

    ModeLists m;
    m.setupEnables = {"Command11", "Command12", "Comfzjz",      "comzbzj",
                      "Command10", "Command7",  "ComPhaseAngle"};
    // comi and Comv are absent from setupEnables, so they stay disabled in read and load modes;
    // Command13–16 appear in no list.
    m.readDisables = m.setupEnables + QStringList{"comi", "Comv"};
    m.loadDisables = m.readDisables;
    setModes(m);
}

} // namespace qd
