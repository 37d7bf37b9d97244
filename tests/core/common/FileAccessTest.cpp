/*
 * Runs the file helpers against real temporary folders and checks both what they return and what
 * is left on disk. The writing, removing, renaming and syncing helpers answer with an empty
 * QString on success, and a failure is told as text. The usual path is to set up files, links or a
 * FIFO, call a helper, then read the folder back, so that a changed target or a leftover temporary
 * file shows. Other tests cover names that are not valid UTF-8, the resolving of links and climbs,
 * and sets of protected inputs, which a writer takes through an optional pointer.
 */
#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

#include <sys/stat.h>

using namespace bl;
using bl::test::ReadFile;
using bl::test::SmallDisk;
using bl::test::WriteFile;

namespace {

// The files in `folder`, hidden ones too: a failed write leaves no temporary file behind.
QStringList FilesIn(const QString& folder) {
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System);
}

// The earlier file fits and the new one cannot: the limit is 8192 bytes, the old content takes
// 7301 and the new needs 64 * 1024 = 65536. A writer that emptied the file first would lose the
// old bytes here, so the new content has to be complete before it takes their place.
TEST(WholeFile, AFullDiskKeepsTheEarlierFileAndSaysWhy) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("replay.txt"));
    const QByteArray earlier(7301, 'e');
    WriteFile(path, earlier);
    {
        // The checks stay inside this object's block: with a tmpfs mounted over the folder, the
        // files to look at are those on the tmpfs.
        SmallDisk disk(dir.path(), 8192);
        ASSERT_TRUE(disk.ok()) << "neither a tmpfs nor a file size limit could be set";
        if (disk.mounted()) {
            WriteFile(path, earlier);  // the tmpfs hides what was there before
        }
        const QString problem = WriteWholeFile(path, QByteArray(64 * 1024, 'n'));
        // The reason is the system's own error text. A full tmpfs gives ENOSPC and a file size
        // limit gives EFBIG, so the wording depends on which of the two could be set.
        EXPECT_EQ(problem, disk.mounted() ? QStringLiteral("No space left on device")
                                          : QStringLiteral("File too large"));
        EXPECT_EQ(ReadFile(path), earlier);
        EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("replay.txt")});
    }
}

TEST(WholeFile, ReplacesAFileWholeKeepingItsPermissions) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("trials.csv"));
    WriteFile(path, "old");
    // Owner read and write is 0400 + 0200 = 0600. A new file put in an old one's place has its own
    // mode, so the writer must carry the old mode over.
    ASSERT_TRUE(QFile::setPermissions(path, QFile::ReadOwner | QFile::WriteOwner));
    EXPECT_EQ(WriteWholeFile(path, "new"), QString());
    EXPECT_EQ(ReadFile(path), "new");
    struct stat status {};
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0600u);
    EXPECT_EQ(FilesIn(dir.path()), QStringList{QStringLiteral("trials.csv")});
}

TEST(WholeFile, NeverWritesAnInputOrWhatIsNoRegularFile) {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("s01.txt"));
    WriteFile(input, "start\r\n");
    // The protected file gets a second name. Protect is given s01.txt and the write goes to
    // link.txt, so the refusal must rest on the file reached, not on the spelling.
    ASSERT_TRUE(QFile::link(input, dir.filePath(QStringLiteral("link.txt"))));
    ProtectedInputs inputs;
    inputs.Protect(input, QStringLiteral("the active trial log this command reads"));
    EXPECT_EQ(WriteWholeFile(dir.filePath(QStringLiteral("link.txt")), "replay", &inputs),
              QStringLiteral("it is the active trial log this command reads (the same file as "
                             "%1), which an output never replaces")
                  .arg(input));
    inputs.Release(input);
    EXPECT_EQ(ReadFile(input), "start\r\n");
    const QString fifo = dir.filePath(QStringLiteral("fifo.csv"));
    // Nobody has the FIFO open for reading, so a plain blocking open for writing would hang the
    // test. The kind of file must be found out before that.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    EXPECT_EQ(WriteWholeFile(fifo, "x"),
              QStringLiteral("it is a FIFO (named pipe), not a regular file"));
    EXPECT_EQ(WriteWholeFile(dir.filePath(QStringLiteral("none/x.csv")), "x"),
              QStringLiteral("the folder %1/none does not exist").arg(dir.path()));
}

// A symbolic link planted where an output goes is replaced by the new file; the file it
// points to (another study's table, a file outside) is never written through it. The same for
// a file written in pieces, and one given up before its Commit leaves nothing behind.
TEST(WholeFile, ALinkInTheOutputsPlaceIsReplacedNeverFollowed) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere.csv"));
    WriteFile(elsewhere, "precious");
    for (const char* name : {"whole.csv", "pieces.pdf"}) {
        const QString path = dir.filePath(QLatin1String(name));
        ASSERT_TRUE(QFile::link(elsewhere, path));
        if (QLatin1String(name) == QLatin1String("whole.csv")) {
            EXPECT_EQ(WriteWholeFile(path, "new"), QString());
        } else {
            WholeFileWriter writer(path);
            ASSERT_EQ(writer.Open(), QString());
            // The device and Write add to the same file in the order called: "ne" and then "w"
            // give "new".
            ASSERT_EQ(writer.device()->write("ne"), 2);
            EXPECT_EQ(writer.Write("w"), QString());
            EXPECT_EQ(writer.Commit(), QString());
        }
        EXPECT_FALSE(QFileInfo(path).isSymLink()) << name;
        EXPECT_EQ(ReadFile(path), "new") << name;
        EXPECT_EQ(ReadFile(elsewhere), "precious") << name;
    }
    {
        // This writer goes out of scope without a Commit, so the file must still hold the "new"
        // from the loop, not "half".
        WholeFileWriter abandoned(dir.filePath(QStringLiteral("whole.csv")));
        ASSERT_EQ(abandoned.Open(), QString());
        EXPECT_EQ(abandoned.Write("half"), QString());
    }
    EXPECT_EQ(ReadFile(dir.filePath(QStringLiteral("whole.csv"))), "new");
    EXPECT_EQ(FilesIn(dir.path()).size(), 3);
}

// A tree is removed with the links in it as links: the folders and the file they point to keep
// every byte, and each link removed is named with its target.
TEST(FileTrees, RemovingATreeRemovesItsLinksNeverWhatTheyPointTo) {
    QTemporaryDir dir;
    const QString kept = dir.filePath(QStringLiteral("kept"));
    QDir().mkpath(kept + QStringLiteral("/inner"));
    WriteFile(kept + QStringLiteral("/inner/log.txt"), "start\r\n");
    WriteFile(kept + QStringLiteral("/table.csv"), "id\n");
    const std::string before = test::TreeDigest(kept);

    const QString tree = dir.filePath(QStringLiteral("tree"));
    QDir().mkpath(tree + QStringLiteral("/sub"));
    WriteFile(tree + QStringLiteral("/sub/plan.json"), "{}");
    // The tree gets a link to a folder, one to a file and one to a path that does not exist. A
    // check that follows links would take the last for absent and leave it behind.
    ASSERT_TRUE(QFile::link(kept, tree + QStringLiteral("/sub/folder-link")));
    ASSERT_TRUE(QFile::link(kept + QStringLiteral("/table.csv"), tree + QStringLiteral("/file")));
    ASSERT_TRUE(QFile::link(dir.filePath(QStringLiteral("none")), tree + QStringLiteral("/gone")));
    const QString topLink = dir.filePath(QStringLiteral("top"));
    ASSERT_TRUE(QFile::link(kept, topLink));

    QStringList removed;
    EXPECT_EQ(RemoveTree(tree + QLatin1Char('/'), &removed), QString());
    EXPECT_EQ(RemoveTree(topLink, &removed), QString());
    EXPECT_EQ(RemoveTree(dir.filePath(QStringLiteral("none")), &removed), QString());
    EXPECT_FALSE(PathExists(tree));
    EXPECT_FALSE(PathExists(topLink));
    EXPECT_EQ(test::TreeDigest(kept), before);
    // The order in which a folder's entries are visited is not fixed, hence the sort. Three lines
    // come from the tree and one from top, so RemoveTree adds to the list it is given and does not
    // clear it.
    removed.sort();
    EXPECT_EQ(removed,
              (QStringList{
                  QStringLiteral("%1 (a symbolic link to %2)").arg(topLink, kept),
                  QStringLiteral("%1/file (a symbolic link to %2/table.csv)").arg(tree, kept),
                  QStringLiteral("%1/gone (a symbolic link to %2/none)").arg(tree, dir.path()),
                  QStringLiteral("%1/sub/folder-link (a symbolic link to %2)").arg(tree, kept),
              }));
}

// Folders are made within a base through no link: a link in a folder's place is replaced by a
// real folder, its target untouched; a file in a folder's place is refused and kept.
TEST(FileTrees, FoldersAreMadeWithinABaseThroughNoLink) {
    QTemporaryDir dir;
    const QString elsewhere = dir.filePath(QStringLiteral("elsewhere"));
    QDir().mkpath(elsewhere + QStringLiteral("/b"));
    const std::string before = test::TreeDigest(elsewhere);
    const QString base = dir.filePath(QStringLiteral("site"));
    QDir().mkpath(base);
    // elsewhere already has a folder b, so following this link would find a/b in place and make c
    // in the wrong tree.
    ASSERT_TRUE(QFile::link(elsewhere, base + QStringLiteral("/a")));

    QStringList replaced;
    EXPECT_EQ(MakeFoldersWithin(base, QStringLiteral("a/b/c"), &replaced), QString());
    EXPECT_FALSE(IsSymbolicLink(base + QStringLiteral("/a")));
    EXPECT_TRUE(QFileInfo(base + QStringLiteral("/a/b/c")).isDir());
    EXPECT_EQ(test::TreeDigest(elsewhere), before);
    EXPECT_EQ(replaced,
              QStringList{QStringLiteral("%1/a (a symbolic link to %2)").arg(base, elsewhere)});

    WriteFile(base + QStringLiteral("/notes"), "mine");
    // The list of replaced links is optional and left out here. The message names the part of the
    // path in the way, notes, not the whole of notes/x.
    EXPECT_EQ(MakeFoldersWithin(base, QStringLiteral("notes/x")),
              QStringLiteral("%1/notes is a file, not a folder; it is left as it is").arg(base));
    EXPECT_EQ(ReadFile(base + QStringLiteral("/notes")), "mine");
    EXPECT_EQ(MakeFoldersWithin(base, QStringLiteral("../out")),
              QStringLiteral("../out leads out of %1").arg(base));
    EXPECT_FALSE(PathExists(dir.filePath(QStringLiteral("out"))));
}

// A participant's folder put in place by a rename: whatever is at the target already (a lab
// PC's folder made a moment ago, even empty) stays as it is, and so does the folder renamed.
struct RenameTarget {
    const char* name;
    const char* there;  // "nothing", "an empty folder", "a folder with a file", "a file"
    friend void PrintTo(const RenameTarget& row, std::ostream* out) { *out << row.name; }
};

class FolderRename : public ::testing::TestWithParam<RenameTarget> {};

// One body tries four states of the target. A plain POSIX rename would silently replace an empty
// folder, and would fail with other errors on a folder with files or on a file. Here the three
// taken states must give the same "File exists" and leave both sides as they were.
TEST_P(FolderRename, NeverReplacesWhatIsThere) {
    QTemporaryDir dir;
    const QString from = dir.filePath(QStringLiteral(".import-P001-x"));
    const QString to = dir.filePath(QStringLiteral("P001"));
    ASSERT_TRUE(QDir().mkpath(from));
    WriteFile(from + QStringLiteral("/P001-trial1.txt"), "imported");
    const QByteArray there = GetParam().there;
    if (there == "an empty folder" || there == "a folder with a file") {
        ASSERT_TRUE(QDir().mkpath(to));
    }
    if (there == "a folder with a file") {
        WriteFile(to + QStringLiteral("/P001-trial1.txt"), "the lab's");
    }
    if (there == "a file") {
        WriteFile(to, "a file");
    }
    // Starts as true, so the case with nothing at the target shows that the call sets it to false.
    bool taken = true;
    const QString problem = RenameFolderNoReplace(from, to, &taken);
    if (there == "nothing") {
        EXPECT_EQ(problem, QString());
        EXPECT_FALSE(taken);
        EXPECT_FALSE(PathExists(from));
        EXPECT_EQ(ReadFile(to + QStringLiteral("/P001-trial1.txt")), "imported");
        // The new name is an entry in the parent folder, so syncing the parent is what makes the
        // rename survive a crash.
        EXPECT_EQ(SyncFolder(dir.path()), QString());
        return;
    }
    EXPECT_TRUE(taken);
    EXPECT_EQ(problem, QStringLiteral("File exists"));
    EXPECT_EQ(ReadFile(from + QStringLiteral("/P001-trial1.txt")), "imported");
    if (there == "an empty folder") {
        EXPECT_TRUE(QDir(to).isEmpty());
    } else if (there == "a folder with a file") {
        EXPECT_EQ(ReadFile(to + QStringLiteral("/P001-trial1.txt")), "the lab's");
    } else {
        EXPECT_EQ(ReadFile(to), "a file");
    }
}

// The second string of a row must match the test body's spelling. Another wording would put
// nothing at the target, yet be checked as if the place were taken.
INSTANTIATE_TEST_SUITE_P(Targets, FolderRename,
                         ::testing::Values(RenameTarget{"nothing there", "nothing"},
                                           RenameTarget{"an empty folder", "an empty folder"},
                                           RenameTarget{"a folder with a file",
                                                        "a folder with a file"},
                                           RenameTarget{"a file", "a file"}),
                         test::RowName());

TEST(FolderSync, SaysWhyAFolderCannotBeSynced) {
    QTemporaryDir dir;
    EXPECT_EQ(SyncFolder(dir.path()), QString());
    EXPECT_EQ(SyncFolder(dir.filePath(QStringLiteral("none"))),
              QStringLiteral("No such file or directory"));
}

// The byte E9 is an é in Latin-1, but in UTF-8 it opens a three-byte sequence, which the "." after
// it cannot continue. An ordinary conversion to QString would lose the byte, and the file could
// not be opened by that name again, so PathBytes must undo PathFromLocal exactly.
TEST(FileNames, ABytesNameThatIsNoUtf8StillNamesItsFile) {
    QTemporaryDir dir;
    const QByteArray latin1 = QFile::encodeName(dir.path()) + "/caf\xe9.txt";
    const QString name = PathFromLocal(latin1);
    EXPECT_EQ(PathBytes(name), latin1);
    EXPECT_EQ(Printable(name), dir.path() + QStringLiteral("/caf\\xe9.txt"));
    EXPECT_EQ(WriteWholeFile(name, "start\r\n"), QString());
    struct stat status {};
    EXPECT_EQ(::stat(latin1.constData(), &status), 0);  // the very bytes, not a replacement
    EXPECT_EQ(ReadRegularFile(name, QStringLiteral("trial log")), "start\r\n");
    // Valid names are as Qt has them, and control bytes are shown, not sent.
    EXPECT_EQ(PathFromLocal("s\xc3\xa9.txt"), QStringLiteral("s\u00e9.txt"));
    // ESC becomes \x1b and the tab \x09, while the line feed stays. Sent raw, ESC [2J would clear
    // the reader's terminal.
    EXPECT_EQ(Printable(QStringLiteral("a\x1b[2Jb\tc\nd")), QStringLiteral("a\\x1b[2Jb\\x09c\nd"));
}

TEST(FileNames, ResolvedPathsFollowLinksAndClimbs) {
    QTemporaryDir dir;
    // The temporary folder may itself be reached through a link. Resolved paths would then start
    // differently, so the expected ones are built on the canonical path.
    const QString root = QFileInfo(dir.path()).canonicalFilePath();
    QDir().mkpath(root + QStringLiteral("/home/sim"));
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/home"), root + QStringLiteral("/link")));
    EXPECT_EQ(ResolvedPath(root + QStringLiteral("/link/sim/../a.txt")),
              root + QStringLiteral("/home/a.txt"));
    // new does not exist but still counts as a step: the first .. leaves new and the second leaves
    // sim.
    EXPECT_EQ(ResolvedPath(root + QStringLiteral("/home/sim/new/../../b.txt")),
              root + QStringLiteral("/home/b.txt"));
    EXPECT_TRUE(IsInside(root + QStringLiteral("/link/sim/x.txt"), root + QStringLiteral("/home")));
    // Two climbs from home/sim end at the root, so x.txt lies outside although its spelling begins
    // with home.
    EXPECT_FALSE(
        IsInside(root + QStringLiteral("/home/sim/../../x.txt"), root + QStringLiteral("/home")));
    // homework starts with the letters of home, so whole path parts must be compared, not plain
    // prefixes.
    EXPECT_FALSE(
        IsInside(root + QStringLiteral("/homework/x.txt"), root + QStringLiteral("/home")));
    // A link to a folder not made yet leads where a write through it would go.
    ASSERT_TRUE(QFile::link(QStringLiteral("home/later"), root + QStringLiteral("/ahead")));
    // The link's target is relative and is read from the folder the link lies in: home/later
    // becomes root/home/later.
    EXPECT_EQ(ResolvedPath(root + QStringLiteral("/ahead/x.txt")),
              root + QStringLiteral("/home/later/x.txt"));
    EXPECT_TRUE(IsInside(root + QStringLiteral("/ahead"), root + QStringLiteral("/home")));
    // A link to itself has no end to follow, so the path comes back as given instead of being
    // followed for ever.
    ASSERT_TRUE(QFile::link(root + QStringLiteral("/loop"), root + QStringLiteral("/loop")));
    EXPECT_EQ(ResolvedPath(root + QStringLiteral("/loop/x")), root + QStringLiteral("/loop/x"));
}

}  // namespace

// Each set of protected inputs is its own: what one protects, another does not know of, and a
// file the program's set protects is refused by every writer until it is released.
TEST(ProtectedInputs, EachSetKnowsOnlyWhatItProtects) {
    QTemporaryDir dir;
    const QString input = dir.filePath(QStringLiteral("s01.txt"));
    WriteFile(input, "start\r\n");
    ProtectedInputs run;
    const ProtectedInputs other;
    run.Protect(input, QStringLiteral("a trial log this report reads"));
    EXPECT_EQ(run.InputProblem(input),
              QStringLiteral("it is a trial log this report reads (the same file as %1), which "
                             "an output never replaces")
                  .arg(input));
    EXPECT_TRUE(other.InputProblem(input).isEmpty());
    // WriteProblem passes on the text of the set it is given. With a null pointer there is no set
    // to ask, and the write is not refused.
    EXPECT_EQ(WriteProblem(&run, input), run.InputProblem(input));
    EXPECT_TRUE(WriteProblem(&other, input).isEmpty());
    EXPECT_TRUE(WriteProblem(nullptr, input).isEmpty());
    run.ProtectFolder(dir.path(), QStringLiteral("the program's installed data"));
    EXPECT_TRUE(run.FolderProblem(dir.filePath(QStringLiteral("x.txt")))
                    .startsWith(QStringLiteral("it lies in the program's installed data")));
    EXPECT_TRUE(other.FolderProblem(dir.filePath(QStringLiteral("x.txt"))).isEmpty());
    run.Release(input);
    // The input still lies in the protected folder, but InputProblem tells of files protected one
    // by one, so the release empties its answer.
    EXPECT_TRUE(run.InputProblem(input).isEmpty());
}
