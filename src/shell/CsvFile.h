#pragma once
#include "panels/framework/ValueRecorder.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

namespace qd {

// Rows as the bytes of a CSV file: UTF-8 with a byte-order mark, so a spreadsheet reads the Chinese
// texts, and CRLF line ends.
inline QByteArray csvFileBytes(const QList<QStringList>& rows) {
    QString text;
    for (const QStringList& row : rows) {
        QStringList fields;
        for (const QString& cell : row)
            fields << csvField(cell);
        text += fields.join(QLatin1Char(',')) + QStringLiteral("\r\n");
    }
    return QByteArray("\xEF\xBB\xBF") + text.toUtf8();
}

} // namespace qd
