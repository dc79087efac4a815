/*
 * Holds the meter modules' register decoding and the shared base of the meter panels. A Field
 * names a register offset, an encoding and a Text3 box; decode reads the word at that offset from
 * block data and scales it by the current range boxes, and showFields writes the results. Commands
 * build function-3 reads, function-6 writes and calibration steps, all sent through the base
 * panel's exchange. askPulse only records a pulse request and servicePulse sends it later, and
 * onPhase uses the power-factor boxes stored by buildCalibrationButtons.
 */
#include "panels/framework/shared/MeterCommon.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "core/ValueHelpers.h"
#include "link/ExchangeFrame.h"
#include "link/SerialLink.h"
#include "panels/framework/AutoVerify.h"
#include "panels/framework/shared/AcEncodings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>
#include <QTimer>

namespace qd {

namespace meter {

// The meters read magnitudes, hundredths and signed values as the acquisition modules do.
int maskedCounts(int hi, int lo) {
    return ac::magnitudeCounts(hi, lo);
}

QString magnitude(int hi, int lo, double range) {
    return ac::magnitude(hi, lo, range);
}

QString maskedInteger(int hi, int lo) {
    return QString::number(maskedCounts(hi, lo));
}

QString maskedTenths(int hi, int lo) {
    // Example: 256 counts are shown as 25.6.
    return fmt::generalNumber(maskedCounts(hi, lo) / 10.0);
}

QString hundredths(int hi, int lo) {
    return ac::hundredths(hi, lo);
}

QString signedValue(int hi, int lo, double scale) {
    return ac::signedScaled(hi, lo, scale);
}

QString energy(int w1, int w2, double v, double i) {
    // The top word loses bit 15, so the count spans 31 bits. Example: w1 1, w2 0, V 10000 and I 5
    // give 65536 × 50000 ÷ 1000 ÷ 3600 = 910.2222.
    const double n = static_cast<double>(w1 & 0x7FFF) * 65536.0 + w2;
    return fmt::fixed(n * v * i / 1000.0 / 3600.0, 4);
}

QString plainEnergy(int w1, int w2) {
    return ac::plainEnergy(w1, w2);
}

int singlePhaseByte(double pf) {
    double p = 0;
    // The byte moves away from 24 by one step per 0.000225 of distance from 0.7071, and goes down
    // as pf rises. pf 0.7080 gives 2 × 0.0009 ÷ 0.00045 = 4, so p is 20; pf 0.7000 gives 31.56,
    // rounded to 32, so p is 56.
    if (pf <= 0.7071)
        p = 24.0 + fmt::roundHalfEven(2.0 * (0.7071 - pf) / 0.00045);
    else
        p = 24.0 - fmt::roundHalfEven(2.0 * (pf - 0.7071) / 0.00045);
    // A value below zero gets 255 added once: pf 0.7190 gives 53 steps, so p is −29 and then 226.
    if (p < 0) p += 255.0;
    return evenPhaseByte(p);
}

QByteArray pulseWord(int value) {
    QByteArray w;
    // 62580 is sent as FF 00 rather than as its own two bytes; any other value goes out high byte
    // first, so 300 becomes 01 2C.
    if (value == 62580) {
        w.append('\xFF');
        w.append('\x00');
        return w;
    }
    w.append(static_cast<char>((value / 256) & 0xFF));
    w.append(static_cast<char>(value % 256));
    return w;
}

} // namespace meter

QString spacedHex(const QByteArray& bytes, int count) {
    QString out;
    // A negative count means every byte, and a count beyond the data is cut to the data's size.
    const int n = count < 0 ? static_cast<int>(bytes.size()) : qMin<int>(count, bytes.size());
    for (int i = 0; i < n; ++i)
        out += QLatin1Char(' ') + fmt::hex2(static_cast<quint8>(bytes[i]));
    return out;
}

namespace {
int wordAt(const QByteArray& data, int k) {
    // Register k is bytes 2k and 2k + 1, high byte first. A register past the end of short data
    // reads as 0, so a short block decodes as zero words instead of failing.
    if (2 * k + 1 >= data.size()) return 0;
    return (static_cast<quint8>(data[2 * k]) << 8) | static_cast<quint8>(data[2 * k + 1]);
}

QString boxName(const MeterPanel::Field& f) {
    return QStringLiteral("Text3(%1)").arg(f.box);
}

} // namespace

MeterPanel::MeterPanel(const PanelEnv& env, const QString& panelName, const QString& title,
                       const QString& vDefault, const QString& iDefault)
    : TestPanel(env, panelName, title) {
    // Text1 and Text2 are the boxes that voltageRange and currentRange read on every decode.
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("电压量程:"), QStringLiteral("电流量程:")}, {vDefault, iDefault},
                  {QStringLiteral("V"), QStringLiteral("A")},
                  QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)"));
    setTextOf(QStringLiteral("Label14"), QStringLiteral("通讯错误次数："));

    // commandFrame_ is kept so that buildCalibrationButtons adds its buttons to this same frame,
    // next to Text5.
    commandFrame_ = addCommandFrame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    addLineEdit(commandFrame_, QStringLiteral("Text5"), QString(), QStringLiteral("检验结果:"));
}

void MeterPanel::addFields(const QString& title, const QList<Field>& fields, int columns) {
    QList<QPair<int, QString>> boxes;
    for (const Field& f : fields)
        boxes.append({f.box, f.caption});
    addValueSection(title, boxes, columns);
    for (const Field& f : fields)
        if (f.what.kind != Kind::Unknown) describe({QStringLiteral("Text3(%1)").arg(f.box)}, f.what);
}

QString MeterPanel::decode(const QByteArray& data, const Field& f) const {
    // The ranges are read afresh on each call, so a changed range box rescales the next poll
    // without rebuilding any fields.
    const int w = wordAt(data, f.reg);
    const int hi = w >> 8;
    const int lo = w & 0xFF;
    const double v = voltageRange();
    const double i = currentRange();
    switch (f.enc) {
    case Enc::Voltage:
        return meter::magnitude(hi, lo, v);
    case Enc::Current:
        return meter::magnitude(hi, lo, i);
    case Enc::MaskedInteger:
        return meter::maskedInteger(hi, lo);
    case Enc::MaskedTenths:
        return meter::maskedTenths(hi, lo);
    case Enc::Hundredths:
        return meter::hundredths(hi, lo);
    case Enc::Power:
        return meter::signedValue(hi, lo, v * i);
    case Enc::TotalPower:
        return meter::signedValue(hi, lo, v * i * 3);
    case Enc::Ratio:
        return meter::signedValue(hi, lo, 1.0);
    case Enc::Energy:
        // An energy reads two consecutive registers: reg is the high word and reg + 1 the low
        // word.
        return meter::energy(w, wordAt(data, f.reg + 1), v, i);
    case Enc::PlainEnergy:
        return meter::plainEnergy(w, wordAt(data, f.reg + 1));
    }
    return {};
}

void MeterPanel::showFields(const QByteArray& data, const QList<Field>& fields, bool colours) {
    for (const Field& f : fields) {
        const QString text = decode(data, f);
        auto* box = qobject_cast<QLineEdit*>(control(boxName(f)));
        if (!box) continue;
        box->setText(text);
        if (!colours) continue;
        // Only black is ever set here. A box that is neither plain nor a positive signed value
        // keeps whatever palette it already had.
        const bool plain = f.enc == Enc::Voltage || f.enc == Enc::Current || f.enc == Enc::Hundredths;
        const bool positive =
            (f.enc == Enc::Power || f.enc == Enc::TotalPower || f.enc == Enc::Ratio) && text.startsWith('+');
        if (plain || positive) {
            QPalette pal = box->palette();
            pal.setColor(QPalette::Text, Qt::black);
            box->setPalette(pal);
        }
    }
}

QByteArray MeterPanel::readBlock(int start, int count, double timeout) {
    // Function 3 request: start and count, each as two bytes high first. The reply is awaited as 5
    // + 2 × count bytes, which is 37 for a 16-register block.
    QByteArray request;
    request.append('\x03');
    request.append(static_cast<char>(start >> 8));
    request.append(static_cast<char>(start & 0xFF));
    request.append(static_cast<char>(count >> 8));
    request.append(static_cast<char>(count & 0xFF));
    return exchange(request, 5 + 2 * count, timeout);
}

void MeterPanel::beginCycle() {
    setTextOf(QStringLiteral("Text5"), QString());
}

QGroupBox* MeterPanel::buildSettingsFrame(const QList<std::pair<int, QString>>& boxes,
                                          const QStringList& defaults, const QStringList& explanations) {
    setFrame_ = addCommandFrame(QStringLiteral("Frame_set"), QStringLiteral("设置"));
    // Box k is named Text7(k) and takes the default at the same position in defaults; a missing
    // default leaves the box empty.
    int i = 0;
    for (const auto& [k, caption] : boxes)
        addLineEdit(setFrame_, QStringLiteral("Text7(%1)").arg(k), defaults.value(i++), caption);
    auto* grid = qobject_cast<QGridLayout*>(setFrame_->layout());
    for (const QString& text : explanations) {
        auto* label = new QLabel(text, setFrame_);
        label->setWordWrap(true);
        // Each explanation goes on a new row below the boxes, spanning both the caption column and
        // the box column.
        grid->addWidget(label, grid->rowCount(), 0, 1, 2);
    }
    return setFrame_;
}

void MeterPanel::buildCalibrationButtons(const QString& comvCaption, const QStringList& pfBoxes,
                                         bool twoPhaseBox) {
    // Stored for onPhase, which runs later when ComPhaseAngle is clicked.
    pfBoxes_ = pfBoxes;
    twoPhaseBox_ = twoPhaseBox;
    QGroupBox* f = commandFrame_;
    addButton(f, QStringLiteral("comi"), QStringLiteral("零点调试"), [this] {
        // Zero adjustment sends request 0A 30 and awaits 16 bytes within 10 s; the exchange is
        // echoed to the log but not added to the count.
        runCalibration(step(cal::request(0x0A, 0x30), 16, 10,
                            QStringLiteral(" CE 0A 30 ") + cal::tailHex() + QStringLiteral(" =>"), false));
    });
    // Comv and the rated, initial-phase and phase buttons call virtual methods, so the
    // single-phase panel can supply its own steps.
    addButton(f, QStringLiteral("Comv"), comvCaption, [this] { onZero2(); });
    addButton(f, QStringLiteral("comzbzj"), QStringLiteral("额定值校正"), [this] { onRated(); });
    addButton(f, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runRegisterCalibration(4); });
    addButton(f, QStringLiteral("Command7"), QStringLiteral("置初始相位值"), [this] { onInitialPhase(); });
    addButton(f, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"), [this] { onPhase(); });
    addCommandBox(f, QStringLiteral("6C"));
    addCheckBox(f, QStringLiteral("Check_Phase"), QStringLiteral("相位手动"));
    if (twoPhaseBox) addCheckBox(f, QStringLiteral("CheTwoPhase"), QStringLiteral("两相系列选中调相位"));
}

void MeterPanel::onZero2() {
    runCalibration(step(cal::request(0x0A, 0x31), 22, 8,
                        QStringLiteral(" CE 0A 31 ") + cal::tailHex() + QStringLiteral(" =>"), false));
}

void MeterPanel::onRated() {
    runCalibration(step(cal::request(0x1A, 0x31), 16, 10,
                        QStringLiteral(" CE 1A 31 ") + cal::tailHex() + QStringLiteral(" =>"), true,
                        cal::ratedConfirm()));
}

// Six bytes are awaited within half a second.
void MeterPanel::onInitialPhase() {
    // 24 is the neutral phase byte of every phase.
    runCalibration(step(cal::requestWith(0x2A, 0x18, {0x18, 0x18}), 6, 0.5, {}, false));
}

void MeterPanel::onPhase() {
    phaseCalibration(pfBoxes_, twoPhaseBox_);
}

CalibrationStep MeterPanel::step(const QByteArray& request, int expected, double timeout, const QString& echo,
                                 bool addCount, const QString& confirmText) {
    CalibrationStep s;
    s.request = request;
    s.expected = expected;
    s.timeout = timeout;
    s.log = echo;
    // An empty echo is what turns logging off for the step.
    s.noLog = echo.isEmpty();
    s.addCount = addCount;
    s.confirmText = confirmText;
    return s;
}

// ---- commands ----

void MeterPanel::writeSettings(const QList<Setting>& settings) {
    // Every field is checked before the first write, so a typo never leaves the module half set.
    QList<int> values;
    for (const Setting& s : settings) {
        // Byte settings accept 0 to 255 and word settings 0 to 65535. The first bad box stops
        // everything, with a message that names it.
        const int high = s.word ? 65535 : 255;
        const auto v = wholeInRange(textOf(s.box), 0, high);
        if (!v) {
            inform(this, QStringLiteral("%1应为0到%2之间的整数！").arg(s.name).arg(high),
                   QStringLiteral("提示"));
            return;
        }
        values.append(*v);
    }
    if (!beginCommand()) return;
    for (int k = 0; k < settings.size(); ++k) {
        QByteArray request;
        request.append('\x06');
        request.append(static_cast<char>(settings[k].reg >> 8));
        request.append(static_cast<char>(settings[k].reg & 0xFF));
        // Function 6 request: register and value, each as two bytes high first, so the value 300
        // goes out as 01 2C.
        request.append(static_cast<char>(values[k] / 256));
        request.append(static_cast<char>(values[k] % 256));
        const QByteArray reply = exchange(request, 8, 0.5);
        // Closing stops the sequence between writes, and the later settings are left unwritten.
        if (closing()) return;
        setReplyCount(static_cast<int>(reply.size()));
        // The reply count is shown for every write, but only 8-byte replies reach the log. The
        // first replaces the log and later ones are appended, so one command's echoes stay
        // together.
        if (reply.size() != 8) continue;
        if (k == 0)
            logSet(spacedHex(reply));
        else
            logAppend(spacedHex(reply));
    }
}

void MeterPanel::setPollRunningAfter() {
    if (!closing()) pollTimer()->start();
}

void MeterPanel::askPulse() {
    // Only checks and records the value; the write happens in servicePulse when the owning panel
    // calls it.
    const auto v = wholeInRange(textOf(QStringLiteral("Txtmc")), 0, 65535);
    if (!v) {
        inform(this, QStringLiteral("脉冲值应为0到65535之间的整数！"), QStringLiteral("提示"));
        return;
    }
    pulseValue_ = *v;
    pulseAsked_ = true;
}

void MeterPanel::servicePulse() {
    if (!pulseAsked_ || closing()) return;
    // The request is cleared before sending, so a failed exchange is not retried on the next call.
    pulseAsked_ = false;
    // Function 6 to register 0x0130, carrying the two bytes from pulseWord.
    const QByteArray reply = exchange(QByteArray::fromHex("060130") + meter::pulseWord(pulseValue_), 8, 0.5);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    if (reply.size() == 8) logSet(spacedHex(reply));
}

void MeterPanel::phaseCalibration(const QStringList& pfBoxes, bool twoPhaseBox) {
    auto* two = findChild<QCheckBox*>(QStringLiteral("CheTwoPhase"));
    // Two-phase mode needs both a panel built with CheTwoPhase and that box checked.
    runThreePhaseCalibration(pfBoxes, twoPhaseBox && two && two->isChecked());
}

QByteArray MeterPanel::exchangeRaw(const QByteArray& bytes, int expected, double timeout) {
    CommandScope scope(this);
    // Crc::AsGiven sends the bytes as they are. An empty array is returned whenever scope.alive()
    // is false.
    const Reply reply = scope.exchange(bytes, {.expect = expected, .timeout = timeout, .crc = Crc::AsGiven});
    return scope.alive() ? reply.bytes : QByteArray();
}

} // namespace qd

namespace qd::meter {

QList<MeterPanel::Field> threePhaseInstant(const QStringList& voltageCaptions) {
    using Enc = MeterPanel::Enc;
    // Register offset and box number are equal for all sixteen fields; any voltage caption not
    // supplied comes out empty.
    return {
        {0, Enc::Voltage, 0, voltageCaptions.value(0), measure::kVoltage},
        {1, Enc::Voltage, 1, voltageCaptions.value(1), measure::kVoltage},
        {2, Enc::Voltage, 2, voltageCaptions.value(2), measure::kVoltage},
        {3, Enc::Current, 3, QStringLiteral("A相电流:"), measure::kCurrent},
        {4, Enc::Current, 4, QStringLiteral("B相电流:"), measure::kCurrent},
        {5, Enc::Current, 5, QStringLiteral("C相电流:"), measure::kCurrent},
        {6, Enc::Power, 6, QStringLiteral("Pa:"), measure::kActivePower},
        {7, Enc::Power, 7, QStringLiteral("Pb:"), measure::kActivePower},
        {8, Enc::Power, 8, QStringLiteral("Pc:"), measure::kActivePower},
        {9, Enc::Ratio, 9, QStringLiteral("COSA:"), measure::kPowerFactor},
        {10, Enc::Ratio, 10, QStringLiteral("COSB:"), measure::kPowerFactor},
        {11, Enc::Ratio, 11, QStringLiteral("COSC:"), measure::kPowerFactor},
        {12, Enc::TotalPower, 12, QStringLiteral("总有功:"), measure::kActivePower},
        {13, Enc::TotalPower, 13, QStringLiteral("总无功:"), measure::kReactivePower},
        {14, Enc::Ratio, 14, QStringLiteral("功率因数:"), measure::kPowerFactor},
        {15, Enc::Hundredths, 15, QStringLiteral("频率:"), measure::kFrequency},
    };
}

QList<MeterPanel::Field> threePhaseEnergies() {
    using Enc = MeterPanel::Enc;
    // Each counter takes two registers, so the offsets advance by two while the boxes advance by
    // one.
    return {
        {0x10, Enc::Energy, 16, QStringLiteral("+kWH:"), measure::kActiveEnergy},
        {0x12, Enc::Energy, 17, QStringLiteral("+kVarH:"), measure::kReactiveEnergy},
        {0x14, Enc::Energy, 18, QStringLiteral("-kWH:"), measure::kActiveEnergy},
        {0x16, Enc::Energy, 19, QStringLiteral("-kVarH:"), measure::kReactiveEnergy},
    };
}

} // namespace qd::meter
