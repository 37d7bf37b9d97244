/*
 * Runs an active trial through its controls against a fake view, a hand-set clock and a temporary
 * folder, then compares the log, the picture names and the state of the buttons with expected
 * values. A block goes in a fixed order: wheel moves and queries, each query closed by Continue,
 * then a boundary search from 0 that ends with Set Boundary and Submit. The tests cover when
 * submissions end a trial, the wheel lock, tick overflow, regional decimals and a log that cannot
 * be opened.
 */
#include "core/common/RuntimeError.h"

#include "TrialFixture.h"

using namespace bl;

namespace {

class ActiveTrialTest : public test::TrialFixture<DesktopActiveTrial> {
  protected:
    // The log name begins with a backslash because it is appended to the folder with nothing in
    // between; Log() reads the same file as s01.txt.
    TrialParameters Parameters(int16_t nq, int16_t nmaxblock, float delta) {
        TrialParameters p;
        p.condition = "Active";
        p.logFile = "\\s01.txt";
        p.x = 1.5f;
        p.epsilon = 0.1f;
        p.Nq = nq;
        p.Nmaxblock = nmaxblock;
        p.delta = delta;
        return p;
    }
    // Moves the tick count only. The milliseconds in a log line come from clock.ms, which a test
    // sets separately.
    void Ticks(int n) { trial->Tick(n); }
    // One query block: "Hatch!" and "Continue" for each query.
    void QueryBlock(int queries) {
        for (int i = 0; i < queries; ++i) {
            trial->Query();
            // Without this the answer stays up, with the wheel locked and Hatch! disabled, so the
            // next query could not follow.
            trial->Continue();
        }
    }
    // From the reset value 0 to `notches` of 0.05, then Set Boundary and Submit.
    void Estimate(int notches) {
        // Notches are relative, so the estimate is right only from 0, where the block's last
        // Continue leaves the value: 20 notches give 1.00.
        Wheel(notches);
        trial->SetBoundary();
        trial->Submit();
    }
    // Reads the file anew at each call, also in mid-trial, so a line has to be on disk once its
    // action returns.
    QStringList Log() const { return LogLines("s01.txt"); }
};

TEST_F(ActiveTrialTest, AOneQueryOneSubmissionTrialWritesItsWholeLog) {
    trial->StartTrial(Parameters(1, 1, 0.5f));
    EXPECT_EQ(view.lastPicture(), Picture("0.00"));
    EXPECT_TRUE(trial->ticking());
    Ticks(38);
    clock.ms = 612;
    Wheel(2);
    draws = {0.95f};  // above 1 - epsilon at 0.10: red
    // 38 + 57 = 95, the tick count in the query line and in the lines after it.
    Ticks(57);
    clock.ms = 1517;
    trial->Query();
    EXPECT_TRUE(view.visible(Control::Red));
    EXPECT_FALSE(view.enabled(Control::Hatch));
    EXPECT_TRUE(view.visible(Control::Continue));
    trial->Continue();
    // The block's one query is used: the boundary search starts from 0.
    EXPECT_FALSE(view.visible(Control::Hatch));
    EXPECT_TRUE(view.visible(Control::SetBoundary));
    EXPECT_EQ(trial->stimulusValue(), 0.0f);
    EXPECT_EQ(view.lastPicture(), Picture("0.00"));
    Wheel(1);
    trial->SetBoundary();
    trial->Submit();
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(Log(),
              (QStringList{
                  QStringLiteral("start"), QStringLiteral("x 1.5"), QStringLiteral("epsilon 0.1"),
                  QStringLiteral("Nq 1"), QStringLiteral("Nmaxblock 1"),
                  QStringLiteral("delta 0.5"), QStringLiteral("scroll 0.05 38 612"),
                  QStringLiteral("scroll 0.10 38 612"), QStringLiteral("query 0.10 1 95 1517"),
                  QStringLiteral("scroll 0.05 95 1517"), QStringLiteral("boundary 0.05 95 1517"),
                  QStringLiteral("submit"), QStringLiteral("end")}));
    trial->Finish();
    EXPECT_FALSE(trial->ticking());
}

TEST_F(ActiveTrialTest, TwoQueriesPerBlockAndConvergenceAtTheThirdSubmission) {
    trial->StartTrial(Parameters(2, 10, 0.25f));
    for (int notches : {20, 22}) {  // 1.00, 1.10
        QueryBlock(2);
        EXPECT_TRUE(view.visible(Control::SetBoundary));
        Estimate(notches);
        // After the second submission the spread is 0.10, already under 0.25, yet the trial goes
        // on: two estimates are not enough.
        EXPECT_EQ(view.ends, 0);
        // The next block starts over: Hatch! shown and enabled, value back at 0.
        EXPECT_TRUE(view.visible(Control::Hatch));
        EXPECT_TRUE(view.enabled(Control::Hatch));
        EXPECT_FALSE(view.visible(Control::Submit));
        EXPECT_EQ(trial->queriesLeft(), 2);
        EXPECT_FALSE(trial->boundaryMode());
    }
    QueryBlock(2);
    Estimate(24);  // 1.20: spread 0.2 < 0.25
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(Log().mid(Log().size() - 2),
              (QStringList{QStringLiteral("submit"), QStringLiteral("end")}));
    EXPECT_EQ(Log().count(QStringLiteral("submit")), 3);
}

TEST_F(ActiveTrialTest, ASpreadNotStrictlyBelowDeltaGoesOn) {
    trial->StartTrial(Parameters(1, 10, 0.15f));
    for (int notches : {20, 22, 24}) {  // spread 0.2 against 0.15
        QueryBlock(1);
        Estimate(notches);
    }
    EXPECT_EQ(view.ends, 0);
    // Closes the first trial before the same object starts another.
    trial->Finish();

    trial->StartTrial(Parameters(1, 10, 0.5f));
    // The largest value comes second, so the spread has to be maximum less minimum; last less
    // first would be 0.25 and would end the trial.
    for (int notches : {20, 30, 25}) {  // 1.00, 1.50, 1.25: spread 0.5 exactly
        QueryBlock(1);
        Estimate(notches);
    }
    EXPECT_EQ(view.ends, 0);
    EXPECT_EQ(trial->estimateCount(), 3);
}

TEST_F(ActiveTrialTest, TheWheelIsLockedWhileAnAnswerIsShown) {
    trial->StartTrial(Parameters(2, 10, 0.1f));
    trial->Query();  // before any step: asks about 0 and logs 0.00
    EXPECT_EQ(Log().last(), u"query 0.00 0 0 0");
    // Counted after the query's own line, so a locked notch that was still logged would show.
    const qsizetype lines = Log().size();
    Wheel(3);
    EXPECT_EQ(trial->stimulusValue(), 0.0f);
    EXPECT_EQ(Log().size(), lines);
    trial->Continue();
    EXPECT_TRUE(view.enabled(Control::Hatch));
    Wheel(1);
    EXPECT_EQ(Log().last(), u"scroll 0.05 0 0");
    EXPECT_EQ(view.lastPicture(), Picture("0.05"));
}

TEST_F(ActiveTrialTest, TicksAreRecordedInTheLog) {
    trial->StartTrial(Parameters(1, 10, 0.1f));
    Ticks(1234);
    Wheel(-1);
    EXPECT_EQ(Log().last(), u"scroll -0.05 1234 0");
    EXPECT_EQ(trial->tickCount(), 1234);
    // Ticks counted many at a poll overflow where one at a time would: at the first tick
    // past the count's range, named as that tick.
    Ticks(2147483647 - 1234);
    EXPECT_EQ(trial->tickCount(), 2147483647);
    try {
        // The total would be 2147483687, but the error names 2147483648, the first tick out of
        // range.
        Ticks(40);
        FAIL() << "the tick count overflowed silently";
    } catch (const RuntimeError& error) {
        EXPECT_TRUE(MessageOf(error).contains(u"2147483648")) << MessageOf(error).toStdString();
    }
}

TEST_F(ActiveTrialTest, RegionalCommaReachesLogAndPictureNames) {
    NumberFormat comma;
    comma.decimalPoint = ",";
    MakeTrial(comma);
    trial->StartTrial(Parameters(1, 1, 0.5f));
    EXPECT_EQ(view.lastPicture(), Picture("0,00"));
    Wheel(1);
    EXPECT_EQ(view.lastPicture(), Picture("0,05"));
    trial->Query();
    trial->Continue();
    // Unlike the pictures before it, this name keeps its point under a comma format.
    EXPECT_EQ(view.lastPicture(), Picture("0.00"));  // the reset picture's fixed name
    EXPECT_EQ(Log().mid(1, 2),
              (QStringList{QStringLiteral("x 1,5"), QStringLiteral("epsilon 0,1")}));
}

TEST_F(ActiveTrialTest, UnderGermanSettingsAValueBackAtZeroFromBelowShowsThePictureOfZero) {
    // Named so that it lives until the test ends.
    const test::GermanCRuntime german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    MakeTrial(German());
    trial->StartTrial(Parameters(1, 1, 0.5f));
    Wheel(-1);
    Wheel(1);  // leaves -7.45e-10
    EXPECT_EQ(view.lastPicture(), Picture("0,00"));
    // Skips the six header lines, start to delta. The tiny negative remainder must also be logged
    // without a minus sign.
    EXPECT_EQ(Log().mid(6),
              (QStringList{QStringLiteral("scroll -0,05 0 0"), QStringLiteral("scroll 0,00 0 0")}));
}

TEST_F(ActiveTrialTest, AnUnwritableLogFolderFailsTheLoad) {
    TrialParameters p = Parameters(1, 1, 0.5f);
    p.logFile = "\\no-such-folder\\s01.txt";
    // StartTrial itself opens the log, so the error comes from there, and its path has the
    // script's backslashes turned into separators.
    EXPECT_RUNTIME_ERROR(trial->StartTrial(p), ErrorKind::PathNotFound,
                         QDir(dir.path()).filePath(QStringLiteral("no-such-folder/s01.txt")));
}

}  // namespace
