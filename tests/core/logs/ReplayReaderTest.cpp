/*
 * Checks how a replay script is cut up: ReplayReader yields items one after another, and
 * SplitWords and Word then take an item apart. Most tests pass the text and a display name
 * directly, and only the open errors need real paths. The reader counts items and lines as it
 * goes, so that messages can say where the last item was.
 */
#include "core/logs/ReplayReader.h"

#include "TestSupport.h"

#include <sys/stat.h>

using namespace bl;

namespace {

QList<QByteArray> AllItems(ReplayReader& reader) {
    QList<QByteArray> items;
    while (!reader.AtEnd()) {
        // The text passed to ReadItem says what the caller needs and serves the error at the end
        // of the input. AtEnd is checked first, so it can stay empty here.
        items << reader.ReadItem(QString());
    }
    return items;
}

// A comma ends an item even inside a number, so \"x 1,5\" becomes \"x 1\" and \"5\". Blanks before
// an item are dropped, and CR LF, LF and CR each count as one line end.
TEST(ReplayReader, ItemsEndAtCommasAndLineEnds) {
    ReplayReader reader("x 1,5\r\n   epsilon 0.1\r\nscroll 1,50 38 612\nend\rlast",
                        QStringLiteral("r"));
    EXPECT_EQ(AllItems(reader), (QList<QByteArray>{"x 1", "5", "epsilon 0.1", "scroll 1",
                                                   "50 38 612", "end", "last"}));
}

TEST(ReplayReader, AFinalLineEndYieldsNoEmptyItem) {
    ReplayReader reader("a\r\nb\r\n", QStringLiteral("r"));
    EXPECT_EQ(AllItems(reader), (QList<QByteArray>{"a", "b"}));
    EXPECT_RUNTIME_ERROR(reader.ReadItem(QStringLiteral("its header needs 5 items")),
                         ErrorKind::InputPastEndOfFile, u"r ends after 2 items, but its header");
    // An empty line between two others is an item of its own. Only the line end that closes the
    // text adds nothing.
    ReplayReader blank("a\r\n\r\nb", QStringLiteral("r"));
    EXPECT_EQ(AllItems(blank), (QList<QByteArray>{"a", "", "b"}));
}

TEST(ReplayReader, TracksItemAndLineForMessages) {
    ReplayReader reader("a,b\r\nc\r\n", QStringLiteral("/lab/r.txt"));
    reader.ReadItem(QString());
    reader.ReadItem(QString());
    reader.ReadItem(QString());
    EXPECT_EQ(reader.WhereLastItem(), u"replay script /lab/r.txt, item 3 (line 2)");
}

TEST(Words, CutAtEverySingleSpace) {
    EXPECT_EQ(SplitWords("scroll 0.05 38 612"), (QList<QByteArray>{"scroll", "0.05", "38", "612"}));
    EXPECT_EQ(SplitWords("a  b"), (QList<QByteArray>{"a", "", "b"}));
    EXPECT_EQ(SplitWords("end "), (QList<QByteArray>{"end", ""}));
    EXPECT_TRUE(SplitWords("").isEmpty());
    const QList<QByteArray> words = SplitWords("scroll 0.05");
    // Words are counted from 1: word 2 of \"scroll 0.05\" is the number, and word 3 is already out
    // of range.
    EXPECT_EQ(Word(words, 2, QString()), "0.05");
    EXPECT_RUNTIME_ERROR(Word(words, 3, QStringLiteral("replay script r, item 9 (line 9)")),
                         ErrorKind::SubscriptOutOfRange,
                         u"item 9 (line 9) has 2 word(s), but word 3 is needed");
}

TEST(ReplayReader, OpenErrors) {
    QTemporaryDir dir;
    EXPECT_RUNTIME_ERROR(ReplayReader(dir.filePath(QStringLiteral("gone.txt"))),
                         ErrorKind::FileNotFound, u"replay script");
    const QString fifo = dir.filePath(QStringLiteral("r.fifo"));
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_RUNTIME_ERROR(
        ReplayReader{fifo}, ErrorKind::PathFileAccessError,
        QStringLiteral("replay script %1 cannot be opened for reading: it is a FIFO").arg(fifo));
    EXPECT_RUNTIME_ERROR(ReplayReader{QStringLiteral("/dev/zero")}, ErrorKind::PathFileAccessError,
                         u"it is a device, not a regular file");
}

}  // namespace
