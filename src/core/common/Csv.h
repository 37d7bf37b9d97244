#pragma once

#include <QByteArray>
#include <QString>

namespace bl {

// One field of a CSV file as R, pandas and spreadsheets read it: UTF-8, quoted where RFC 4180
// asks for it (a comma, a quote or a line end inside), inner quotes doubled.
inline QByteArray CsvField(const QString& text) {
    QByteArray bytes = text.toUtf8();
    if (bytes.contains(',') || bytes.contains('"') || bytes.contains('\n') ||
        bytes.contains('\r')) {
        bytes.replace("\"", "\"\"");
        return '"' + bytes + '"';
    }
    return bytes;
}

}  // namespace bl
