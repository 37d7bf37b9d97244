#include "core/logs/LogWriter.h"

#include "core/experiment/ScriptReader.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

using namespace bl;
using bl::test::ReadFile;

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
    {
        ScriptReader reader(script);
        for (const QString& name : {QStringLiteral("./run.txt"), QStringLiteral("linked.txt")}) {
            EXPECT_RUNTIME_ERROR(log.Open(dir.filePath(name)), ErrorKind::PathFileAccessError,
                                 u"is the experiment script of this run; it is not opened");
        }
        EXPECT_EQ(ReadFile(script), "1\r\n");
        EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 2);  // no backup either
    }
    log.Open(script);  // once the run has closed its script, the name is free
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

// A folder with room for `bytes` bytes: a small tmpfs where this test may mount one (as root),
// else the process's file size limit, which cuts a write short the same way.
class SmallDisk {
  public:
    explicit SmallDisk(const QString& folder, long bytes) : folder_(folder) {
        const QByteArray options = "size=" + QByteArray::number(static_cast<qlonglong>(bytes));
        if (::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                                        options.constData()) == 0) {
            mounted_ = true;
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::signal(SIGXFSZ, SIG_IGN);
        limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        }
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        }
    }
    bool mounted() const { return mounted_; }
    bool ok() const { return mounted_ || limited_; }

  private:
    QString folder_;
    bool mounted_ = false;
    bool limited_ = false;
    struct rlimit saved_ {};
};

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
            EXPECT_TRUE(error.message().contains(expected)) << error.message().toStdString();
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
            error.message().startsWith(QStringLiteral("Path/File access error: ") + expected))
            << error.message().left(300).toStdString();
        EXPECT_LT(error.message().size(), 300);
    }
}

}  // namespace
