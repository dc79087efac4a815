/*
 * Builds and drives a two-half isolated DC test panel: one range box per half, radio options that
 * switch the module between setup and read mode, helper rows for calibration frames, and a
 * zero-suppression write. Channels up to `halves_.split` belong to the first half (Text1, voltage)
 * and the rest to the second (Text2, current), both for coefficients and for how values are
 * described. Register writes are packed as function-6 calibration steps and handed to
 * `runCalibration`. Opening or closing the port waits for the serial link to be free and switches
 * the mode before the port changes state.
 */
#include "panels/dc/DcIsolatedPanel.h"

#include "core/Format.h"
#include "core/Prompts.h"
#include "core/ValueHelpers.h"
#include "link/SerialLink.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

namespace qd {

DcIsolatedPanel::DcIsolatedPanel(const PanelEnv& env, const QString& panelName, const QString& title,
                                 const Halves& halves)
    : TestPanel(env, panelName, title), halves_(halves) {
    addRangeBoxes({QStringLiteral("Text1"), QStringLiteral("Text2")},
                  {QStringLiteral("Label_Text1"), QStringLiteral("Label_Text2")},
                  {halves.firstCaption, halves.secondCaption}, {QStringLiteral("5"), QStringLiteral("5")}, {},
                  halves.hint);
    text1_ = findChild<QLineEdit*>(QStringLiteral("Text1"));
    text2_ = findChild<QLineEdit*>(QStringLiteral("Text2"));
    setRangesFromSelection(QStringLiteral("Text1"), QStringLiteral("Text2"));
}

// The range text of the channel's half is parsed for its leading number; for example, with a split
// of 4, channel 5 reads Text2.
double DcIsolatedPanel::coefficient(int channel) const {
    return fmt::leadingNumber((channel <= halves_.split ? text1_ : text2_)->text());
}

// Channels are numbered from `first`; for example, with first=9, channels=8 and split=4,
// Text3(9..12) are voltages and Text3(13..16) are currents, checked against Text1 and Text2 only
// when `againstRange` is set.
void DcIsolatedPanel::describeHalves(int first, int channels, bool againstRange) {
    QStringList voltages, currents;
    for (int c = 1; c <= channels; ++c)
        (c <= halves_.split ? voltages : currents) << QStringLiteral("Text3(%1)").arg(first + c - 1);
    describe(voltages, {.kind = Kind::Voltage, .range = againstRange ? QStringLiteral("Text1") : QString()});
    describe(currents, {.kind = Kind::Current, .range = againstRange ? QStringLiteral("Text2") : QString()});
}

QRadioButton* DcIsolatedPanel::addModeOption(const QString& name, const QString& caption) {
    auto* frame1 = findChild<QGroupBox*>(QStringLiteral("Frame1"));
    auto* option = new QRadioButton(caption, frame1);
    option->setObjectName(name);
    frame1->layout()->addWidget(option);
    return option;
}

QRadioButton* DcIsolatedPanel::option(const QString& name) const {
    return qobject_cast<QRadioButton*>(control(name));
}

void DcIsolatedPanel::addRow(QGroupBox* frame, const QList<QWidget*>& widgets) {
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // An empty grid puts its first row at 0; otherwise the new row goes below every row already
    // used.
    const int row = grid->count() == 0 ? 0 : grid->rowCount();
    for (int k = 0; k < widgets.size(); ++k)
        grid->addWidget(widgets[k], row, k);
}

QPushButton* DcIsolatedPanel::addRowButton(QGroupBox* frame, const QList<QWidget*>& before,
                                           const QString& name, const QString& caption,
                                           std::function<void()> onClick) {
    QPushButton* button = addButton(frame, name, caption, std::move(onClick));
    // `addButton` has already placed the button in the frame's layout, so it is taken out and set
    // as the last column of the new row.
    frame->layout()->removeWidget(button);
    addRow(frame, QList<QWidget*>(before) << button);
    return button;
}

void DcIsolatedPanel::addZeroSuppression(QGroupBox* frame) {
    auto* caption = addLabel(frame, QStringLiteral("Label_Texta"), QStringLiteral("零点值写入值:"));
    auto* texta = new QLineEdit(QStringLiteral("10"), frame);
    texta->setObjectName(QStringLiteral("Texta"));
    texta->setMaximumWidth(80);
    addRow(frame, {caption, texta, addLabel(frame, QStringLiteral("Label_Texta_unit"), QStringLiteral("%"))});
    // The button is placed by `addButton` itself, outside the label/field row above.
    addButton(frame, QStringLiteral("Command25"), QStringLiteral("零点屏蔽设定"),
              [this] { writeZeroSuppression(); });
}

void DcIsolatedPanel::addHint(QGroupBox* frame, const QString& name, const QString& text) {
    auto* hint = addLabel(frame, name, text);
    hint->setWordWrap(true);
    auto* grid = qobject_cast<QGridLayout*>(frame->layout());
    // The hint takes a row of its own and spans three columns so that wrapped text is not squeezed
    // into the first column.
    grid->addWidget(hint, grid->count() == 0 ? 0 : grid->rowCount(), 0, 1, 3);
}

CalibrationStep DcIsolatedPanel::registerWrite(int reg, int value, int expected, double timeout,
                                               const QString& log, bool addCount, const QString& confirmText,
                                               const QString& confirmTitle) const {
    CalibrationStep step;
    // The request is function 6, then the register and the value as big-endian words; for example,
    // reg 0x00EE and value 10 give 06 00 EE 00 0A.
    step.request = QByteArray(1, '\x06');
    for (int word : {reg, value}) {
        step.request.append(static_cast<char>(word >> 8));
        step.request.append(static_cast<char>(word & 0xFF));
    }
    step.expected = expected;
    step.timeout = timeout;
    step.log = log;
    step.addCount = addCount;
    step.confirmText = confirmText;
    // An empty title leaves the step's default confirm title in place.
    if (!confirmTitle.isEmpty()) step.confirmTitle = confirmTitle;
    return step;
}

void DcIsolatedPanel::writeZeroSuppression() {
    // The value must fit the 16-bit word that `registerWrite` packs.
    const auto value = wholeInRange(textOf(QStringLiteral("Texta")), 0, 65535);
    if (!value) {
        inform(this, QStringLiteral("零点屏蔽值应为0到65535之间的整数！"), QStringLiteral("提示"));
        return;
    }
    runCalibration(registerWrite(0x00EE, *value, 8, 13, QStringLiteral(" 00 EE=>"), true,
                                 QStringLiteral("你确定要更新零点屏蔽值吗？按ENTER确认"),
                                 QStringLiteral("零点屏蔽设定")));
}

void DcIsolatedPanel::onPortToggle() {
    if (link().taken()) {
        // A tick or command holds the port: the toggle follows once it is free.
        if (toggleQueued_) return;
        // The flag keeps repeated toggles from stacking more than one pending retry.
        toggleQueued_ = true;
        connect(
            &link(), &SerialLink::released, this,
            [this] {
                // Deferring to the event loop lets the code that released the port finish before
                // the toggle takes it again.
                QTimer::singleShot(0, this, [this] {
                    toggleQueued_ = false;
                    if (!closing()) onPortToggle();
                });
            },
            Qt::SingleShotConnection);
        return;
    }
    QRadioButton* setup = option(QStringLiteral("Option1"));
    QRadioButton* read = option(QStringLiteral("Option2"));
    // Closing the port: the module is put into setup mode first, while the port is still open to
    // carry that.
    if (link().portOpen()) {
        setup->setChecked(true);
        enterSetupMode();
        // A failed pause stops here and leaves the port open.
        if (!pause(50)) return;
        link().setPortOpen(false);
        setup->setEnabled(false);
        read->setEnabled(false);
        return;
    }
    read->setChecked(true);
    enterReadMode();
    if (auto* option3 = findChild<QRadioButton*>(QStringLiteral("Option3"));
        option3 && option3->isChecked()) {
        // An exclusive group keeps one option checked; it lets go for the moment it takes to clear this one.
        if (QButtonGroup* group = option3->group()) {
            group->setExclusive(false);
            option3->setChecked(false);
            group->setExclusive(true);
        } else {
            option3->setAutoExclusive(false);
            option3->setChecked(false);
            option3->setAutoExclusive(true);
        }
    }
    if (!pause(50)) return;
    // The port is opened only after read mode is set and Option3 is cleared.
    if (!link().setPortOpen(true)) {
        // No polling on a port that did not open.
        setup->setChecked(true);
        enterSetupMode();
        inform(this, link().errorString(), appTitle(), Prompts::Icon::Warning);
        return;
    }
    // Both mode options are usable only while the port is open.
    setup->setEnabled(true);
    read->setEnabled(true);
}

} // namespace qd
