#include "core/study/StudySimulate.h"

#include "core/study/ParticipantRecords.h"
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
    int asked = 0;
    const StudyRepeatsRun run = SimulateStudyRepeats(
        folder(), made.participants, out(), LearnerChoice{}, 3, false,
        [&](const StudyRepeatDone& done) {
            told.push_back(done.repeat);
            EXPECT_TRUE(done.outcome->problem.isEmpty());
            EXPECT_EQ(done.home, RepeatFolder(out(), done.repeat, 3));
            EXPECT_TRUE(QFileInfo::exists(done.home + QStringLiteral("/participants.csv")));
        },
        [&] { return ++asked > 2; });  // a stop asked for after the second repeat
    EXPECT_TRUE(run.problem.isEmpty()) << run.problem.toStdString();
    EXPECT_EQ(told, (std::vector<int>{1, 2}));
    EXPECT_EQ(run.done, 2);
    EXPECT_EQ(run.powerPath, out() + QStringLiteral("/power.csv"));
    EXPECT_EQ(test::ReadFile(run.powerPath), run.power);
    // Each row counts the repeats done: "0.1,0,2,2,..." (epsilon, the yoked effect, n per
    // condition, repeats).
    EXPECT_TRUE(run.power.contains("\n0.1,0,2,2,")) << run.power.toStdString();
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

TEST(YokedLapse, IsANumberFromZeroToOne) {
    QString problem;
    EXPECT_EQ(YokedLapse(QStringLiteral("0"), &problem), 0.0);
    EXPECT_EQ(YokedLapse(QStringLiteral("0.25"), &problem), 0.25);
    EXPECT_EQ(YokedLapse(QStringLiteral("1"), &problem), 1.0);
    for (const char* wrong : {"-0.1", "1.5", "half", "0,2", "nan"}) {
        problem.clear();
        EXPECT_FALSE(YokedLapse(QLatin1String(wrong), &problem)) << wrong;
        EXPECT_EQ(problem, QStringLiteral(
                               "--yoked-lapse is a number from 0 to 1 written with a point, not %1")
                               .arg(QLatin1String(wrong)));
    }
}

// The yoked comparison's power is that of the effect it is simulated with. With none, a yoked
// learner is its partner's on the same answers and ends where they do: no repeat finds a yoked
// difference at any size. With yoked learners that let most answers pass, most repeats of 8
// pairs find it. power.csv names the effect in every row.
struct YokedEffect {
    const char* name;
    double lapse;
    int foundAtEight;  // repeats of 4 that find the advantage over yoked with 8 pairs: at least
};

void PrintTo(const YokedEffect& e, std::ostream* os) {
    *os << e.name;
}

class YokedPower : public ::testing::TestWithParam<YokedEffect> {};

TEST_P(YokedPower, IsThatOfTheStatedEffect) {
    QTemporaryDir dir;
    const QString folder = dir.filePath(QStringLiteral("study"));
    StudyInitArguments arguments;
    arguments.participants = QStringLiteral("8");
    arguments.conditions = QStringLiteral("active,yoked");
    arguments.nq = QStringLiteral("1");
    arguments.nmaxblock = QStringLiteral("12");
    QString problem;
    const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
    ASSERT_TRUE(plan) << problem.toStdString();
    const StudyFolderMade made = MakeStudyFolder(folder, *plan);
    const QString out = folder + QStringLiteral("/simulated/run");
    QDir().mkpath(out);
    const YokedEffect& effect = GetParam();
    const StudyRepeatsRun run = SimulateStudyRepeats(
        folder, made.participants, out, StudyLearner({}, effect.lapse), 4, false,
        [](const StudyRepeatDone&) {}, [] { return false; });
    ASSERT_TRUE(run.problem.isEmpty()) << run.problem.toStdString();
    const QList<QByteArray> lines = run.power.trimmed().split('\n');
    ASSERT_GE(lines.size(), 2);
    const QList<QByteArray> header = lines.front().trimmed().split(',');
    const auto column = [&](const char* name) {
        return static_cast<int>(header.indexOf(QByteArray(name)));
    };
    ASSERT_EQ(column("yoked_lapse"), 1) << lines.front().constData();
    int foundAtEight = -1;
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> cells = lines[i].trimmed().split(',');
        EXPECT_EQ(cells[column("yoked_lapse")].toDouble(), effect.lapse) << lines[i].constData();
        const int found = cells[column("yoked_found")].toInt();
        if (effect.lapse == 0.0) {
            EXPECT_EQ(found, 0) << lines[i].constData();
        }
        if (cells[column("participants_per_condition")] == "8") {
            foundAtEight = found;
            // The share's Wilson interval leaves 0 once any repeat finds it.
            EXPECT_EQ(cells[column("yoked_ci_low")].toDouble() > 0.0, found > 0);
        }
    }
    EXPECT_GE(foundAtEight, effect.foundAtEight);
    // The yoked participants' records name the learner they were simulated with.
    const QByteArray session =
        test::ReadFile(SessionPath(RepeatFolder(out, 1, 4), QStringLiteral("P002"), 1));
    EXPECT_EQ(session.contains("(lapse 0.8)"), effect.lapse == 0.8) << session.constData();
}

INSTANTIATE_TEST_SUITE_P(Effects, YokedPower,
                         ::testing::Values(YokedEffect{"none", 0.0, 0},
                                           YokedEffect{"most_answers_let_pass", 0.8, 2}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
