/*
 * Turns tables into CSV text and takes such text apart again, one record at a time. CsvText passes
 * a table through a CsvWriter, which gathers the bytes in memory, the header first and then the
 * rows. A cell's position picks its column and that column's text flag picks the quoting, so cells
 * must come in column order, front cells first. ReadCsvRecord shares nothing with the writer and
 * keeps its place in the caller's `*at`.
 */
#include "core/common/Csv.h"

#include <algorithm>
#include <cstring>
#include <utility>

namespace bl {

std::vector<CsvColumn> CsvColumns(std::initializer_list<const char*> header,
                                  std::initializer_list<const char*> textColumns) {
    std::vector<CsvColumn> columns;
    for (const char* name : header) {
        const bool text = std::any_of(textColumns.begin(), textColumns.end(),
                                      [&](const char* t) { return std::strcmp(t, name) == 0; });
        columns.push_back({name, text});
    }
    return columns;
}

CsvWriter::CsvWriter(const std::vector<CsvColumn>& columns, bool header,
                     const std::vector<CsvColumn>& front, QStringList frontCells)
    : columns_(front), frontCells_(std::move(frontCells)) {
    columns_.insert(columns_.end(), columns.begin(), columns.end());
    if (header) {
        for (std::size_t i = 0; i < columns_.size(); ++i) {
            if (i > 0) {
                csv_ += ',';
            }
            csv_ += CsvField(QLatin1String(columns_[i].name));
        }
        csv_ += "\r\n";
    }
}

void CsvWriter::Cell(std::size_t column, const QString& text) {
    if (column > 0) {
        csv_ += ',';
    }
    // A cell beyond the last column has no flag to look up and is written as a number would be.
    const bool isText = column < columns_.size() && columns_[column].text;
    csv_ += isText ? CsvTextField(text) : CsvField(text);
}

void CsvWriter::Row(const QStringList& cells) {
    std::size_t column = 0;
    for (const QString& cell : frontCells_) {
        Cell(column++, cell);
    }
    for (const QString& cell : cells) {
        Cell(column++, cell);
    }
    csv_ += "\r\n";
}

QByteArray CsvText(const CsvRows& table, bool header) {
    CsvWriter writer(table.columns, header);
    for (const QStringList& cells : table.rows) {
        writer.Row(cells);
    }
    return writer.text();
}

QStringList ReadCsvRecord(QStringView text, qsizetype* at, bool* closed) {
    QStringList fields;
    QString field;
    bool quoted = false;
    bool wasQuoted = false;
    qsizetype i = *at;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (quoted) {
            if (c == u'"' && i + 1 < text.size() && text[i + 1] == u'"') {
                field += u'"';
                ++i;
            } else if (c == u'"') {
                quoted = false;
            } else {
                field += c;
            }
        } else if (c == u'"' && field.isEmpty() && !wasQuoted) {
            quoted = true;
            wasQuoted = true;
        } else if (c == u',') {
            fields << field;
            field.clear();
            wasQuoted = false;
        } else if (c == u'\r' || c == u'\n') {
            // The break skips the loop's own ++i, so the line end is passed here: 2 for CR LF, 1
            // for a lone CR or LF.
            i += c == u'\r' && i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
            break;
        } else {
            field += c;
        }
    }
    *at = i;
    *closed = !quoted;
    // No comma follows the last field, so it is added here; an empty line therefore gives one
    // empty field, not an empty list.
    fields << field;
    return fields;
}

}  // namespace bl
