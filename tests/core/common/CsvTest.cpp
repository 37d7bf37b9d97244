#include "core/common/Csv.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

TEST(CsvTable, TextCellsAreGuardedAndColumnsPutInFrontKeepEachRowWhole) {
    CsvRows run{CsvColumns({"trial", "file", "value"}, {"file"}), {}};
    run.rows.push_back({QStringLiteral("1"), QStringLiteral("a\nb.txt"), QStringLiteral("-0.25")});
    run.rows.push_back({QStringLiteral("2"), QStringLiteral("=cmd"), QStringLiteral("")});
    EXPECT_EQ(CsvText(run), "trial,file,value\r\n1,\"a\nb.txt\",-0.25\r\n2,'=cmd,\r\n");
    EXPECT_EQ(CsvText(run, false), "1,\"a\nb.txt\",-0.25\r\n2,'=cmd,\r\n");
    // A participant's cells in front of a row whose cell holds a line end: the row stays one
    // record (it is never split at the line end and prefixed again).
    CsvWriter study(run.columns, true, {{"participant", true}, {"simulated", false}},
                    {QStringLiteral("+P1"), QStringLiteral("true")});
    for (const QStringList& row : run.rows) {
        study.Row(row);
    }
    EXPECT_EQ(study.text(),
              "participant,simulated,trial,file,value\r\n"
              "'+P1,true,1,\"a\nb.txt\",-0.25\r\n'+P1,true,2,'=cmd,\r\n");
}

TEST(CsvRecord, ReadsWhatTheWriterWritesRecordByRecord) {
    CsvRows table{CsvColumns({"log", "n"}, {}), {}};
    table.rows.push_back({QStringLiteral("start\r\nsay \"hi\", twice\r\n"), QStringLiteral("1")});
    table.rows.push_back({QString(), QStringLiteral("2")});
    const QString text = QString::fromUtf8(CsvText(table)) + QStringLiteral("3,x\r4,y");
    std::vector<QStringList> records;
    qsizetype at = 0;
    bool closed = false;
    while (at < text.size()) {
        records.push_back(ReadCsvRecord(text, &at, &closed));
        ASSERT_TRUE(closed);
    }
    const std::vector<QStringList> expected = {
        {QStringLiteral("log"), QStringLiteral("n")},
        {QStringLiteral("start\r\nsay \"hi\", twice\r\n"), QStringLiteral("1")},
        {QString(), QStringLiteral("2")},
        {QStringLiteral("3"), QStringLiteral("x")},  // a lone CR ends a record too
        {QStringLiteral("4"), QStringLiteral("y")}};
    EXPECT_EQ(records, expected);
    // A quoted field cut off by the text's end.
    at = 0;
    ReadCsvRecord(u"1,\"start\r\nsc", &at, &closed);
    EXPECT_FALSE(closed);
}

}  // namespace
