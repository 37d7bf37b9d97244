#include "core/logs/LogWriter.h"

#include "core/common/ProtectedInputs.h"
#include "core/experiment/ScriptReader.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace bl;
using bl::test::ReadFile;
using bl::test::SmallDisk;

namespace {

TEST(LogWriter, EndsEveryLineWithCrLfAsItIsWritten) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s01.txt"));
    LogWriter log;
    log.Open(path);
    EXPECT_EQ(ReadFile(path), "");
    log.AppendLine(QStringLiteral("start"));
    // Each line is in the file as soon as it is written, before the log is closed.
    EXPECT_EQ(ReadFile(path), "start\r\n");
    log.AppendLine(QByteArray("x 1,5 copied, as read"));
    EXPECT_EQ(ReadFile(path), "start\r\nx 1,5 copied, as read\r\n");
    log.Close();
    EXPECT_EQ(log.linesWritten(), 2);
}

TEST(LogWriter, ARerunKeepsEveryEarlierLogUnderTheNextFreeNumber) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s01-active.txt"));
    const auto run = [&](const char* line) {
        LogWriter log;
        log.Open(path);
        log.AppendLine(QByteArray(line));
        return log.backupPath();
    };
    EXPECT_EQ(run("first subject"), QString());
    EXPECT_EQ(run("second subject"), path + QStringLiteral(".1"));
    EXPECT_EQ(run("third subject"), path + QStringLiteral(".2"));
    EXPECT_EQ(ReadFile(path), "third subject\r\n");
    EXPECT_EQ(ReadFile(path + QStringLiteral(".1")), "first subject\r\n");
    EXPECT_EQ(ReadFile(path + QStringLiteral(".2")), "second subject\r\n");

    // A backup is never replaced, even one that is not in the run of numbers; an empty log
    // holds nothing to keep.
    test::WriteFile(path + QStringLiteral(".3"), "kept by hand");
    EXPECT_EQ(run("fourth subject"), path + QStringLiteral(".4"));
    EXPECT_EQ(ReadFile(path + QStringLiteral(".3")), "kept by hand");
    test::WriteFile(path, "");
    EXPECT_EQ(run("fifth subject"), QString());
    EXPECT_FALSE(QFileInfo::exists(path + QStringLiteral(".5")));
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
    EXPECT_RUNTIME_ERROR(a.AppendLine(QStringLiteral("late")), ErrorKind::PathFileAccessError,
                         u"a.txt is not open");
}

TEST(LogWriter, OpenErrorsNameTheLog) {
    QTemporaryDir dir;
    LogWriter log;
    EXPECT_RUNTIME_ERROR(log.Open(dir.filePath(QStringLiteral("missing/s01.txt"))),
                         ErrorKind::PathNotFound, u"missing/s01.txt cannot be created");
    EXPECT_RUNTIME_ERROR(log.Open(dir.path()), ErrorKind::PathFileAccessError, u"folder");
}

TEST(LogWriter, TheExperimentScriptIsNeverOpenedAsALog) {
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("run.txt"));
    test::WriteFile(script, "1\r\n");
    const QString hardLink = dir.filePath(QStringLiteral("linked.txt"));
    ASSERT_EQ(
        ::link(QFile::encodeName(script).constData(), QFile::encodeName(hardLink).constData()), 0);
    LogWriter log;
    ProtectedInputs run;
    {
        ScriptReader reader(script, &run);
        for (const QString& name : {QStringLiteral("./run.txt"), QStringLiteral("linked.txt")}) {
            EXPECT_RUNTIME_ERROR(log.Open(dir.filePath(name), &run), ErrorKind::PathFileAccessError,
                                 u"is the experiment script of this run; it is not opened");
        }
        EXPECT_EQ(ReadFile(script), "1\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no backup either
    }
    log.Open(script, &run);  // once the run has closed its script, the name is free
    EXPECT_TRUE(log.isOpen());
}

TEST(LogWriter, OnlyARegularFileIsOpenedAsALog) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("fifo.txt"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    LogWriter log;
    EXPECT_RUNTIME_ERROR(log.Open(fifo), ErrorKind::PathFileAccessError,
                         u"fifo.txt cannot be created: it is a FIFO (named pipe), not a regular");
    EXPECT_RUNTIME_ERROR(log.Open(QStringLiteral("/dev/null")), ErrorKind::PathFileAccessError,
                         u"/dev/null cannot be created: it is a device");
}

TEST(LogWriter, AFullDiskLeavesOnlyWholeLinesAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("full.txt"));
    QByteArray kept;
    {
        SmallDisk disk(dir.path(), 4096);
        ASSERT_TRUE(disk.ok()) << "neither a tmpfs nor a file size limit could be set";
        LogWriter log;
        log.Open(path);
        const QByteArray line = "scroll 0.05 123 456";  // 21 bytes with CR LF: 4096 is no multiple
        try {
            for (int i = 0; i < 1000; ++i) {
                log.AppendLine(line);
                kept += line + "\r\n";
            }
            ADD_FAILURE() << "the disk never filled";
        } catch (const RuntimeError& error) {
            EXPECT_EQ(error.kind(), ErrorKind::PathFileAccessError);
            const QString reason = disk.mounted() ? QStringLiteral("No space left on device")
                                                  : QStringLiteral("File too large");
            const QString expected =
                QStringLiteral(
                    "line %1 of trial log %2, \"scroll 0.05 123 456\", could not be "
                    "written: %3.")
                    .arg(QString::number(log.linesWritten() + 1), path, reason);
            EXPECT_TRUE(MessageOf(error).contains(expected)) << MessageOf(error).toStdString();
        }
        EXPECT_EQ(ReadFile(path), kept);  // whole lines only: the cut line is gone again
        log.Close();
    }
    EXPECT_GT(kept.size(), 4000);
}

TEST(LogWriter, MessagesQuoteNoMoreThanTheStartOfALine) {
    QTemporaryDir dir;
    // A folder whose name looks like a placeholder stays as it is in the message.
    const QString folder = dir.filePath(QStringLiteral("%1-%2"));
    ASSERT_TRUE(QDir().mkpath(folder));
    LogWriter log;
    log.Open(folder + QStringLiteral("/s.txt"));
    log.Close();
    const QByteArray huge(10 * 1024 * 1024, 'x');
    try {
        log.AppendLine(huge);
        ADD_FAILURE() << "a closed log took a line";
    } catch (const RuntimeError& error) {
        const QString expected =
            QStringLiteral("trial log %1/s.txt is not open; the line \"%2\u2026\"")
                .arg(folder, QString(80, QLatin1Char('x')));
        EXPECT_TRUE(
            MessageOf(error).startsWith(QStringLiteral("Path/File access error: ") + expected))
            << MessageOf(error).left(300).toStdString();
        EXPECT_LT(MessageOf(error).size(), 300);
    }
}

// Two programs on one experiment folder: the other program (a child process here) creates the
// log in the moment between keeping the earlier log and creating the new one.
TEST(LogWriter, TwoProgramsNeverWriteOneLog) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s01.txt"));
    test::WriteFile(path, "an earlier subject\r\n");
    int ready[2];
    int release[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(release), 0);
    pid_t other = -1;
    LogWriter::WaitForSyncs();
    LogWriter log;
    log.SetBeforeCreateHook([&](const QString&) {
        other = ::fork();
        if (other == 0) {
            LogWriter theirs;
            theirs.Open(path);
            theirs.AppendLine(QByteArray("start"));
            char byte = 1;
            (void)!::write(ready[1], &byte, 1);
            (void)!::read(release[0], &byte, 1);  // writing, until the test lets it end
            theirs.AppendLine(QByteArray("end"));
            // The child has none of the parent's threads (the sync worker): it ends at once,
            // and its log's lock with it.
            ::_exit(0);
        }
        char byte = 0;
        (void)!::read(ready[0], &byte, 1);
    });
    // The other program won the name and is writing it: this one does not start, and neither
    // keeps the other's log aside nor writes into it.
    EXPECT_RUNTIME_ERROR(log.Open(path), ErrorKind::PathFileAccessError,
                         u"s01.txt cannot be created: another Boundary Lab program is writing it");
    EXPECT_EQ(ReadFile(path), "start\r\n");
    EXPECT_EQ(ReadFile(path + QStringLiteral(".1")), "an earlier subject\r\n");
    char byte = 1;
    ASSERT_EQ(::write(release[1], &byte, 1), 1);
    int status = 0;
    ASSERT_EQ(::waitpid(other, &status, 0), other);
    EXPECT_EQ(status, 0);
    EXPECT_EQ(ReadFile(path), "start\r\nend\r\n");
    // Once the other program has closed its log, it is a finished log like any other.
    log.Open(path);
    log.AppendLine(QByteArray("start"));
    log.Close();
    EXPECT_EQ(ReadFile(path + QStringLiteral(".2")), "start\r\nend\r\n");
    EXPECT_EQ(ReadFile(path), "start\r\n");
    EXPECT_EQ(log.path(), path);
    for (int fd : {ready[0], ready[1], release[0], release[1]}) {
        ::close(fd);
    }
}

TEST(LogWriter, ALogCreatedAndClosedInTheWindowIsKeptInTheRetry) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("s01.txt"));
    LogWriter log;
    log.SetBeforeCreateHook([&](const QString&) {
        LogWriter quick;  // another program's whole trial, within the window
        quick.Open(path);
        quick.AppendLine(QByteArray("quick"));
    });
    log.Open(path);
    log.AppendLine(QByteArray("mine"));
    log.Close();
    EXPECT_EQ(ReadFile(path), "mine\r\n");
    EXPECT_EQ(ReadFile(path + QStringLiteral(".1")), "quick\r\n");
    EXPECT_EQ(log.backupPath(), path + QStringLiteral(".1"));
}

}  // namespace
