/*
 * Exercises LogWriter on real files in temporary folders. Open creates or empties the file,
 * AppendLine writes a line through to disk at once, and Close or the static CloseAll ends writing.
 * The error tests compare messages that name the log, and one test ties the writer to
 * ScriptReader, whose open script may not become a log.
 */
#include "logs/LogWriter.h"

#include "experiment/ScriptReader.h"

#include "TestSupport.h"

#include <QFileInfo>

using namespace bl;
using bl::test::ReadFile;

namespace {

TEST(LogWriter, CreatesOrEmptiesAndEndsEveryLineWithCrLf) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s01.txt"));
    test::WriteFile(path, "old content that must go\r\n");
    LogWriter log;
    log.Open(path);
    EXPECT_EQ(ReadFile(path), "");
    log.AppendLine(QStringLiteral("start"));
    // Each line is in the file as soon as it is written, before the log is closed.
    EXPECT_EQ(ReadFile(path), "start\r\n");
    // Bytes are written as given, so a line copied from elsewhere keeps its decimal comma.
    log.AppendLine(QByteArray("x 1,5 copied, as read"));
    EXPECT_EQ(ReadFile(path), "start\r\nx 1,5 copied, as read\r\n");
    log.Close();
    // The count is still available after Close.
    EXPECT_EQ(log.linesWritten(), 2);
}

TEST(LogWriter, CloseAllClosesEveryOpenLog) {
    QTemporaryDir dir;
    LogWriter a;
    LogWriter b;
    a.Open(dir.filePath(QStringLiteral("a.txt")));
    b.Open(dir.filePath(QStringLiteral("b.txt")));
    LogWriter::CloseAll();
    EXPECT_FALSE(a.isOpen());
    EXPECT_FALSE(b.isOpen());
    // The path is remembered after closing, so the error can say which log was meant.
    EXPECT_RUNTIME_ERROR(a.AppendLine(QStringLiteral("late")), ErrorKind::PathFileAccessError,
                         u"a.txt is not open");
}

TEST(LogWriter, OpenErrorsNameTheLog) {
    QTemporaryDir dir;
    LogWriter log;
    EXPECT_RUNTIME_ERROR(log.Open(dir.filePath(QStringLiteral("missing/s01.txt"))),
                         ErrorKind::PathNotFound, u"missing/s01.txt cannot be created");
    // The path exists but is a folder, which gives a different error kind from a missing parent
    // folder.
    EXPECT_RUNTIME_ERROR(log.Open(dir.path()), ErrorKind::PathFileAccessError, u"folder");
}

TEST(LogWriter, TheExperimentScriptIsNeverOpenedAsALog) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("run.txt"));
    test::WriteFile(script, "1\r\n");
    LogWriter log;
    {
        ScriptReader reader(script);
        // The "./" spells the same file differently, so comparing the raw path strings would not
        // be enough to catch it.
        EXPECT_RUNTIME_ERROR(log.Open(dir.filePath(QStringLiteral("./run.txt"))),
                             ErrorKind::PathFileAccessError,
                             u"run.txt is the experiment script of this run");
        // The refusal must come before the file is emptied, or the script would already be lost.
        EXPECT_EQ(ReadFile(script), "1\r\n");
    }
    log.Open(script);  // once the run has closed its script, the name is free
    EXPECT_TRUE(log.isOpen());
}

TEST(LogWriter, AFullDiskFailsTheWriteThatHitsIt) {
    if (!QFileInfo::exists(QStringLiteral("/dev/full"))) {
        GTEST_SKIP() << "no /dev/full here";
    }
    LogWriter log;
    // On Linux this device can be opened, but writes to it fail for lack of space. The error must
    // therefore come from AppendLine, not from Open or a later Close.
    log.Open(QStringLiteral("/dev/full"));
    EXPECT_RUNTIME_ERROR(log.AppendLine(QStringLiteral("start")), ErrorKind::PathFileAccessError,
                         u"line 1 of trial log /dev/full could not be written");
}

}  // namespace
