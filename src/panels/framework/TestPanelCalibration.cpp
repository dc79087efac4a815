#include "link/Guards.h"
#include "link/Prompts.h"
#include "panels/framework/Format.h"
#include "panels/framework/TestPanel.h"
#include "panels/framework/ValueHelpers.h"

namespace qd {

void TestPanel::runCalibration(const CalibrationStep& step) {
    if (!step.confirmText.isEmpty() && !confirm(this, step.confirmText, step.confirmTitle)) return;
    if (!beginCommand()) return;
    if (!step.noLog) logSet(addressText() + step.log);
    const QByteArray reply = exchange(step.request, step.expected, step.timeout);
    if (reply.isEmpty()) return;
    if (step.addCount)
        addReplyCount(static_cast<int>(reply.size()));
    else
        setReplyCount(static_cast<int>(reply.size()));
    logAppend(cal::dumpWithMarks(reply, step.expected, step.marks));
}

void TestPanel::runChannelCalibration(int limit, int expected, double timeout) {
    const QString box = textOf(QStringLiteral("checkoutsendtxt"));
    const double c = fmt::leadingNumber(box);
    if (c >= limit || c < 0) return;
    const int channel = static_cast<int>(fmt::roundHalfEven(c));
    CalibrationStep step;
    step.request = cal::request(0x1A, static_cast<quint8>(channel));
    step.expected = expected;
    step.timeout = timeout;
    step.log = QStringLiteral(" 1A  =>") + box;
    runCalibration(step);
}

void TestPanel::runPhaseValue(int expected, double timeout) {
    // An empty box or "abc" would otherwise go out as phase 0, and "1.5" as a rounded byte.
    const auto p = wholeInRange(textOf(QStringLiteral("Txt_Phase")), 0, 255);
    if (!p) {
        inform(this, QStringLiteral("相位值应为0到255之间的整数！"), QStringLiteral("提示"));
        return;
    }
    CalibrationStep step;
    step.request = cal::requestWith(0x1A, 0x37, {*p, guard::kCalibrationTail[1]});
    step.expected = expected;
    step.timeout = timeout;
    step.noLog = true;
    step.addCount = false;
    runCalibration(step);
}

} // namespace qd
