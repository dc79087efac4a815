/*
 * Splits a line at every comma outside quotes. A quote opens or closes quoting, and a doubled
 * quote inside quotes adds one quote. The last field is always appended, so an empty line gives
 * one empty field and "a," gives two.
 */
#pragma once
#include <QString>
#include <QStringList>

// The fields of one CSV line, quoted fields unquoted ("a,""b""" gives a,"b").
inline QStringList csvFieldsOf(const QString& line) {
    QStringList fields;
    QString field;
    bool quoted = false;
    for (qsizetype i = 0; i < line.size(); ++i) {
        const QChar c = line[i];
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < line.size() && line[i + 1] == QLatin1Char('"')) {
                field += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
        } else if (c == QLatin1Char(',')) {
            fields << field;
            field.clear();
        } else {
            field += c;
        }
    }
    fields << field;
    return fields;
}
