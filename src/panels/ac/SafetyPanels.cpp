/*
 * Builds the wired and wireless three-phase electrical-safety test panels on one SafetyPanel
 * class. build() lays out the value sections, the command, calibration and temperature frames, and
 * one poll read of count_ registers from 0x0000. Each long-enough reply is copied into data_. The
 * energies are redrawn from data_ on every tick, and showExact draws the remaining fields. text()
 * turns a field's register word into display text using its encoding and the voltage and current
 * ranges in Text1 and Text2. Range writes, the energy clear and relay switching are queued with
 * runInNextTick and run by deferred handlers inside the next tick, which gather their reply dumps
 * in dumps_. What registers 0x0029-0x002E mean depends on column().
 */
#include "panels/ac/SafetyPanels.h"

#include "core/Format.h"
#include "core/ModelCatalog.h"
#include "core/Prompts.h"
#include "core/SelectedModule.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/MeterCommon.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace qd {

namespace {

using Enc = SafetyPanel::Enc;
using Array = SafetyPanel::Array;
using Field = SafetyPanel::Field;

// These keys pair each button's runInNextTick call with its addDeferred handler; kEnergy is also
// the energy clear's nextTickFlag.
const QString kRanges = QStringLiteral("ranges");
const QString kEnergy = QStringLiteral("energy");
const QString kRelay1 = QStringLiteral("relay1");
const QString kRelay2 = QStringLiteral("relay2");
// The hint is shown under the range boxes, and build() also uses this text to find that label
// afterwards and name it Label5.
const QString kRangeHint = QStringLiteral("量程值不可随意更改,只能按产品铭牌标签上的值写入.");

// The temperature steps of the 0xAA group: zero of channel n at 0x10 + 0x10 × n, its rated step 0x0F
// above; the two "all" steps answer three bytes.
struct TemperatureStep {
    // The button's object name; temperatureButtons() also puts it into the mode lists.
    QString name;
    QString caption;
    // The byte handed to cal::requestWith after 0xAA and 0x55.
    int code;
    // The reply length runCalibration waits for.
    int expected;
    // The text logged as the echo of the request.
    QString echo;
};
const QList<TemperatureStep> kTemperatureSteps = {
    {.name = "ComPT0", .caption = "1路温度零点", .code = 0x20, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPT0_1", .caption = "1路温度额定", .code = 0x2F, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPT1", .caption = "2路温度零点", .code = 0x30, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPT1_1", .caption = "2路温度额定", .code = 0x3F, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPT2", .caption = "3路温度零点", .code = 0x40, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPT2_1", .caption = "3路温度额定", .code = 0x4F, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPT3", .caption = "4路温度零点", .code = 0x50, .expected = 1, .echo = " AA 55 20 =>"},
    // The rated step of channel 4, captioned as such (a zero caption here would calibrate the rated
    // point with the zero signal).
    {.name = "ComPT3_1", .caption = "4路温度额定", .code = 0x5F, .expected = 1, .echo = " AA 55 20 =>"},
    {.name = "ComPTALL", .caption = "全部温度零点", .code = 0x00, .expected = 3, .echo = " AA 55 20 =>"},
    {.name = "ComPTALL_1", .caption = "全部温度校正", .code = 0x01, .expected = 3, .echo = " AA 55 21 =>"},
};

// Returns the names in table order; set-up mode enables these buttons and read mode disables them.
QStringList temperatureButtons() {
    QStringList names;
    for (const TemperatureStep& s : kTemperatureSteps)
        names << s.name;
    return names;
}

// What the safety boxes measure besides the voltages, currents, powers and energies.
const Measure kTemperature{.kind = Kind::Temperature};
const Measure kHarmonicDistortion{.kind = Kind::Ratio, .unit = "%"};
const Measure kResistance{.kind = Kind::Resistance};
// Thousandths of whatever the input is wired to: the panel knows no unit for them.
const Measure kAnalogInput{.kind = Kind::RawCount};

// `captions.size()` fields of one encoding and quantity on consecutive registers (two apart for energies)
// and boxes.
QList<Field> run(int firstReg, Enc enc, Array array, int firstBox, const QStringList& captions,
                 const Measure& what) {
    // Energies span two registers each, so run(0x10, Enc::CountedEnergy, …, 16, two captions)
    // places fields on 0x10 and 0x12 with boxes 16 and 17.
    const int width = enc == Enc::CountedEnergy || enc == Enc::MeterEnergy ? 2 : 1;
    QList<Field> fields;
    for (int k = 0; k < captions.size(); ++k)
        fields.append({.reg = firstReg + width * k,
                       .enc = enc,
                       .array = array,
                       .box = firstBox + k,
                       .caption = captions[k],
                       .what = what});
    return fields;
}

// Registers 0x00-0x0F land in Text3 boxes 0-15, each register in the box of the same number.
QList<Field> metering() {
    using namespace measure;
    return run(0x00, Enc::Voltage, Array::Text3, 0, {"A相电压:", "B相电压:", "C相电压:"}, kVoltage) +
           run(0x03, Enc::Current, Array::Text3, 3, {"A相电流:", "B相电流:", "C相电流:"}, kCurrent) +
           run(0x06, Enc::Power, Array::Text3, 6, {"Pa:", "Pb:", "Pc:"}, kActivePower) +
           run(0x09, Enc::Ratio, Array::Text3, 9, {"COSA:", "COSB:", "COSC:"}, kPowerFactor) +
           run(0x0C, Enc::TotalPower, Array::Text3, 12, {"总有功:"}, kActivePower) +
           run(0x0D, Enc::TotalPower, Array::Text3, 13, {"总无功:"}, kReactivePower) +
           run(0x0E, Enc::Ratio, Array::Text3, 14, {"功率因数:"}, kPowerFactor) +
           run(0x0F, Enc::Hundredths, Array::Text3, 15, {"频率1:"}, kFrequency);
}

// Registers 0x18-0x28 land in TxtP boxes 0-16 (box = register − 0x18). The last three are
// temperatures, which build() splits off with mid(14).
QList<Field> safetyValues() {
    using namespace measure;
    return run(0x18, Enc::Power, Array::TxtP, 0, {"无功A:", "无功B:", "无功C:"}, kReactivePower) +
           run(0x1B, Enc::SignMagnitudePower, Array::TxtP, 3, {"视在功率A:", "视在功率B:", "视在功率C:"},
               kApparentPower) +
           run(0x1E, Enc::SignMagnitudeTotal, Array::TxtP, 6, {"总视在:"}, kApparentPower) +
           run(0x1F, Enc::Current, Array::TxtP, 7, {"零序I:"}, kCurrent) +
           run(0x20, Enc::MaskedTenths, Array::TxtP, 8,
               {"总谐波UA:", "总谐波UB:", "总谐波UC:", "总谐波IA:", "总谐波IB:", "总谐波IC:"},
               kHarmonicDistortion) +
           run(0x26, Enc::Temperature, Array::TxtP, 14, {"温度1:", "温度2:", "温度3:"}, kTemperature);
}

// These boxes also follow box = register − 0x18 (TxtP 23-25). They come after the six column boxes
// 17-22 that hold registers 0x29-0x2E.
QList<Field> lineVoltages() {
    return run(0x2F, Enc::Voltage, Array::TxtP, 23, {"UAB:", "UBC:", "UCA:"}, measure::kVoltage);
}

QList<QPair<int, QString>> captions(const QList<Field>& fields) {
    QList<QPair<int, QString>> out;
    for (const Field& f : fields)
        out.append({f.box, f.caption});
    return out;
}

// Word k is big-endian, in bytes 2k and 2k + 1. A word past the end of data reads as 0, so a field
// beyond data_ shows its encoding of zero.
int wordOf(const QByteArray& data, int k) {
    if (k < 0 || 2 * k + 1 >= data.size()) return 0;
    return (static_cast<quint8>(data[2 * k]) << 8) | static_cast<quint8>(data[2 * k + 1]);
}

} // namespace

// Every layout maps registers 0x29-0x2E to TxtP 17-22 through reg − 0x29 + 17. Only the meaning of
// each register differs between the relay, four-temperature and wireless modules.
QList<Field> SafetyPanel::columnFields(Column column) {
    const auto f = [](int reg, Enc enc, const char* caption, const Measure& what) {
        return Field{.reg = reg,
                     .enc = enc,
                     .array = Array::TxtP,
                     .box = reg - 0x29 + 17,
                     .caption = caption,
                     .what = what};
    };
    using namespace measure;
    switch (column) {
    case Column::Relays:
        return {
            f(0x29, Enc::Wiring, "接线:", kState),           f(0x2A, Enc::PhaseSequence, "相序:", kState),
            f(0x2B, Enc::Voltage, "电压矢量和:", kVoltage),  f(0x2C, Enc::Current, "电流矢量和:", kCurrent),
            f(0x2D, Enc::MaskedInteger, "继电器1:", kState), f(0x2E, Enc::MaskedInteger, "继电器2:", kState)};
    case Column::Temperature4:
        return {f(0x29, Enc::Temperature, "温度4:", kTemperature),
                f(0x2A, Enc::Wiring, "接线方式:", kState),
                f(0x2B, Enc::PhaseSequence, "相序:", kState),
                f(0x2C, Enc::Voltage, "电压矢量和:", kVoltage),
                f(0x2D, Enc::Current, "电流矢量和:", kCurrent),
                f(0x2E, Enc::MaskedInteger, "开关量:", kState)};
    case Column::Wireless:
        return {f(0x29, Enc::Temperature, "温度4:", kTemperature),
                f(0x2A, Enc::MaskedInteger, "开关量:", kState),
                f(0x2B, Enc::Wiring, "输入接线方式:", kState),
                f(0x2C, Enc::PhaseSequence, "相序:", kState),
                f(0x2D, Enc::Voltage, "电压矢量和:", kVoltage),
                f(0x2E, Enc::Current, "电流矢量和:", kCurrent)};
    }
    return {};
}

SafetyPanel::SafetyPanel(const PanelEnv& env)
    : SafetyPanel(env, QStringLiteral("SafetyPanel"), QStringLiteral("QD系列三相用电安全产品测试窗口"),
                  Kind::Wired) {}

SafetyPanel::SafetyPanel(const PanelEnv& env, const QString& panelName, const QString& title, Kind kind)
    : TestPanel(env, panelName, title), kind_(kind), count_(kind == Kind::Wireless ? 0x45 : 0x3C) {
    build();
}

void SafetyPanel::build() {
    const bool wireless = kind_ == Kind::Wireless;
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {QStringLiteral("电压量程值:"), QStringLiteral("电流量程值:")},
                  {QStringLiteral("250"), QStringLiteral("5")}, {QStringLiteral("V"), QStringLiteral("A")},
                  kRangeHint);
    // Finds the hint label by its text and its empty name, so it can be reached as Label5 later.
    for (QLabel* label : findChildren<QLabel*>())
        if (label->text() == kRangeHint && label->objectName().isEmpty())
            label->setObjectName(QStringLiteral("Label5"));
    setTextOf(QStringLiteral("Label14"), QStringLiteral("通讯错误次数："));

    // The forward energies of the wireless module count V × I ÷ 3 600 000 kWh, the others Wh.
    const Enc forward = wireless ? Enc::MeterEnergy : Enc::CountedEnergy;
    energies_ = run(0x10, forward, Array::Text3, 16, {"+kWH:"}, measure::kActiveEnergy) +
                run(0x12, forward, Array::Text3, 17, {"+kVarH:"}, measure::kReactiveEnergy) +
                run(0x14, Enc::CountedEnergy, Array::Text3, 18, {"-kWH:"}, measure::kActiveEnergy) +
                run(0x16, Enc::CountedEnergy, Array::Text3, 19, {"-kVarH:"}, measure::kReactiveEnergy);
    // Wireless modules have six analog inputs at 0x3B-0x40 into TxtP 26-31 and four resistances at
    // 0x41-0x44 into TxtP 32-35. Wired modules have only a second frequency at 0x3B into TxtP 26.
    QList<Field> extra =
        wireless
            ? run(0x3B, Enc::Thousandths, Array::TxtP, 26,
                  {"模拟量1:", "模拟量2:", "模拟量3:", "模拟量4:", "模拟量5:", "模拟量6:"}, kAnalogInput) +
                  run(0x41, Enc::Hundredths, Array::TxtP, 32,
                      {"电阻值1:", "电阻值2:", "电阻值3:", "电阻值4:"}, kResistance)
            : run(0x3B, Enc::Tenths, Array::TxtP, 26, {"频率2:"}, measure::kFrequency);
    // others_ holds everything showExact draws besides the column fields. energies_ is kept apart
    // so the poll can redraw it on every tick.
    others_ = metering() + safetyValues() + lineVoltages() + extra;

    addValueSection(QStringLiteral("测量值"), captions(metering()));
    addValueSection(QStringLiteral("电量"), captions(energies_));
    // safetyValues() is split after its 14th field: three reactive, three apparent, one total
    // apparent, one zero-sequence and six harmonic fields. The three temperatures then open the
    // next section, ahead of the six column fields.
    addArraySection(QStringLiteral("功率与谐波"), QStringLiteral("TxtP"), QStringLiteral("LabP"),
                    captions(safetyValues().mid(0, 14)));
    addArraySection(
        QStringLiteral("温度与状态"), QStringLiteral("TxtP"), QStringLiteral("LabP"),
        captions(safetyValues().mid(14) + columnFields(wireless ? Column::Wireless : Column::Relays)));
    addArraySection(wireless ? QStringLiteral("线电压、模拟量与电阻") : QStringLiteral("线电压与频率"),
                    QStringLiteral("TxtP"), QStringLiteral("LabP"), captions(lineVoltages() + extra));
    // This section has no boxes and serves only to hold the unit legend labels.
    QGroupBox* legend = addValueSection(QString(), {});
    for (const char* unit : {"单位：有功电量：kWH ", "功率：W", "频率：Hz"})
        legend->layout()->addWidget(new QLabel(QString::fromUtf8(unit), legend));
    for (QLineEdit* box : findChildren<QLineEdit*>()) {
        const QString name = box->objectName();
        // Keys each TxtP box by the number in its name: "TxtP(12)" gives mid(5) = "12)", then
        // chopped(1) = "12".
        if (name.startsWith(QLatin1String("TxtP("))) txtP_.insert(name.mid(5).chopped(1).toInt(), box);
    }
    for (QLabel* label : findChildren<QLabel*>()) {
        const QString name = label->objectName();
        if (name.startsWith(QLatin1String("LabP("))) labP_.insert(name.mid(5).chopped(1).toInt(), label);
    }
    // Registers 0x0029-0x002E are described as this module fills them, whatever the captions say.
    for (const Field& f : energies_ + others_ + columnFields(column()))
        describe(
            {(f.array == Array::Text3 ? QStringLiteral("Text3(%1)") : QStringLiteral("TxtP(%1)")).arg(f.box)},
            f.what);
    valueBox(0)->setText(QStringLiteral("10001.99"));

    // Commands that talk to the module while it is polled run inside the next tick, in this order.
    QGroupBox* commands = addCommandFrame(QStringLiteral("FraCommand"), QStringLiteral("命令"));
    addButton(commands, QStringLiteral("Command5"), QStringLiteral("量程值写入"),
              [this] { runInNextTick(kRanges); });
    addEnergyClear(commands, energyClear());
    relay1_ = addButton(commands, QStringLiteral("Command8"), QStringLiteral("继电器1合"),
                        [this] { runInNextTick(kRelay1); });
    relay2_ = addButton(commands, QStringLiteral("Command10"), QStringLiteral("继电器2合"),
                        [this] { runInNextTick(kRelay2); });
    text5_ = addLineEdit(commands, QStringLiteral("Text5"), QString(), QStringLiteral("检验结果:"));
    addCheckBox(commands, QStringLiteral("CheAutodata"), QStringLiteral("执行自动检验数据"));
    // "清空显示" empties the gathered dumps with the debug box.
    connect(qobject_cast<QPushButton*>(control(skeleton().clearLogButton)), &QPushButton::clicked, this,
            [this] { dumps_.clear(); });
    addDeferred(kRanges, [this] { serviceRangeWrite(); });
    addDeferred(kEnergy, [this] { clearEnergy(energyClear()); });
    // Relay 1 uses register 0x30 and relay 2 uses 0x31. The button's caption decides whether the
    // press closes or opens the relay.
    addDeferred(kRelay1, [this] {
        serviceRelay(relay1_, 0x30, QStringLiteral("继电器1合"), QStringLiteral("继电器1分"));
    });
    addDeferred(kRelay2, [this] {
        serviceRelay(relay2_, 0x31, QStringLiteral("继电器2合"), QStringLiteral("继电器2分"));
    });

    QGroupBox* cal = addCommandFrame(QStringLiteral("FraCalibration"), QStringLiteral("校准"));
    addCommandBox(cal, QStringLiteral("6C"));
    addButton(cal, QStringLiteral("comi"), QStringLiteral("零序电流校正"),
              [this] { calibrateZeroSequence(); });
    addButton(cal, QStringLiteral("comzbzj"), QStringLiteral("额定值校正"), [this] { calibrateRated(); });
    addButton(cal, QStringLiteral("Comfzjz"), QStringLiteral("单路校正"),
              [this] { runRegisterCalibration(4, 6, 0.5); });
    buildThreePhaseCodes();

    QGroupBox* temperatures = addCommandFrame(QStringLiteral("FraTemperature"), QStringLiteral("调试框"));
    for (const TemperatureStep& s : kTemperatureSteps)
        addButton(temperatures, s.name, s.caption,
                  [this, s] { calibrateTemperature(s.code, s.expected, s.echo); });
    auto* grid = qobject_cast<QGridLayout*>(temperatures->layout());
    for (const auto& [name, text] : {std::pair{"Label11", "零点样准100欧0度；   额定校准200欧266.3度；"},
                                     std::pair{"Label18", "线性点测试300欧558度； 80欧-50.77度；"}}) {
        QLabel* label = addLabel(temperatures, QString::fromUtf8(name), QString::fromUtf8(text));
        label->setWordWrap(true);
        grid->addWidget(label, grid->rowCount(), 0, 1, 2);
    }

    const QStringList temps = temperatureButtons();
    // Read mode also disables the temperature buttons, but the load-mode list does not include
    // them.
    QStringList readDisables = QStringList{"comi", "Comfzjz", "comzbzj"} + temps;
    QStringList loadDisables = {"comi", "Comfzjz", "comzbzj"};
    // The wireless module's range write is never offered.
    if (wireless) {
        readDisables << QStringLiteral("Command5");
        loadDisables << QStringLiteral("Command5");
    }
    setModes({.setupEnables = QStringList{"comi", "comzbzj"} + temps,
              .readDisables = readDisables,
              .loadDisables = loadDisables});

    // One read of count_ registers from 0x0000, with a 0.5 s timeout, counted on every poll.
    addRead(PollRead{
        .start = 0x0000,
        .count = count_,
        .timeout = 0.5,
        .countWhen = CountWhen::EveryPoll,
        .decode = [this](const QByteArray&, bool) { showExact(); },
        .pumpBeforeRead = true,
        // The energies come from the last long-enough reply on every tick, with today's range boxes.
        .received =
            [this](const QByteArray& reply) {
                // The reply needs three bytes before the data and two after. The wired module's
                // 0x3C registers therefore need at least 125 bytes, and bytes 3-122 are kept; a
                // shorter reply leaves data_ as it was.
                if (reply.size() >= 5 + 2 * count_) data_ = reply.mid(3, 2 * count_);
                show(energies_);
            },
    });
    // The log is not cleared each tick, so the dumps logged by the deferred commands are not wiped
    // by polling.
    setClearLogEachTick(false);
    // data_ holds zeros until the first long-enough reply, so every box decodes from zero words
    // before then.
    data_ = QByteArray(2 * count_, '\0');
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
    load();
}

void SafetyPanel::beforeReads() {
    // Empties the Text5 result box; nothing else is reset here.
    text5_->clear();
}

SafetyPanel::Column SafetyPanel::column() const {
    if (kind_ == Kind::Wireless) return Column::Wireless;
    // Wired models flagged for relays in the standard catalogue get the relay layout; every other
    // wired model gets the four-temperature layout.
    if (ModelCatalog::standard().has(selected().modelCode, model_flag::Relays)) return Column::Relays;
    return Column::Temperature4;
}

QLineEdit* SafetyPanel::box(const Field& f) const {
    // TxtP boxes come from the txtP_ map filled in build(), and Text3 boxes come from valueBox.
    return f.array == Array::Text3 ? valueBox(f.box) : txtP_.value(f.box);
}

QString SafetyPanel::text(const Field& f) const {
    // Example: if data_ holds the bytes 0x12 0x34 at f.reg, then w = 0x1234, hi = 0x12 and lo =
    // 0x34.
    const int w = wordOf(data_, f.reg);
    const int hi = w >> 8;
    const int lo = w & 0xFF;
    // The range boxes are read on every call, so a changed range applies on the next draw, even to
    // kept data.
    const double v = rangeValue(QStringLiteral("Text1"));
    const double i = rangeValue(QStringLiteral("Text2"));
    switch (f.enc) {
    case Enc::Voltage:
        return ac::magnitude(hi, lo, v);
    case Enc::Current:
        return ac::magnitude(hi, lo, i);
    case Enc::MaskedInteger:
        return meter::maskedInteger(hi, lo);
    case Enc::MaskedTenths:
        return meter::maskedTenths(hi, lo);
    case Enc::Hundredths:
        return ac::hundredths(hi, lo);
    case Enc::Tenths:
        return ac::tenths(hi, lo);
    case Enc::Thousandths:
        return ac::thousandths(hi, lo);
    case Enc::Power:
        return ac::signedScaled(hi, lo, v * i);
    case Enc::TotalPower:
        // Totals are scaled for three phases: 250 V and 5 A give a factor of 3 × 250 × 5 = 3750,
        // against 1250 for a single-phase Power field.
        return ac::signedScaled(hi, lo, v * i * 3);
    case Enc::Ratio:
        return ac::signedScaled(hi, lo, 1.0);
    case Enc::SignMagnitudePower:
        return ac::signMagnitude(hi, lo, v * i);
    case Enc::SignMagnitudeTotal:
        return ac::signMagnitude(hi, lo, 3 * v * i);
    case Enc::Temperature:
        return ac::temperature(hi, lo);
    case Enc::CountedEnergy:
        // Energies combine this word with the word of the next register.
        return ac::plainEnergy(w, wordOf(data_, f.reg + 1));
    case Enc::MeterEnergy:
        return meter::energy(w, wordOf(data_, f.reg + 1), v, i);
    case Enc::Wiring:
        // Wiring and phase sequence use only the low byte.
        return ac::wiring(lo);
    case Enc::PhaseSequence:
        return ac::phaseSequence(lo);
    }
    return {};
}

void SafetyPanel::show(const QList<Field>& fields) {
    for (const Field& f : fields)
        box(f)->setText(text(f));
}

void SafetyPanel::showExact() {
    // Redraws from data_, not from the reply handed to decode.
    show(others_);
    const Column c = column();
    const QList<Field> fields = columnFields(c);
    show(fields);
    // The form carries the captions of the relay models; the others are relabelled by every good reply.
    if (c == Column::Temperature4)
        for (const Field& f : fields)
            labP_.value(f.box)->setText(f.caption);
}

// ---- deferred commands ----

void SafetyPanel::serviceRangeWrite() {
    // Inside the tick: the read has just emptied the input.
    const auto reply = TestPanel::writeRanges(QStringLiteral("Text1"), QStringLiteral("Text2"),
                                              selected().extendedSearch ? 0x00F3 : 0x0053,
                                              ByteCount::Untouched, Input::Keep);
    // Without a reply value, dumps_ and the log are left unchanged.
    if (!reply) return;
    // A reply of at least 8 bytes is added to the gathered dumps as spaced hex.
    if (reply->size() >= 8) dumps_ += spacedHex(*reply, 8);
    logSet(logText() + dumps_);
}

EnergyClear SafetyPanel::energyClear() {
    // Registers 0x0010-0x0017 (the four energy counters) set to 0 inside the tick: the read has just
    // emptied the input.
    return {.request = zeroRegisters(0x0010, 8),
            .input = Input::Keep,
            .shown = EnergyClear::Shown::ByPanel,
            .report =
                [this](const QByteArray& reply) {
                    // The energy clear starts dumps_ over, unlike the range write and relay
                    // commands, which append.
                    dumps_.clear();
                    if (reply.size() >= 8) {
                        dumps_ = spacedHex(reply, 8);
                        inform(this, QStringLiteral("电量清零成功!"), QStringLiteral("成功!"));
                    } else {
                        inform(this, QStringLiteral("电量清零失败!"), QStringLiteral("失败!"),
                               Prompts::Icon::Critical);
                    }
                    logSet(dumps_);
                },
            .nextTickFlag = kEnergy};
}

void SafetyPanel::serviceRelay(QPushButton* button, int reg, const QString& closeCaption,
                               const QString& openCaption) {
    // The current caption picks the action: the close caption sends 0xFF, and any other caption
    // sends 0x00.
    const bool close = button->text() == closeCaption;
    QByteArray request = QByteArray::fromHex("0601");
    request.append(static_cast<char>(reg));
    request.append(close ? '\xFF' : '\x00');
    request.append('\x00');
    const Reply r = exchange(request, {.expect = 8, .timeout = 0.2, .input = Input::Keep});
    // An aborted exchange changes neither the log nor the caption.
    if (r.outcome == Outcome::Aborted) return;
    const bool taken = r.size() >= 8;
    if (taken)
        dumps_ += spacedHex(r.bytes, 8);
    else
        dumps_ = QStringLiteral("失败");
    logSet(dumps_);
    // The caption tells what the next press does, so it changes only when the module took this one.
    if (taken) button->setText(close ? openCaption : closeCaption);
}

// ---- calibration ----

void SafetyPanel::calibrateZeroSequence() {
    const QByteArray request = cal::requestWith(0xAA, 0x55, {0x55});
    // The echo names request byte 2 in decimal, not the address.
    logSet(fmt::strNumber(static_cast<quint8>(request[1])) + QStringLiteral(" 55 55 =>"));
    // Waits up to 10 s for 24 bytes. runCalibration is told not to log and not to add to the reply
    // count, so the echo above is all that shows the request.
    runCalibration({.request = request, .expected = 24, .timeout = 10, .noLog = true, .addCount = false});
}

void SafetyPanel::calibrateRated() {
    if (!confirm(this, cal::ratedConfirm(), QStringLiteral("产品校准"))) return;
    const QByteArray request = cal::requestWith(0xAA, 0x55, {0xAA});
    logSet(fmt::strNumber(static_cast<quint8>(request[1])) + QStringLiteral(" 55 AA =>"));
    // Rated calibration waits up to 30 s for 80 bytes.
    const Reply r = exchange(request, {.expect = 80, .timeout = 30});
    // Only the whole set of coefficients counts; anything else leaves the echo alone.
    if (r.outcome == Outcome::Aborted || !r.exactly(80)) return;
    // Counts the 80 bytes here, since only an exact reply gets this far.
    addReplyCount(80);
    logAppend(cal::dumpWithMarks(r.bytes, 80, {}, CalibrationStep::Spacing::Before));
}

void SafetyPanel::calibrateTemperature(int code, int expected, const QString& echo) {
    // Each temperature step waits up to 3 s for the table's expected length: 1 byte for a channel
    // step and 3 for the two all-channel steps. It logs the table's echo and does not add to the
    // count.
    runCalibration({.request = cal::requestWith(0xAA, 0x55, {code}),
                    .expected = expected,
                    .timeout = 3,
                    .log = echo,
                    .addCount = false});
}

// ---- WirelessSafetyPanel ----

WirelessSafetyPanel::WirelessSafetyPanel(const PanelEnv& env)
    : SafetyPanel(env, QStringLiteral("WirelessSafetyPanel"),
                  QStringLiteral("QD系列无线多功能三相用电安全产品测试窗口"), Kind::Wireless) {}

void WirelessSafetyPanel::onPortToggle() {
    // Nothing happens while the link is busy.
    if (link().busy()) return;
    auto* option1 = qobject_cast<QRadioButton*>(control(QStringLiteral("Option1")));
    auto* option2 = qobject_cast<QRadioButton*>(control(QStringLiteral("Option2")));
    if (link().portOpen()) {
        // Closing the port leaves the panel in set-up mode; while auto-verify runs nothing happens.
        option1->setChecked(true);
        enterSetupMode();
        if (isReadMode()) return;
        pollTimer()->stop();
        clockTimer()->stop();
        TestPanel::onPortToggle();
        // Option2 cannot be chosen while the port is closed; it is enabled again once the port is
        // opened.
        option2->setEnabled(false);
    } else {
        option2->setChecked(true);
        enterReadMode();
        TestPanel::onPortToggle();
        option2->setEnabled(true);
    }
}

namespace {
// Both panels register at static initialisation with the Label16 sent counter, "清零计数" on Command9
// and the auto-verify guard. The wireless panel also names Command7 as its port toggle.
const QString kSafety = registerPanel({
    .name = QStringLiteral("SafetyPanel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify},
    .create = [](const PanelEnv& env) -> TestPanel* { return new SafetyPanel(env); },
});
const QString kWirelessSafety = registerPanel({
    .name = QStringLiteral("WirelessSafetyPanel"),
    .skeleton = {.sentCounter = Skeleton::Counter::Label16,
                 .command9Caption = QStringLiteral("清零计数"),
                 .guard = Skeleton::Guard::AutoVerify,
                 .portToggle = QStringLiteral("Command7")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new WirelessSafetyPanel(env); },
});
} // namespace

} // namespace qd
