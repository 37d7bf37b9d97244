// boundary-lab study simulate

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/pilot/Participant.h"
#include "core/study/SimulatedStudy.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudySimulate.h"

#include <QCommandLineOption>
#include <QFileInfo>

#include <optional>
#include <vector>

#include <csignal>
#include <cstdio>

namespace bl::commands::study {

namespace {

// The type the language lets a signal handler write; volatile makes the simulation's check read it
// afresh each time. Simulate clears it before the handlers are set.
volatile std::sig_atomic_t stopRequested = 0;
// It does nothing but set the flag, since little else is permitted in a handler. The repeat under
// way is not interrupted; the flag is read through the last function given to
// SimulateStudyRepeats.
void RequestStop(int) {
    stopRequested = 1;
}

// What study simulate says of a repeat as it ends: its findings, then its error, or what was
// simulated and, over several repeats, how far it has come.
void PrintRepeat(const StudyRepeatDone& done, const StudyLearner& learner, int repeats, bool rest) {
    // Findings come first and are printed for a failed repeat too, as they may explain the error
    // that Simulate prints later.
    for (const Finding& finding : done.findings->all()) {
        Print(stderr, finding.Text());
    }
    if (!done.outcome->problem.isEmpty()) {
        return;  // said once the simulation has stopped
    }
    const StudySimulation& result = done.outcome->simulation;
    // Results go to stdout, findings and progress to stderr, so the output can be piped without
    // them. Milliseconds become seconds with one decimal: 1234567 is shown as 1234.6. The yoked
    // learner is named beside the other only when its lapse is above 0, as that is when the two
    // are told apart.
    Print(stdout,
          QStringLiteral("simulated %1 participants, %2 trials, %3 s of trials in %4 s "
                         "(learner %5)%6: %7")
              .arg(QString::number(result.participants), QString::number(result.trials),
                   QString::number(static_cast<double>(result.simulatedMs) / 1000.0, 'f', 1),
                   QString::number(done.seconds, 'f', 3),
                   learner.yokedLapse > 0.0
                       ? QStringLiteral("%1; yoked: %2")
                             .arg(learner.learner.Name(), learner.For(StudyCondition::Yoked).Name())
                       : learner.learner.Name(),
                   rest ? QStringLiteral("; %1 done participants copied as they are")
                              .arg(done.outcome->copied)
                        : QString(),
                   done.home));
    // The time left assumes that the remaining repeats take as long as the average so far: with 4
    // of 10 done in 20 s, each took 5 s and about 30 s are left. The division needs repeats
    // counted from 1, as the text printed here also does. A single repeat gets no progress line.
    if (repeats > 1) {
        const int k = done.repeat;
        Print(stderr, QStringLiteral("boundary-lab study simulate: repeat %1 of %2 done, %3 s "
                                     "so far, about %4 s left (Ctrl+C stops after the "
                                     "repeat under way)")
                          .arg(QString::number(k), QString::number(repeats),
                               QString::number(done.secondsSoFar, 'f', 1),
                               QString::number(done.secondsSoFar / k * (repeats - k), 'f', 0)));
    }
}

// The options of study simulate.
struct SimulateOptions {
    // This option and the next are built by functions of their own, and LearnerNamed reads their
    // two values together.
    QCommandLineOption learner = LearnerOption();
    QCommandLineOption spread = SpreadOption();
    // The default "1" looks the same as a typed 1, so the value alone cannot tell whether --power
    // may raise it to 100. Simulate therefore passes on whether the option was given as well.
    QCommandLineOption repeat{
        QStringLiteral("repeat"),
        QStringLiteral("Simulate the whole study N times (1 to 1000), each repeat with seeds "
                       "of its own (the first with the table's), and write power.csv (see "
                       "above). Default 1, or 100 with --power."),
        QStringLiteral("N"), QStringLiteral("1")};
    // Kept as text and turned into a number by YokedLapse, which supplies the reason when the
    // value will not do.
    QCommandLineOption yokedLapse{
        QStringLiteral("yoked-lapse"),
        QStringLiteral("The effect the yoked condition is simulated with: each yoked "
                       "participant's learner lets each answer it watches pass without learning "
                       "from it with probability P (0 to 1), as a watcher who attends less "
                       "would; active and random participants learn from every answer. With 0 "
                       "a yoked learner is its partner's on the same answers and ends where "
                       "they do, so that no study finds a yoked difference. power.csv names "
                       "the effect (column yoked_lapse). Default 0."),
        QStringLiteral("P"), QStringLiteral("0")};
    QCommandLineOption power{
        QStringLiteral("power"),
        QStringLiteral("The power analysis: --repeat 100 unless --repeat says otherwise.")};
    // Changes both what SimulateStudyRepeats does and what PrintRepeat says: with it, the line for
    // each repeat also counts the participants copied.
    QCommandLineOption rest{
        QStringLiteral("rest"),
        QStringLiteral("Simulate only the participants who are not done in DIR: those who are "
                       "done are copied into the new folder as they are (DIR itself is only "
                       "read), yoked participants of theirs watch their real logs, and the "
                       "report shows the study as it would be when complete; its trials.csv "
                       "tells the simulated trials from the real ones (column simulated).")};
};

// The folder DIR/simulated/YYYYMMDD-HHMMSS-mmm a simulation of the study in `folder` is written
// into, made now; empty, with the reason said, when it may not or cannot be.
QString SimulationOutFolder(const QString& folder) {
    // Simulated logs never land among the real ones, whatever link leads there.
    if (const QString misplaced = SimulationFolderProblem(folder); !misplaced.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study simulate: error: %1").arg(misplaced));
        // An empty path is the one sign of failure for both causes, and the reason has been
        // printed by then, so the caller only has to return.
        return {};
    }
    const QString parent = StudyFolder(folder).Simulated();
    // The folder exists on the disk once this returns a path. It is created under the study's own
    // folder for simulations, which is also the place named in the message when that fails.
    const QString out = MakeRunFolder(parent);
    if (out.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study simulate: no folder of its own could be "
                                     "made in %1.")
                          .arg(parent));
    }
    return out;
}

// What study simulate does, as its --help says it.
QString SimulateDescription() {
    // The help of --repeat points to this text with "see above". The 100 repeats and the folder
    // names given here describe what other functions do, so they have to be kept in step with them
    // by hand.
    return QStringLiteral(
        "Runs every participant of the study in DIR with simulated participants "
        "through the real trials, logs, replay loader and oracle, on a simulated "
        "clock, into a new folder DIR/simulated/YYYYMMDD-HHMMSS-mmm laid out as a "
        "study folder of its own (its participants.csv, data/ID/ for each), so "
        "that study status and study report read it. Yoked participants watch "
        "their simulated partners; random ones their random replays. Each run "
        "record says \"simulated\" and names the learner. With --power (100 "
        "repeats) or --repeat N the study is simulated N times into repeat-1 ... "
        "repeat-N of that folder, and power.csv says, for each epsilon level and "
        "number n of participants per condition, in how many repeats the first n "
        "of each condition find the active advantage, with the share's 95 % "
        "Wilson interval over the repeats, under the effect --yoked-lapse gives the "
        "yoked condition (none by default: then no yoked difference is ever found). Found means: "
        "against random, the "
        "Mann-Whitney U test of the final errors; against yoked, Wilcoxon's "
        "signed-rank test of the differences within pairs (each yoked "
        "participant and their partner); two-sided p below 0.05, the other "
        "condition's errors the larger. Errors are compared in whole hundredths "
        "of the scale, so equal errors are equal.");
}

}  // namespace

// Three stages: the options are turned into values without touching the study, then the table is
// read and the output folder made, then the repeats run and their outcome decides the exit status.
int Simulate(int argc, char* argv[]) {
    CommandParser command("study simulate", SimulateDescription());
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The study folder."));
    const SimulateOptions o;
    parser.addOptions({o.learner, o.spread, o.yokedLapse, o.repeat, o.power, o.rest});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    // One text for three checks. Each later check runs only if the one before it succeeded, so the
    // first reason is not overwritten.
    QString problem;
    const std::optional<LearnerChoice> chosen =
        LearnerNamed(parser.value(o.learner), parser.value(o.spread), &problem);
    // Skipped when no learner was found. With an unusable lapse this is empty, which leaves
    // `repeats` empty as well, and the reason YokedLapse gave is the one printed.
    const std::optional<double> lapse =
        chosen ? YokedLapse(parser.value(o.yokedLapse), &problem) : std::nullopt;
    const std::optional<int> repeats =
        lapse ? StudyRepeats(parser.value(o.repeat), parser.isSet(o.repeat), parser.isSet(o.power),
                             &problem)
              : std::nullopt;
    // Testing the last link is enough for the whole chain: `repeats` has a value only if `chosen`
    // and `lapse` have theirs, so all three may be dereferenced after this.
    if (!repeats) {
        Print(stderr, QStringLiteral("boundary-lab study simulate: %1 (see boundary-lab study "
                                     "simulate --help)")
                          .arg(problem));
        return kExitUsage;
    }
    // An absolute path keeps the output folder and the printed report command valid from whatever
    // directory they are used.
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    if (errors > 0) {
        return kExitFindings;
    }
    // Made only after the table was read without errors, so a faulty table leaves no empty folder
    // behind.
    const QString out = SimulationOutFolder(folder);
    if (out.isEmpty()) {
        return kExitFindings;
    }
    // Ctrl+C (or SIGTERM) ends the simulation after the repeat under way, with power.csv of
    // the repeats done.
    if (*repeats > 1) {
        // Set for several repeats only. With a single one there is no earlier repeat worth
        // keeping, so the usual handling stays and Ctrl+C ends the program at once.
        stopRequested = 0;
        std::signal(SIGINT, RequestStop);
        std::signal(SIGTERM, RequestStop);
    }
    // Holds the chosen learner together with the yoked lapse, so the simulation and the printed
    // lines work from the same pair.
    const StudyLearner learner(*chosen, *lapse);
    // The first function reports each repeat as it ends; the second is how the simulation learns
    // that a stop was asked for. Both refer to variables of this function or the flag above, which
    // outlast the call.
    const StudyRepeatsRun run = SimulateStudyRepeats(
        folder, participants, out, learner, *repeats, parser.isSet(o.rest),
        [&](const StudyRepeatDone& done) {
            PrintRepeat(done, learner, *repeats, parser.isSet(o.rest));
        },
        [] { return stopRequested != 0; });
    // Given back as soon as the simulation returns, so that Ctrl+C during the output below ends
    // the program in the ordinary way instead of setting a flag nobody reads any more.
    if (*repeats > 1) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    // Either text means failure. The simulation's own problem goes first, with the command's name
    // put before it; the one about the power analysis is printed as it stands.
    if (!run.problem.isEmpty() || !run.powerProblem.isEmpty()) {
        Print(stderr,
              run.problem.isEmpty()
                  ? run.powerProblem
                  : QStringLiteral("boundary-lab study simulate: error: %1").arg(run.problem));
        return kExitFindings;
    }
    // Judged by the repeats done and not by the flag. A Ctrl+C that arrives during the last repeat
    // lets it finish, done equals the number asked for, and the run counts as complete.
    const bool stopped = run.done < *repeats;
    // A path is there only when a power file was written. After a stop the table covers just the
    // repeats done, so the line also says how many were asked for: 37 done of 100 gives "37
    // repeats" and "(stopped: 100 asked for)".
    if (!run.powerPath.isEmpty()) {
        Print(stdout, QStringLiteral("%1 repeats in %2 s%3; wrote %4")
                          .arg(QString::number(run.done), QString::number(run.seconds, 'f', 1),
                               stopped ? QStringLiteral(" (stopped: %1 asked for)").arg(*repeats)
                                       : QString(),
                               run.powerPath));
        // The table itself goes to stdout after the line that names its file. fputs adds no line
        // break, so the text appears exactly as it was built.
        std::fputs(run.power.constData(), stdout);
    }
    if (stopped) {
        Print(stderr, QStringLiteral("boundary-lab study simulate: stopped after %1 of %2 repeats; "
                                     "each of them is whole in %3")
                          .arg(QString::number(run.done), QString::number(*repeats), out));
        // The shell's convention for a program ended by a signal, here 128 + 2 = 130, lets a
        // script tell a stopped run from a complete one. The flag does not record which signal
        // came, so SIGTERM gives the same status.
        return 128 + SIGINT;
    }
    // The report command names the folder of the first repeat, since with several repeats each is
    // a study folder of its own below `out`; RepeatFolder is given the total so that it can tell
    // the two layouts apart.
    Print(stdout, QStringLiteral("the simulated study is %1; its report: boundary-lab study "
                                 "report %2")
                      .arg(out, RepeatFolder(out, 1, *repeats)));
    return 0;
}

}  // namespace bl::commands::study
