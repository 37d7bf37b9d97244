/*
 * Runs ScriptReader over sample scripts and over scripts each test writes into a temporary folder,
 * then checks the parsed trials or the kind and text of the error. A script is one line with the
 * number of trials, then nine lines per trial: label, condition, log file, replay file, x,
 * epsilon, Nq, Nmaxblock and delta. The tests follow that order: construct, ReadTrialCount, then
 * ReadBlock from trial 1 upwards. Where an error appears is part of what is checked: unusable
 * files and encodings fail in the constructor, bad contents only when their line is read. The last
 * test goes the other way, from TrialParameters through ScriptText and back.
 */
#include "core/experiment/ScriptReader.h"

#include "TestSupport.h"

#include <QDir>

#include <sys/stat.h>

using namespace bl;
using bl::test::Data;

namespace {

TEST(ScriptReader, ReadsTheWorkedExample) {
    ScriptReader script(Data("worked-example.txt"));
    EXPECT_EQ(script.ReadTrialCount(), 2);
    const TrialParameters first = script.ReadBlock(1);
    EXPECT_TRUE(first.IsActive());
    EXPECT_EQ(first.logFile, "\\s01-active.txt");
    EXPECT_EQ(first.x, 1.5f);
    // The f suffix matters in these exact comparisons: 0.1f and the double 0.1 are different
    // values.
    EXPECT_EQ(first.epsilon, 0.1f);
    EXPECT_EQ(first.Nq, 5);
    EXPECT_EQ(first.Nmaxblock, 10);
    EXPECT_EQ(first.delta, 0.5f);
    const TrialParameters second = script.ReadBlock(2);
    EXPECT_FALSE(second.IsActive());
    EXPECT_EQ(second.condition, "Passive");
    EXPECT_EQ(second.logFile, "\\s01-passive.txt");
    EXPECT_EQ(second.replayFile, "\\replay-a.txt");
    // A passive block converts nothing: the numbers of the block before stay.
    EXPECT_EQ(second.x, 1.5f);
    EXPECT_EQ(second.Nq, 5);
}

// Other scripts here end their lines with CR LF. A reader that knew only LF would see a file with
// lone CRs as one long line.
TEST(ScriptReader, AcceptsLoneLineFeedsAndLoneCarriageReturns) {
    ScriptReader lf(Data("short-lf.txt"));
    // The count is taken as written. This file promises three trials but stops after two, which is
    // no error until the third block is asked for.
    EXPECT_EQ(lf.ReadTrialCount(), 3);
    EXPECT_EQ(lf.ReadBlock(1).logFile, "/a.txt");
    EXPECT_EQ(lf.ReadBlock(2).x, -1.0f);

    ScriptReader cr(Data("lone-cr.txt"));
    EXPECT_EQ(cr.ReadTrialCount(), 1);
    const TrialParameters p = cr.ReadBlock(1);
    EXPECT_EQ(p.logFile, "\\c.txt");
    EXPECT_EQ(p.x, 3.9f);
    EXPECT_EQ(p.epsilon, 0.1f);
    EXPECT_EQ(p.Nq, 3);
    EXPECT_EQ(p.Nmaxblock, -1);
    EXPECT_EQ(p.delta, 15.0f);
}

TEST(ScriptReader, AShortScriptEndsAtTheFirstMissingLine) {
    ScriptReader script(Data("short-lf.txt"));
    script.ReadTrialCount();
    script.ReadBlock(1);
    script.ReadBlock(2);
    EXPECT_RUNTIME_ERROR(script.ReadBlock(3), ErrorKind::InputPastEndOfFile,
                         u"short-lf.txt ends at line 19, but trial 3 needs lines 20 to 28.");
}

TEST(ScriptReader, OverflowShowsWhenItsBlockIsRead) {
    ScriptReader script(Data("overflow-nq.txt"));
    EXPECT_EQ(script.ReadTrialCount(), 2);
    EXPECT_EQ(script.ReadBlock(1).Nq, 1);
    EXPECT_RUNTIME_ERROR(script.ReadBlock(2), ErrorKind::Overflow,
                         u"line 17 (Nq of trial 2): \"40000\" reads as 40000");
}

// The passive block comes first to show that the minimum applies to active trials only. In the
// second block \"0.5\" is a readable number, but it converts to 0 queries, so the error is
// InvalidArgument and not Overflow.
TEST(ScriptReader, AnActiveTrialNeedsAtLeastOneQueryPerBlock) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nq.txt"));
    test::WriteFile(path,
                    "2\r\n\r\nPassive\r\n\\p.txt\r\n\\r.txt\r\n\r\n\r\n0\r\n\r\n\r\n"
                    "\r\nActive\r\n\\a.txt\r\n\r\n1\r\n0.1\r\n0.5\r\n3\r\n1\r\n");
    ScriptReader script(path);
    script.ReadTrialCount();
    EXPECT_EQ(script.ReadBlock(1).Nq, 0);  // a passive block converts nothing
    EXPECT_RUNTIME_ERROR(script.ReadBlock(2), ErrorKind::InvalidArgument,
                         u"line 17 (Nq of trial 2): \"0.5\" gives 0 queries per block");
}

// Case and trailing blanks count: \"Active \" with one blank at its end is not active. The two
// arrays are matched by index, so a new condition needs its flag at the same place. The number
// lines hold valid values, so the active case gets through its conversions.
TEST(ScriptReader, ConditionIsExact) {
    QTemporaryDir dir;
    const char* conditions[] = {"Active", "active", "ACTIVE", "Active ", "Passive", ""};
    const bool active[] = {true, false, false, false, false, false};
    for (std::size_t i = 0; i < std::size(conditions); ++i) {
        const QString path = dir.filePath(QStringLiteral("c.txt"));
        test::WriteFile(path, QByteArray("1\r\n\r\n") + conditions[i] +
                                  "\r\n\\l.txt\r\n\r\n1\r\n0\r\n1\r\n1\r\n1\r\n");
        ScriptReader script(path);
        script.ReadTrialCount();
        // The quotes in the failure output make a trailing blank or an empty condition visible.
        EXPECT_EQ(script.ReadBlock(1).IsActive(), active[i]) << '"' << conditions[i] << '"';
    }
}

// Each failure has its own kind: a missing file in an existing folder gives FileNotFound, a
// missing folder on the way gives PathNotFound, and a folder in place of a file gives
// PathFileAccessError.
TEST(ScriptReader, ErrorsNameTheFile) {
    QTemporaryDir dir;
    EXPECT_RUNTIME_ERROR(ScriptReader{QString()}, ErrorKind::FileNotFound, u"path is empty");
    EXPECT_RUNTIME_ERROR(ScriptReader(dir.filePath(QStringLiteral("none.txt"))),
                         ErrorKind::FileNotFound, u"none.txt does not exist");
    EXPECT_RUNTIME_ERROR(ScriptReader(dir.filePath(QStringLiteral("no/such/run.txt"))),
                         ErrorKind::PathNotFound, u"no/such/run.txt");
    EXPECT_RUNTIME_ERROR(ScriptReader(dir.path()), ErrorKind::PathFileAccessError, u"folder");

    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    test::WriteFile(empty, "");
    // An empty file opens normally. The error comes from the first read, which finds no line to
    // take the count from.
    ScriptReader script(empty);
    EXPECT_RUNTIME_ERROR(script.ReadTrialCount(), ErrorKind::InputPastEndOfFile, u"is empty");

    const QString big = dir.filePath(QStringLiteral("big.txt"));
    // 32768 is one more than a signed 16-bit number can hold.
    test::WriteFile(big, "32768\r\n");
    ScriptReader bigScript(big);
    EXPECT_RUNTIME_ERROR(bigScript.ReadTrialCount(), ErrorKind::Overflow,
                         u"line 1 (the number of trials)");
}

// One file content and its expected outcome. The content is a QByteArray because it can hold NUL
// bytes, which would end a plain C string early.
struct EncodedScript {
    const char* name;
    QByteArray content;
    int16_t trials;  // -1: an error that says how to save the script again
    // The default serves both UTF-16 cases. A case that is refused for another reason has to bring
    // its own text.
    const char16_t* error =
        u"run.txt is saved as UTF-16 (\"Unicode\"), which is not read. Save "
        u"it again as plain text in UTF-8";
    // GoogleTest finds this friend through the argument's type and prints the short name in place
    // of the raw bytes.
    friend void PrintTo(const EncodedScript& c, std::ostream* out) { *out << c.name; }
};

class ScriptEncodings : public ::testing::TestWithParam<EncodedScript> {};

TEST_P(ScriptEncodings, AUtf8MarkIsSkippedAndUtf16AndNulBytesAreRefused) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.txt"));
    test::WriteFile(path, GetParam().content);
    if (GetParam().trials < 0) {
        // The braces are needed when this stands as a statement: ScriptReader(path); would declare
        // a variable called path and read no file.
        EXPECT_RUNTIME_ERROR(ScriptReader{path}, ErrorKind::InvalidArgument, GetParam().error);
        return;
    }
    ScriptReader script(path);
    EXPECT_EQ(script.ReadTrialCount(), GetParam().trials);
}

// The literals are split because a hex escape takes every hex digit that follows: \"\\xBF2\" would
// be one escape, not a byte and the digit 2. In the same way \"\\0\" followed by 2 would become
// the octal escape \\02. The explicit lengths 8 and 6 keep the NUL bytes, since QByteArray would
// otherwise stop at the first one. The message counts bytes from 1, so the NUL after the digit is
// byte 2.
INSTANTIATE_TEST_SUITE_P(Scripts, ScriptEncodings,
                         ::testing::Values(EncodedScript{"Plain", "2\r\n", 2},
                                           EncodedScript{"Utf8Mark",
                                                         "\xEF\xBB\xBF"
                                                         "2\r\n",
                                                         2},
                                           EncodedScript{"Utf16LittleEndian",
                                                         QByteArray("\xFF\xFE"
                                                                    "2\0\r\0\n\0",
                                                                    8),
                                                         -1},
                                           EncodedScript{"Utf16BigEndian",
                                                         QByteArray("\xFE\xFF\0"
                                                                    "2\0\r\0\n",
                                                                    8),
                                                         -1},
                                           // Without a mark it cannot be told from any
                                           // other file of NUL bytes.
                                           EncodedScript{"NulBytesWithoutMark",
                                                         QByteArray("2\0\r\0\n\0", 6), -1,
                                                         u"run.txt holds NUL bytes (byte 2 is 0), "
                                                         u"so it is not plain text"}),
                         [](const auto& p) { return std::string(p.param.name); });

TEST(ScriptReader, OnlyARegularFileIsRead) {
    QTemporaryDir dir;
    const QString fifo = dir.filePath(QStringLiteral("run.fifo"));
    // Mode 0600 lets the owner read the FIFO, so the refusal comes from its type and not from its
    // permissions.
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // Both end at once with an error instead of waiting for a writer or reading for ever.
    EXPECT_RUNTIME_ERROR(ScriptReader{fifo}, ErrorKind::PathFileAccessError,
                         u"run.fifo cannot be opened for reading: it is a FIFO (named pipe), not "
                         u"a regular file.");
    EXPECT_RUNTIME_ERROR(ScriptReader{QStringLiteral("/dev/zero")}, ErrorKind::PathFileAccessError,
                         u"experiment script /dev/zero cannot be opened for reading: it is a "
                         u"device");
    // A symbolic link to a regular file is read.
    const QString link = dir.filePath(QStringLiteral("link.txt"));
    ASSERT_TRUE(QFile::link(test::Data("worked-example.txt"), link));
    EXPECT_EQ(ScriptReader(link).ReadTrialCount(), 2);
}

TEST(ScriptReader, ALineLongerThanOneMebibyteIsAnErrorNamingIt) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("long.txt"));
    test::WriteFile(path, "1\r\n\r\nActive\r\n" + QByteArray((1 << 20) + 1, 'a') + "\r\n");
    ScriptReader script(path);
    script.ReadTrialCount();
    EXPECT_RUNTIME_ERROR(script.ReadBlock(1), ErrorKind::OutOfStringSpace,
                         u"long.txt, line 4 is longer than 1 MiB (it starts \"aaaaaaaaaa");
    // Exactly 1 MiB is still a line.
    test::WriteFile(path, QByteArray(1 << 20, '7') + "\n");
    // Overflow instead of OutOfStringSpace proves that the line passed the length check and
    // reached the number conversion. The message quotes its first 80 characters and an ellipsis,
    // not the whole mebibyte.
    EXPECT_RUNTIME_ERROR(ScriptReader(path).ReadTrialCount(), ErrorKind::Overflow,
                         QStringLiteral("line 1 (the number of trials): \"%1\u2026\"")
                             .arg(QString(80, QLatin1Char('7'))));
}

// The condition belongs to the case because the name under test differs: the log name in an active
// trial, the replay name in a passive one.
struct FileNameCase {
    const char* name;
    QByteArray condition;
    int line;  // the script line of the bad name
    QByteArray logName;
    QByteArray replayName;
    const char16_t* message;
    friend void PrintTo(const FileNameCase& c, std::ostream* out) { *out << c.name; }
};

class UnfaithfulFileNames : public ::testing::TestWithParam<FileNameCase> {};

TEST_P(UnfaithfulFileNames, AreAnErrorNamingTheScriptLine) {
    const FileNameCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.txt"));
    test::WriteFile(path, "1\r\n\r\n" + c.condition + "\r\n" + c.logName + "\r\n" + c.replayName +
                              "\r\n1\r\n0\r\n1\r\n1\r\n1\r\n");
    const auto readBlock = [&] {
        ScriptReader script(path);
        script.ReadTrialCount();
        script.ReadBlock(1);
    };
    EXPECT_RUNTIME_ERROR(readBlock(), ErrorKind::BadFileName,
                         QStringLiteral("run.txt, line %1 ").arg(c.line));
    EXPECT_RUNTIME_ERROR(readBlock(), ErrorKind::BadFileName, c.message);
}

// The length 9 counts the backslash, s01, the NUL and .txt, and the length 3 counts the backslash,
// r and the NUL. The byte 0xFC cannot occur in UTF-8, so that case relies on a local encoding such
// as UTF-8 that rejects it. The long name is one backslash and 5000 letters, 5001 bytes, which is
// beyond the 4096 bytes Linux allows for a path.
INSTANTIATE_TEST_SUITE_P(
    Names, UnfaithfulFileNames,
    ::testing::Values(
        FileNameCase{"NulInALogName", "Active", 4, QByteArray("\\s01\0.txt", 9), "",
                     u"(the log file of trial 1): the name \"\\s01\\x00.txt\" holds a NUL byte"},
        FileNameCase{"InvalidBytesInALogName", "Active", 4,
                     "\\s\xFC"
                     "1.txt",
                     "",
                     u"the name \"\\s\\xfc1.txt\" holds bytes that are not valid in the local "
                     u"encoding"},
        FileNameCase{"LogNameLongerThanAnyPath", "Active", 4, "\\" + QByteArray(5000, 'n'), "",
                     u"the name is 5001 bytes long (it starts \"\\nnnnnnnnnn"},
        FileNameCase{"NulInAReplayName", "Passive", 5, "\\p.txt", QByteArray("\\r\0", 3),
                     u"(the replay script of trial 1)"}),
    [](const auto& p) { return std::string(p.param.name); });

// QString::arg replaces markers in whatever string it is called on. A message built with chained
// calls would therefore fill in the %1, %2 and %3 of the folder name. The expected text uses a
// single call, which does not look again at the text it inserts.
TEST(ScriptReader, APathThatLooksLikeAPlaceholderIsQuotedAsItIs) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("%1 %2 %3"));
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString path = folder + QStringLiteral("/run.txt");
    test::WriteFile(path, "1\r\n\r\nActive\r\n\\a.txt\r\n\r\n1\r\n0\r\n0\r\n1\r\n1\r\n");
    ScriptReader script(path);
    script.ReadTrialCount();
    EXPECT_RUNTIME_ERROR(
        script.ReadBlock(1), ErrorKind::InvalidArgument,
        QStringLiteral("experiment script %1, line 8 (Nq of trial 1): \"0\" gives 0 "
                       "queries")
            .arg(path));
}

}  // namespace

namespace {

// The floats are compared exactly, so the written decimals must lead back to the same float. The
// label and log names contain blanks, commas, parentheses and backslashes, which must survive
// unquoted. An Nmaxblock of 32767 is the largest value that fits in 16 bits.
TEST(ScriptText, ReadsBackAsTheTrialsItWasWrittenFrom) {
    TrialParameters active;
    active.label = "s01, block A";
    active.condition = "Active";
    active.logFile = "\\s01-active.txt";
    active.x = -7.95f;
    active.epsilon = 0.1f;
    active.Nq = 3;
    active.Nmaxblock = 32767;
    active.delta = 0.3f;
    TrialParameters passive;
    passive.label = "yoked to trial 1 (\\s01-active.txt)";
    passive.condition = "Passive";
    passive.logFile = "\\yoked\\s02.txt";
    passive.replayFile = "\\s01-active-replay.txt";
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("run.txt"));
    test::WriteFile(path, ScriptText({active, passive}));
    ScriptReader script(path);
    ASSERT_EQ(script.ReadTrialCount(), 2);
    const TrialParameters first = script.ReadBlock(1);
    EXPECT_EQ(first.label, active.label);
    EXPECT_EQ(first.logFile, active.logFile);
    EXPECT_EQ(first.x, active.x);
    EXPECT_EQ(first.epsilon, active.epsilon);
    EXPECT_EQ(first.Nq, active.Nq);
    EXPECT_EQ(first.Nmaxblock, active.Nmaxblock);
    EXPECT_EQ(first.delta, active.delta);
    // The numbers of the passive trial are left out of the comparison: its block holds none, and
    // the reader keeps those of the active block before it.
    const TrialParameters second = script.ReadBlock(2);
    EXPECT_EQ(second.label, passive.label);
    EXPECT_EQ(second.condition, passive.condition);
    EXPECT_EQ(second.logFile, passive.logFile);
    EXPECT_EQ(second.replayFile, passive.replayFile);
    // The first dash is the unused replay file. An unused line still has to be written, because
    // fields are found by their position in the block.
    EXPECT_TRUE(BlockText(active).endsWith("\r\n-\r\n-7.95\r\n0.1\r\n3\r\n32767\r\n0.3\r\n"))
        << BlockText(active).constData();
    EXPECT_EQ(BlockText(passive),
              "yoked to trial 1 (\\s01-active.txt)\r\nPassive\r\n\\yoked\\s02.txt\r\n"
              "\\s01-active-replay.txt\r\n-\r\n-\r\n-\r\n-\r\n-\r\n");
}

}  // namespace
