#include "panels/ac/AcPanels.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLayout>

namespace qd {
namespace {

using Enc = AcPanel::Enc;
using Kind = AcPanel::Command::Kind;

AcPanel::Command plain(const QString& name, const QString& caption, const QByteArray& request, int expected,
                       double timeout, const QString& log, bool addCount, const QString& confirm = {},
                       const QList<QPair<int, QString>>& marks = {}) {
    AcPanel::Command c{name, caption, Kind::Plain, {}};
    c.step.request = request;
    c.step.expected = expected;
    c.step.timeout = timeout;
    c.step.log = log;
    c.step.addCount = addCount;
    c.step.confirmText = confirm;
    c.step.marks = marks;
    return c;
}

AcPanel::Command channel(int expected, double timeout) {
    AcPanel::Command c{QStringLiteral("Comfzjz"), QStringLiteral("单路校正"), Kind::Channel, {}};
    c.step.expected = expected;
    c.step.timeout = timeout;
    return c;
}

AcPanel::Command phaseValue() {
    AcPanel::Command c{QStringLiteral("Command7"), QStringLiteral("置初始相位值"), Kind::PhaseValue, {}};
    c.step.expected = 8;
    c.step.timeout = 0.5;
    return c;
}

QString rated() {
    return cal::ratedConfirm();
}
QString tail() {
    return cal::tailHex();
}

QList<std::tuple<QString, QString, QString>> numberButtons(const QString& prefix, int first, int last,
                                                           int from) {
    QList<std::tuple<QString, QString, QString>> buttons;
    for (int i = first; i <= last; ++i) {
        const QString n = QString::number(from + i - first);
        buttons.append({prefix + QString::number(i), n, n});
    }
    return buttons;
}

// V1..V9, 10..12 and 13..24 on the 24-channel layouts.
QList<std::tuple<QString, QString, QString>> buttons24() {
    QList<std::tuple<QString, QString, QString>> b;
    for (int i = 1; i <= 9; ++i)
        b.append({QStringLiteral("ComV%1").arg(i), QStringLiteral("V%1").arg(i), QString::number(i)});
    b += numberButtons(QStringLiteral("ComV"), 10, 12, 10);
    b += numberButtons(QStringLiteral("ComI"), 1, 12, 13);
    return b;
}

QStringList names(std::initializer_list<const char*> list) {
    QStringList out;
    for (const char* n : list)
        out << QString::fromUtf8(n);
    return out;
}

ModeLists modes(const QStringList& setupEnables, const QStringList& alsoReadDisables) {
    ModeLists m;
    m.setupEnables = setupEnables;
    m.readDisables = setupEnables + alsoReadDisables;
    m.loadDisables = m.readDisables;
    return m;
}

const QList<QPair<int, QString>> kMarks2{{25, QStringLiteral(" 2路=>")}};

AcPanel::Field field(int offset, int n, Enc enc, int firstBox, const char* title, const char* caption) {
    return {offset, n, enc, firstBox, QString::fromUtf8(title), QString::fromUtf8(caption)};
}

AcPanel::Definition ac8Definition() {
    AcPanel::Definition s;
    s.panel = QStringLiteral("Ac8Panel");
    s.title = QStringLiteral("QD系列AH1000 8路交流采集模块产品测试窗口");
    s.channels = 8;
    s.split = 4;
    s.rangeCaptions = {QStringLiteral("1-4路量程:"), QStringLiteral("5-8路量程:")};
    s.rangesFromSelection = true;
    s.text30Hint = true;
    s.blocks = {
        {0x0000,
         0x001C,
         0,
         QStringLiteral("Error! 通讯错误 "),
         false,
         {field(0, 8, Enc::Magnitude, 1, "通道值", "%1路:"),
          field(8, 2, Enc::Hundredths, 9, "频率", "AD%1频率:"),
          field(10, 6, Enc::SignedPower, 11, "有功功率", "%1路有功:"),
          field(16, 6, Enc::SignedRatio, 19, "功率因数", "COS%1:"),
          field(22, 6, Enc::SignedPower, 27, "无功功率", "%1路无功:")}},
        {0x001C,
         0x0018,
         50,
         QStringLiteral("Error! 电量读取通讯错误 "),
         false,
         {field(0, 6, Enc::Energy, 35, "正向电量", "KWh%1:"),
          field(12, 6, Enc::Energy, 43, "反向电量", "-KWh%1:")}},
    };
    s.commands = {
        channel(4, 16),
        plain(QStringLiteral("comzbzj"), QStringLiteral("所有额定值校正"), cal::request(0x1A, 0x31), 48, 16,
              QStringLiteral("01 CE 1A 31 ") + tail() + QStringLiteral(" =>"), true, rated(), kMarks2),
        plain(QStringLiteral("Comv"), QStringLiteral("置初始相位值(不保存)"), cal::request(0x1A, 0x30), 30,
              16, QStringLiteral(" CE 1A 30 ") + tail() + QStringLiteral(" =>"), false),
        plain(QStringLiteral("Command5"), QStringLiteral("电量清零"), QByteArray::fromHex("0600DF0000"), 8,
              16, QStringLiteral("01 06 00 DF 00 00 =>"), true, rated()),
    };
    s.channelButtons = numberButtons(QStringLiteral("ComV"), 1, 8, 1);
    s.linearityFrames = false;
    s.modes = modes(names({"Comv", "Comfzjz", "comzbzj", "FraOrder", "Command4"}), names({"ComPhaseAngle"}));
    return s;
}

AcPanel::Definition ac16Definition() {
    AcPanel::Definition s = ac8Definition();
    s.panel = QStringLiteral("Ac16Panel");
    s.title = QStringLiteral("QD系列AQ1000 16路交流采集模块产品测试窗口");
    s.channels = 16;
    s.split = 8;
    s.rangeCaptions = {QStringLiteral("1-8路量程:"), QStringLiteral("9-16路量程:")};
    s.blocks = {
        {0x0000,
         0x002B,
         0,
         QStringLiteral("Error! 通讯错误 "),
         false,
         {field(0, 16, Enc::MagnitudeMulLast, 1, "通道值", "%1路:"),
          field(16, 3, Enc::Hundredths, 17, "频率", "AD%1频率"),
          field(19, 8, Enc::SignedPower, 20, "有功功率", "%1路有功:"),
          field(27, 8, Enc::SignedRatio, 28, "功率因数", "COS%1:"),
          field(35, 8, Enc::SignedPower, 36, "无功功率", "%1路无功:")}},
        {0x002B,
         0x0020,
         50,
         QStringLiteral("Error! 电量读取通讯错误 "),
         false,
         {field(0, 8, Enc::Energy, 44, "正向电量", "Kwh%1:"),
          field(16, 8, Enc::Energy, 52, "反向电量", "-Kwh%1:")}},
    };
    s.commands[3] = plain(QStringLiteral("Command5"), QStringLiteral("电量清零"),
                          QByteArray::fromHex("1000E000010200"
                                              "00"),
                          8, 16, QStringLiteral("10 E0 00 01 02 00 00=>"), true, rated());
    s.modes = modes(names({"Comv", "Comfzjz", "comzbzj", "Command5", "FraOrder", "Command4"}),
                    names({"ComPhaseAngle"}));
    return s;
}

AcPanel::Definition ac16ASpec() {
    AcPanel::Definition s = ac8Definition();
    s.panel = QStringLiteral("Ac16APanel");
    s.title = QStringLiteral("QD系列AP1000 16路交流采集模块(谐波)产品测试窗口");
    s.channels = 16;
    s.split = 8;
    s.rangeCaptions = {QStringLiteral("1-8路量程:"), QStringLiteral("9-16路量程:")};
    s.valuesHint = QStringLiteral("以上测量的谐波为每个通道的谐波总含量");
    s.blocks = {
        {0x0000,
         0x0020,
         0,
         QStringLiteral("Error! 通讯错误 "),
         false,
         {field(0, 16, Enc::Magnitude, 1, "通道值", "%1路:"),
          field(0x18, 3, Enc::Hundredths, 25, "频率", "AD%1频率:")}},
        {0x023C,
         0x0018,
         50,
         QStringLiteral("Error! 谐波读取通讯错误 "),
         false,
         {field(0, 16, Enc::Hundredths, 33, "谐波含量", "%1谐波含量:")}},
    };
    s.commands.removeLast(); // no energy clear
    s.commands[1].step.expected = 72;
    s.commands[1].step.marks = {{25, QStringLiteral(" 2路=>")}, {49, QStringLiteral(" 3路=>")}};
    s.channelButtons =
        numberButtons(QStringLiteral("ComV"), 1, 12, 1) + numberButtons(QStringLiteral("ComI"), 1, 4, 13);
    s.linearityFrames = true;
    return s;
}

AcPanel::Command zero1() {
    return plain(QStringLiteral("comi"), QStringLiteral("零点调试1"), cal::request(0x0A, 0x30), 38, 13,
                 QStringLiteral(" 0A 30 =>"), false);
}
AcPanel::Command zero2() {
    return plain(QStringLiteral("Comv"), QStringLiteral("零点调试2"), cal::request(0x0A, 0x31), 38, 13,
                 QStringLiteral(" CE 0A 31 =>"), false);
}

AcPanel::Definition ac24Definition() {
    AcPanel::Definition s;
    s.panel = QStringLiteral("Ac24Panel");
    s.title = QStringLiteral("QD系列AW1000 24路交流采集模块产品测试窗口");
    s.channels = 24;
    s.split = 12;
    s.rangeCaptions = {QStringLiteral("1-12路量程:"), QStringLiteral("13-24路量程:")};
    s.rangesFromSelection = false;
    s.rangeHint = QStringLiteral("注:量程参数请对照产品标签上的输入量程填入");
    s.text30Hint = false;
    s.blocks = {{0x0000,
                 0x0018,
                 0,
                 QStringLiteral("Error! 通讯错误 "),
                 false,
                 {field(0, 24, Enc::Magnitude, 1, "通道值", "%1路:")}}};
    s.commands = {
        zero1(),
        zero2(),
        plain(QStringLiteral("comzbzj"), QStringLiteral("额定值校正1"), cal::request(0x1A, 0x32), 38, 13,
              QStringLiteral(" 1A 32 =>"), true, rated()),
        plain(QStringLiteral("Command10"), QStringLiteral("额定值校正2"), cal::request(0x1A, 0x33), 38, 13,
              QStringLiteral(" 1A 33 =>"), true, rated()),
        channel(5, 13),
        phaseValue(),
    };
    s.channelButtons = buttons24();
    s.linearityFrames = true;
    s.linearityPoints = true;
    s.modes = modes(names({"comi", "Comv", "Comfzjz", "comzbzj", "Command10", "Command7", "FraOrder"}),
                    names({"ComPhaseAngle"}));
    return s;
}

AcPanel::Definition ac24HSpec() {
    AcPanel::Definition s = ac24Definition();
    s.panel = QStringLiteral("Ac24HPanel");
    s.linearityPoints = false;
    s.title = QStringLiteral("QD系列AX1000 24路交流采集模块(谐波)产品测试窗口");
    s.rangeHint.clear();
    s.text30Hint = true;
    s.valuesHint = QStringLiteral("以上测量的谐波为每个通道的谐波总含量");
    s.blocks = {
        {0x0000,
         0x0020,
         0,
         QStringLiteral("Error! 通讯错误 "),
         false,
         {field(0, 24, Enc::Magnitude, 1, "通道值", "%1路:"),
          field(0x18, 4, Enc::Hundredths, 25, "频率", "AD%1频率"),
          field(0x1C, 4, Enc::Count, 29, "相序", "AD%1相序")}},
        {0x023C,
         0x0018,
         50,
         QStringLiteral("Error! 谐波读取通讯错误 "),
         false,
         {field(0, 24, Enc::Hundredths, 33, "谐波含量", "%1谐波含量")}},
    };
    const QList<QPair<int, QString>> blanks = cal::blanksEvery12(48);
    s.commands = {
        plain(QStringLiteral("Comv"), QStringLiteral("额定置初值(不保存)"), cal::request(0x1A, 0x30), 30, 16,
              QStringLiteral(" CE 1A 30 ") + tail() + QStringLiteral(" =>"), false),
        plain(
            QStringLiteral("comzbzj"), QStringLiteral("所有额定值校正"), cal::request(0x1A, 0x31), 96, 16,
            QStringLiteral("01 CE 1A 31 ") + tail() + QStringLiteral(" =>"), true, rated(),
            {{25, QStringLiteral(" 2路=>")}, {49, QStringLiteral(" 3路=>")}, {73, QStringLiteral(" 4路=>")}}),
        plain(QStringLiteral("Command11"), QStringLiteral("额定值校正1-12路"), cal::request(0x1A, 0x32), 48,
              16, QStringLiteral("01 CE 1A 32 ") + tail() + QStringLiteral(" =>"), true,
              QStringLiteral("你确定要校准1-12路额定值吗？按ENTER确认"), blanks),
        plain(QStringLiteral("Command10"), QStringLiteral("额定值校正13-24路"), cal::request(0x1A, 0x33), 48,
              19, QStringLiteral("CE 1A 33 ") + tail() + QStringLiteral(" =>"), true, rated(), blanks),
        channel(5, 16),
        zero1(),
        phaseValue(),
    };
    s.modes = modes(names({"Comv", "Comfzjz", "comzbzj", "Command10", "FraOrder"}),
                    names({"comi", "Command7", "ComPhaseAngle"}));
    return s;
}

AcPanel::Definition ac14Definition() {
    AcPanel::Definition s = ac24Definition();
    s.panel = QStringLiteral("Ac14Panel");
    s.linearityPoints = false;
    s.title = QStringLiteral("QD系列AN1000 14路交流采集模块产品测试窗口");
    s.channels = 14;
    s.split = 7;
    s.rangeCaptions = {QStringLiteral("1-7路量程:"), QStringLiteral("8-14路量程:")};
    s.rangeHint = QStringLiteral("请在文本框中输入实际量程(量程值详见产品标签)");
    s.blocks = {
        {0x0000,
         0x0015,
         0,
         QStringLiteral("Error! 通讯错误 "),
         false,
         {field(0, 14, Enc::Magnitude, 1, "通道值", "%1路:"),
          field(0x0E, 7, Enc::MaskedHundredths, 15, "频率", "频率%1:")}},
        // The block-A error text must not stay: the box is emptied before block B.
        {0x0024,
         0x000E,
         0,
         QStringLiteral("Error! 通讯错误 "),
         true,
         {field(0, 14, Enc::SignedGroup, 22, "辅助值", "D%1:")}},
    };
    s.commands = {
        plain(QStringLiteral("comi"), QStringLiteral("零点调试1"), cal::request(0x0A, 0x30), 42, 10,
              QStringLiteral(" 0A 30 =>"), false),
        plain(QStringLiteral("comzbzj"), QStringLiteral("额定值校正1-7"), cal::request(0x1A, 0x32), 21, 13,
              QStringLiteral(" 1A 32 =>"), true, rated()),
        plain(QStringLiteral("Command10"), QStringLiteral("额定值校正8-14"), cal::request(0x1A, 0x33), 21, 13,
              QStringLiteral(" 1A 33 =>"), true, rated()),
        channel(5, 13),
        phaseValue(),
        zero2(),
    };
    // The port toggle works the other way round here: only in read mode.
    s.modes = modes(names({"comi", "Comfzjz", "comzbzj", "Command10", "Command7", "FraOrder"}),
                    names({"Comv", "ComPhaseAngle"}));
    s.modes.setupDisables = {QStringLiteral("Command4")};
    s.modes.readEnables = {QStringLiteral("Command4")};
    s.modes.loadDisables << QStringLiteral("Command4");
    return s;
}

} // namespace

Ac8Panel::Ac8Panel(const PanelEnv& env) : AcPanel(env, ac8Definition()) {
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraModel"), QStringLiteral("型号"));
    auto* check2 = new QCheckBox(QStringLiteral("AH1005勾选"), frame);
    check2->setObjectName(QStringLiteral("Check2"));
    frame->layout()->addWidget(check2);
    connect(check2, &QCheckBox::clicked, this, [this](bool ticked) {
        setTextOf(QStringLiteral("Label3(0)"),
                  ticked ? QStringLiteral("1,5路量程") : QStringLiteral("1-4路量程"));
        setTextOf(QStringLiteral("Label3(1)"),
                  ticked ? QStringLiteral("2-4,6-8路量程") : QStringLiteral("5-8路量程"));
    });
    load();
}

double Ac8Panel::groupRange(int channel) const {
    auto* check2 = findChild<QCheckBox*>(QStringLiteral("Check2"));
    if (check2 && check2->isChecked())
        return rangeValue(channel == 1 || channel == 5 ? QStringLiteral("Text1(0)")
                                                       : QStringLiteral("Text1(1)"));
    return AcPanel::groupRange(channel);
}

Ac16Panel::Ac16Panel(const PanelEnv& env) : AcPanel(env, ac16Definition()) {
    load();
}
Ac16APanel::Ac16APanel(const PanelEnv& env) : AcPanel(env, ac16ASpec()) {
    load();
}
Ac24Panel::Ac24Panel(const PanelEnv& env) : AcPanel(env, ac24Definition()) {
    load();
}
Ac24HPanel::Ac24HPanel(const PanelEnv& env) : AcPanel(env, ac24HSpec()) {
    load();
}
Ac14Panel::Ac14Panel(const PanelEnv& env) : AcPanel(env, ac14Definition()) {
    load();
}

// ---- registration ----

namespace {
constexpr auto kPortToggle4 = "Command4";
template <class Panel> QString acKind(const char* name, const char* toggle) {
    return registerPanel({.name = QString::fromLatin1(name),
                          .skeleton = {.portToggle = QString::fromLatin1(toggle)},
                          .create = [](const PanelEnv& env) -> TestPanel* { return new Panel(env); }});
}
const QString kAc8 = acKind<Ac8Panel>("Ac8Panel", kPortToggle4);
const QString kAc16 = acKind<Ac16Panel>("Ac16Panel", kPortToggle4);
const QString kAc16A = acKind<Ac16APanel>("Ac16APanel", kPortToggle4);
const QString kAc24 = acKind<Ac24Panel>("Ac24Panel", "");
const QString kAc24H = acKind<Ac24HPanel>("Ac24HPanel", "");
const QString kAc14 = acKind<Ac14Panel>("Ac14Panel", kPortToggle4);
} // namespace

} // namespace qd
