#include "core/common/Csv.h"

#include <algorithm>
#include <cstring>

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

QByteArray CsvText(const CsvRows& table, bool header) {
    QByteArray csv;
    if (header) {
        for (std::size_t i = 0; i < table.columns.size(); ++i) {
            if (i > 0) {
                csv += ',';
            }
            csv += CsvField(QLatin1String(table.columns[i].name));
        }
        csv += "\r\n";
    }
    for (const QStringList& cells : table.rows) {
        for (qsizetype i = 0; i < cells.size(); ++i) {
            const auto column = static_cast<std::size_t>(i);
            const bool text = column < table.columns.size() && table.columns[column].text;
            if (i > 0) {
                csv += ',';
            }
            csv += text ? CsvTextField(cells[i]) : CsvField(cells[i]);
        }
        csv += "\r\n";
    }
    return csv;
}

CsvRows WithColumnsInFront(const std::vector<CsvColumn>& front, const QStringList& cells,
                           CsvRows table) {
    table.columns.insert(table.columns.begin(), front.begin(), front.end());
    for (QStringList& row : table.rows) {
        row = cells + row;
    }
    return table;
}

}  // namespace bl
