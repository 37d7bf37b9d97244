/*
 * Checks how the text arguments of a study's setup become a plan, and how that plan becomes a
 * folder on disk. ReadStudyInit takes the arguments as strings and gives either a plan or a
 * problem text; MakeStudyFolder takes the plan and reports through its own problem field. The
 * table of cases covers single bad arguments, and the two tests after it cover the values a good
 * plan carries and the files made from it.
 */
#include "core/study/StudyInit.h"

#include "TestSupport.h"

#include <QDir>

using namespace bl;

namespace {

struct InitCase {
    const char* name;
    // Edits a default-constructed StudyInitArguments, so a row differs from the defaults only in
    // what it sets. A plain function pointer suffices because the lambdas capture nothing.
    void (*change)(StudyInitArguments&);
    const char* problem;  // part of it; "" for none
    // GoogleTest finds this by argument-dependent lookup and prints the row's name instead of its
    // raw bytes.
    friend void PrintTo(const InitCase& c, std::ostream* out) { *out << c.name; }
};

class StudyInitArgumentsTest : public ::testing::TestWithParam<InitCase> {};

TEST_P(StudyInitArgumentsTest, TheFirstProblemIsNamedAsTheCommandPrintsIt) {
    StudyInitArguments arguments;
    GetParam().change(arguments);
    QString problem;
    const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
    // Looks at the first character, so an empty text marks a row that must give a plan.
    if (*GetParam().problem == 0) {
        EXPECT_TRUE(plan.has_value()) << problem.toStdString();
    } else {
        EXPECT_FALSE(plan.has_value());
        EXPECT_TRUE(problem.contains(QLatin1String(GetParam().problem))) << problem.toStdString();
    }
}

// The row names become part of the test names, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Arguments, StudyInitArgumentsTest,
    ::testing::Values(
        InitCase{"TheDefaults", [](StudyInitArguments&) {}, ""},
        InitCase{"ParticipantsNotAWholeNumber",
                 [](StudyInitArguments& a) { a.participants = QStringLiteral("ten"); },
                 "--participants \"ten\" is not a whole number."},
        InitCase{"ADecimalCommaInX", [](StudyInitArguments& a) { a.xMin = QStringLiteral("-1,5"); },
                 "--x-min \"-1,5\" is not a number written with a point."},
        InitCase{"ANegativeSeed", [](StudyInitArguments& a) { a.seed = QStringLiteral("-1"); },
                 "--seed \"-1\" is not a whole number from 0."},
        InitCase{"SessionsOutOfRange",
                 [](StudyInitArguments& a) { a.sessions = QStringLiteral("100"); },
                 "--sessions is a whole number from 1 to 99."},
        InitCase{"AnUnknownCondition",
                 [](StudyInitArguments& a) { a.conditions = QStringLiteral("active,passive"); },
                 "--conditions: \"passive\" is not active, yoked or random."},
        InitCase{"AnEpsilonWithAComma",
                 [](StudyInitArguments& a) { a.epsilons = {QStringLiteral("0,1")}; },
                 "write the level with a point"},
        InitCase{"AnEpsilonThatIsNoNumber",
                 [](StudyInitArguments& a) { a.epsilons = {QStringLiteral("low")}; },
                 "--epsilon: \"low\" is not a number."},
        InitCase{"ADesignThatIsNone",
                 [](StudyInitArguments& a) { a.participants = QStringLiteral("0"); },
                 "--participants"}),
    [](const ::testing::TestParamInfo<InitCase>& row) { return std::string(row.param.name); });

TEST(StudyInit, ThePlanHoldsEveryArgument) {
    StudyInitArguments arguments;
    // The leading space and mixed case are deliberate: the names must still read as Active, then
    // Random, in the order given.
    arguments.conditions = QStringLiteral(" Active,RANDOM");
    arguments.epsilons = {QStringLiteral("0.05"), QStringLiteral(" 0.2")};
    arguments.sessions = QStringLiteral("3");
    arguments.subjectScreen = QStringLiteral("1");
    QString problem;
    const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
    ASSERT_TRUE(plan.has_value()) << problem.toStdString();
    EXPECT_EQ(plan->design.conditions,
              (std::vector<StudyCondition>{StudyCondition::Active, StudyCondition::Random}));
    // Exact comparison works here because "0.05" correctly parsed is the same double as the
    // literal 0.05.
    EXPECT_EQ(plan->design.epsilons, (std::vector<double>{0.05, 0.2}));
    EXPECT_EQ(plan->settings.sessions, 3);
    EXPECT_EQ(plan->settings.subjectScreen, u"1");
}

TEST(StudyInit, AFolderIsMadeOnlyWhereNothingIs) {
    QTemporaryDir dir;
    QString problem;
    StudyInitArguments arguments;
    arguments.participants = QStringLiteral("2");
    const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
    ASSERT_TRUE(plan.has_value());
    const QString folder = dir.filePath(QStringLiteral("study"));
    const StudyFolderMade made = MakeStudyFolder(folder, *plan);
    ASSERT_TRUE(made.problem.isEmpty()) << made.problem.toStdString();
    // The 2 participants asked for count per condition: 2 in each of three conditions make 6.
    EXPECT_EQ(made.participants.size(), 6u);
    // The name sort is case-sensitive, which puts README.txt before the lowercase names. Only
    // files are listed, so a subfolder would not show up here.
    EXPECT_EQ(QDir(folder).entryList(QDir::Files, QDir::Name),
              (QStringList{QStringLiteral("README.txt"), QStringLiteral("participants.csv"),
                           QStringLiteral("study.json")}));
    // Read before the second call, so the last check compares contents byte for byte.
    const QByteArray table = test::ReadFile(made.table);
    // A second init over it changes nothing.
    const StudyFolderMade again = MakeStudyFolder(folder, *plan);
    EXPECT_TRUE(again.problem.contains(u"the folder exists and is not empty"));
    EXPECT_EQ(test::ReadFile(made.table), table);
}

}  // namespace
