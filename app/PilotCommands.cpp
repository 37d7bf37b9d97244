/*
 * Runs the check, simulate, make-replay, yoke, init and report subcommands, each as one function
 * that takes the raw command line and returns the process's exit status. Each function creates its
 * Qt application object, declares its options and passes the line to Parse, which either settles
 * the command at once or lets it go on. The function then picks the home and picture folders where
 * it needs them, leaves the real work to the core library, and prints findings and results.
 * Commands that write over a user's file register their inputs with ProtectInput before they ask
 * RefuseOverInput about the output. yoke and init end by checking the script they have just
 * written, as check would.
 */
#include "PilotCommands.h"

#include "CommandLine.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/experiment/HomeFolder.h"
#include "core/experiment/Runner.h"
#include "core/pilot/ExperimentCheck.h"
#include "core/pilot/ReplayMaker.h"
#include "core/pilot/Simulation.h"
#include "core/report/Tables.h"
#include "core/report/TrialRecord.h"
#include "core/trial/FilePaths.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/ReportFigures.h"
#include "screens/StartScreen.h"
#include "screens/TrialWindow.h"
#include "screens/VisualParticipant.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QLineEdit>
#include <QLocale>
#include <QRegularExpression>
#include <QTimer>

#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl {

namespace {

// Also the status when the work itself fails, such as an output that cannot be written or a log
// that cannot be read.
constexpr int kExitFindings = 1;
// For a line that cannot be acted on: unknown options, a wrong number of arguments, or a bad value
// for --home, --seed, --learner or --reference.
constexpr int kExitUsage = 2;

// Every message goes out through here: control and escape bytes from bad input lines or
// file names are shown as \xNN, never sent to the terminal as they are.
void Print(FILE* stream, const QString& text) {
    // The text is passed as data to a fixed "%s", so a percent sign in a file name is printed and
    // not taken as a format. The converted bytes are a temporary that lives until the call
    // returns.
    std::fprintf(stream, "%s\n", Printable(text).toLocal8Bit().constData());
    // Flushing each message keeps stdout and stderr in order when both go to the same place, and
    // shows progress lines before the long work they announce.
    std::fflush(stream);
}

// The command line as given: a file name with bytes that the local encoding has no character
// for (a Latin-1 name under UTF-8) still names its file (PathFromLocal).
QStringList CommandArguments(int argc, char* argv[]) {
    // The program's name, argv[0], stays in the list: QCommandLineParser::parse takes the first
    // entry for it and skips it.
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << PathFromLocal(QByteArray(argv[i]));
    }
    return arguments;
}

// Parses a subcommand's line; on a bad one says so and where to look, and gives the status.
std::optional<int> Parse(QCommandLineParser& parser, const QStringList& arguments,
                         const QString& command, int positionalMin, int positionalMax) {
    // Added here and not by the callers, so each subcommand answers --help and --version. A caller
    // must not add them again.
    parser.addHelpOption();
    parser.addVersionOption();
    // parse() records an error and returns, where process() would print and exit by itself. The
    // caller thus gets a status to return and its application object is destroyed in the normal
    // way.
    if (!parser.parse(arguments)) {
        // The options the subcommand has, as its help lists them.
        QStringList names;
        // Finds each "--name" in the help text, also those within descriptions, so a name can be
        // listed twice. That does no harm, as Nearest replaces its best candidate only by a
        // strictly nearer one. For "--strct" the name "strict" is one edit away and becomes the
        // hint.
        static const QRegularExpression option(QStringLiteral("--([a-z][a-z-]*)"));
        for (const QRegularExpressionMatch& match : option.globalMatch(parser.helpText())) {
            names << match.captured(1);
        }
        // All three texts go into one arg() call, which fills the markers in a single pass, so a
        // "%1" typed by the user stays as it is.
        Print(stderr, QStringLiteral("boundary-lab %1: %2%3 (see boundary-lab %1 --help)")
                          .arg(command, parser.errorText(),
                               UnknownOptionHint(parser.unknownOptionNames(), names)));
        return kExitUsage;
    }
    // Help and version are answered before the arguments are counted, so "boundary-lab check
    // --help" works without a script.
    if (parser.isSet(QStringLiteral("help"))) {
        Print(stdout, parser.helpText());
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        Print(stdout,
              QStringLiteral("boundary-lab %1").arg(QCoreApplication::applicationVersion()));
        return 0;
    }
    // The subcommand's own name is the first positional argument.
    const qsizetype given = parser.positionalArguments().size() - 1;
    // For "make-replay a.txt b.txt" the parser holds three positional arguments, so given is 2 and
    // lies within 1 to 2. A line with none gives -1 and is refused as well. Since the callers ask
    // for at least one argument, Arguments(parser).first() is valid once this test is passed.
    if (given < positionalMin || given > positionalMax) {
        Print(stderr,
              QStringLiteral("boundary-lab %1: expected %2 argument(s), got %3 (see "
                             "boundary-lab %1 --help)")
                  .arg(command,
                       positionalMin == positionalMax ? QString::number(positionalMin)
                                                      : QStringLiteral("%1 to %2")
                                                            .arg(QString::number(positionalMin),
                                                                 QString::number(positionalMax)),
                       QString::number(given)));
        return kExitUsage;
    }
    // No value means that the command goes on. Callers must test whether there is a value and not
    // what it is, since 0 is also a status that ends the command, after help or version.
    return std::nullopt;
}

// The positional arguments less the subcommand's name. Call it after Parse has returned no value:
// removeFirst() needs a list that is not empty.
QStringList Arguments(const QCommandLineParser& parser) {
    QStringList arguments = parser.positionalArguments();
    arguments.removeFirst();
    return arguments;
}

// Shared by check, simulate, yoke and report, so that --home has one name and one help text. The
// caller keeps the returned option and reads its value through it.
QCommandLineOption HomeOption() {
    return {QStringLiteral("home"),
            QStringLiteral("Experiment folder (logs, replay scripts, pictures). Default: the "
                           "program's folder if it holds images/, else the folder of the "
                           "script."),
            QStringLiteral("DIR")};
}

// Needs a living application object, because Qt works out this path from it. Nothing that leads
// here may run before the command has created one.
QString ProgramDir() {
    return QCoreApplication::applicationDirPath();
}

// The home folder and the pictures' folder of a script, by the program's rule.
std::pair<QString, QString> FoldersFor(const QString& home, const QString& script) {
    // The order matters: the picture folder is derived from the home folder chosen here, not from
    // the --home value, which is empty when the option was not given.
    const QString chosen = ChooseHome(ProgramDir(), home, script);
    return {chosen, ChoosePictureFolder(chosen, ProgramDir())};
}

// An empty value passes, as it stands for an option not given and leaves the choice to ChooseHome.
// A path that is missing or is a file ends the command with the usage status, before the script is
// read.
std::optional<int> CheckHome(const QString& home, const QString& command) {
    if (!home.isEmpty() && !QFileInfo(home).isDir()) {
        Print(stderr,
              QStringLiteral("boundary-lab %1: --home %2 is not a folder.").arg(command, home));
        return kExitUsage;
    }
    return std::nullopt;
}

// Writes a whole file; on failure says so on stderr, naming it, and returns false.
bool Written(const QString& path, const QByteArray& content) {
    // An empty text means success here, as it does for the other functions in these commands that
    // return a problem.
    if (const QString problem = WriteWholeFile(path, content); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: cannot be written: %2.").arg(path, problem));
        return false;
    }
    return true;
}

// An output that is one of the command's own inputs is refused, --force or not; says so.
bool RefuseOverInput(const QString& output) {
    // The result is true when the output may be written and false when it is refused, so callers
    // stop on false. The test can only know of inputs already given to ProtectInput, so that call
    // has to come first.
    if (const QString problem = ProtectedInputProblem(output); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: it is not written: %2.").arg(output, problem));
        return false;
    }
    return true;
}

// The callback that CheckOptions carries to CheckExperiment; an empty result means no problem. It
// asks the reader for the format and the size and does not decode the pixels, so a picture whose
// size cannot be told is reported too.
QString DecodeProblem(const QString& path) {
    QImageReader reader(path);
    if (reader.canRead() && reader.size().isValid()) {
        return {};
    }
    return QStringLiteral("it cannot be read as a picture (%1)").arg(reader.errorString());
}

}  // namespace

// Prints all findings of one script and turns their count into the exit status. The script's own
// problems arrive as findings and not as a bad command line, so they give 1 and not 2.
int RunCheck(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads a whole experiment script as a run would, and every file each "
                       "trial will need, and reports every problem at once as FILE:LINE: "
                       "error: ... or warning: .... Exit status 0: no errors; 1: errors (or, "
                       "with --strict, warnings); 2: a bad command line."));
    parser.addPositionalArgument(QStringLiteral("check"), QStringLiteral("The subcommand."));
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Experiment script."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption strict(QStringLiteral("strict"),
                                    QStringLiteral("Count warnings as errors."));
    const QCommandLineOption json(QStringLiteral("json"),
                                  QStringLiteral("Print the findings as one JSON document."));
    parser.addOptions({home, strict, json});
    if (const auto status =
            Parse(parser, CommandArguments(argc, argv), QStringLiteral("check"), 1, 1)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("check"))) {
        return *status;
    }
    const QString script = Arguments(parser).first();
    const auto [homeFolder, pictures] = FoldersFor(parser.value(home), script);
    // The number format comes from the system's regional settings, as in simulate, so the same
    // script can be read differently on a machine with other settings.
    const CheckOptions options{homeFolder, NumberFormat::FromLocale(QLocale::system()),
                               DecodeProblem, pictures};
    const Findings findings = CheckExperiment(script, options);
    if (parser.isSet(json)) {
        // The JSON goes out byte for byte and not through Print, which would apply its escapes and
        // the local encoding. In this mode the finding lines and the count are left out, while the
        // exit status is the same as without --json.
        std::fputs(findings.Json(script).constData(), stdout);
    } else {
        for (const Finding& finding : findings.all()) {
            Print(stdout, finding.Text());
        }
        // The count goes to stderr so that stdout holds the finding lines alone and can be piped
        // to another program.
        Print(stderr, QStringLiteral("%1: %2 error(s), %3 warning(s)")
                          .arg(script, QString::number(findings.errors()),
                               QString::number(findings.warnings())));
    }
    // Two warnings and no errors give 0 problems and status 0; with --strict they give 2 problems
    // and status 1. The number itself is not returned, as an exit status has room for small values
    // only.
    const int problems = findings.errors() + (parser.isSet(strict) ? findings.warnings() : 0);
    return problems > 0 ? kExitFindings : 0;
}

namespace {

// QString::number writes a decimal point whatever the regional settings are, so the tables look
// the same on each machine.
QString Number(double value, int decimals) {
    return QString::number(value, 'f', decimals);
}

// The header and the rows repeat the same field widths, so a width must be changed in both. A
// negative width aligns to the left and a positive one to the right. Widths are minimums: a longer
// value is printed whole and pushes the rest of its row to the right. The last column needs no
// width.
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
        // Without an estimate there is no final value to show, so the column gets "-". The error
        // column needs the true x as well: a final estimate of 0.62 with x 0.50 prints 0.12, and a
        // negative error means an estimate below x.
        const bool estimate = t.estimates > 0;
        // The condition is cut to the ten characters of its column. A duration of 83400 ms becomes
        // "83.4 s", filled up to nine characters from the left.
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
    // Returns at once, so the run goes on to the next trial; anything that waited for an answer
    // here would stall it.
    void ShowMessage(const QString& text, QScreen*) override {
        Print(stdout, QStringLiteral("(message) %1").arg(text));
    }
    // An empty name stands for no choice. RunSimulate has already put the script into the start
    // screen's path field.
    QString AskScriptFileName(QWidget*, const QString&) override { return {}; }
};

}  // namespace

// The options, the log check and the output folder are handled alike for both kinds of run. After
// that --visual shows the windows under Qt's event loop and returns its status, while the
// windowless run makes one call to SimulateExperiment and then prints the table.
int RunSimulate(int argc, char* argv[]) {
    // Found by hand, because the kind of application object depends on it and that object is
    // created before the parser runs. The search starts at 2, after the program's name and the
    // subcommand.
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
    // Holds pointers to the strings of argv, not copies. The full list for the parser and this
    // shorter one for Qt are filled in the same pass.
    std::vector<char*> qtArguments;
    for (int i = 0; i < argc; ++i) {
        arguments << PathFromLocal(QByteArray(argv[i]));
        if (qstrcmp(argv[i], "--visual") != 0) {
            qtArguments.push_back(argv[i]);
        }
    }
    // Qt keeps a reference to this count and a pointer to the array for the life of the
    // application object. Both are declared before core and gui and so are destroyed after them;
    // the array must not grow once one of these exists.
    int qtCount = static_cast<int>(qtArguments.size());
    // Ends the array with a null pointer as C does for argv, and is added after the count is
    // taken. For "boundary-lab simulate --visual demo.txt" the count is 3 and the array has 4
    // entries.
    qtArguments.push_back(nullptr);
    // One of the two is filled, as Qt allows a single application object at a time. The plain core
    // object needs no window system, so the windowless run also works without a display.
    std::optional<QCoreApplication> core;
    std::optional<QApplication> gui;
    if (visual) {
        gui.emplace(qtCount, qtArguments.data());
    } else {
        core.emplace(qtCount, qtArguments.data());
    }
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Runs a whole experiment script with a simulated participant in place of "
                       "a person, through the real trials, logs, replay loader and oracle. "
                       "Without --visual there is no window and the trials run on a simulated "
                       "clock, far faster than real time. The logs go to --out, never over the "
                       "logs the script names. Prints a table of the trials at the end."));
    parser.addPositionalArgument(QStringLiteral("simulate"), QStringLiteral("The subcommand."));
    parser.addPositionalArgument(QStringLiteral("script"), QStringLiteral("Experiment script."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption out(
        QStringLiteral("out"),
        QStringLiteral("Folder for the logs. Default: simulated/YYYYMMDD-HHMMSS in the home "
                       "folder."),
        QStringLiteral("DIR"));
    const QCommandLineOption seed(QStringLiteral("seed"),
                                  QStringLiteral("Seed of the oracle, the participant and its "
                                                 "think times: the same seed gives the same "
                                                 "logs. Default: 1."),
                                  QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption learner(
        QStringLiteral("learner"),
        QStringLiteral("bisection (queries at the median of its belief) or random (queries at "
                       "random values). Default: bisection."),
        QStringLiteral("NAME"), QStringLiteral("bisection"));
    // Declared so that the parser accepts the option and the help lists it. Whether it was given
    // is already known from the search at the top.
    const QCommandLineOption visualOption(QStringLiteral("visual"),
                                          QStringLiteral("Show the real trial windows in real "
                                                         "time, to watch a pilot."));
    parser.addOptions({home, out, seed, learner, visualOption});
    // Takes the full list and not the one made for Qt, from which --visual has been left out.
    if (const auto status = Parse(parser, arguments, QStringLiteral("simulate"), 1, 1)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("simulate"))) {
        return *status;
    }
    bool seedOk = false;
    // The conversion sets seedOk to false for text that is not a whole number and for one too
    // large for 64 bits.
    const qulonglong seedValue = parser.value(seed).toULongLong(&seedOk);
    const QString learnerName = parser.value(learner);
    // Learner names are compared exactly, so "Random" is refused. When both options are wrong, the
    // message is about the seed.
    if (!seedOk || (learnerName != u"bisection" && learnerName != u"random")) {
        Print(stderr, QStringLiteral("boundary-lab simulate: %1 (see boundary-lab simulate --help)")
                          .arg(seedOk ? QStringLiteral("--learner is bisection or random, not %1")
                                            .arg(learnerName)
                                      : QStringLiteral("--seed takes a whole number, not %1")
                                            .arg(parser.value(seed))));
        return kExitUsage;
    }
    const QString script = Arguments(parser).first();
    SimulationOptions options;
    std::tie(options.home, options.pictureFolder) = FoldersFor(parser.value(home), script);
    options.format = NumberFormat::FromLocale(QLocale::system());
    // The names were checked above, so whatever is not "random" here is "bisection".
    options.learner = learnerName == u"random" ? Learner::Random : Learner::Bisection;
    options.seed = seedValue;
    // Needs options.home, which is set above, for the default folder. A relative --out is taken
    // from the current directory and not from the home folder. cleanPath removes parts such as
    // "a/../" from the result.
    options.outFolder = QDir::cleanPath(
        parser.isSet(out)
            ? QFileInfo(parser.value(out)).absoluteFilePath()
            : options.home + QStringLiteral("/simulated/") +
                  QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss")));
    // Asked once the options are complete, since the answer depends on the output folder, and
    // before that folder is made, so a refused run leaves no empty folder behind.
    if (const QString problem = SimulatedLogProblem(script, options); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(script, problem));
        return kExitFindings;
    }
    // mkpath also succeeds when the folder exists, so a given --out can be used again.
    if (!QDir().mkpath(options.outFolder)) {
        Print(stderr, QStringLiteral("boundary-lab simulate: the folder %1 cannot be made.")
                          .arg(options.outFolder));
        return kExitFindings;
    }

    if (visual) {
        // Nobody is there to close an error window, so it is turned off before the first step that
        // can fail.
        SetErrorWindowEnabled(false);
        EndRunOnTerminationSignals();
        // The oracle draws from the seed itself and the participant from a changed one, so the two
        // do not start from the same number, yet both follow from --seed and a run can be
        // repeated. Seed 1 gives the participant 0x5DEECE66C.
        Participant participant(options.learner, options.seed ^ 0x5DEECE66DULL);
        VisualParticipant driver(participant);
        UnattendedDialogs dialogs;
        TrialEnvironment environment{options.home,      options.format,
                                     nullptr,           SeededDraws(options.seed),
                                     options.outFolder, options.pictureFolder};
        // The screen gets a pointer to dialogs, and its handlers refer to driver and options. All
        // three are declared before it, so they outlive it.
        StartScreen start(environment, nullptr, &dialogs);
        start.pathEdit()->setText(script);
        // Prints where the trial's log goes before the participant takes over the window, so the
        // line is there even if the trial does not finish.
        start.SetTrialWindowObserver([&](TrialWindow& window) {
            Print(stdout,
                  QStringLiteral("trial: %1 -> %2")
                      .arg(QString::fromLocal8Bit(window.parameters().condition),
                           ProgramFilePath(options.outFolder, window.parameters().logFile)));
            driver.Drive(window);
        });
        // Ends the event loop, and with it exec() below, with status 0. Without this the program
        // would go on waiting after the last trial.
        start.SetEndProgramHandler([&] {
            Print(
                stdout,
                QStringLiteral("the simulated run is complete; logs in %1").arg(options.outFolder));
            QCoreApplication::quit();
        });
        start.show();
        // The zero timer puts the start off until exec() is running. A quit() asked for before
        // that has no effect, so a run that ended at once would leave the program waiting.
        QTimer::singleShot(0, &start, [&] {
            // Qt's event loop does not support exceptions passing through it, so the error is
            // caught inside the callback.
            try {
                start.StartClicked();
            } catch (const RuntimeError& error) {
                EndWithRunTimeError(error);
            }
        });
        // Blocks until the run has ended, which keeps the objects above alive for as long as the
        // windows use them. The table and the timing below belong to the windowless run.
        return QApplication::exec();
    }

    QElapsedTimer wall;
    wall.start();
    std::vector<SimulatedTrial> trials;
    try {
        // Returns when the whole script has been run, so an error in a later trial means that no
        // table is printed for the earlier ones.
        trials = SimulateExperiment(script, options);
    } catch (const RuntimeError& error) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(script, error.message()));
        return kExitFindings;
    }
    // A script without trials is an error, not an empty table with status 0.
    if (trials.empty()) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(script, QLatin1String(kNoTrialsMessage)));
        return kExitFindings;
    }
    // Read before the table is printed, so the time spent on output is not counted.
    const double wallSeconds = static_cast<double>(wall.nsecsElapsed()) / 1e9;
    PrintTable(trials);
    int64_t simulatedMs = 0;
    for (const SimulatedTrial& t : trials) {
        simulatedMs += t.durationMs;
    }
    const double simulatedSeconds = static_cast<double>(simulatedMs) / 1000.0;
    // For 3,600,000 ms of trials done in half a second this prints 3600.0 s, 0.500 s and 7200
    // times real time. A measured time of zero gives the factor 0 in place of a division by zero.
    Print(stdout, QStringLiteral("simulated %1 s of trials in %2 s of wall time (%3 times real "
                                 "time); logs in %4")
                      .arg(Number(simulatedSeconds, 1), Number(wallSeconds, 3),
                           Number(wallSeconds > 0 ? simulatedSeconds / wallSeconds : 0, 0),
                           options.outFolder));
    return 0;
}

// Builds the whole replay script in memory, then tests the target, then writes. A log that cannot
// be read or a target that is refused therefore leaves an existing file as it was.
int RunMakeReplay(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Writes the replay script of an active trial log: the log less its "
                       "first line, decimal commas written as points so that it replays under "
                       "any regional settings. Default REPLAY_SCRIPT: LOG-replay.txt beside the "
                       "log. An existing file is replaced only with --force."));
    parser.addPositionalArgument(QStringLiteral("make-replay"), QStringLiteral("The subcommand."));
    parser.addPositionalArgument(QStringLiteral("active_log"), QStringLiteral("Active trial log."));
    parser.addPositionalArgument(QStringLiteral("replay_script"),
                                 QStringLiteral("Replay script to write."),
                                 QStringLiteral("[REPLAY_SCRIPT]"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace an existing replay script."));
    parser.addOption(force);
    if (const auto status =
            Parse(parser, CommandArguments(argc, argv), QStringLiteral("make-replay"), 1, 2)) {
        return *status;
    }
    const QStringList arguments = Arguments(parser);
    const QString log = arguments[0];
    const QString target = arguments.size() > 1 ? arguments[1] : DefaultReplayPath(log);
    try {
        bool hasEnd = false;
        const QByteArray replay =
            ReplayScriptOf(ReadRegularFile(log, QStringLiteral("active trial log")), log, &hasEnd);
        // Has to come before RefuseOverInput(target), which otherwise would not know the log as an
        // input. With it, naming the log as its own target is refused even with --force.
        ProtectInput(log, QStringLiteral("the active trial log this command reads"));
        // An unfinished trial gives a warning and not an error: the replay is still written and
        // the status can be 0.
        if (!hasEnd) {
            Print(stderr, QStringLiteral("%1: warning: the log has no \"end\" line: the trial did "
                                         "not finish, and the replay stops where it did.")
                              .arg(log));
        }
        if (!RefuseOverInput(target)) {
            return kExitFindings;
        }
        // --force lifts this refusal but not the one above, which is why the two tests are
        // separate.
        if (PathExists(target) && !parser.isSet(force)) {
            Print(stderr, QStringLiteral("%1: error: the file exists; it is not replaced without "
                                         "--force.")
                              .arg(target));
            return kExitFindings;
        }
        if (!Written(target, replay)) {
            return kExitFindings;
        }
        Print(stdout, QStringLiteral("wrote %1").arg(target));
        return 0;
    } catch (const RuntimeError& error) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(log, error.detail()));
        return kExitFindings;
    }
}

// Works in three stages: YokeExperiment prepares the contents in memory, the tests refuse a next
// script that would fall on another file, and then the replay scripts and the next script are
// written. The last step checks the result from disk.
int RunYoke(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Builds the next subject's experiment script from a run: one passive "
                       "trial for each active trial of SCRIPT whose log exists, replaying that "
                       "log (its replay script written beside it), then checks it as check "
                       "does. NEXT_SCRIPT is replaced only with --force."));
    parser.addPositionalArgument(QStringLiteral("yoke"), QStringLiteral("The subcommand."));
    parser.addPositionalArgument(QStringLiteral("script"),
                                 QStringLiteral("Experiment script that has run."));
    parser.addPositionalArgument(QStringLiteral("next_script"),
                                 QStringLiteral("Experiment script to write."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption logName(
        QStringLiteral("log-name"),
        QStringLiteral("Log name of each yoked trial, with {name} for the active log's name "
                       "without its extension. Default: the active log's name with -yoked."),
        QStringLiteral("PATTERN"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace an existing NEXT_SCRIPT."));
    parser.addOptions({home, logName, force});
    if (const auto status =
            Parse(parser, CommandArguments(argc, argv), QStringLiteral("yoke"), 2, 2)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("yoke"))) {
        return *status;
    }
    const QStringList arguments = Arguments(parser);
    const auto [folder, pictures] = FoldersFor(parser.value(home), arguments[0]);
    ProtectInput(arguments[0], QStringLiteral("the experiment script this command reads"));
    // Refuses the plain mistake of naming SCRIPT twice before the logs are read. The same question
    // is asked again after YokeExperiment.
    if (!RefuseOverInput(arguments[1])) {
        return kExitFindings;
    }
    if (PathExists(arguments[1]) && !parser.isSet(force)) {
        Print(stderr, QStringLiteral("%1: error: the file exists; it is not replaced without "
                                     "--force.")
                          .arg(arguments[1]));
        return kExitFindings;
    }
    try {
        const YokeResult result = YokeExperiment(arguments[0], folder, parser.value(logName));
        for (const Finding& finding : result.findings.all()) {
            Print(stdout, finding.Text());
        }
        // Nothing is written before the next script is known not to be one of the inputs.
        if (!RefuseOverInput(arguments[1])) {
            return kExitFindings;
        }
        for (const auto& [path, content] : result.replaysToWrite) {
            // The paths are resolved so that two spellings of one file compare equal. Without this
            // test the next script, written last, would replace a replay script written a moment
            // before.
            if (ResolvedPath(path) == ResolvedPath(arguments[1])) {
                Print(stderr, QStringLiteral("%1: error: it is the replay script this command "
                                             "writes for one of the trials; give the next "
                                             "script another name.")
                                  .arg(arguments[1]));
                return kExitFindings;
            }
        }
        // The replay scripts are written before the script that names them, so a failure here
        // stops the command before it writes a next script whose replays are missing.
        if (const QString problem = WriteYokeFiles(result); !problem.isEmpty()) {
            Print(stderr, QStringLiteral("%1: error: %2").arg(arguments[0], problem));
            return kExitFindings;
        }
        if (!Written(arguments[1], result.script)) {
            return kExitFindings;
        }
        for (const QString& replay : result.replayScripts) {
            Print(stdout, QStringLiteral("replay script %1").arg(replay));
        }
        Print(stdout, QStringLiteral("wrote %1 with %2 passive trial(s)")
                          .arg(arguments[1], QString::number(result.trials)));
        // By now the file has been written, also when it holds no trials. The status 1 tells a
        // calling script not to go on with it, and the check below is skipped.
        if (result.trials == 0) {
            Print(stdout, QStringLiteral("%1: error: no active trial of %2 has a log to replay.")
                              .arg(arguments[1], arguments[0]));
            return kExitFindings;
        }
    } catch (const RuntimeError& error) {
        Print(stderr, QStringLiteral("%1: error: %2").arg(arguments[0], error.detail()));
        return kExitFindings;
    }
    const CheckOptions options{folder, NumberFormat::FromLocale(QLocale::system()), DecodeProblem,
                               pictures};
    // Reads the next script back from disk with the same home and picture folders, so it has to
    // follow the writing. Its warnings are printed but do not change the status, as there is no
    // --strict here.
    const Findings findings = CheckExperiment(arguments[1], options);
    for (const Finding& finding : findings.all()) {
        Print(stdout, finding.Text());
    }
    return findings.errors() > 0 ? kExitFindings : 0;
}

// Copies the demo into a new or empty folder, adds a README and checks the result. Nothing is
// created before the folder has been tested and the demo found.
int RunInit(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Makes a new experiment folder DIR with the demo's experiment script, its "
                       "replay script and a short README, ready to edit and to run. The "
                       "pictures come from the program's installed set."));
    parser.addPositionalArgument(QStringLiteral("init"), QStringLiteral("The subcommand."));
    parser.addPositionalArgument(QStringLiteral("dir"),
                                 QStringLiteral("The new folder (new, or empty)."));
    if (const auto status =
            Parse(parser, CommandArguments(argc, argv), QStringLiteral("init"), 1, 1)) {
        return *status;
    }
    // Made absolute so that the command printed at the end works from any directory.
    const QString folder = QFileInfo(Arguments(parser).first()).absoluteFilePath();
    const QDir dir(folder);
    if (dir.exists() && !dir.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: the folder exists and is not empty; init makes "
                                     "a new experiment folder.")
                          .arg(folder));
        return kExitFindings;
    }
    // The demo beside a build, or in the installed data.
    QString demo;
    // The first folder that holds demo.txt wins, so a demo beside the program goes before the
    // installed one. The replay script is not looked for here; its absence shows when it is opened
    // below.
    for (const QString& candidate :
         {ProgramDir() + QStringLiteral("/examples/demo"),
          InstalledDataFolder(ProgramDir()) + QStringLiteral("/examples/demo")}) {
        if (QFileInfo::exists(candidate + QStringLiteral("/demo.txt"))) {
            demo = candidate;
            break;
        }
    }
    if (demo.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab init: error: the demo experiment is not "
                                     "installed beside the program (%1).")
                          .arg(InstalledDataFolder(ProgramDir())));
        return kExitFindings;
    }
    QFile script(demo + QStringLiteral("/demo.txt"));
    QFile replay(demo + QStringLiteral("/demo-replay.txt"));
    // Evaluated from left to right: the folder is made first, then both sources are opened before
    // a file is written. If a source cannot be read, the folder is left empty and init accepts it
    // on another try.
    if (!QDir().mkpath(folder) || !script.open(QIODevice::ReadOnly) ||
        !replay.open(QIODevice::ReadOnly)) {
        Print(stderr, QStringLiteral("%1: error: the folder cannot be made, or the demo cannot "
                                     "be read.")
                          .arg(folder));
        return kExitFindings;
    }
    QByteArray text = script.readAll();
    // In the new folder the replay script lies directly in the home folder, so the demo's
    // "\examples\demo\demo-replay.txt" has to become "\demo-replay.txt". The replacement looks for
    // this exact text: if the demo's script writes the path differently, it stays unchanged.
    text.replace("\\examples\\demo\\demo-replay.txt", "\\demo-replay.txt");
    // The file names and commands in this text must agree with the files written below and with
    // the options of check and simulate.
    const QByteArray readme =
        "# An experiment folder\n\n"
        "`demo.txt` is the experiment script: one active trial and one passive trial that\n"
        "replays `demo-replay.txt`. Edit it for your experiment (the README of Boundary Lab\n"
        "describes its nine lines per trial), then check it and run it from this folder:\n\n"
        "    boundary-lab --home . demo.txt                  # run the experiment\n"
        "    boundary-lab check --home . demo.txt            # every problem at once\n"
        "    boundary-lab simulate --home . demo.txt         # a simulated participant\n\n"
        "The trial logs are written here; an existing log is kept as NAME.1 before a trial\n"
        "writes its own. The stimulus pictures come from the installed set unless this folder\n"
        "has an images/ folder of its own (boundary-lab-make-stimuli .).\n";
    const std::pair<const char*, QByteArray> files[] = {
        {"demo.txt", text}, {"demo-replay.txt", replay.readAll()}, {"README.md", readme}};
    // The first failure stops the command and leaves the files already written. The folder is then
    // no longer empty, so it must be cleared before init accepts it again.
    for (const auto& [name, content] : files) {
        if (!Written(dir.filePath(QLatin1String(name)), content)) {
            return kExitFindings;
        }
    }
    // One arg() call fills all three places, since it replaces each occurrence of the same marker.
    Print(stdout, QStringLiteral("made the experiment folder %1; run its demo with:\n  "
                                 "boundary-lab --home %1 %1/demo.txt")
                      .arg(folder));
    // Passes the new folder as --home, as the printed command does, so the check uses the folders
    // that a run by that command would use.
    const auto [home, pictures] = FoldersFor(folder, dir.filePath(QStringLiteral("demo.txt")));
    const Findings findings = CheckExperiment(
        dir.filePath(QStringLiteral("demo.txt")),
        {home, NumberFormat::FromLocale(QLocale::system()), DecodeProblem, pictures});
    for (const Finding& finding : findings.all()) {
        Print(stdout, finding.Text());
    }
    // The status can be 1 although the folder was made, for example when the check finds errors in
    // its pictures.
    return findings.errors() > 0 ? kExitFindings : 0;
}

// Reads all inputs first, then writes the tables, draws the figures, and at last removes figures
// left by an earlier report. Inputs that cannot be read do not stop it as long as one trial
// remains, but they make the status 1.
int RunReport(int argc, char* argv[]) {
    // Figures are drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        // Must be set before the QApplication is created, which is when Qt picks its platform. A
        // value the user has set is kept.
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(
        QStringLiteral("Reads an experiment script (finding each trial's log and replay script) "
                       "or a list of trial logs, and writes tidy tables (trials.csv, "
                       "estimates.csv, events.csv) and figures (PNG files and report.pdf) into "
                       "--out: each trial's answers and estimates against the true boundary, "
                       "and the error by block beside an ideal learner."));
    parser.addPositionalArgument(QStringLiteral("report"), QStringLiteral("The subcommand."));
    parser.addPositionalArgument(QStringLiteral("inputs"),
                                 QStringLiteral("An experiment script, or trial logs."),
                                 QStringLiteral("SCRIPT_OR_LOGS..."));
    const QCommandLineOption home = HomeOption();
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Folder for the tables and figures. Default: "
                                                "report/ beside the first input."),
                                 QStringLiteral("DIR"));
    const QCommandLineOption reference(
        QStringLiteral("reference"),
        QStringLiteral("Simulated runs of the bisection learner behind the reference curve "
                       "(0: none). Default: 200. The runs together simulate at most 1,000,000 "
                       "answers: with a large Nq fewer runs are made, and the report says so."),
        QStringLiteral("N"), QStringLiteral("200"));
    parser.addOptions({home, out, reference});
    if (const auto status =
            Parse(parser, CommandArguments(argc, argv), QStringLiteral("report"), 1, 100000)) {
        return *status;
    }
    if (const auto status = CheckHome(parser.value(home), QStringLiteral("report"))) {
        return *status;
    }
    bool runsOk = false;
    const int runs = parser.value(reference).toInt(&runsOk);
    // 0 is a valid value and means no reference curve. Text that is not a number, or one too large
    // for an int, leaves runsOk false.
    if (!runsOk || runs < 0 || runs > 100000) {
        Print(stderr, QStringLiteral("boundary-lab report: --reference takes a number of runs "
                                     "from 0 to 100000, not %1 (see boundary-lab report --help)")
                          .arg(parser.value(reference)));
        return kExitUsage;
    }
    const QStringList inputs = Arguments(parser);
    // Without --home the first input alone decides the folder, and the other inputs are read with
    // that same one. No picture folder is needed here.
    const QString folder = ChooseHome(ProgramDir(), parser.value(home), inputs.first());
    // The default lies beside the first input and not in the home folder: for "runs/s1.txt" it is
    // "runs/report", as an absolute path.
    const QString outFolder =
        parser.isSet(out)
            ? QFileInfo(parser.value(out)).absoluteFilePath()
            : QFileInfo(inputs.first()).absoluteDir().filePath(QStringLiteral("report"));
    if (!QDir().mkpath(outFolder)) {
        Print(stderr, QStringLiteral("%1: error: the folder cannot be made.").arg(outFolder));
        return kExitFindings;
    }
    if (inputs.size() > 10) {
        Print(stderr, QStringLiteral("boundary-lab report: reading %1 files ...")
                          .arg(QString::number(inputs.size())));
    }
    Findings findings;
    const std::vector<TrialRecord> trials = ReadRun(inputs, folder, findings);
    // Findings go to stderr here, unlike in check, because stdout lists the files written.
    for (const Finding& finding : findings.all()) {
        Print(stderr, finding.Text());
    }
    // Besides reporting the failure, this guarantees that trials.front() below exists.
    if (trials.empty()) {
        Print(stderr, QStringLiteral("boundary-lab report: error: no trial log could be read."));
        return kExitFindings;
    }
    const std::pair<const char*, QByteArray> tables[] = {{"trials.csv", TrialsCsv(trials)},
                                                         {"estimates.csv", EstimatesCsv(trials)},
                                                         {"events.csv", EventsCsv(trials)}};
    for (const auto& [name, content] : tables) {
        const QString path = QDir(outFolder).filePath(QLatin1String(name));
        if (!Written(path, content)) {
            return kExitFindings;
        }
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    // The ideal learner on the settings of the first active trial, over as many blocks as the
    // longest trial has.
    const auto first =
        std::find_if(trials.begin(), trials.end(), [](const TrialRecord& t) { return t.active(); });
    // When all the trials are passive there is no active one to take the settings from, and the
    // first trial stands in.
    const TrialRecord& settings = first != trials.end() ? *first : trials.front();
    // Starts at 1 so that the reference has a block even if no trial has an estimate. Trials with
    // 4, 0 and 6 estimates give 6.
    std::size_t blocks = 1;
    for (const TrialRecord& t : trials) {
        blocks = std::max(blocks, t.estimates.size());
    }
    // A record with Nq 0 is counted as 1, so the reference is simulated with at least one answer
    // per block.
    const int nq = std::max(settings.nq, 1);
    // With Nq 50 over 400 blocks one run takes 20,000 answers, so the default 200 runs would take
    // 4,000,000, over the 1,000,000 that the help states. The lower number returned then causes
    // the warning and is also the one named in the label.
    const int bounded = BoundedReferenceRuns(runs, nq, static_cast<int>(blocks));
    if (bounded < runs) {
        Print(stderr,
              QStringLiteral("boundary-lab report: warning: the reference curve uses %1 of the "
                             "%2 runs asked for: with Nq %3 over %4 blocks, more would simulate "
                             "over %5 answers.")
                  .arg(QString::number(bounded), QString::number(runs), QString::number(nq),
                       QString::number(blocks), QString::number(kMaxReferenceAnswers)));
    }
    if (bounded > 0) {
        Print(stderr, QStringLiteral("boundary-lab report: simulating %1 runs of the ideal "
                                     "learner ...")
                          .arg(QString::number(bounded)));
    }
    // An empty curve stands for no reference. It comes about with --reference 0, and the
    // simulation is then skipped.
    const std::vector<double> curve =
        bounded > 0
            ? ReferenceCurve(settings.x, settings.epsilon, nq, static_cast<int>(blocks), bounded)
            : std::vector<double>{};
    const QString label = QStringLiteral(
                              "ideal learner (median of %1 runs; x %2, epsilon %3, "
                              "Nq %4)")
                              .arg(QString::number(bounded), QString::number(settings.x),
                                   QString::number(settings.epsilon), QString::number(nq));
    // All figures and the PDF are drawn in memory before the first is written. The curve may be
    // empty, and the label is passed in either case.
    const ReportFigures figures = DrawReportFigures(trials, curve, label);
    // Holds plain file names and not paths, because the cleaning below compares it with the names
    // in a folder listing.
    QStringList written;
    for (const auto& [name, png] : figures.pngs) {
        const QString path = QDir(outFolder).filePath(name);
        if (!Written(path, png)) {
            return kExitFindings;
        }
        written << name;
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    const QString pdf = QDir(outFolder).filePath(QStringLiteral("report.pdf"));
    if (!Written(pdf, figures.pdf)) {
        return kExitFindings;
    }
    Print(stdout,
          QStringLiteral("wrote %1 (%2 pages)").arg(pdf, QString::number(figures.pngs.size())));
    // The figures of an earlier, larger report in this folder would read as this one's.
    QDir outDir(outFolder);
    // The listing is complete before the loop starts, so removing files does not disturb it. The
    // cleaning comes after the last write, so a report that fails on the way does not delete older
    // figures.
    for (const QString& name : outDir.entryList(QDir::Files)) {
        // The order of the tests matters, because remove() deletes the file as it is evaluated: it
        // is reached for names that look like report figures and were not written this time. Other
        // files in the folder stay, and the message appears only if the removal worked.
        if (IsReportFigureName(name) && !written.contains(name) && outDir.remove(name)) {
            Print(stdout,
                  QStringLiteral("removed %1 of an earlier report").arg(outDir.filePath(name)));
        }
    }
    // The report is complete for the trials that could be read. The status 1 tells a calling
    // script that some inputs are not in it.
    if (findings.errors() > 0) {
        Print(stderr, QStringLiteral("boundary-lab report: %1 input(s) could not be read; the "
                                     "report holds the rest.")
                          .arg(QString::number(findings.errors())));
        return kExitFindings;
    }
    return 0;
}

}  // namespace bl
