/*
 * Builds an AC acquisition module's test panel from a Definition. It adds two range boxes, a value
 * section per field, and one poll read per block whose decoder fills that block's boxes. It also
 * adds a calibration command frame, channel buttons, optional disabled linearity frames and the
 * modes. Decoding reads the range boxes each time a reply arrives, so a changed range applies from
 * the next reply on. groupRange picks one of the two range boxes by comparing the channel number
 * with def_.split.
 */
#include "panels/framework/shared/AcPanel.h"

#include "core/ValueHelpers.h"
#include "panels/framework/shared/AcEncodings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QPalette>
#include <QPushButton>

namespace qd {

AcPanel::AcPanel(const PanelEnv& env, const Definition& def)
    : TestPanel(env, def.panel, def.title), def_(def) {
    addRangeBoxes({QStringLiteral("Text1(0)"), QStringLiteral("Text1(1)")},
                  {QStringLiteral("Label3(0)"), QStringLiteral("Label3(1)")}, def.rangeCaptions,
                  def.rangeDefaults, def.rangeUnits, def.rangeHint);
    if (def.hintBox == HintBox::Text30) {
        // The hint occupies value box 0, marked as text rather than a measurement, and is widened
        // to fit the sentence.
        QList<QPair<int, QString>> hint{{0, QString()}};
        addValueSection(QString(), hint, Measure{.kind = Kind::Text}, 1);
        setTextOf(QStringLiteral("Text3(0)"), QStringLiteral("根据产品标签在量程框中输入实际量程值"));
        valueBox(0)->setMaximumWidth(QWIDGETSIZE_MAX);
        valueBox(0)->setMinimumWidth(320);
    }

    QList<PollRead> reads;
    for (const Block& block : def.blocks) {
        // Sections in register-map order.
        for (const Field& f : block.fields) {
            QList<QPair<int, QString>> boxes;
            // Each field spans f.n consecutive boxes starting at f.box; the caption's placeholder
            // becomes the 1-based channel number.
            for (int j = 0; j < f.n; ++j)
                boxes.append({f.box + j, f.caption.arg(j + 1)});
            addValueSection(f.title, boxes, f.what, 4);
        }
        PollRead read;
        read.start = block.start;
        read.count = block.count;
        read.pauseBeforeMs = block.pauseBeforeMs;
        read.errorText = block.errorText;
        read.clearLogBefore = block.log == LogBefore::Cleared;
        // The block is captured by value, so the decoder keeps its own copy of the field list.
        read.decode = [this, block](const QByteArray& reply, bool) {
            for (const Field& f : block.fields) {
                for (int j = 0; j < f.n; ++j) {
                    // An energy value spans two registers; every other encoding spans one.
                    const int words = f.enc == Enc::Energy ? 2 : 1;
                    // Three bytes precede the register data and each register is two bytes. For
                    // reg 4 and j = 1 of an energy field, at = 3 + 2 × (4 + 2 × 1) = 15.
                    const int at = 3 + 2 * (f.reg + words * j);
                    QString text;
                    if (f.enc == Enc::Energy)
                        text = ac::energy(replyByte(reply, at), replyByte(reply, at + 1),
                                          replyByte(reply, at + 2), replyByte(reply, at + 3));
                    else
                        text = decodeField(f, j, replyByte(reply, at), replyByte(reply, at + 1));
                    if (QLineEdit* box = valueBox(f.box + j)) {
                        box->setText(text);
                        // Only non-negative texts reset the text colour to black; a text starting
                        // with "-" leaves the box's colour as it was.
                        if (!text.startsWith(QLatin1Char('-'))) {
                            QPalette pal = box->palette();
                            pal.setColor(QPalette::Text, Qt::black);
                            box->setPalette(pal);
                        }
                    }
                }
            }
        };
        reads.append(read);
    }
    // All reads are handed over at once, in block order.
    setReads(reads);
    if (!def.valuesHint.isEmpty()) {
        QList<QPair<int, QString>> none;
        // A section with no boxes, carrying only the hint text.
        addValueSection(def.valuesHint, none);
    }

    // Calibration commands.
    QGroupBox* frame = addCommandFrame(QStringLiteral("FraCal"), QStringLiteral("校准命令"));
    // Channel numbers 25 and above are refused by every panel of the family (the rows' default limit).
    for (const CommandRow& c : def.commands)
        addCommand(frame, c);
    addCommandBox(frame, QStringLiteral("1"));
    addLineEdit(frame, QStringLiteral("Txt_Phase"), QStringLiteral("20"), QStringLiteral("相位值:"));
    addButton(frame, QStringLiteral("ComPhaseAngle"), QStringLiteral("相位调试"), {});
    auto* manual = new QCheckBox(QStringLiteral("相位手动"), frame);
    manual->setObjectName(QStringLiteral("Check_Phase"));
    frame->layout()->addWidget(manual);

    for (const auto& [name, caption, writes] : def.channelButtons)
        addChannelButton(name, caption, writes);

    if (def.linearity != Linearity::None) {
        // Present for the family's look; no mode of these panels enables them.
        auto* volt = addCommandFrame(QStringLiteral("Fravolt"), QStringLiteral("电压线性点"));
        auto* comVolt = new QComboBox(volt);
        comVolt->setObjectName(QStringLiteral("ComVolt"));
        volt->layout()->addWidget(comVolt);
        auto* line = addCommandFrame(QStringLiteral("Fraline"), QStringLiteral("电流线性点"));
        auto* comCurren = new QComboBox(line);
        comCurren->setObjectName(QStringLiteral("ComCurren"));
        line->layout()->addWidget(comCurren);
        // Other linearity settings leave both lists empty.
        if (def.linearity == Linearity::TestPoints) {
            comVolt->addItems(
                {QStringLiteral("100"), QStringLiteral("50"), QStringLiteral("20"), QStringLiteral("0 ")});
            comCurren->addItems({QStringLiteral("100"), QStringLiteral("70"), QStringLiteral("50"),
                                 QStringLiteral("20"), QStringLiteral("10"), QStringLiteral("5   "),
                                 QStringLiteral("0")});
        }
        volt->setEnabled(false);
        line->setEnabled(false);
    }

    setModes(def.modes);
    if (def.ranges == Ranges::FromSelection)
        setRangesFromSelection(QStringLiteral("Text1(0)"), QStringLiteral("Text1(1)"));
}

double AcPanel::groupRange(int channel) const {
    // Channels up to def_.split read the first range box and later ones the second; with split 3,
    // channel 4 uses Text1(1).
    return rangeValue(channel <= def_.split ? QStringLiteral("Text1(0)") : QStringLiteral("Text1(1)"));
}

QString AcPanel::decodeField(const Field& f, int j, int hi, int lo) const {
    // Both ranges are read on every call, though only SignedPower uses them directly.
    const double r0 = rangeValue(QStringLiteral("Text1(0)"));
    const double r1 = rangeValue(QStringLiteral("Text1(1)"));
    switch (f.enc) {
    case Enc::Magnitude:
        // j + 1 turns the field's 0-based position into the channel number that groupRange
        // expects.
        return ac::magnitude(hi, lo, groupRange(j + 1));
    case Enc::MagnitudeMulLast:
        return ac::magnitudeMulLast(hi, lo, groupRange(j + 1));
    case Enc::Hundredths:
        return ac::hundredths(hi, lo);
    case Enc::MaskedHundredths:
        return ac::maskedHundredths(hi, lo);
    case Enc::Count:
        return ac::count(hi, lo);
    case Enc::SignedPower:
        // The power scale is the product of the two ranges.
        return ac::signedScaled(hi, lo, r1 * r0);
    case Enc::SignedRatio:
        return ac::signedScaled(hi, lo, 1.0);
    case Enc::SignedGroup:
        return ac::signedScaled(hi, lo, groupRange(j + 1));
    // The poll decoder handles energy fields from four bytes and never passes them here; this case
    // yields an empty text.
    case Enc::Energy:
        break;
    }
    return {};
}

} // namespace qd
