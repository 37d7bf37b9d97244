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

// The same text, a row at a time, for a table too large to hold as cells (a study's events,
// every point of its curves): CsvText writes through it. `front`'s columns and `frontCells`
// come before every row's own (a participant's in front of a run table's).
class CsvWriter {
  public:
    explicit CsvWriter(const std::vector<CsvColumn>& columns, bool header = true,
                       const std::vector<CsvColumn>& front = {}, QStringList frontCells = {});
    void Row(const QStringList& cells);
    const QByteArray& text() const { return csv_; }

  private:
    void Cell(std::size_t column, const QString& text);

    std::vector<CsvColumn> columns_;  // the front's, then the table's own
    QStringList frontCells_;
    QByteArray csv_;
};

// Reads one record of CSV text from `*at` as R, pandas, spreadsheets and jsPsych write it (RFC
// 4180: a field quoted where it holds a comma, a quote or a line end, inner quotes doubled), up
// to the line end (CR LF, LF or a lone CR) that ends it outside quotes, or the text's end;
// `*at` then stands past that line end. `closed` is false when a quoted field does not end
// before the text does (a file cut off).
QStringList ReadCsvRecord(QStringView text, qsizetype* at, bool* closed);

}  // namespace bl
