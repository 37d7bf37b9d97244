/*
 * Opens replay scripts by path and checks what the reader says of its place in the file, and how a
 * path that is missing or is no regular file is refused.
 */
#include "core/logs/LogFiles.h"

#include "TestSupport.h"

#include <sys/stat.h>

using namespace bl;

namespace {

TEST(ReplayScriptFile, ReadsTheFileAndNamesItByItsPath) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("r.txt"));
    test::WriteFile(path, "x 1\r\nend\r\n");
    ReplayReader reader = OpenReplayScript(path);
    reader.ReadItem("");
    EXPECT_EQ(reader.WhereLastItem(), "replay script " + path.toStdString() + ", item 1 (line 1)");
}

TEST(ReplayReader, OpenErrors) {
    QTemporaryDir dir;
    EXPECT_RUNTIME_ERROR(OpenReplayScript(dir.filePath(QStringLiteral("gone.txt"))),
                         ErrorKind::FileNotFound, u"replay script");
    // Nothing ever writes to this FIFO, so a plain blocking open would wait for a writer and hang
    // the test instead of failing it.
    const QString fifo = dir.filePath(QStringLiteral("r.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_RUNTIME_ERROR(
        OpenReplayScript(fifo), ErrorKind::PathFileAccessError,
        QStringLiteral("replay script %1 cannot be opened for reading: it is a FIFO").arg(fifo));
    EXPECT_RUNTIME_ERROR(OpenReplayScript(QStringLiteral("/dev/zero")),
                         ErrorKind::PathFileAccessError, u"it is a device, not a regular file");
}

}  // namespace
