/*
 * Builds the customer test panel for the 12-channel isolated DC modules on top of DcIsolatedPanel.
 * Boxes 0-11 show signed values at 1/100000, boxes 12-23 show values at 1/10000 and boxes 24-35
 * show the converters' raw counts. On every poll tick, each row is filled by one register read
 * whose decoder writes channel c into its row's box. The first two rows are scaled by the
 * per-channel coefficient(c); the raw counts are not. Calibration, energy clear and zero
 * suppression buttons are added, but the calibration pair stays disabled after load() and in the
 * customer read mode, which the panel enters at the end of construction.
 */
#include "panels/dc/Dc12Panel.h"

#include "core/ValueHelpers.h"
#include "panels/framework/shared/AcEncodings.h"
#include "panels/framework/shared/DcEncodings.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPalette>
#include <QRadioButton>

namespace qd {
namespace {
const QString kName = QStringLiteral("Dc12Panel");

// Gives the twelve (box index, caption) pairs of one row, starting at first: channelBoxes(12)
// yields boxes 12-23 captioned "1路:" to "12路:".
QList<QPair<int, QString>> channelBoxes(int first) {
    QList<QPair<int, QString>> boxes;
    for (int c = 1; c <= 12; ++c)
        boxes.append({first + c - 1, QStringLiteral("%1路:").arg(c)});
    return boxes;
}
} // namespace

Dc12Panel::Dc12Panel(const PanelEnv& env)
    : DcIsolatedPanel(env, kName, QStringLiteral("QD-6312 12路全隔离直流产品测试窗口"),
                      {.split = 6,
                       .firstCaption = QStringLiteral("1-6计算数据:"),
                       .secondCaption = QStringLiteral("7-12计算数据:")}) {
    // An untitled section with no boxes, used only to hold the customer and unit labels on its
    // grid.
    QGroupBox* info = addValueSection(QString(), {});
    auto* infoGrid = qobject_cast<QGridLayout*>(info->layout());
    infoGrid->addWidget(addLabel(info, QStringLiteral("Label_customer"), QStringLiteral("客户用")), 0, 0);
    infoGrid->addWidget(addLabel(info, QStringLiteral("Label_unit"), QStringLiteral("单位：功率：W")), 0, 1);
    addValueSection(QStringLiteral("极性十万分之一"), channelBoxes(0), 6);
    addValueSection(QStringLiteral("万分之一分辨率"), channelBoxes(12), 6);
    addValueSection(QStringLiteral("AD原始数值"), channelBoxes(24), Measure{.kind = Kind::RawCount}, 6);
    describeHalves(0, 12);
    describeHalves(12, 12);

    // Reads 1 and 3 fetch 24 registers but only the first 12 count: a reply of 29 bytes is enough. Each
    // waits for the 53 bytes a whole reply holds, so a module that sends it all is never waited out.
    setReads({
        {.start = 0x0036,
         .count = 24,
         .timeout = 5,
         .accept = Accept::AtLeast,
         .atLeast = 29,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Channel c sits at reply bytes 1+2c and 2+2c, so channel 1 takes bytes 3-4 and
                 // channel 12 takes bytes 25-26, all inside the 29-byte minimum.
                 for (int c = 1; c <= 12; ++c)
                     valueBox(c - 1)->setText(dc::signedDisplay(replyByte(reply, 1 + 2 * c),
                                                                replyByte(reply, 2 + 2 * c), coefficient(c),
                                                                100000, 5));
             }},
        {.start = 0x0000,
         .count = 12,
         .timeout = 3,
         .accept = Accept::AtLeast,
         .decode =
             [this](const QByteArray& reply, bool) {
                 for (int c = 1; c <= 12; ++c)
                     valueBox(11 + c)->setText(ac::magnitude(replyByte(reply, 1 + 2 * c),
                                                             replyByte(reply, 2 + 2 * c), coefficient(c)));
             }},
        {.start = 0x2000,
         .count = 24,
         .timeout = 5,
         .accept = Accept::AtLeast,
         .atLeast = 29,
         .decode =
             [this](const QByteArray& reply, bool) {
                 // Register c-1 of the reply gives channel c's raw count, which is written
                 // unscaled; the text colour is set back to black on every decode.
                 for (int c = 1; c <= 12; ++c) {
                     QLineEdit* box = valueBox(23 + c);
                     box->setText(QString::number(replyWord(reply, c - 1)));
                     QPalette pal = box->palette();
                     pal.setColor(QPalette::Text, Qt::black);
                     box->setPalette(pal);
                 }
             }},
    });

    QGroupBox* frame = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    addCommand(frame,
               {.name = "Command11",
                .caption = "额定值校准",
                .step = {.request = cal::request(0x1A, 0x32),
                         .expected = 8,
                         .timeout = 25,
                         .confirmText = cal::ratedConfirm(),
                         .log = QStringLiteral(" CE 1A 32 ") + cal::tailHex() + QStringLiteral("=>")}});
    // The module logs its zero step so, code and group swapped and under another group than the one sent.
    addCommand(frame, {.name = "comi",
                       .caption = "零点调试",
                       .step = {.request = cal::request(0x0A, 0x30),
                                .expected = 8,
                                .timeout = 25,
                                .log = " 30 1A=>",
                                .addCount = false}});
    addEnergyClear(frame, EnergyClear{});
    addZeroSuppression(frame);

    // The four options only switch the timers; this customer panel never enables its calibration.
    setModes({.loadDisables = {QStringLiteral("Command11"), QStringLiteral("comi")}});
    QRadioButton* customerRead =
        addModeOption(QStringLiteral("Option4"), QStringLiteral("开始读数,停止修改"));
    QRadioButton* customerSetup =
        addModeOption(QStringLiteral("Option3"), QStringLiteral("停止读数,开始修改"));
    connect(customerRead, &QRadioButton::clicked, this, [this] { enterCustomerReadMode(); });
    connect(customerSetup, &QRadioButton::clicked, this, [this] { enterSetupMode(); });
    load();
    setPollInterval(100);
    // setChecked does not emit clicked, so read mode is entered explicitly; because this comes
    // after load(), it has the last word on which controls are enabled.
    customerRead->setChecked(true);
    enterCustomerReadMode();
}

// Read mode is followed by disabling the calibration pair; the disabling comes last, so nothing
// enterReadMode() enables can leave those two buttons active.
void Dc12Panel::enterCustomerReadMode() {
    enterReadMode();
    setEnabledOf({QStringLiteral("Command11"), QStringLiteral("comi")}, false);
}

namespace {
// Registering at static initialisation makes the panel available under kName; the skeleton polls
// every 300 ms, names Labtx1 as the sent counter and uses Command16 as the port toggle.
const QString kKind = registerPanel({
    .name = kName,
    .skeleton = {.pollMs = 300,
                 .sentCounter = Skeleton::Counter::Labtx1,
                 .portToggle = QStringLiteral("Command16")},
    .create = [](const PanelEnv& env) -> TestPanel* { return new Dc12Panel(env); },
});
} // namespace

} // namespace qd
