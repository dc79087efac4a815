/*
 * Calibration commands of the test panel. Each one reads its arguments from named boxes (mostly
 * checkoutsendtxt) and refuses bad input with a message. It then notes its inputs in the command
 * trail, sends one exchange and shows the reply in the debug box. runCalibration is the shared
 * path for a single logged request, and the channel and phase commands build a step and hand it to
 * it. registerCalibrationArgs checks a register code and its factor against the codes given by
 * setRegisterCodes, and runRegisterCalibration sends them. The build methods add channel, phase
 * and linearity controls that enable and disable one another by object name.
 */
#include "link/Guards.h"
#include "core/CalibrationRecord.h"
#include "core/Prompts.h"
#include "core/Format.h"
#include "panels/framework/TestPanel.h"
#include "core/ValueHelpers.h"
#include "panels/framework/AutoVerify.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLayout>
#include <QPushButton>

namespace qd {

// Confirms only when the step has confirmation text; a declined confirmation or a closing panel
// sends nothing. The log line is written before the exchange, so the dump below lands after it.
void TestPanel::runCalibration(const CalibrationStep& step) {
    if (!step.confirmText.isEmpty() && !confirm(this, step.confirmText, step.confirmTitle)) return;
    if (!beginCommand()) return;
    if (!step.noLog) logSet(addressText() + step.log);
    const Reply answer = exchange(step.request, {.expect = step.expected, .timeout = step.timeout});
    // The exchange can outlast the panel; returning here keeps the handler away from widgets of a
    // panel that is going.
    if (closing()) return;
    const QByteArray& reply = answer.bytes;
    if (reply.isEmpty()) {
        // The module had its whole time and said nothing (not a wait cut short or a port gone).
        if (!step.silenceText.isEmpty())
            logSet(step.silenceText);
        else if (answer.outcome == Outcome::TimedOut && step.silenceAppend)
            logAppend(*step.silenceAppend);
        // On silence the reply count and dump are left as they were.
        return;
    }
    // addCount adds this reply's length to the count shown; otherwise the count is replaced by it.
    if (step.addCount)
        addReplyCount(static_cast<int>(reply.size()));
    else
        setReplyCount(static_cast<int>(reply.size()));
    // The dump covers dumpCount bytes when it is 0 or more, else the expected length.
    logAppend(cal::dumpWithMarks(reply, step.dumpCount >= 0 ? step.dumpCount : step.expected, step.marks,
                                 step.spacing));
}

// The channel is the leading number of checkoutsendtxt; below 0 or at least `limit` the command
// quietly does nothing. Rounding is half-even: "2.5" goes out as channel 2, "3.5" as 4.
void TestPanel::runChannelCalibration(int limit, int expected, double timeout,
                                      CalibrationStep::Spacing spacing) {
    const QString box = textOf(QStringLiteral("checkoutsendtxt"));
    const double c = fmt::leadingNumber(box);
    if (c >= limit || c < 0) return;
    const int channel = static_cast<int>(fmt::roundHalfEven(c));
    CommandTrail::of(this).note(QStringLiteral("checkoutsendtxt"), box);
    CalibrationStep step;
    step.request = cal::request(0x1A, static_cast<quint8>(channel));
    step.expected = expected;
    step.timeout = timeout;
    // The log shows the box as typed, not the rounded channel.
    step.log = QStringLiteral(" 1A  =>") + box;
    step.spacing = spacing;
    runCalibration(step);
}

void TestPanel::runPhaseValue(int expected, double timeout) {
    // An empty box or "abc" would otherwise go out as phase 0, and "1.5" as a rounded byte.
    const auto p = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 255);
    if (!p) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    CommandTrail::of(this).note(QStringLiteral("Txt_Phase"), textOf(QStringLiteral("Txt_Phase")));
    CalibrationStep step;
    // The phase byte is followed by the second byte of guard::kCalibrationTail.
    step.request = cal::requestWith(0x1A, 0x37, {*p, guard::kCalibrationTail[1]});
    step.expected = expected;
    step.timeout = timeout;
    // With noLog the dump is appended to whatever the debug box already holds, and the reply count
    // is replaced.
    step.noLog = true;
    step.addCount = false;
    runCalibration(step);
}

namespace {
const QString kCodeError = QStringLiteral("请在校验值栏内输入准确的校验值！");
}

// Accepts exactly 2 characters (a bare code) or 2 + factorDigits (code and typed factor); with
// factorDigits 6, "6c" or "6c400000". Codes match case-insensitively because the text is
// lower-cased first.
std::optional<TestPanel::RegisterArgs> TestPanel::registerCalibrationArgs(int factorDigits, RegisterForm form) {
    const QString text = textOf(QStringLiteral("checkoutsendtxt"));
    if (text.size() != 2 && text.size() != 2 + factorDigits) {
        inform(this, kCodeError, QStringLiteral("错误提示"), Prompts::Icon::Critical);
        return std::nullopt;
    }
    const QString lower = text.toLower();
    const QString code = lower.left(2);
    const RegisterCode* found = nullptr;
    // If a code is listed twice, the last entry wins.
    for (const RegisterCode& c : registerCodes_)
        if (c.code == code) found = &c;
    bool hexFactor = true;
    // An empty remainder counts as hex, so a bare code passes this check.
    for (const QChar ch : lower.mid(2))
        hexFactor = hexFactor && QStringLiteral("0123456789abcdef").contains(ch);
    // Only this panel's codes with hex digits: anything else would go out as a zero factor.
    if (!found || !hexFactor) {
        inform(this, kCodeError, QStringLiteral("错误提示"), Prompts::Icon::Critical);
        return std::nullopt;
    }
    // factorDigits 6 gives "400000", 4 gives "4000".
    const QString unity = QStringLiteral("40") + QString(factorDigits - 2, QLatin1Char('0'));
    QString factor;
    QByteArray factorOut; // the factor bytes as sent
    // A bare code takes its factor from the measured box and its rating box via VItoverifyhex; a
    // result of "0" ends with nullopt and no message of its own.
    if (text.size() == 2) {
        if (codesWithoutMeasurement_.contains(code) || found->measuredBox.isEmpty()) {
            inform(this, QStringLiteral("单相模块没有该通道的测量值，请用U或I通道校正！"),
                   QStringLiteral("错误提示"), Prompts::Icon::Critical);
            return std::nullopt;
        }
        factor = VItoverifyhex(this, textOf(found->measuredBox), textOf(found->rangeBox));
        // The record keeps what the factor was computed from.
        CommandTrail& trail = CommandTrail::of(this);
        trail.note(found->measuredBox, textOf(found->measuredBox));
        trail.note(found->rangeBox, textOf(found->rangeBox));
        if (factor == QLatin1String("0")) return std::nullopt;
        // Cut to the panel's width only in its six-digit form; a factor that needs more is refused.
        const auto bytes = factorBytes(factor, factorDigits);
        if (!bytes && !form.sendsTail) {
            inform(this, kFactorOutOfRange, QStringLiteral("错误提示"), Prompts::Icon::Critical);
            return std::nullopt;
        }
        // With sendsTail and a factor that does not fit, zero bytes of the panel's width are
        // returned; runRegisterCalibration sends no factor bytes in that form.
        factorOut = bytes.value_or(QByteArray(factorDigits / 2, '\0'));
    } else if (lower.mid(2) == unity) {
        CommandTrail::of(this).note(QStringLiteral("checkoutsendtxt"), text);
        setTextOf(QStringLiteral("checkoutsendtxt"), form.keepsCase ? text.left(2) : code);
        factor = unity;
    } else {
        CommandTrail::of(this).note(QStringLiteral("checkoutsendtxt"), text);
        setTextOf(QStringLiteral("checkoutsendtxt"), text.left(2));
        factor = lower.mid(2);
    }
    // A typed factor has the panel's width already.
    if (factorOut.isEmpty()) {
        // Each pair of hex digits gives one byte: "400000" gives 0x40 0x00 0x00.
        for (int k = 0; k < factorDigits / 2; ++k)
            factorOut.append(static_cast<char>(factor.mid(2 * k, 2).toInt(nullptr, 16)));
    }
    return RegisterArgs{.code = static_cast<quint8>(code.toInt(nullptr, 16)), .factor = factorOut};
}

// With sendsTail the request ends at the code byte; otherwise the factor bytes follow it. The
// reply length and dump replace the count and log even when nothing came back.
void TestPanel::runRegisterCalibration(int factorDigits, int expected, double timeout, RegisterForm form) {
    const auto args = registerCalibrationArgs(factorDigits, form);
    if (!args) return;
    if (!beginCommand()) return;
    const QByteArray request = form.sendsTail ? cal::request(0x1A, args->code)
                                              : cal::requestWith(0x1A, args->code, {}) + args->factor;
    const QByteArray reply = exchange(request, expected, timeout);
    if (closing()) return;
    setReplyCount(static_cast<int>(reply.size()));
    logSet(fmt::dumpBytes(reply, expected));
}

// Only a bare two-character code gets the unity factor; with factorDigits 4, "6c" becomes
// "6c4000". Anything else leaves the box unchanged and shows a message.
void TestPanel::appendUnityFactor(int factorDigits) {
    const QString unity = QStringLiteral("40") + QString(factorDigits - 2, QLatin1Char('0'));
    const QString text = textOf(QStringLiteral("checkoutsendtxt"));
    if (text.size() == 2) {
        setTextOf(QStringLiteral("checkoutsendtxt"), text + unity);
        return;
    }
    inform(this, QStringLiteral("文本框中字符有错或已经输入“%1”！").arg(unity), QStringLiteral("输入提示！"));
}

// Reads n pairs from the start of the trimmed text, ignoring anything after 2n characters; n = 3
// with "1A1B1C" gives 26, 27, 28. The sign test is needed because toInt takes a leading sign, so
// "+1" would otherwise parse.
std::optional<QList<int>> TestPanel::manualPhaseBytes(int n) {
    const QString text = textOf(QStringLiteral("checkoutsendtxt")).trimmed();
    QList<int> bytes;
    for (int k = 0; k < n; ++k) {
        bool ok = false;
        const QString pair = text.mid(2 * k, 2);
        const int b = pair.toInt(&ok, 16);
        if (!ok || pair.size() != 2 || pair.startsWith(QLatin1Char('+')) ||
            pair.startsWith(QLatin1Char('-'))) {
            inform(this, QStringLiteral("相位手动时请在调试命令发送框中输入%1位十六进制数！").arg(2 * n),
                   QStringLiteral("错误提示"), Prompts::Icon::Critical);
            return std::nullopt;
        }
        bytes.append(b);
    }
    return bytes;
}

// Manual bytes are used only when Check_Phase exists and is ticked. They need no range check,
// since two hex digits are always 0 to 255.
void TestPanel::runThreePhaseCalibration(const QStringList& pfBoxes, bool zeroC, int expected) {
    QList<int> bytes;
    auto* manual = findChild<QCheckBox*>(QStringLiteral("Check_Phase"));
    if (manual && manual->isChecked()) {
        const auto typed = manualPhaseBytes(3);
        if (!typed) return;
        bytes = *typed;
        const QString typedText = textOf(QStringLiteral("checkoutsendtxt"));
        CommandTrail::of(this).note(QStringLiteral("checkoutsendtxt"), typedText);
    } else {
        const auto p = threePhaseBytes(fmt::leadingNumber(textOf(pfBoxes.value(0))),
                                       fmt::leadingNumber(textOf(pfBoxes.value(1))),
                                       fmt::leadingNumber(textOf(pfBoxes.value(2))));
        bytes = {p[0], p[1], p[2]};
        // Only the first three power-factor boxes are noted, the ones the bytes come from.
        for (const QString& box : pfBoxes.first(qMin<qsizetype>(3, pfBoxes.size())))
            CommandTrail::of(this).note(box, textOf(box));
        // Phase C is zeroed before the range check, so its computed value can never refuse the
        // command.
        if (zeroC) bytes[2] = 0;
        for (int b : bytes) {
            // A power factor far from 45 degrees gives no byte at all.
            if (b < 0 || b > 255) {
                inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
                return;
            }
        }
    }
    if (!beginCommand()) return;
    // The request is 0x2A, phase A, then B and C, with a fixed 0.5 s timeout. An empty reply
    // leaves the log and count as they were.
    const QByteArray reply =
        exchange(cal::requestWith(0x2A, static_cast<quint8>(bytes[0]), {bytes[1], bytes[2]}), expected, 0.5);
    if (closing() || reply.isEmpty()) return;
    logSet(fmt::dumpBytes(reply, expected));
    setReplyCount(static_cast<int>(reply.size()));
}

// Each button writes its code through addChannelButton. Its added click handler is the reverse of
// comN: it enables Comfzjz and disables ComPhaseAngle.
void TestPanel::buildChannelButtons(const QList<std::tuple<QString, QString, QString>>& buttons) {
    for (const auto& [name, caption, writes] : buttons) {
        addChannelButton(name, caption, writes);
        if (auto* b = findChild<QPushButton*>(name)) {
            connect(b, &QPushButton::clicked, this, [this] {
                setEnabledOf({QStringLiteral("Comfzjz")}, true);
                // Panels without a phase calibration command have no ComPhaseAngle.
                if (hasControl(QStringLiteral("ComPhaseAngle")))
                    setEnabledOf({QStringLiteral("ComPhaseAngle")}, false);
            });
        }
    }
    addButton(orderFrame(), QStringLiteral("Com40"), QStringLiteral("400000"),
              [this] { appendUnityFactor(4); });
    addButton(orderFrame(), QStringLiteral("ComN"), QStringLiteral("相位"), [this] { comN(); });
}

void TestPanel::buildThreePhaseButtons() {
    buildChannelButtons({{"Com6C", "Ua", "6C"},
                         {"Com6F", "Ub", "6F"},
                         {"Com72", "Uc", "72"},
                         {"Com75", "Ia", "75"},
                         {"Com78", "Ib", "78"},
                         {"Com7B", "Ic", "7B"}});
}

// Voltage codes pair with the Text1 rating box and current codes with Text2. The codes are lower
// case to match the lower-cased text in registerCalibrationArgs.
void TestPanel::buildThreePhaseCodes() {
    buildThreePhaseButtons();
    setRegisterCodes({{"6c", "Text3(0)", "Text1"},
                      {"6f", "Text3(1)", "Text1"},
                      {"72", "Text3(2)", "Text1"},
                      {"75", "Text3(3)", "Text2"},
                      {"78", "Text3(4)", "Text2"},
                      {"7b", "Text3(5)", "Text2"}});
}

void TestPanel::comN() {
    setEnabledOf({QStringLiteral("Comfzjz")}, false);
    if (hasControl(QStringLiteral("ComPhaseAngle"))) setEnabledOf({QStringLiteral("ComPhaseAngle")}, true);
    logSet(QStringLiteral(
        "相位校准时需注意:电压电流信号必须输入满量程值,精度需控制在0.2级以内,否则会影响相位校准精度!"
        "校准完成后产品测量的功率值与仪器输出的功率值误差不应超过0.3%!"));
}

// VoltsAndAmps builds only the first two frames. When filled, the lists start at index 3
// (voltage), 6 (current) and 0 (angle). Every frame built starts disabled.
void TestPanel::buildLinearityFrames(bool filled, TestPoints points) {
    const qsizetype count = points == TestPoints::WithAngles ? 3 : 2;
    const QStringList frames =
        QStringList{QStringLiteral("Fravolt"), QStringLiteral("Fraline"), QStringLiteral("Fraphase")}.first(count);
    const QStringList titles = {QStringLiteral("电压线性点"), QStringLiteral("电流线性点"),
                                QStringLiteral("相位角测试点")};
    const QStringList lists = {QStringLiteral("ComVolt"), QStringLiteral("ComCurren"),
                               QStringLiteral("Comphase")};
    const QList<QStringList> items = {AutoVerify::voltagePoints(), AutoVerify::currentPoints(),
                                      AutoVerify::anglePoints()};
    const int selected[3] = {3, 6, 0};
    for (int k = 0; k < frames.size(); ++k) {
        QGroupBox* frame = addCommandFrame(frames[k], titles[k]);
        auto* combo = new QComboBox(frame);
        combo->setObjectName(lists[k]);
        if (filled) {
            combo->addItems(items[k]);
            combo->setCurrentIndex(selected[k]);
        }
        frame->layout()->addWidget(combo);
        frame->setEnabled(false);
    }
    // CheAutodata is looked up now, so it must exist before this call; without it the frames stay
    // disabled.
    if (auto* check = findChild<QCheckBox*>(QStringLiteral("CheAutodata"))) {
        connect(check, &QCheckBox::toggled, this, [this, frames](bool on) { setEnabledOf(frames, on); });
    }
}

} // namespace qd
