/*
 * Builds the bytes of calibration requests and the text that logs them and their replies. Both
 * request and crcInsideRequest go through requestWith, which writes 0xCE, the group and the code,
 * then appends the data. echoOf and dumpWithMarks turn a request or a reply into log text, and
 * blanksEvery12 supplies marks for dumpWithMarks.
 */
#include "panels/framework/Calibration.h"

#include "core/Format.h"
#include "link/Guards.h"
#include "link/ModbusCrc.h"

namespace qd::cal {

QByteArray request(quint8 group, quint8 code) {
    return requestWith(group, code, {guard::kCalibrationTail[0], guard::kCalibrationTail[1]});
}

QByteArray requestWith(quint8 group, quint8 code, std::initializer_list<int> data) {
    QByteArray r;
    r.append(static_cast<char>(0xCE));
    r.append(static_cast<char>(group));
    r.append(static_cast<char>(code));
    for (int b : data)
        r.append(static_cast<char>(b & 0xFF));
    return r;
}

QByteArray crcInsideRequest(quint8 address, quint8 group, quint8 code, const QByteArray& data) {
    QByteArray head;
    head.append(static_cast<char>(address));
    // With no data this adds three bytes, so the CRC covers exactly four bytes: the address, 0xCE,
    // the group and the code.
    head.append(requestWith(group, code, {}));
    return withCrc(head) + data;
}

QString echoOf(const QByteArray& request) {
    // Indexes past the end read as 0, so a request shorter than three bytes logs "00" and is never
    // read out of range. Index 0 holds 0xCE, so 1 and 2 are the group and the code.
    const auto at = [&](int i) { return i < request.size() ? static_cast<quint8>(request[i]) : 0; };
    return QStringLiteral(" %1 %2 =>").arg(fmt::hex2(at(1)), fmt::hex2(at(2)));
}

QString tailHex() {
    return fmt::hex2(guard::kCalibrationTail[0]) + QLatin1Char(' ') + fmt::hex2(guard::kCalibrationTail[1]);
}

QString dumpWithMarks(const QByteArray& reply, int count, const QList<QPair<int, QString>>& marks,
                      CalibrationStep::Spacing spacing) {
    QString out;
    // A count of zero or below, or an empty reply, gives no bytes and an empty string.
    const int n = qMin<int>(count, reply.size());
    for (int i = 0; i < n; ++i) {
        const QString hex = fmt::hex2(static_cast<quint8>(reply[i]));
        out += spacing == CalibrationStep::Spacing::Before ? QLatin1Char(' ') + hex : hex + QLatin1Char(' ');
        // Marks are matched against the count of bytes written so far. A mark with `after` 3 lands
        // after the third byte. Marks at the same place are all added, in list order. Marks at 0
        // or beyond n never appear.
        for (const auto& [after, text] : marks)
            if (after == i + 1) out += text;
    }
    return out;
}

QList<QPair<int, QString>> blanksEvery12(int length) {
    QList<QPair<int, QString>> marks;
    // For length 30 the marks fall at 12 and 24. For length 24 only 12 is marked, because the test
    // is k < length and no blank trails the last byte.
    for (int k = 12; k < length; k += 12)
        marks.append({k, QStringLiteral("   ")});
    return marks;
}

} // namespace qd::cal
