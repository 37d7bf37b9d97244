/*
 * Appends rows to the timing file of a temporary folder and reads the bytes back. An empty string
 * from AppendTimingRow means that the row was added; otherwise it tells why not, and the tests
 * then check that the file kept its earlier content.
 */
#include "core/logs/TimingReport.h"

#include "TestSupport.h"

using namespace bl;
using bl::test::ReadFile;
using bl::test::WriteFile;

namespace {

TimingRow Row(const char* log) {
    TimingRow row;
    row.dateTime = QStringLiteral("2026-12-21T10:00:00");
    row.logFile = QLatin1String(log);
    row.condition = QStringLiteral("Active");
    row.ticks = 60069;
    row.elapsedMs = 60070;
    return row;
}

TEST(TimingFile, RowsGoUnderOneHeaderAndFormulaStartsAreQuoted) {
    QTemporaryDir dir;
    EXPECT_EQ(AppendTimingRow(dir.path(), Row("/lab/s01.txt")), QString());
    EXPECT_EQ(AppendTimingRow(dir.path(), Row("=cmd|' /C calc'!A0")), QString());
    const QList<QByteArray> lines = ReadFile(TimingFilePath(dir.path())).split('\n');
    // Splitting at the line feed alone leaves the carriage return on each line, which is why the
    // header below is compared with one at its end.
    ASSERT_EQ(lines.size(), 4);  // the header, two rows, and after the last line end
    EXPECT_EQ(lines[0],
              "date_time,log_file,condition,ticks,elapsed_ms,longest_tick_gap_ms,wheel_events,"
              "pictures_shown,median_show_ms,max_show_ms\r");
    EXPECT_TRUE(lines[1].startsWith("2026-12-21T10:00:00,/lab/s01.txt,Active,60069,60070,"));
    EXPECT_TRUE(lines[2].startsWith("2026-12-21T10:00:00,'=cmd|' /C calc'!A0,Active,"));
}

// A trial log or a script that someone named timing.csv is never appended to.
TEST(TimingFile, AFileThatIsNoTimingFileIsLeftAsItIs) {
    QTemporaryDir dir;
    const QByteArray log = "start\r\nx 1\r\nepsilon 0.1\r\n";
    WriteFile(TimingFilePath(dir.path()), log);
    EXPECT_EQ(AppendTimingRow(dir.path(), Row("/lab/s01.txt")),
              QStringLiteral("it does not begin with the timing header but with \"start\", so it "
                             "is some other file and no row is added to it"));
    EXPECT_EQ(ReadFile(TimingFilePath(dir.path())), log);
}

TEST(TimingFile, AFullDiskLeavesOnlyWholeRows) {
    QTemporaryDir dir;
    QByteArray whole;
    {
        test::SmallDisk disk(dir.path(), 4096);
        ASSERT_TRUE(disk.ok()) << "neither a tmpfs nor a file size limit could be set";
        QString problem;
        // A row takes at least the 52 bytes of its first five fields and their commas, so 200 rows
        // would need more than 10,000 bytes and must meet the 4096 limit.
        for (int i = 0; i < 200 && problem.isEmpty(); ++i) {
            problem = AppendTimingRow(dir.path(), Row("/lab/s01.txt"));
            if (problem.isEmpty()) {
                whole = ReadFile(TimingFilePath(dir.path()));
            }
        }
        EXPECT_FALSE(problem.isEmpty()) << "the disk never filled";
        // The snapshot dates from the last append that succeeded, so a part of the failed row left
        // in the file would show here.
        EXPECT_EQ(ReadFile(TimingFilePath(dir.path())), whole);
    }
    EXPECT_TRUE(whole.endsWith("\r\n"));
}

}  // namespace
