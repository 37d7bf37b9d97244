#include "core/common/NumberText.h"
#include "core/passive/PassiveTrial.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/pilot/ReplayMaker.h"
#include "core/pilot/Simulation.h"
#include "core/trial/FilePaths.h"

#include "FakeTrialView.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>

#include <functional>

using namespace bl;

namespace {

// An experiment folder: a picture file for every value text, a replay script and a script of
// one active and one passive trial, which each test case may spoil.
class ExperimentFolder {
  public:
    ExperimentFolder() {
        QDir().mkpath(dir.filePath(QStringLiteral("images")));
        for (int i = 0; i <= 320; ++i) {
            test::WriteFile(StimulusPicturePath(
                                dir.path(), ValueText(-8.0 + 0.05 * i, NumberFormat::English())),
                            "jpeg");
        }
        test::WriteFile(Path("replay.txt"), kReplay);
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    QString WriteScript(const QByteArray& text) const {
        test::WriteFile(Path("run.txt"), text);
        return Path("run.txt");
    }
    CheckOptions Options() const { return {dir.path(), NumberFormat::English(), {}, {}}; }

    static constexpr const char* kReplay =
        "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.3\r\n"
        "scroll 0.05 100 101\r\nquery 0.05 0 900 901\r\nboundary 0.40 1500 1500\r\nsubmit\r\n"
        "scroll 0.05 1700 1701\r\nquery 0.05 0 2300 2301\r\nboundary 0.40 2800 2800\r\n"
        "submit\r\nend\r\n";
    static QByteArray Script(const QByteArray& active = "Active", const QByteArray& log = "\\a.txt",
                             const QByteArray& x = "1.5", const QByteArray& nq = "2",
                             const QByteArray& passiveLog = "\\p.txt",
                             const QByteArray& replay = "\\replay.txt") {
        return "2\r\nfirst\r\n" + active + "\r\n" + log + "\r\n-\r\n" + x + "\r\n0.1\r\n" + nq +
               "\r\n3\r\n0.3\r\nsecond\r\nPassive\r\n" + passiveLog + "\r\n" + replay +
               "\r\n-\r\n-\r\n-\r\n-\r\n-\r\n";
    }

    QTemporaryDir dir;
};

struct CheckCase {
    const char* name;
    std::function<QByteArray(ExperimentFolder&)> spoil;  // returns the script text
    Finding::Severity severity;
    const char* file;  // "run.txt", "replay.txt", or a picture's name
    int line;
    const char16_t* message;
    friend void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }
};

class CheckFaults : public ::testing::TestWithParam<CheckCase> {};

TEST(Check, ACleanFolderHasNoFindings) {
    ExperimentFolder folder;
    const Findings found =
        CheckExperiment(folder.WriteScript(ExperimentFolder::Script()), folder.Options());
    for (const Finding& f : found.all()) {
        ADD_FAILURE() << f.Text().toStdString();
    }
}

TEST_P(CheckFaults, AreReportedWithTheirLine) {
    const CheckCase& c = GetParam();
    ExperimentFolder folder;
    const QString script = folder.WriteScript(c.spoil(folder));
    const Findings found = CheckExperiment(script, folder.Options());
    bool seen = false;
    for (const Finding& f : found.all()) {
        if (f.severity == c.severity && f.file.endsWith(QLatin1String(c.file)) &&
            f.line == c.line && f.message.contains(QStringView(c.message))) {
            seen = true;
        }
    }
    std::string all;
    for (const Finding& f : found.all()) {
        all += f.Text().toStdString() + "\n";
    }
    EXPECT_TRUE(seen) << "wanted " << c.file << ":" << c.line << " "
                      << QStringView(c.message).toString().toStdString() << "\ngot:\n"
                      << all;
}

using S = Finding::Severity;
INSTANTIATE_TEST_SUITE_P(
    Folders, CheckFaults,
    ::testing::Values(
        CheckCase{"TooShortForItsTrialCount",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script().replace("2\r\nfirst", "3\r\nfirst");
                  },
                  S::Error, "run.txt", 19, u"trial 3 needs lines 20 to 28"},
        CheckCase{"NoQueries",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "0");
                  },
                  S::Error, "run.txt", 8, u"gives 0 queries per block"},
        CheckCase{"NqOutOfRange",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "40000");
                  },
                  S::Error, "run.txt", 8, u"outside the range -32768 to 32767"},
        CheckCase{"MissingReplayScript",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2", "\\p.txt",
                                                      "\\gone.txt");
                  },
                  S::Error, "run.txt", 14, u"File not found: replay script"},
        CheckCase{
            "DecimalComma",
            [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "\\a.txt", "1,5"); },
            S::Warning, "run.txt", 6, u"decimal comma: it reads as its whole part, 1"},
        CheckCase{"AlmostActive",
                  [](ExperimentFolder&) { return ExperimentFolder::Script("Active "); }, S::Warning,
                  "run.txt", 3, u"runs as passive"},
        CheckCase{"NoLeadingSeparator",
                  [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "a.txt"); },
                  S::Warning, "run.txt", 4, u"does not start with a separator"},
        CheckCase{"TwoTrialsOneLog",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2", "/a.txt");
                  },
                  S::Error, "run.txt", 13, u"writes the same log as the trial at line 4"},
        CheckCase{"LogIsTheScript",
                  [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "\\run.txt"); },
                  S::Error, "run.txt", 4, u"is the experiment script itself"},
        CheckCase{"LogExists",
                  [](ExperimentFolder& f) {
                      test::WriteFile(f.Path("a.txt"), "start\r\n");
                      return ExperimentFolder::Script();
                  },
                  S::Warning, "run.txt", 4, u"exists already; the run will keep it as a.txt.1"},
        CheckCase{
            "LogFolderMissing",
            [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "\\data\\a.txt"); },
            S::Error, "run.txt", 4, u"does not exist"},
        CheckCase{"MissingPicture",
                  [](ExperimentFolder& f) {
                      QFile::remove(f.Path("images/w_-0.05.jpg"));
                      return ExperimentFolder::Script();
                  },
                  S::Error, "w_-0.05.jpg", 0, u"value text \"-0.05\": it does not exist"},
        CheckCase{"ReplayIsAnActiveLogAsItStands",
                  [](ExperimentFolder& f) {
                      test::WriteFile(f.Path("replay.txt"),
                                      QByteArray("start\r\n") + ExperimentFolder::kReplay);
                      return ExperimentFolder::Script();
                  },
                  S::Warning, "replay.txt", 1, u"an active log as it stands"},
        CheckCase{"BlankLineShiftsTheFields",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script().replace("2\r\nfirst", "2\r\n\r\nfirst");
                  },
                  S::Warning, "run.txt", 3, u"shifts every field"},
        CheckCase{"NeitherRuleCanStop",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script().replace("\r\n3\r\n0.3\r\nsecond",
                                                                "\r\n0\r\n0\r\nsecond");
                  },
                  S::Warning, "run.txt", 9, u"neither rule can stop it"}));

TEST(Check, TheScriptItselfUnreadable) {
    ExperimentFolder folder;
    const Findings found = CheckExperiment(folder.Path("none.txt"), folder.Options());
    ASSERT_EQ(found.errors(), 1);
    EXPECT_EQ(found.all()[0].Text(),
              folder.Path("none.txt") + QStringLiteral(": error: experiment script ") +
                  folder.Path("none.txt") + QStringLiteral(" does not exist."));
    EXPECT_TRUE(found.Json(folder.Path("none.txt")).contains("\"severity\": \"error\""));
}

SimulationOptions Simulation(const ExperimentFolder& folder, const QString& out, uint64_t seed,
                             Learner learner = Learner::Bisection) {
    QDir().mkpath(out);
    return {folder.dir.path(), out, NumberFormat::English(), learner, seed, {}};
}

TEST(Simulate, AMixedRunIsReproducibleAndEndsByItsRules) {
    ExperimentFolder folder;
    const QString script = folder.WriteScript(ExperimentFolder::Script());
    const auto trials = SimulateExperiment(script, Simulation(folder, folder.Path("one"), 42));
    SimulateExperiment(script, Simulation(folder, folder.Path("two"), 42));
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_EQ(trials[0].condition, u"Active");
    EXPECT_GE(trials[0].estimates, 1);
    EXPECT_EQ(trials[0].answers, trials[0].estimates * 2);  // Nq 2 a block
    EXPECT_EQ(trials[1].answers, 2);                        // the replay's two answers
    EXPECT_EQ(trials[1].estimates, 2);                      // Nmaxblock 2 of the replay
    for (const char* log : {"a.txt", "p.txt"}) {
        const QByteArray first = test::ReadFile(folder.Path("one/") + QLatin1String(log));
        EXPECT_TRUE(first.endsWith("end\r\n")) << log;
        EXPECT_EQ(first, test::ReadFile(folder.Path("two/") + QLatin1String(log))) << log;
        EXPECT_FALSE(QFile::exists(folder.Path(log)));  // never beside the script's own logs
    }
    // The simulated active log is a real one: it replays as a passive trial's recording.
    const QByteArray replay =
        ReplayScriptOf(test::ReadFile(folder.Path("one/a.txt")), QStringLiteral("a.txt"), nullptr);
    test::WriteFile(folder.Path("again.txt"), replay);
    const QString replayScript = folder.WriteScript(
        "1\r\n\r\nPassive\r\n\\again-log.txt\r\n\\again.txt\r\n-\r\n-\r\n-\r\n-\r\n-\r\n");
    const auto replayed =
        SimulateExperiment(replayScript, Simulation(folder, folder.Path("three"), 1));
    EXPECT_EQ(replayed[0].estimates, trials[0].estimates);
}

TEST(Simulate, TheBisectionLearnerBeatsTheRandomOne) {
    ExperimentFolder folder;
    const QString script =
        folder.WriteScript("1\r\n\r\nActive\r\n\\a.txt\r\n-\r\n2.35\r\n0.1\r\n6\r\n3\r\n0\r\n");
    double bisection = 0;
    double random = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        const QString out = folder.Path("s") + QString::number(seed);
        const auto b = SimulateExperiment(script, Simulation(folder, out + QLatin1Char('b'), seed));
        const auto r = SimulateExperiment(
            script, Simulation(folder, out + QLatin1Char('r'), seed, Learner::Random));
        bisection += std::fabs(b[0].finalEstimate - 2.35);
        random += std::fabs(r[0].finalEstimate - 2.35);
    }
    EXPECT_LT(bisection / 8, 0.5);
    EXPECT_LT(bisection * 2, random) << "mean errors " << bisection / 8 << " and " << random / 8;
}

TEST(MakeReplay, ACommaLogReplaysUnderGermanSettings) {
    const test::GermanCRuntime german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    ExperimentFolder folder;
    const QByteArray log =
        "start\r\nx 1,5\r\nepsilon 0,1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0,3\r\n"
        "scroll 0,05 10 10\r\nquery 0,05 1 20 20\r\nboundary 0,05 30 30\r\nsubmit\r\nend\r\n";
    bool hasEnd = false;
    const QByteArray replay = ReplayScriptOf(log, QStringLiteral("s.txt"), &hasEnd);
    EXPECT_TRUE(hasEnd);
    EXPECT_TRUE(replay.startsWith("x 1.5\r\nepsilon 0.1\r\n"));
    test::WriteFile(folder.Path("replay.txt"), replay);
    test::FakeTrialView view;
    test::ManualCounter clock;
    PassiveTrial trial(view, TrialEnvironment{folder.dir.path(),
                                              NumberFormat::FromLocale(QLocale(QLocale::German)),
                                              &clock,
                                              {},
                                              {},
                                              {}});
    trial.Prepare();
    TrialParameters p;
    p.logFile = "\\p.txt";
    p.replayFile = "\\replay.txt";
    trial.Start(p);
    EXPECT_EQ(trial.table().rowCount(), 5);
    for (int i = 0; i < 20; ++i) {  // the query row is recorded at tick 20
        trial.Tick();
    }
    EXPECT_EQ(view.pictures.first(), test::PicturePath(folder.dir.path(), "0,05"));
    EXPECT_TRUE(view.visible(Control::Red));
}

TEST(MakeReplay, RefusesWhatIsNotAnActiveLog) {
    EXPECT_RUNTIME_ERROR(
        ReplayScriptOf("x 1.5\r\nepsilon 0.1\r\n", QStringLiteral("r.txt"), nullptr),
        ErrorKind::InvalidArgument, u"r.txt, line 1: \"x 1.5\" where an active");
    EXPECT_RUNTIME_ERROR(
        ReplayScriptOf("start\r\nx 1\r\nepsilon 0\r\nNq 1\r\n", QStringLiteral("s"), nullptr),
        ErrorKind::InvalidArgument, u"line 5: \"(end of file)\"");
}

TEST(Yoke, TheNextSubjectReplaysTheLastOnesActiveTrials) {
    ExperimentFolder folder;
    const QString script = folder.WriteScript(ExperimentFolder::Script());
    SimulateExperiment(script, Simulation(folder, folder.dir.path(), 5));  // logs in the folder
    const YokeResult yoked = YokeExperiment(script, folder.dir.path(), QString());
    EXPECT_EQ(yoked.trials, 1);
    EXPECT_TRUE(
        yoked.script.startsWith("1\r\nyoked to trial 1 (\\a.txt)\r\nPassive\r\n"
                                "\\a-yoked.txt\r\n\\a-replay.txt\r\n"));
    test::WriteFile(folder.Path("next.txt"), yoked.script);
    const Findings found = CheckExperiment(folder.Path("next.txt"), folder.Options());
    EXPECT_EQ(found.errors(), 0);
    const auto trials =
        SimulateExperiment(folder.Path("next.txt"), Simulation(folder, folder.Path("next"), 6));
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].condition, u"Passive");
    EXPECT_EQ(YokedLogName("\\data\\s01-active.txt", QStringLiteral("\\yoked\\{name}.txt")),
              "\\yoked\\s01-active.txt");
}

}  // namespace
