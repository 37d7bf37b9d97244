// boundary-lab simulate

#include "commands/CommandSupport.h"
#include "commands/Commands.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/Runner.h"
#include "core/pilot/Simulation.h"
#include "core/trial/FilePaths.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/StartScreen.h"
#include "screens/TrialWindow.h"
#include "screens/VisualParticipant.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QTimer>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

namespace {

// Fixed-point text with a dot as the decimal sign whatever the system's locale, since
// QString::number always formats in the C locale: Number(0.5, 2) gives "0.50".
QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The heading and the rows use the same nine placeholders and the same field widths, negative ones
// aligned left. A width changed in one chain must be changed in the other or the columns no longer
// line up.
void PrintTable(const std::vector<SimulatedTrial>& trials) {
    Print(stdout, QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9")
                      .arg(QStringLiteral("trial"), -5)
                      .arg(QStringLiteral("condition"), -10)
                      .arg(QStringLiteral("estimates"), 9)
                      .arg(QStringLiteral("final"), 6)
                      .arg(QStringLiteral("x"), 6)
                      .arg(QStringLiteral("error"), 6)
                      .arg(QStringLiteral("answers"), 7)
                      .arg(QStringLiteral("duration"), 9)
                      .arg(QStringLiteral("ended")));
    for (const SimulatedTrial& t : trials) {
        // The final estimate is read only for a trial that has one, and x only where it is known;
        // otherwise the cell holds a dash. The error needs both and keeps its sign: an estimate of
        // 0.42 against an x of 0.50 prints -0.08.
        const bool estimate = t.estimates > 0;
        Print(
            stdout,
            QStringLiteral("%1  %2  %3  %4  %5  %6  %7  %8  %9")
                .arg(QString::number(t.number), -5)
                .arg(t.condition.left(10), -10)
                .arg(QString::number(t.estimates), 9)
                .arg(estimate ? Number(t.finalEstimate, 2) : QStringLiteral("-"), 6)
                .arg(t.xKnown ? Number(t.x, 2) : QStringLiteral("-"), 6)
                .arg(estimate && t.xKnown ? Number(t.finalEstimate - t.x, 2) : QStringLiteral("-"),
                     6)
                .arg(QString::number(t.answers), 7)
                .arg(Number(static_cast<double>(t.durationMs) / 1000.0, 1) + QStringLiteral(" s"),
                     9)
                .arg(t.ended));
    }
}

// Between trials and at the end, nobody is there to click: messages go to stdout.
class UnattendedDialogs : public Dialogs {
  public:
    void ShowMessage(const QString& text, QScreen*) override {
        Print(stdout, QStringLiteral("(message) %1").arg(text));
    }
    // Answers at once with an empty name, so that no file dialog can hold up an unattended run.
    QString AskScriptFileName(QWidget*, const QString&) override { return {}; }
    // The findings at Start are on stderr already.
    void ShowStartErrors(const QString&, const QStringList&, QWidget*) override {}
    // Warnings do not stop the run, because nobody could answer the question.
    bool AskStartDespiteWarnings(const QString&, const QStringList&, QWidget*) override {
        return true;
    }
};

}  // namespace

namespace {

// The options of simulate.
struct SimulateCommandOptions {
    QCommandLineOption home = HomeOption();
    QCommandLineOption out{
        QStringLiteral("out"),
        QStringLiteral("Folder for the logs. Default: a new folder for each run, "
                       "simulated/YYYYMMDD-HHMMSS-mmm-seedN in the experiment folder."),
        QStringLiteral("DIR")};
    QCommandLineOption seed{QStringLiteral("seed"),
                            QStringLiteral("Seed of the oracle, the participant and its think "
                                           "times: the same seed gives the same logs. Default: "
                                           "1."),
                            QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption learner = LearnerOption();
    QCommandLineOption spread = SpreadOption();
    QCommandLineOption visual{QStringLiteral("visual"),
                              QStringLiteral("Show the real trial windows in real time, to watch "
                                             "a pilot. Without a display it says so in one line "
                                             "and exits with status 4 (QT_QPA_PLATFORM=offscreen "
                                             "runs the windows where nobody sees them).")};
};

// The folder the logs go to (--out, else one made for this run), checked against every place
// the script reads and writes, and made; the exit status when it cannot be.
std::optional<int> PrepareOutFolder(const QCommandLineParser& parser,
                                    const SimulateCommandOptions& o, const QString& script,
                                    SimulationOptions& options) {
    // The default folder is this run's alone: named to the millisecond and by the seed, and
    // made here, so that two simulations started together never share one.
    QString madeFolder;
    // A relative --out is resolved against the current directory, and cleaning removes "." and
    // ".." parts, so the check below and the messages get one absolute path.
    if (parser.isSet(o.out)) {
        options.outFolder = QDir::cleanPath(QFileInfo(parser.value(o.out)).absoluteFilePath());
    } else {
        const QString parent = options.experimentFolder + QStringLiteral("/simulated");
        madeFolder = MakeRunFolder(parent, QStringLiteral("-seed") + QString::number(options.seed));
        if (madeFolder.isEmpty()) {
            Print(stderr, QStringLiteral("boundary-lab simulate: no folder of its own could be "
                                         "made in %1.")
                              .arg(parent));
            return kExitFindings;
        }
        options.outFolder = madeFolder;
    }
    // The check comes before mkpath, so a refused --out folder is not created. The default folder
    // exists by now and has to be taken away again.
    if (const QString problem = SimulatedLogProblem(script, options); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(script, problem));
        if (!madeFolder.isEmpty()) {
            // rmdir removes only an empty folder, so it cannot delete logs.
            QDir().rmdir(madeFolder);  // nothing was written into it
        }
        return kExitFindings;
    }
    // mkpath also succeeds for a folder that exists already, so the default folder made above
    // passes through here unchanged.
    if (!QDir().mkpath(options.outFolder)) {
        Print(stderr, QStringLiteral("boundary-lab simulate: the folder %1 cannot be made.")
                          .arg(options.outFolder));
        return kExitFindings;
    }
    return std::nullopt;
}

// --visual: the real trial windows in real time, driven by the simulated participant.
int RunVisual(const SimulationOptions& options, const QString& script, const QString& learnerName) {
    SetErrorWindowEnabled(false);
    EndRunOnTerminationSignals();
    // The XOR with a nonzero constant gives the participant a seed that always differs from the
    // one SeededDraws gets below, yet follows from --seed alone. Seed 1, for example, becomes
    // 0x5DEECE66C, the same in every run.
    Participant participant(options.learner, options.seed ^ 0x5DEECE66DULL);
    VisualParticipant driver(participant);
    UnattendedDialogs dialogs;
    TrialEnvironment environment{
        options.experimentFolder,  options.format,    nullptr,
        SeededDraws(options.seed), options.outFolder, options.pictureFolder};
    // Declared after the environment, the dialogs and the driver, and so destroyed before them:
    // the screen and its callbacks refer to these locals for as long as the event loop runs.
    StartScreen start(environment, nullptr, &dialogs);
    start.SetSimulation({options.seed, learnerName});
    start.pathEdit()->setText(script);
    // Has to be set before the run starts, since this callback is what hands a trial window to the
    // simulated participant; without it nobody would answer the trial.
    start.SetTrialWindowObserver([&](TrialWindow& window) {
        Print(stdout, QStringLiteral("trial: %1 -> %2")
                          .arg(QString::fromLocal8Bit(window.parameters().condition),
                               window.environment().LogPath(window.parameters().logFile)));
        driver.Drive(window);
    });
    // Quitting here is what lets exec() below return once the run is complete.
    start.SetEndProgramHandler([&] {
        Print(stdout,
              QStringLiteral("the simulated run is complete; logs in %1").arg(options.outFolder));
        QCoreApplication::quit();
    });
    start.show();
    // A zero timer fires only once exec() is processing events, so the run starts inside the event
    // loop. The exception is caught within the callback because Qt does not support exceptions
    // passing through its event loop.
    QTimer::singleShot(0, &start, [&] {
        try {
            start.StartFromCommandLine();
        } catch (const RuntimeError& error) {
            EndWithRunTimeError(error);
        }
    });
    return QApplication::exec();
}

// The run without a window, on the simulated clock: the trials, the run record and the table.
int RunWithoutWindow(const SimulationOptions& options, const QString& script,
                     const QString& learnerName) {
    QElapsedTimer wall;
    wall.start();
    const RecordedSimulation run = SimulateRecordedRun(script, options, learnerName);
    // Both problems are printed, but only run.problem ends the command. If just the record failed,
    // the table still follows and the status stays 0.
    for (const QString& problem : {run.problem, run.recordProblem}) {
        if (!problem.isEmpty()) {
            Print(stderr, problem);
        }
    }
    if (!run.problem.isEmpty()) {
        return kExitFindings;
    }
    const std::vector<SimulatedTrial>& trials = run.trials;
    // Read before the table is printed, so the wall time covers the simulation and not the output.
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    PrintTable(trials);
    // Summed as whole milliseconds in 64 bits and turned into seconds once, so no rounding builds
    // up over the trials.
    int64_t simulatedMs = 0;
    for (const SimulatedTrial& t : trials) {
        simulatedMs += t.durationMs;
    }
    const double simulatedSeconds = static_cast<double>(simulatedMs) / 1000.0;
    // The factor is simulated time over wall time: 1200.0 s simulated in 0.400 s prints 3000
    // times. A wall time of zero prints 0 instead of dividing by it.
    Print(stdout, QStringLiteral("simulated %1 s of trials in %2 s of wall time (%3 times real "
                                 "time); logs in %4")
                      .arg(Number(simulatedSeconds, 1), Number(wallSeconds, 3),
                           Number(wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0, 0),
                           options.outFolder));
    Print(stdout, QStringLiteral("run record: %1").arg(run.recordPath));
    return 0;
}

}  // namespace

int RunSimulate(int argc, char* argv[]) {
    const bool visual = [&] {
        for (int i = 2; i < argc; ++i) {
            if (qstrcmp(argv[i], "--visual") == 0) {
                return true;
            }
        }
        return false;
    }();
    // The command line as given: the window system's part of Qt would take "--visual" (and
    // the word after it) for an option of its own.
    QStringList arguments;
    std::vector<char*> qtArguments;
    for (int i = 0; i < argc; ++i) {
        arguments << PathFromLocal(QByteArray(argv[i]));
        if (qstrcmp(argv[i], "--visual") != 0) {
            qtArguments.push_back(argv[i]);
        }
    }
    int qtCount = static_cast<int>(qtArguments.size());
    qtArguments.push_back(nullptr);
    // The command line is read before the window system is reached: --help and mistakes
    // need no display. The window system comes after, for --visual only.
    std::optional<QCoreApplication> core;
    std::optional<RunApplication> gui;
    core.emplace(qtCount, qtArguments.data());
    CommandParser command(
        "simulate",
        QStringLiteral("Runs a whole experiment script with a simulated participant in place of "
                       "a person, through the real trials, logs, replay loader and oracle. "
                       "Without --visual there is no window and the trials run on a simulated "
                       "clock, far faster than real time. The logs go to --out, never over the "
                       "logs the script names. Prints a table of the trials at the end."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Experiment script."));
    const SimulateCommandOptions o;
    parser.addOptions({o.home, o.out, o.seed, o.learner, o.spread, o.visual});
    if (const auto status = command.Parse(arguments, 1, 1)) {
        return *status;
    }
    if (visual) {
        if (const auto status =
                RequireWindowSystem(QStringLiteral("simulate"), WindowUse::Unattended)) {
            return *status;
        }
        core.reset();
        gui.emplace(qtCount, qtArguments.data());
    }
    if (const auto status = CheckHome(parser.value(o.home), QStringLiteral("simulate"))) {
        return *status;
    }
    bool seedOk = false;
    const qulonglong seedValue = parser.value(o.seed).toULongLong(&seedOk);
    QString usageProblem =
        seedOk ? QString()
               : QStringLiteral("--seed takes a whole number, not %1").arg(parser.value(o.seed));
    const std::optional<LearnerChoice> chosenLearner =
        LearnerNamed(parser.value(o.learner), parser.value(o.spread), &usageProblem);
    if (!seedOk || !chosenLearner) {
        Print(stderr, QStringLiteral("boundary-lab simulate: %1 (see boundary-lab simulate --help)")
                          .arg(usageProblem));
        return kExitUsage;
    }
    const QString learnerName = chosenLearner->Name();
    const QString script = command.Arguments().first();
    SimulationOptions options;
    std::tie(options.experimentFolder, options.pictureFolder) =
        FoldersFor(parser.value(o.home), script);
    options.format = NumberFormatOf(QLocale::system());
    options.learner = *chosenLearner;
    options.seed = seedValue;
    if (const auto status = PrepareOutFolder(parser, o, script, options)) {
        return *status;
    }
    if (visual) {
        return RunVisual(options, script, learnerName);
    }
    return RunWithoutWindow(options, script, learnerName);
}

}  // namespace bl::commands
