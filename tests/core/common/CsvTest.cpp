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

}  // namespace
