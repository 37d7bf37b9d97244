#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QStringView>

#include <initializer_list>
#include <vector>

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

// A column of a table: its name, and whether its cells are text (written with CsvTextField)
// or numbers and words the program writes itself (written with CsvField).
struct CsvColumn {
    const char* name;
    bool text = false;
};
// Columns named in `header`, those also in `textColumns` text.
std::vector<CsvColumn> CsvColumns(std::initializer_list<const char*> header,
                                  std::initializer_list<const char*> textColumns);

// A table: its columns, then rows of cells in the columns' order. The one form in which the
// program's tables are made; CsvText writes it.
struct CsvRows {
    std::vector<CsvColumn> columns;
    std::vector<QStringList> rows;
};

// The table as CSV: its header line when `header`, then a line a row, each ended by CR LF.
QByteArray CsvText(const CsvRows& table, bool header = true);

// `front`'s columns, and `cells` in every row, before `table`'s own: a participant's columns in
// front of a run table's.
CsvRows WithColumnsInFront(const std::vector<CsvColumn>& front, const QStringList& cells,
                           CsvRows table);

}  // namespace bl
