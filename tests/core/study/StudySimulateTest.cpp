/*
 * Checks the simulation of a whole study several times over: how the number of repeats is read
 * from a text and two flags, and how the repeats run, report and stop. SimulateStudyRepeats tells
 * one callback of each repeat done and asks another whether to stop, and the first test records
 * both. A run of several repeats gives a power table, both as a file and in the result, and a run
 * of one gives none.
 */
#include "core/study/StudySimulate.h"

#include "core/study/StudyInit.h"

#include "TestSupport.h"

#include <QDir>
#include <QFileInfo>

using namespace bl;

namespace {

TEST(StudyRepeats, RepeatOrPowerSayHowMany) {
    QString problem;
    EXPECT_EQ(StudyRepeats(QStringLiteral("1"), false, false, &problem), 1);
    // Without --repeat its text is not used, so the "1" here does not count and --power brings its
    // own default of 100.
    EXPECT_EQ(StudyRepeats(QStringLiteral("1"), false, true, &problem), 100);  // --power alone
    EXPECT_EQ(StudyRepeats(QStringLiteral("7"), true, true, &problem), 7);     // --repeat wins
    EXPECT_EQ(StudyRepeats(QStringLiteral("1000"), true, false, &problem), 1000);
    for (const char* wrong : {"0", "1001", "ten", "-3", "2.5"}) {
        // Cleared each time round, so a message left by the value before cannot pass for this
        // one's.
        problem.clear();
        EXPECT_FALSE(StudyRepeats(QLatin1String(wrong), true, false, &problem)) << wrong;
        EXPECT_EQ(problem, QStringLiteral("--repeat is a whole number from 1 to 1000, not %1")
                               .arg(QLatin1String(wrong)));
    }
}

// A small study designed as study init designs it: two participants a condition.
class StudySimulateTest : public ::testing::Test {
  protected:
    StudySimulateTest() {
        StudyInitArguments arguments;
        arguments.participants = QStringLiteral("2");
        arguments.nmaxblock = QStringLiteral("3");
        QString problem;
        const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
        made = MakeStudyFolder(folder(), *plan);
        QDir().mkpath(out());
    }
    QString folder() const { return dir.filePath(QStringLiteral("study")); }
    QString out() const { return folder() + QStringLiteral("/simulated/run"); }

    QTemporaryDir dir;
    StudyFolderMade made;
};

TEST_F(StudySimulateTest, EveryRepeatIsToldAndPowerIsOfTheRepeatsDone) {
    std::vector<int> told;
    // Counts how often the stop callback is asked. The first two answers are false and the third
    // is true, so with one question before each repeat, repeats 1 and 2 run and the third is never
    // begun.
    int asked = 0;
    const StudyRepeatsRun run = SimulateStudyRepeats(
        folder(), made.participants, out(), LearnerChoice{}, 3, false,
        [&](const StudyRepeatDone& done) {
            told.push_back(done.repeat);
            EXPECT_TRUE(done.outcome->problem.isEmpty());
            // The last argument is the number of repeats asked for, not done, so it stays 3 in a
            // run that stops after two.
            EXPECT_EQ(done.home, RepeatFolder(out(), done.repeat, 3));
            EXPECT_TRUE(QFileInfo::exists(done.home + QStringLiteral("/participants.csv")));
        },
        [&] { return ++asked > 2; });  // a stop asked for after the second repeat
    EXPECT_TRUE(run.problem.isEmpty()) << run.problem.toStdString();
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.done, 2);
    EXPECT_EQ(run.powerPath, out() + QStringLiteral("/power.csv"));
    // In the row looked for below, the first 2 comes from the fixture's participants a condition
    // and the second from the repeats done. Counting the repeats asked for would give "0.1,2,3,".
    EXPECT_EQ(test::ReadFile(run.powerPath), run.power);
    // Each row counts the repeats done: "0.1,2,2,..." (epsilon, n per condition, repeats).
    EXPECT_TRUE(run.power.contains("\n0.1,2,2,")) << run.power.toStdString();
    EXPECT_FALSE(QFileInfo::exists(RepeatFolder(out(), 3, 3)));
}

TEST_F(StudySimulateTest, OneRepeatWritesNoPowerTable) {
    const StudyRepeatsRun run = SimulateStudyRepeats(
        folder(), made.participants, out(), LearnerChoice{}, 1, false,
        [](const StudyRepeatDone&) {}, [] { return false; });
    EXPECT_EQ(run.done, 1);
    EXPECT_TRUE(run.powerPath.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(out() + QStringLiteral("/power.csv")));
}

}  // namespace
