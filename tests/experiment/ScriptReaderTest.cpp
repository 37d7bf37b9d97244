#include "experiment/ScriptReader.h"

#include "TestSupport.h"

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

TEST(ScriptReader, AcceptsLoneLineFeedsAndLoneCarriageReturns) {
    ScriptReader lf(Data("short-lf.txt"));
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
    // A negative Nmaxblock is no error: it comes back as it is.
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
    // The bad number belongs to trial 2, so neither the count nor block 1 may fail because of it.
    EXPECT_EQ(script.ReadBlock(1).Nq, 1);
    EXPECT_RUNTIME_ERROR(script.ReadBlock(2), ErrorKind::Overflow,
                         u"line 17 (Nq of trial 2): \"40000\" reads as 40000");
}

TEST(ScriptReader, AnActiveTrialNeedsAtLeastOneQueryPerBlock) {
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("nq.txt"));
    test::WriteFile(path,
                    "2\r\n\r\nPassive\r\n\\p.txt\r\n\\r.txt\r\n\r\n\r\n0\r\n\r\n\r\n"
                    "\r\nActive\r\n\\a.txt\r\n\r\n1\r\n0.1\r\n0.5\r\n3\r\n1\r\n");
    ScriptReader script(path);
    script.ReadTrialCount();
    EXPECT_EQ(script.ReadBlock(1).Nq, 0);  // a passive block converts nothing
    // The check applies to the converted number, not the text: 0.5 is above zero but converts to
    // 0.
    EXPECT_RUNTIME_ERROR(script.ReadBlock(2), ErrorKind::InvalidArgument,
                         u"line 17 (Nq of trial 2): \"0.5\" gives 0 queries per block");
}

TEST(ScriptReader, ConditionIsExact) {
    QTemporaryDir dir;
    // Case and a trailing space both count. A text other than the exact word, even an empty one,
    // reads as not active instead of raising an error.
    const char* conditions[] = {"Active", "active", "ACTIVE", "Active ", "Passive", ""};
    const bool active[] = {true, false, false, false, false, false};
    for (std::size_t i = 0; i < std::size(conditions); ++i) {
        const QString path = dir.filePath(QStringLiteral("c.txt"));
        test::WriteFile(path, QByteArray("1\r\n\r\n") + conditions[i] +
                                  "\r\n\\l.txt\r\n\r\n1\r\n0\r\n1\r\n1\r\n1\r\n");
        ScriptReader script(path);
        script.ReadTrialCount();
        EXPECT_EQ(script.ReadBlock(1).IsActive(), active[i]) << '"' << conditions[i] << '"';
    }
}

TEST(ScriptReader, ErrorsNameTheFile) {
    QTemporaryDir dir;
    // Braces are needed here: as a statement, ScriptReader(QString()) would declare a function
    // named QString and construct nothing.
    EXPECT_RUNTIME_ERROR(ScriptReader{QString()}, ErrorKind::FileNotFound, u"path is empty");
    EXPECT_RUNTIME_ERROR(ScriptReader(dir.filePath(QStringLiteral("none.txt"))),
                         ErrorKind::FileNotFound, u"none.txt does not exist");
    // A missing folder on the way is a different error kind from a missing file in a folder that
    // exists.
    EXPECT_RUNTIME_ERROR(ScriptReader(dir.filePath(QStringLiteral("no/such/run.txt"))),
                         ErrorKind::PathNotFound, u"no/such/run.txt");
    EXPECT_RUNTIME_ERROR(ScriptReader(dir.path()), ErrorKind::PathFileAccessError, u"folder");

    const QString empty = dir.filePath(QStringLiteral("empty.txt"));
    test::WriteFile(empty, "");
    ScriptReader script(empty);
    // An empty file can be opened; the error comes only when the count is read.
    EXPECT_RUNTIME_ERROR(script.ReadTrialCount(), ErrorKind::InputPastEndOfFile, u"is empty");

    const QString big = dir.filePath(QStringLiteral("big.txt"));
    // One more than 32767, the largest signed 16-bit number.
    test::WriteFile(big, "32768\r\n");
    ScriptReader bigScript(big);
    EXPECT_RUNTIME_ERROR(bigScript.ReadTrialCount(), ErrorKind::Overflow,
                         u"line 1 (the number of trials)");
}

}  // namespace
