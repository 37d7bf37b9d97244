/*
 * Exercises the tools around an experiment script: the check that lists findings, the simulator,
 * the conversion of an active log into a replay script, the yoking of one subject's trials to the
 * next, and the refusal of a script or log that is the run's timing file. Tests that need files
 * build a temporary folder that starts out valid, change what the case is about, hand a tool the
 * script's path and compare findings, logs or errors. Results feed onward: a simulated active log
 * becomes a replay, which a passive trial then plays. Files must be in place before a tool is
 * called, because the tools read them from disk.
 */
#include "core/common/NumberText.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/pilot/ReplayMaker.h"
#include "core/pilot/Simulation.h"
#include "core/trial/FilePaths.h"

#include "DesktopTrials.h"
#include "TestSupport.h"
#include "kernel/FakeView.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <functional>

#include <sys/stat.h>

using namespace bl;

namespace {

// An experiment folder: a picture file for every value text, a replay script and a script of
// one active and one passive trial, which each test case may spoil.
class ExperimentFolder {
  public:
    // Writes what the default Script() needs in order to pass the check, but not run.txt itself,
    // so a test calls WriteScript() before it hands a script to a tool.
    ExperimentFolder() {
        QDir().mkpath(dir.filePath(QStringLiteral("images")));
        // The values are computed from the index rather than summed up, so no rounding error
        // builds up: i = 0 gives -8.00, i = 159 gives -0.05 and i = 320 gives 8.00, which makes
        // 321 pictures.
        for (int i = 0; i <= 320; ++i) {
            test::WriteFile(
                StimulusPicturePath(dir.path(), QString::fromStdString(ValueText(
                                                    -8.0 + 0.05 * i, NumberFormat::English()))),
                "jpeg");
        }
        test::WriteFile(Path("replay.txt"), kReplay);
    }
    QString Path(const char* name) const { return dir.filePath(QLatin1String(name)); }
    // Writes the same run.txt at each call and returns the same path. A second call in one test
    // replaces the first script, so whatever concerns the first must be done before it.
    QString WriteScript(const QByteArray& text) const {
        test::WriteFile(Path("run.txt"), text);
        return Path("run.txt");
    }
    CheckOptions Options() const { return {dir.path(), NumberFormat::English(), {}, {}}; }

    // Begins at the x line, without the "start" line of an active log. With Nq 1 there are two
    // blocks of one answer each, and the second boundary row reaches Nmaxblock 2, so the replay is
    // complete.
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

    // Initialised before the constructor body, which already writes into it, and deleted with its
    // contents when the ExperimentFolder goes out of scope. Paths taken from it are useless after
    // that.
    QTemporaryDir dir;
};

// One way to spoil the folder and the finding it must lead to. The finding is described by
// severity, end of the file name, line and a part of the message.
struct CheckCase {
    const char* name;
    // Called after the constructor has filled the folder and before run.txt is written. It may
    // therefore change or remove files, but anything it wrote to run.txt would be replaced by the
    // text it returns.
    std::function<QByteArray(ExperimentFolder&)> spoil;  // returns the script text
    Finding::Severity severity;
    const char* file;  // "run.txt", "replay.txt", or a picture's name
    // 0 for a finding about a file as a whole, as with the missing picture.
    int line;
    const char16_t* message;
    // GoogleTest finds this by argument-dependent lookup and prints the case's name for a failed
    // test, instead of the bytes of the struct.
    friend void PrintTo(const CheckCase& c, std::ostream* out) { *out << c.name; }
};

// Holds no state: the test body builds a new ExperimentFolder for each case, so one case's spoiled
// files cannot reach another.
class CheckFaults : public ::testing::TestWithParam<CheckCase> {};

// The baseline for the fault cases: a finding that the unspoiled folder already had could not be
// put down to what a case spoils. Warnings count here as well as errors.
TEST(Check, ACleanFolderHasNoFindings) {
    ExperimentFolder folder;
    const Findings found =
        CheckExperiment(folder.WriteScript(ExperimentFolder::Script()), folder.Options());
    // Reports the text of each finding, which says more on failure than a comparison of counts
    // would.
    for (const Finding& f : found.all()) {
        ADD_FAILURE() << f.Text().toStdString();
    }
}

TEST_P(CheckFaults, AreReportedWithTheirLine) {
    const CheckCase& c = GetParam();
    ExperimentFolder folder;
    const QString script = folder.WriteScript(c.spoil(folder));
    const Findings found = CheckExperiment(script, folder.Options());
    // One matching finding is enough. A fault may lead to further findings, and these are not held
    // against the case.
    bool seen = false;
    for (const Finding& f : found.all()) {
        if (f.severity == c.severity && f.file.endsWith(QLatin1String(c.file)) &&
            f.line == c.line && f.message.contains(QStringView(c.message))) {
            seen = true;
        }
    }
    // Collected whether or not the match was found, so that a failure shows what the check did say
    // beside what was wanted.
    std::string all;
    for (const Finding& f : found.all()) {
        all += f.Text().toStdString() + "\n";
    }
    EXPECT_TRUE(seen) << "wanted " << c.file << ":" << c.line << " "
                      << QStringView(c.message).toString().toStdString() << "\ngot:\n"
                      << all;
}

using S = Finding::Severity;
// Each case departs from the clean folder in one respect, through a Script() argument, a replaced
// piece of its text or a changed file. No name generator is given, so the tests are numbered in
// this order; a case's name appears through PrintTo.
INSTANTIATE_TEST_SUITE_P(
    Folders, CheckFaults,
    ::testing::Values(
        CheckCase{
            "LogIsTheTimingFile",
            [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "\\timing.csv"); },
            S::Error, "run.txt", 4, u"the log of trial 1 is the timing file"},
        CheckCase{"ReplayIsTheTimingFile",
                  [](ExperimentFolder& f) {
                      // The file holds a valid replay, so its name is what is wrong with it, not
                      // its contents.
                      test::WriteFile(f.Path("timing.csv"), ExperimentFolder::kReplay);
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2", "\\p.txt",
                                                      "\\timing.csv");
                  },
                  S::Error, "run.txt", 14, u"the replay script of trial 2 is the timing file"},
        CheckCase{"TooShortForItsTrialCount",
                  [](ExperimentFolder&) {
                      // Raises the count to 3 while the text still describes two trials. Trial 3
                      // would start at 1 + 2 * 9 + 1 = 20 and end at 28, and the finding is placed
                      // at the last line there is, 19.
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
                      // 40000 is above 32767, the upper end of the range that the message names.
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "40000");
                  },
                  S::Error, "run.txt", 8, u"outside the range -32768 to 32767"},
        CheckCase{"MissingReplayScript",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2", "\\p.txt",
                                                      "\\gone.txt");
                  },
                  S::Error, "run.txt", 14, u"File not found: replay script"},
        // A decimal comma in any number line is an error: "0,1" would run as 0.
        CheckCase{
            "DecimalCommaInX",
            [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "\\a.txt", "1,5"); },
            S::Error, "run.txt", 6, u"decimal comma, which the run would read as 1 (its whole"},
        CheckCase{"DecimalCommaInEpsilon",
                  [](ExperimentFolder&) {
                      // The line breaks in the pattern tie the match to a whole line, so a 0.1
                      // inside another field would not be touched.
                      return ExperimentFolder::Script().replace("\r\n0.1\r\n", "\r\n0,1\r\n");
                  },
                  S::Error, "run.txt", 7, u"epsilon \"0,1\" is written with a decimal comma"},
        CheckCase{"DecimalCommaInNq",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2,0");
                  },
                  S::Error, "run.txt", 8, u"Nq \"2,0\" is written with a decimal comma"},
        CheckCase{"DecimalCommaInNmaxblock",
                  [](ExperimentFolder&) {
                      // The pattern includes the delta that follows, which pins it to the
                      // Nmaxblock line; the 0.3 itself is put back unchanged.
                      return ExperimentFolder::Script().replace("\r\n3\r\n0.3", "\r\n3,0\r\n0.3");
                  },
                  S::Error, "run.txt", 9, u"Nmaxblock \"3,0\" is written with a decimal comma"},
        CheckCase{"DecimalCommaInDelta",
                  [](ExperimentFolder&) {
                      return ExperimentFolder::Script().replace("\r\n0.3\r\n", "\r\n0,3\r\n");
                  },
                  S::Error, "run.txt", 10, u"delta \"0,3\" is written with a decimal comma"},
        CheckCase{"AlmostActive",
                  [](ExperimentFolder&) { return ExperimentFolder::Script("Active "); }, S::Warning,
                  "run.txt", 3, u"runs as passive"},
        CheckCase{"NoLeadingSeparator",
                  [](ExperimentFolder&) { return ExperimentFolder::Script("Active", "a.txt"); },
                  S::Warning, "run.txt", 4, u"does not start with a separator"},
        CheckCase{"TwoTrialsOneLog",
                  [](ExperimentFolder&) {
                      // The two names differ in their separator, "\a.txt" and "/a.txt", but name
                      // one file. A plain comparison of the texts would miss this.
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
                      // -0.05 is one of the values the constructor made a picture for, so one file
                      // of the set is now absent.
                      QFile::remove(f.Path("images/w_-0.05.jpg"));
                      return ExperimentFolder::Script();
                  },
                  S::Error, "w_-0.05.jpg", 0, u"value text \"-0.05\": it does not exist"},
        CheckCase{"ReplayIsItsOwnLog",
                  [](ExperimentFolder&) {
                      // Both names of the passive trial are the same, so it would write its log to
                      // the file it reads its rows from.
                      return ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2", "\\p.txt",
                                                      "\\p.txt");
                  },
                  S::Error, "run.txt", 14, u"the replay script of trial 2 is its own log"},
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
                      // Sets both Nmaxblock and delta to 0, which leaves the active trial with no
                      // block limit and no convergence to end it. The pattern runs on to "second"
                      // so that it can match only in the first trial.
                      return ExperimentFolder::Script().replace("\r\n3\r\n0.3\r\nsecond",
                                                                "\r\n0\r\n0\r\nsecond");
                  },
                  S::Warning, "run.txt", 9, u"neither rule can stop it"}));

// No script is written, so the path leads nowhere. The text has no line number after the file
// name, unlike the findings that belong to a line, and the same finding must also appear in the
// JSON form.
TEST(Check, TheScriptItselfUnreadable) {
    ExperimentFolder folder;
    const Findings found = CheckExperiment(folder.Path("none.txt"), folder.Options());
    ASSERT_EQ(found.errors(), 1);
    EXPECT_EQ(found.all()[0].Text(),
              folder.Path("none.txt") + QStringLiteral(": error: experiment script ") +
                  folder.Path("none.txt") + QStringLiteral(" does not exist."));
    EXPECT_TRUE(found.Json(folder.Path("none.txt")).contains("\"severity\": \"error\""));
}

// Findings are compared by their full text, which covers file, line, severity and message together
// and in order.
QStringList Texts(const Findings& findings) {
    QStringList texts;
    for (const Finding& f : findings.all()) {
        texts << f.Text();
    }
    return texts;
}

// The check begun before Start (with --start) gives Start what checking then would have, once,
// and only for the script and folders it was begun with.
TEST(Check, InAdvanceServesOnlyTheStartItWasBegunFor) {
    ExperimentFolder folder;
    // Uses the script that neither rule can stop, since it is known to give a finding.
    const QString script = folder.WriteScript(
        ExperimentFolder::Script().replace("\r\n3\r\n0.3\r\nsecond", "\r\n0\r\n0\r\nsecond"));
    const QStringList now = Texts(CheckExperiment(script, folder.Options()));
    // With no findings, the comparison further down would hold for two empty lists and prove
    // nothing.
    ASSERT_FALSE(now.isEmpty());

    CheckInAdvance advance(script, folder.Options());
    // The refused calls come before the matching one on purpose: they show that a request for
    // another folder or another script leaves the stored result in place for the right one.
    CheckOptions elsewhere = folder.Options();
    elsewhere.experimentFolder += QStringLiteral("/other");
    EXPECT_FALSE(advance.Take(script, elsewhere));
    EXPECT_FALSE(advance.Take(folder.Path("other.txt"), folder.Options()));
    const std::optional<Findings> taken = advance.Take(script, folder.Options());
    ASSERT_TRUE(taken);
    EXPECT_EQ(Texts(*taken), now);
    EXPECT_FALSE(advance.Take(script, folder.Options()));  // a second Start checks again

    // A missing script is a finding in advance as it is at Start.
    CheckInAdvance missing(folder.Path("none.txt"), folder.Options());
    const std::optional<Findings> none = missing.Take(folder.Path("none.txt"), folder.Options());
    ASSERT_TRUE(none);
    EXPECT_EQ(none->errors(), 1);
}

// Makes the output folder first and gives the options that the simulator tests share: the
// temporary folder as experiment folder and English numbers. The seed is the caller's, so that
// runs can be repeated or varied.
SimulationOptions Simulation(const ExperimentFolder& folder, const QString& out, uint64_t seed,
                             Learner learner = Learner::Bisection) {
    QDir().mkpath(out);
    return {folder.dir.path(), out, NumberFormat::English(), {learner}, seed, {}};
}

TEST(Simulate, AMixedRunIsReproducibleAndEndsByItsRules) {
    ExperimentFolder folder;
    const QString script = folder.WriteScript(ExperimentFolder::Script());
    const auto trials = SimulateExperiment(script, Simulation(folder, folder.Path("one"), 42));
    // The same script and seed again in another folder. The returned trials are not needed, since
    // the logs on disk are compared byte by byte below.
    SimulateExperiment(script, Simulation(folder, folder.Path("two"), 42));
    ASSERT_EQ(trials.size(), 2u);
    EXPECT_EQ(trials[0].condition, u"Active");
    // The number of blocks is left open, because the active trial may converge before its
    // Nmaxblock of 3. The answers must still be two for each estimate.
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
    // From here one passive trial plays the log just made. Its five parameter lines are "-", so
    // what it runs by must come from the replay.
    test::WriteFile(folder.Path("again.txt"), replay);
    const QString replayScript = folder.WriteScript(
        "1\r\n\r\nPassive\r\n\\again-log.txt\r\n\\again.txt\r\n-\r\n-\r\n-\r\n-\r\n-\r\n");
    const auto replayed =
        SimulateExperiment(replayScript, Simulation(folder, folder.Path("three"), 1));
    // The seed differs from the first run's, 1 instead of 42, yet the count must agree: the
    // recording sets the number of blocks, not the participant.
    EXPECT_EQ(replayed[0].estimates, trials[0].estimates);
}

// Compares the learners over eight seeds, because a single run with 10 percent wrong answers could
// favour either by chance.
TEST(Simulate, TheBisectionLearnerBeatsTheRandomOne) {
    ExperimentFolder folder;
    // Six answers a block and at most three blocks, so 18 answers. Delta 0 cannot end the trial,
    // as the case NeitherRuleCanStop shows, so both learners get the same number of them.
    const QString script =
        folder.WriteScript("1\r\n\r\nActive\r\n\\a.txt\r\n-\r\n2.35\r\n0.1\r\n6\r\n3\r\n0\r\n");
    double bisection = 0;
    double random = 0;
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        // Each seed and learner gets its own folder, such as s1b and s1r, so that no run meets the
        // logs of another.
        const QString out = folder.Path("s") + QString::number(seed);
        const auto b = SimulateExperiment(script, Simulation(folder, out + QLatin1Char('b'), seed));
        const auto r = SimulateExperiment(
            script, Simulation(folder, out + QLatin1Char('r'), seed, Learner::UniformQueries));
        bisection += std::fabs(b[0].finalEstimate - 2.35);
        random += std::fabs(r[0].finalEstimate - 2.35);
    }
    EXPECT_LT(bisection / 8, 0.5);
    // The sums cover the same eight runs, so they compare like means: the bisection learner's mean
    // error must be less than half the random one's.
    EXPECT_LT(bisection * 2, random) << "mean errors " << bisection / 8 << " and " << random / 8;
}

// The human-like learner's first query scatters around its belief's median (0 before any
// answer) with the spread asked for, on the scale's values; with no spread it is bisection.
TEST(Simulate, TheHumanLikeLearnersQueriesScatterByItsSpread) {
    const auto firstQueries = [](double spread) {
        std::vector<double> queries;
        // A new participant for each seed, asked for its first query alone, so no answer has yet
        // shaped its belief.
        for (uint64_t seed = 1; seed <= 1500; ++seed) {
            Participant participant({Learner::HumanLike, spread}, seed);
            participant.StartTrial(0.1f);
            TrialObservation seen;
            // Only the Hatch control is shown and enabled, and this stays so for the whole loop.
            // The participant can turn the wheel or press.
            seen.visible[static_cast<std::size_t>(Control::Hatch)] = true;
            seen.enabled[static_cast<std::size_t>(Control::Hatch)] = true;
            // Plays the part of the trial: it applies each wheel step to the value the participant
            // sees next, until it presses. From 0 to either end of the scale is 160 steps, so 400
            // leaves ample room and still ends the loop if no press comes.
            for (int step = 0; step < 400; ++step) {
                const ParticipantAction action = participant.Next(seen);
                if (action.kind == ParticipantAction::Kind::Press) {
                    break;
                }
                seen.stimulusValue +=
                    action.kind == ParticipantAction::Kind::WheelUp ? 0.05f : -0.05f;
            }
            // The value at the press is the query. Three wheel-ups followed by a press, for
            // example, give 0.15.
            queries.push_back(seen.stimulusValue);
        }
        return queries;
    };
    // Pairs of the spread asked for and the standard deviation expected of the queries.
    const std::pair<double, double> cases[] = {{0.0, 0.0}, {0.5, 0.5}, {2.0, 2.0}};
    for (const auto& [spread, expected] : cases) {
        const std::vector<double> queries = firstQueries(spread);
        double sum = 0;
        double squares = 0;
        for (const double q : queries) {
            sum += q;
            squares += q * q;
            // Steps of 0.05 become whole numbers when multiplied by 20, for instance 0.35 * 20 =
            // 7. The tolerance takes up the error of adding 0.05f many times in single precision.
            EXPECT_NEAR(q * 20.0, std::round(q * 20.0), 1e-3);  // a value of the scale
        }
        const double n = static_cast<double>(queries.size());
        const double mean = sum / n;
        EXPECT_NEAR(mean, 0.0, 0.1 + expected * 0.08) << "spread " << spread;
        // The standard deviation as the root of the mean square minus the squared mean. The
        // tolerance has a fixed part for the rounding to 0.05 and a part that grows with the
        // spread: 0.03 for spread 0 and 0.17 for spread 2.
        EXPECT_NEAR(std::sqrt(squares / n - mean * mean), expected, 0.03 + expected * 0.07)
            << "spread " << spread;
    }
    QString problem;
    EXPECT_EQ(LearnerNamed(QStringLiteral("human"), QStringLiteral("1.5"), &problem)->Name(),
              QStringLiteral("human (spread 1.5)"));
    // The bisection learner takes no spread: the 1 given is accepted but the result has 0.
    EXPECT_EQ(LearnerNamed(QStringLiteral("bisection"), QStringLiteral("1"), &problem)->spread,
              0.0);
    // The spread is read with a decimal point. A comma is refused, and the problem text must quote
    // what was typed, as it must for an unknown learner's name below.
    EXPECT_FALSE(LearnerNamed(QStringLiteral("human"), QStringLiteral("1,5"), &problem));
    EXPECT_TRUE(problem.contains(u"1,5"));
    EXPECT_FALSE(LearnerNamed(QStringLiteral("smart"), QStringLiteral("1"), &problem));
    EXPECT_TRUE(problem.contains(u"smart"));
}

// A simulated passive participant learns from the values it is shown, not from its own wheel
// (which stays at 0 while the replay runs): on random replays with x at -6 its estimates end
// near -6, where a belief built at 0 would end near -4.
TEST(Simulate, APassiveParticipantLearnsFromWhatItIsShown) {
    ExperimentFolder folder;
    // The script stays the same for all seeds, while the file \random.txt that it names is written
    // anew in the loop before each simulation.
    const QString script = folder.WriteScript(
        "1\r\n\r\nPassive\r\n\\p.txt\r\n\\random.txt\r\n-\r\n-\r\n-\r\n-\r\n-\r\n");
    UniformQueryReplay settings;
    settings.x = -6.0f;
    settings.epsilon = 0.1f;
    settings.nq = 6;
    settings.blocks = 3;
    double error = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        settings.seed = seed;
        test::WriteFile(folder.Path("random.txt"), UniformQueryReplayScript(settings));
        const auto trials = SimulateExperiment(
            script, Simulation(folder, folder.Path("out") + QString::number(seed), seed));
        // 6 answers a block times 3 blocks. This is an ASSERT because an error measured over fewer
        // answers would not be comparable with the limit below.
        ASSERT_EQ(trials[0].answers, 18);
        // Adds 6.0 because x is -6: a final estimate of -5.5 counts as an error of 0.5.
        error += std::fabs(trials[0].finalEstimate + 6.0);
    }
    EXPECT_LT(error / 4, 1.0) << "mean error " << error / 4;
}

TEST(MakeReplay, ACommaLogReplaysUnderGermanSettings) {
    const test::GermanCRuntime german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    ExperimentFolder folder;
    // An active log written with decimal commas. After its "start" line come the five header lines
    // and then five rows, from scroll to end.
    const QByteArray log =
        "start\r\nx 1,5\r\nepsilon 0,1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0,3\r\n"
        "scroll 0,05 10 10\r\nquery 0,05 1 20 20\r\nboundary 0,05 30 30\r\nsubmit\r\nend\r\n";
    bool hasEnd = false;
    const QByteArray replay = ReplayScriptOf(log, QStringLiteral("s.txt"), &hasEnd);
    EXPECT_TRUE(hasEnd);
    // The conversion drops the "start" line and turns the commas into points, so the replay reads
    // the same whatever settings it is played under.
    EXPECT_TRUE(replay.startsWith("x 1.5\r\nepsilon 0.1\r\n"));
    test::WriteFile(folder.Path("replay.txt"), replay);
    test::FakeView view;
    test::ManualCounter clock;
    // The trial itself runs with German number settings, although its replay file has decimal
    // points.
    DesktopPassiveTrial trial(
        view, TrialEnvironment{
                  folder.dir.path(), NumberFormatOf(QLocale(QLocale::German)), &clock, {}, {}, {}});
    trial.Prepare();
    TrialParameters p;
    p.logFile = "\\p.txt";
    p.replayFile = "\\replay.txt";
    trial.Start(p);
    // The rows are scroll, query, boundary, submit and end; the header lines are not among them.
    EXPECT_EQ(trial.table().rowCount(), 5);
    for (int i = 0; i < 20; ++i) {  // the query row is recorded at tick 20
        trial.Tick();
    }
    // The scroll row at tick 10 and the query row at tick 20 both carry 0.05, and one picture is
    // expected for them. Its text has the comma of the trial's own number format, not the point of
    // the file.
    ASSERT_EQ(view.pictures.size(), 2);  // the start value's picture, then the row's
    EXPECT_EQ(view.pictures[1], "0,05");
    // The query row's answer is 1, which is shown as red; 0 stands for green.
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

TEST(MakeReplay, RefusesAPassiveLogAndALogWithoutAnswers) {
    const QByteArray header =
        "start\r\nx 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n";
    // The scroll row has one number after its value, where the rows of active logs in these tests
    // have two. The refusal comes at this row, before the continue row is reached.
    EXPECT_RUNTIME_ERROR(ReplayScriptOf(header + "scroll 0.05 120\r\ncontinue 900\r\nend\r\n",
                                        QStringLiteral("p.txt"), nullptr),
                         ErrorKind::InvalidArgument,
                         u"p.txt, line 7: \"scroll 0.05 120\" is a line of a passive trial log");
    // A sound header and an active scroll row, but nothing that was ever answered, so there would
    // be nothing to learn from in a replay.
    EXPECT_RUNTIME_ERROR(
        ReplayScriptOf(header + "scroll 0.05 10 10\r\n", QStringLiteral("a.txt"), nullptr),
        ErrorKind::InvalidArgument, u"a.txt has no \"query\" line");
}

TEST(TimingFile, ThatIsALogOrAnInputStopsTheRunBeforeItsFirstTrial) {
    ExperimentFolder folder;
    // An empty string means that there is no problem. This must be looked at before the next
    // WriteScript(), which puts the spoiled script under the same path.
    const QString clean = folder.WriteScript(ExperimentFolder::Script());
    EXPECT_EQ(TimingFileProblem(clean, folder.dir.path(), folder.dir.path()), QString());
    const QString script = folder.WriteScript(ExperimentFolder::Script("Active", "\\timing.csv"));
    EXPECT_TRUE(TimingFileProblem(script, folder.dir.path(), folder.dir.path())
                    .startsWith(QStringLiteral("the log of trial 1, %1/timing.csv, is the timing "
                                               "file")
                                    .arg(folder.dir.path())));
    // Now the script itself lies at the timing file's path. Its text is the clean one, so the name
    // alone is the reason for the refusal.
    const QString named = folder.Path("timing.csv");
    test::WriteFile(named, ExperimentFolder::Script());
    EXPECT_TRUE(TimingFileProblem(named, folder.dir.path(), folder.dir.path())
                    .startsWith(QStringLiteral("the experiment script")));
}

// The experiment script's own name: only the timing file of its log folder is refused, by
// check as by Start, naming the file and what to do; any other name runs.
TEST(TimingFile, AScriptOfThatNameIsRefusedAndEveryOtherNameRuns) {
    const struct {
        const char* name;
        const char* file;
        const char* linkedAs;  // the script given under this name, a symbolic link to `file`
        bool refused;
    } cases[] = {
        {"timing.csv in the experiment folder", "timing.csv", nullptr, true},
        {"another name linked to it", "timing.csv", "run.txt", true},
        {"timing.csv in another folder", "scripts/timing.csv", nullptr, false},
        {"another case", "Timing.csv", nullptr, false},
        {"another extension", "timing.txt", nullptr, false},
        {"timing.csv.txt", "timing.csv.txt", nullptr, false},
    };
    // Each case gets a new folder, so that a timing.csv or link left by one does not decide the
    // next.
    for (const auto& c : cases) {
        ExperimentFolder folder;
        QDir().mkpath(folder.Path("scripts"));
        const QString file = folder.Path(c.file);
        test::WriteFile(file, ExperimentFolder::Script());
        QString script = file;
        // The script is handed over under the link's name run.txt, while the file behind it is
        // timing.csv. The refusal must therefore go by the file reached, not by the name given.
        if (c.linkedAs != nullptr) {
            script = folder.Path(c.linkedAs);
            ASSERT_TRUE(QFile::link(file, script)) << c.name;
        }
        const Findings found = CheckExperiment(script, folder.Options());
        const QString timing = folder.Path("timing.csv");
        // The message names the timing file in the log folder, also when the script was given
        // through a link.
        const QString said = QStringLiteral(
                                 "the experiment script is the timing file %1 of its run, to "
                                 "which a row is added after every trial (the name timing.csv in "
                                 "the log folder is the program's own); give the script another "
                                 "name.")
                                 .arg(timing);
        // Exactly one error for a refused script and none for the others, so a script named
        // scripts/timing.csv or Timing.csv must be clean of other errors too.
        EXPECT_EQ(found.errors(), c.refused ? 1 : 0) << c.name;
        EXPECT_EQ(std::any_of(found.all().begin(), found.all().end(),
                              [&](const Finding& f) { return f.message == said; }),
                  c.refused)
            << c.name;
        EXPECT_EQ(TimingFileProblem(script, folder.dir.path(), folder.dir.path()).isEmpty(),
                  !c.refused)
            << c.name;
    }
}

// A replay of boundary estimates only plays, which may be meant: a warning, not an error.
TEST(Check, AReplayWithoutAnswersIsAWarning) {
    ExperimentFolder folder;
    // One boundary row meets Nmaxblock 1, so the replay is not short as well. The missing query
    // rows are left as the one thing to warn about.
    test::WriteFile(folder.Path("replay.txt"),
                    "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
                    "boundary 0.40\r\nsubmit\r\nend\r\n");
    const Findings found =
        CheckExperiment(folder.WriteScript(ExperimentFolder::Script()), folder.Options());
    EXPECT_EQ(found.errors(), 0);
    ASSERT_EQ(found.warnings(), 1);
    EXPECT_TRUE(found.all()[0].Text().contains(
        u"replay.txt: warning: the replay script has no \"query\" row: the subject will see no "
        u"answers"))
        << found.all()[0].Text().toStdString();
}

// A passive trial that replays the log an earlier trial of the same run writes (a recording
// replayed at once) is not refused, nor is a leftover file of that name checked in its place:
// the run checks the replay when that trial has ended, with the same rules.
TEST(Check, AReplayWrittenByAnEarlierTrialIsCheckedWhenItIsWritten) {
    ExperimentFolder folder;
    test::WriteFile(folder.Path("a.txt"), "a leftover of an earlier run, no replay at all\r\n");
    // Trial 1 writes \a.txt and trial 2 replays it. Meanwhile a leftover that is no replay lies
    // under that name.
    const QString script = folder.WriteScript(
        ExperimentFolder::Script("Active", "\\a.txt", "1.5", "2", "\\p.txt", "\\a.txt"));
    const Findings found = CheckExperiment(script, folder.Options());
    // Only errors are counted: a log that exists already is worth a warning, as the case LogExists
    // shows.
    EXPECT_EQ(found.errors(), 0) << (found.all().empty() ? std::string()
                                                         : found.all()[0].Text().toStdString());
    // Filled in by hand with the condition and the replay name as the script has them, to ask for
    // the check that the run makes between the two trials.
    TrialParameters passive;
    passive.condition = "Passive";
    passive.replayFile = "\\a.txt";
    EXPECT_GE(CheckReplayOfRun(script, passive, folder.Path("a.txt"), folder.Options()).errors(),
              1);  // as the leftover is now, the run would stop before the passive trial
    // Stands in for the recording that trial 1 would have left by then. The same call now finds no
    // error, so it was the file's contents that decided.
    test::WriteFile(folder.Path("a.txt"), ExperimentFolder::kReplay);
    EXPECT_EQ(CheckReplayOfRun(script, passive, folder.Path("a.txt"), folder.Options()).errors(),
              0);
}

// A replay with fewer boundary rows than its Nmaxblock is whole when the recorded trial ended
// by converging (the demo's replay); only one cut short before either rule held is a warning.
TEST(Check, AReplayIsShortOnlyIfItsRecordingDidNotConverge) {
    // Builds a replay with one block for each estimate in the space-separated list and returns the
    // texts of all findings on it. Nmaxblock is 4, so three estimates always fall short of it and
    // only convergence can make the replay whole.
    const auto warnings = [](const char* estimates) {
        ExperimentFolder folder;
        QByteArray replay = "x 1.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 4\r\ndelta 0.3\r\n";
        int tick = 100;
        for (const QByteArray& estimate : QByteArray(estimates).split(' ')) {
            replay += "query 0.05 0 " + QByteArray::number(tick) + "\r\nboundary " + estimate +
                      " 1 1\r\nsubmit\r\n";
            // Gives the query rows rising times, 100, 200, 300, as in a recording.
            tick += 100;
        }
        test::WriteFile(folder.Path("replay.txt"), replay + "end\r\n");
        const Findings found =
            CheckExperiment(folder.WriteScript(ExperimentFolder::Script()), folder.Options());
        QStringList texts;
        for (const Finding& f : found.all()) {
            texts << f.Text();
        }
        return texts;
    };
    // The estimates move by 0.10 and 0.05, both under delta 0.3, so the recorded trial had
    // converged and three rows of four are complete.
    EXPECT_EQ(warnings("1.40 1.50 1.55"), QStringList());
    // Here each step is 0.50, above delta 0.3. Neither rule had ended the trial, so the recording
    // was cut short.
    const QStringList cut = warnings("1.00 1.50 2.00");
    ASSERT_EQ(cut.size(), 1);
    EXPECT_TRUE(cut[0].contains(u"the replay has 3 boundary rows, fewer than its Nmaxblock 4"))
        << cut[0].toStdString();
}

// A log name and an output folder that together would bring simulated data to the subject's a.txt,
// with a part of the error expected.
struct MisplacedSimulation {
    const char* name;
    QByteArray log;         // the active trial's log name
    const char* outFolder;  // --out, in the experiment folder; "" for the folder itself
    const char16_t* message;
    friend void PrintTo(const MisplacedSimulation& c, std::ostream* out) { *out << c.name; }
};

class SimulatedLogs : public ::testing::TestWithParam<MisplacedSimulation> {};

// A subject's log already in the experiment folder is never renamed, replaced or joined by
// simulated data, and nothing at all is written.
TEST_P(SimulatedLogs, NeverTakeTheSubjectsPlace) {
    ExperimentFolder folder;
    // Only the active trial's log name varies; the rest of the script is the clean one.
    const QString script = folder.WriteScript(ExperimentFolder::Script("Active", GetParam().log));
    test::WriteFile(folder.Path("a.txt"), "the subject's own log\r\n");
    const QString out = QDir::cleanPath(folder.dir.filePath(QLatin1String(GetParam().outFolder)));
    QDir().mkpath(out);
    // Taken after the folder is made and the subject's log is written. For the first case it lists
    // the experiment folder's own files, for the other two it is empty.
    const QStringList before = QDir(out).entryList(QDir::Files);
    EXPECT_RUNTIME_ERROR(SimulateExperiment(script, Simulation(folder, out, 1)),
                         ErrorKind::PathFileAccessError, GetParam().message);
    EXPECT_EQ(test::ReadFile(folder.Path("a.txt")), "the subject's own log\r\n");
    // A run keeps an existing log by renaming it to a.txt.1, so this file would show that the
    // subject's log had been moved aside.
    EXPECT_FALSE(QFile::exists(folder.Path("a.txt.1")));
    EXPECT_EQ(QDir(out).entryList(QDir::Files), before);
}

// All three lead to the same file. With the output in sim, "\..\a.txt" is sim/../a.txt; with
// sim/deeper, two steps up are needed to get there. The last argument names the tests after the
// cases, so those names must be valid GoogleTest names: letters and digits, unique in the suite.
INSTANTIATE_TEST_SUITE_P(
    Cases, SimulatedLogs,
    ::testing::Values(MisplacedSimulation{"OutIsTheExperimentFolder", "\\a.txt", "",
                                          u"which is the log that a real run of trial 1 writes"},
                      MisplacedSimulation{"NameClimbsOutOfOut", "\\..\\a.txt", "sim",
                                          u"outside the folder for simulated logs"},
                      MisplacedSimulation{"NameClimbsOutTwice", "\\..\\..\\a.txt", "sim/deeper",
                                          u"its name climbs out of it"}),
    [](const auto& p) { return std::string(p.param.name); });

// The output path differs from the experiment folder's as text but leads to it through a symbolic
// link. Comparing the two paths as written would let the simulated log land on the subject's.
TEST(Simulate, AnOutFolderLinkedToTheExperimentFolderIsRefused) {
    ExperimentFolder folder;
    const QString script = folder.WriteScript(ExperimentFolder::Script());
    test::WriteFile(folder.Path("a.txt"), "the subject's own log\r\n");
    ASSERT_TRUE(QFile::link(folder.dir.path(), folder.Path("linked")));
    EXPECT_RUNTIME_ERROR(SimulateExperiment(script, Simulation(folder, folder.Path("linked"), 1)),
                         ErrorKind::PathFileAccessError, u"simulated data would take a subject's");
    EXPECT_EQ(test::ReadFile(folder.Path("a.txt")), "the subject's own log\r\n");
}

TEST(Check, NamesThatClimbOutOfTheFolderAreShownResolved) {
    ExperimentFolder folder;
    const Findings found = CheckExperiment(
        folder.WriteScript(ExperimentFolder::Script("Active", "\\..\\elsewhere.txt")),
        folder.Options());
    // canonicalPath() of the folder gives its parent with symbolic links resolved, which is where
    // "\..\elsewhere.txt" leads. Taking the parent from the plain path would fail where the
    // temporary folder is itself reached through a link.
    const QString resolved =
        QFileInfo(folder.dir.path()).canonicalPath() + QStringLiteral("/elsewhere.txt");
    ASSERT_EQ(found.warnings(), 1);
    // The message shows the name as the script has it and then the file it leads to. Climbing out
    // is a warning, not an error.
    EXPECT_EQ(found.all()[0].Text(),
              folder.Path("run.txt") +
                  QStringLiteral(":4: warning: the log file of trial 1 \"\\..\\elsewhere.txt\" "
                                 "climbs out of the experiment folder: it names %1. Keep the "
                                 "experiment's files inside %2.")
                      .arg(resolved, folder.dir.path()));
}

// The logs of a simulated run, put where a real run of the script would have written them.
void SimulateAsIfRun(const ExperimentFolder& folder, const QString& script, uint64_t seed) {
    const QString out = folder.Path("simulated-run");
    // Clears the logs of an earlier call, so that only this simulation's files are copied.
    QDir(out).removeRecursively();
    // Goes through a subfolder because the simulator refuses to write into the experiment folder
    // itself.
    SimulateExperiment(script, Simulation(folder, out, seed));
    for (const QString& log : QDir(out).entryList(QDir::Files)) {
        // QFile::copy() does not overwrite, so an old log of that name has to go first.
        QFile::remove(folder.dir.filePath(log));
        // ASSERT_TRUE returns from the function it stands in, which is why this helper returns
        // void. It ends the helper alone; the calling test goes on with a failure recorded.
        ASSERT_TRUE(QFile::copy(out + QLatin1Char('/') + log, folder.dir.filePath(log)));
    }
}

TEST(Yoke, AReplayNameThatIsAFifoIsRefusedAtOnce) {
    ExperimentFolder folder;
    const QString script = folder.WriteScript(ExperimentFolder::Script());
    SimulateAsIfRun(folder, script, 5);
    // a-replay.txt is the name yoking gives to the replay made from a.txt. Opening a FIFO for
    // reading normally waits until something opens it for writing, so without the refusal the call
    // could hang instead of failing.
    ASSERT_EQ(::mkfifo(QFile::encodeName(folder.Path("a-replay.txt")).constData(), 0600), 0);
    EXPECT_RUNTIME_ERROR(YokeExperiment(script, folder.dir.path(), QString()),
                         ErrorKind::PathFileAccessError,
                         u"a-replay.txt cannot be opened for reading: it is a FIFO");
}

TEST(Yoke, TheNextSubjectReplaysTheLastOnesActiveTrials) {
    ExperimentFolder folder;
    const QString script = folder.WriteScript(ExperimentFolder::Script());
    SimulateAsIfRun(folder, script, 5);
    const YokeResult yoked = YokeExperiment(script, folder.dir.path(), QString());
    // The script has two trials, but only the active one can be replayed, so one yoked trial
    // results.
    EXPECT_EQ(yoked.trials, 1);
    // From the log a.txt come two names: a-yoked.txt for the next subject's own log and
    // a-replay.txt for the recording he or she is shown.
    EXPECT_TRUE(
        yoked.script.startsWith("1\r\nyoked to trial 1 (\\a.txt)\r\nPassive\r\n"
                                "\\a-yoked.txt\r\n\\a-replay.txt\r\n"));
    // YokeExperiment() only returns what is to be written; this call writes it, and an empty
    // string means success. It has to come before the check, which looks for the replay file on
    // disk.
    ASSERT_EQ(WriteYokeFiles(yoked), QString());
    test::WriteFile(folder.Path("next.txt"), yoked.script);
    const Findings found = CheckExperiment(folder.Path("next.txt"), folder.Options());
    EXPECT_EQ(found.errors(), 0);
    const auto trials =
        SimulateExperiment(folder.Path("next.txt"), Simulation(folder, folder.Path("next"), 6));
    ASSERT_EQ(trials.size(), 1u);
    EXPECT_EQ(trials[0].condition, u"Passive");
    // The placeholder {name} takes the log's name without folder and extension, so \data is
    // dropped and s01-active is kept.
    EXPECT_EQ(YokedLogName("\\data\\s01-active.txt", QStringLiteral("\\yoked\\{name}.txt")),
              "\\yoked\\s01-active.txt");
    // A pattern's folder is made, so that the yoked trial can write its log there.
    const YokeResult inFolder =
        YokeExperiment(script, folder.dir.path(), QStringLiteral("\\yoked\\{name}.txt"));
    // The folder is only listed in the result here; WriteYokeFiles() makes it, which the last two
    // lines confirm.
    EXPECT_EQ(inFolder.foldersToMake, QStringList{folder.Path("yoked")});
    EXPECT_EQ(WriteYokeFiles(inFolder), QString());
    EXPECT_TRUE(QFileInfo(folder.Path("yoked")).isDir());
}

}  // namespace

// The random condition's replay: answers at values drawn uniformly over the scale, labelled by
// the noisy oracle, a boundary row after every Nq answers; the same settings give the same
// bytes, and the script runs as a passive trial's replay (check finds nothing wrong).
TEST(UniformQueryReplay, AnswersAreUniformOverTheScaleAndFlippedAtEpsilon) {
    UniformQueryReplay settings;
    settings.x = 1.5f;
    settings.epsilon = 0.2f;
    settings.nq = 3;
    settings.blocks = 6;
    int answers = 0;
    int flipped = 0;
    int quarters[4] = {};
    double sum = 0;
    // 25 replays, 450 answers: each bound below is about three standard errors wide.
    for (uint64_t seed = 1; seed <= 25; ++seed) {
        settings.seed = seed;
        const QByteArray replay = UniformQueryReplayScript(settings);
        int queries = 0;
        int boundaries = 0;
        for (const QByteArray& line : replay.split('\n')) {
            // Splitting at the line feed leaves the carriage return on each line, and trimmed()
            // takes it off. The empty piece after the last line break still yields one empty word,
            // so first() is valid.
            const QList<QByteArray> words = line.trimmed().split(' ');
            if (words.first() == "query") {
                const double value = words[1].toDouble();
                const bool green = words[2] == "0";
                // The true answer is green for values up to x, so a row counts as flipped when its
                // colour disagrees: green at 2.00 or red at 1.00 with x 1.5. The 1e-9 keeps a
                // value equal to x on the green side despite rounding.
                flipped += green != (value <= 1.5 + 1e-9);
                sum += value;
                // Divides the scale from -8 to 8 into four parts of width 4. A value of 1.5 gives
                // 9.5 / 4 = 2.375 and so part 2; the end value 8.0 gives 4 and is clamped to 3,
                // since it would index past the array.
                quarters[std::clamp(static_cast<int>((value + 8.0) / 4.0), 0, 3)]++;
                ++queries;
            } else if (words.first() == "boundary") {
                ++boundaries;
            }
        }
        ASSERT_EQ(queries, 18) << "seed " << seed;
        ASSERT_EQ(boundaries, 6) << "seed " << seed;
        answers += queries;
    }
    // With 450 answers the standard error of the flipped share is the root of 0.2 * 0.8 / 450,
    // about 0.019, and three of them make 0.057. The seeds are fixed, so the outcome does not vary
    // between runs.
    EXPECT_NEAR(static_cast<double>(flipped) / answers, 0.2, 0.06);
    EXPECT_NEAR(sum / answers, 0.0, 0.7);
    for (const int quarter : quarters) {
        EXPECT_NEAR(static_cast<double>(quarter) / answers, 0.25, 0.06);
    }
    settings.seed = 5;
    EXPECT_EQ(UniformQueryReplayScript(settings), UniformQueryReplayScript(settings));

    ExperimentFolder folder;
    // Replaces the folder's default replay, which the clean script names, so that the check judges
    // the generated one.
    test::WriteFile(folder.Path("replay.txt"), UniformQueryReplayScript(settings));
    const Findings found =
        CheckExperiment(folder.WriteScript(ExperimentFolder::Script()), folder.Options());
    for (const Finding& f : found.all()) {
        ADD_FAILURE() << f.Text().toStdString();
    }
    // An epsilon above 1 is no probability. The problem text must name the option that has to be
    // changed.
    settings.epsilon = 1.5f;
    EXPECT_TRUE(UniformQueryReplayProblem(settings).contains(u"--epsilon"));
}
