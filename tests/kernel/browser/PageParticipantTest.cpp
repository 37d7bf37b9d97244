// The simulated participant on a page's trial: a whole trial played on a clock of its own, its
// log proven by its input record as a page's is, the same seed giving the same trial.

#include "kernel/browser/PageParticipant.h"

#include "KernelTestSupport.h"

#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

using namespace bl;

namespace {

// Plays whole trials with a simulated participant and no real page or clock. Each row's block of
// settings becomes a trial, which the participant plays from time 0 to its end. The trial's log is
// then rebuilt from its input record alone, and a second trial with the same two seeds is played
// for comparison. Separate tests cover a replay that breaks off early and the lookup of learners
// by name.
std::string FileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// An aggregate filled by position, so the order of its fields must match the brace lists below.
// The friend PrintTo makes gtest print the row's name instead of its bytes.
struct SimulatedCase {
    const char* name;
    friend void PrintTo(const SimulatedCase& row, std::ostream* out) { *out << row.name; }
    PageBlock block;
    LearnerSettings learner;
    float epsilon;  // what the participant's belief takes
};

PageBlock ActiveBlock(const char* x, const char* epsilon, const char* nq, const char* blocks) {
    PageBlock block;
    block.label = "Simulated";
    block.condition = "Active";
    block.x = x;
    block.epsilon = epsilon;
    block.Nq = nq;
    block.Nmaxblock = blocks;
    block.delta = "0.3";
    return block;
}

PageBlock PassiveBlock() {
    PageBlock block;
    block.label = "Watched";
    block.condition = "Passive";
    // FileText raises no error for a file it cannot open; it just returns empty text.
    block.replay = FileText(std::string(BL_TEST_DATA) + "/replay/recorded.txt");
    block.replayName = "recorded.txt";
    return block;
}

class PageParticipantTest : public ::testing::TestWithParam<SimulatedCase> {};

TEST_P(PageParticipantTest, PlaysTheTrialToItsEndAndItsRecordProvesTheLog) {
    const SimulatedCase& c = GetParam();
    MemoryPageTrial trial(SettingsOfBlock(c.block), SeededDraws(7));
    EXPECT_FLOAT_EQ(ParticipantEpsilon(trial.settings()), c.epsilon);
    Participant participant(c.learner, 11);
    const double endMs = PlayWithParticipant(trial, participant, 0.0);
    // An assertion, because the checks below only make sense for a finished trial.
    ASSERT_TRUE(trial.ended());
    EXPECT_EQ(trial.error(), "");
    EXPECT_NE(trial.trialEnd(), TrialEnd::Running);
    EXPECT_NE(trial.trialEnd(), TrialEnd::ClosedEarly);
    EXPECT_GT(participant.answersSeen(), 0);
    EXPECT_FALSE(trial.estimates().empty());
    // The play started at 0.0, so the end time is also the time elapsed.
    EXPECT_GT(endMs, 1000.0);  // think times pass on the trial's clock

    // No participant and no seed goes in here: settings and recorded inputs alone must give the
    // same log and estimates.
    const InputRecordPlay again = PlayInputRecord(trial.settings(), trial.inputRecord());
    EXPECT_EQ(again.log, trial.log());
    EXPECT_EQ(again.estimates, trial.estimates());

    // Both seeds, 7 for the trial's draws and 11 for the participant, and the start time must
    // match the first play, or the logs may differ.
    MemoryPageTrial same(SettingsOfBlock(c.block), SeededDraws(7));
    Participant sameParticipant(c.learner, 11);
    PlayWithParticipant(same, sameParticipant, 0.0);
    EXPECT_EQ(same.log(), trial.log());
    EXPECT_EQ(same.inputRecord(), trial.inputRecord());
}

INSTANTIATE_TEST_SUITE_P(
    Learners, PageParticipantTest,
    ::testing::Values(SimulatedCase{"active bisection",
                                    ActiveBlock("1.5", "0.1", "3", "4"),
                                    {Learner::Bisection, 0.0},
                                    0.1f},
                      SimulatedCase{"active human-like",
                                    ActiveBlock("-2.25", "0.05", "2", "3"),
                                    {Learner::HumanLike, 1.5},
                                    0.05f},
                      SimulatedCase{"active random queries",
                                    ActiveBlock("0", "0", "2", "2"),
                                    {Learner::UniformQueries, 0.0},
                                    0.0f},
                      SimulatedCase{
                          "passive replay", PassiveBlock(), {Learner::Bisection, 0.0}, 0.1f}),
    test::RowName{});

TEST(PageParticipant, AReplayThatCannotBeReadEndsTheTrialWithItsError) {
    PageBlock block = PassiveBlock();
    // Two items and no more, which is the count the error must give; replayName is left as set, so
    // the message still names recorded.txt.
    block.replay = "x 0.5\r\nepsilon 0.1\r\n";
    MemoryPageTrial trial(SettingsOfBlock(block));
    Participant participant({}, 1);
    PlayWithParticipant(trial, participant, 0.0);
    EXPECT_TRUE(trial.ended());
    EXPECT_TRUE(test::Contains(trial.error(), "recorded.txt ends after 2 items")) << trial.error();
}

TEST(PageParticipant, LearnersAreNamedAsTheCommandLineNamesThem) {
    EXPECT_EQ(LearnerOfName("bisection"), Learner::Bisection);
    EXPECT_EQ(LearnerOfName("random"), Learner::UniformQueries);
    EXPECT_EQ(LearnerOfName("human"), Learner::HumanLike);
    // The match is case-sensitive, and an unknown name gives no learner instead of a default.
    EXPECT_EQ(LearnerOfName("Bisection"), std::nullopt);
}

}  // namespace
