#pragma once

#include <QByteArray>
#include <QString>
#include <QStringView>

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

// A text cell (a file name, a condition, a word; never a number): as CsvField, but a text that
// begins with "=", "+", "-", "@", a tab or a CR gets a leading apostrophe, so that a spreadsheet
// shows it as text rather than running it as a formula. Numbers are never written through here:
// "-0.25" stays a number.
inline QByteArray CsvTextField(const QString& text) {
    static constexpr char16_t kFormulaStarts[] = u"=+-@\t\r";
    if (!text.isEmpty() && QStringView(kFormulaStarts).contains(text.front())) {
        return CsvField(QLatin1Char('\'') + text);
    }
    return CsvField(text);
}

}  // namespace bl
