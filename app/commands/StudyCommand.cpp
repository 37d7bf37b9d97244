// boundary-lab study

#include "CommandLine.h"
#include "commands/CommandSupport.h"
#include "commands/Commands.h"

#include "core/common/FileAccess.h"
#include "core/study/StudyAnalysis.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyInit.h"
#include "core/study/StudyReport.h"
#include "core/study/StudyRun.h"
#include "core/study/StudySession.h"
#include "core/study/StudySimulate.h"

#include "core/experiment/ExperimentFolder.h"
#include "core/experiment/RunRecord.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/ParticipantWindow.h"
#include "screens/ReportFigures.h"
#include "screens/StartScreen.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include <csignal>
#include <cstdio>
#include <cstring>

namespace bl::commands {

namespace {

// DIR/participants.csv, read and checked, and held against what every participant who has
// run ran (CheckTableAgainstRuns); every finding printed to `stream`; `errors` tells how many
// were errors.
std::vector<StudyParticipant> ReadStudyTable(const QString& folder, FILE* stream, int* errors) {
    Findings findings;
    const QString table = QDir(folder).filePath(QStringLiteral("participants.csv"));
    std::vector<StudyParticipant> participants = ReadParticipants(table, findings);
    CheckTableAgainstRuns(folder, table, participants, findings);
    for (const Finding& finding : findings.all()) {
        Print(stream, finding.Text());
    }
    *errors = findings.errors();
    return participants;
}

// An option of study init, and the argument it fills (whose default its help shows).
struct InitField {
    QCommandLineOption option;
    QString StudyInitArguments::*text;
};

std::vector<InitField> InitFields(const StudyInitArguments& defaults) {
    const auto field = [&](const char* name, const char* help, const char* value,
                           QString StudyInitArguments::*text) {
        return InitField{QCommandLineOption(QLatin1String(name), QLatin1String(help),
                                            QLatin1String(value), defaults.*text),
                         text};
    };
    return {
        field("participants", "Participants in each condition. Default 10.", "N",
              &StudyInitArguments::participants),
        field("conditions", "The conditions, from active, yoked, random. Default all three.",
              "LIST", &StudyInitArguments::conditions),
        field("x-min", "Lowest x drawn. Default -3.", "X", &StudyInitArguments::xMin),
        field("x-max", "Highest x drawn. Default 3.", "X", &StudyInitArguments::xMax),
        field("nq", "Answers per block. Default 3.", "N", &StudyInitArguments::nq),
        field("nmaxblock", "The most blocks. Default 10.", "N", &StudyInitArguments::nmaxblock),
        field("delta", "The stop rule's spread. Default 0.", "D", &StudyInitArguments::delta),
        field("trials", "Trials a participant runs. Default 1.", "N", &StudyInitArguments::trials),
        field("seed", "Seed of the design. Default 1.", "N", &StudyInitArguments::seed),
        field("subject-screen",
              "The subject's screen, on which study run opens the trials: its index from 0 or "
              "its name, or not-primary (the default: the screen that is not the primary one "
              "when there are two, else the only one). Kept in DIR/study.json; study run "
              "--screen overrides it.",
              "N", &StudyInitArguments::subjectScreen),
        field("sessions",
              "Sessions each participant runs (study run --session N; session N > 1 in "
              "data/ID/session-N/). Default 1.",
              "N", &StudyInitArguments::sessions),
    };
}

int Init(int argc, char* argv[]) {
    CommandParser command(
        "study init",
        QStringLiteral("Designs a study in the new folder DIR: participants.csv (one row a "
                       "participant: id, condition, yoked partner, trial settings, seed) and a "
                       "README saying how to edit and check it; then checks it."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The new study folder."));
    const StudyInitArguments defaults;
    const std::vector<InitField> fields = InitFields(defaults);
    const QCommandLineOption epsilon(
        QStringLiteral("epsilon"),
        QStringLiteral("An epsilon level, with a point; give it once for each level (--epsilon "
                       "0.1 --epsilon 0.2), taken in turn. Default 0.1."),
        QStringLiteral("LIST"), defaults.epsilons.first());
    for (const InitField& each : fields) {
        parser.addOption(each.option);
        if (each.text == &StudyInitArguments::xMax) {
            parser.addOption(epsilon);  // --help lists the levels after the range of x
        }
    }
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    StudyInitArguments arguments;
    for (const InitField& each : fields) {
        arguments.*each.text = parser.value(each.option);
    }
    arguments.epsilons = parser.values(epsilon);
    QString problem;
    const std::optional<StudyInitPlan> plan = ReadStudyInit(arguments, &problem);
    if (!plan) {
        Print(stderr, QStringLiteral("boundary-lab study init: %1 (see boundary-lab study init "
                                     "--help)")
                          .arg(problem));
        return kExitUsage;
    }
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    const StudyFolderMade made = MakeStudyFolder(folder, *plan);
    if (!made.problem.isEmpty()) {
        Print(stderr, made.problem);
        return kExitFindings;
    }
    Findings findings;
    ReadParticipants(made.table, findings);
    for (const Finding& finding : findings.all()) {
        Print(stdout, finding.Text());
    }
    Print(stdout, QStringLiteral("wrote %1: %2 participants in %3 condition(s); check it with: "
                                 "boundary-lab study check %4")
                      .arg(made.table, QString::number(made.participants.size()),
                           QString::number(plan->design.conditions.size()), folder));
    return findings.errors() > 0 ? kExitFindings : 0;
}

int Check(int argc, char* argv[]) {
    CommandParser command(
        "study check",
        QStringLiteral("Reads DIR/participants.csv and reports every problem as "
                       "participants.csv:LINE: error: ...: a yoked participant without an "
                       "active partner listed before them, repeated ids, numbers out of range "
                       "or with a decimal comma, unknown conditions; and every row that now "
                       "disagrees with what its participant ran (their data/ID/session.json), "
                       "every participant who ran without a row, every script, log or replay "
                       "that is not the one its run record holds; a warning for each simulated "
                       "participant in DIR/data. Exit status 0: no errors; 1: errors; 2: a bad "
                       "command line."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    const QString table =
        QDir(command.Arguments().first()).filePath(QStringLiteral("participants.csv"));
    int errors = 0;
    const std::vector<StudyParticipant> participants =
        ReadStudyTable(command.Arguments().first(), stdout, &errors);
    int counts[3] = {};
    for (const StudyParticipant& p : participants) {
        ++counts[static_cast<int>(p.condition)];
    }
    Print(stderr, QStringLiteral("%1: %2 error(s); %3 active, %4 yoked, %5 random")
                      .arg(table, QString::number(errors), QString::number(counts[0]),
                           QString::number(counts[1]), QString::number(counts[2])));
    return errors > 0 ? kExitFindings : 0;
}

int Status(int argc, char* argv[]) {
    CommandParser command(
        "study status",
        QStringLiteral("Lists every participant of the study in DIR, with the condition and "
                       "partner they ran with, and where they stand: done (every trial's log "
                       "ends with \"end\"), running now (a program holds their run lock), "
                       "incomplete (a log missing or without \"end\"), not yet run, or "
                       "waiting for a partner (yoked, and the partner not done or their logs "
                       "not as recorded: why is said); then who may run next. Exit status 1 "
                       "while study check finds an error."));
    command.parser().addPositionalArgument(QStringLiteral("dir"),
                                           QStringLiteral("The study folder."));
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    const QString folder = command.Arguments().first();
    int errors = 0;
    // What each participant ran decides their line; the table's problems are told, not obeyed.
    const std::vector<StudyParticipant> participants =
        ParticipantsAsRun(folder, ReadStudyTable(folder, stderr, &errors));
    if (participants.empty()) {
        return kExitFindings;
    }
    for (const QString& line : StudyStatusLines(folder, participants, errors > 0)) {
        Print(stdout, line);
    }
    return errors > 0 ? kExitFindings : 0;
}

// Set by Ctrl+C or SIGTERM while study simulate repeats a study.
volatile std::sig_atomic_t stopRequested = 0;
void RequestStop(int) {
    stopRequested = 1;
}

// What study simulate says of a repeat as it ends: its findings, then its error, or what was
// simulated and, over several repeats, how far it has come.
void PrintRepeat(const StudyRepeatDone& done, const LearnerChoice& learner, int repeats,
                 bool rest) {
    for (const Finding& finding : done.findings->all()) {
        Print(stderr, finding.Text());
    }
    if (!done.outcome->problem.isEmpty()) {
        return;  // said once the simulation has stopped
    }
    const StudySimulation& result = done.outcome->simulation;
    Print(stdout,
          QStringLiteral("simulated %1 participants, %2 trials, %3 s of trials in %4 s "
                         "(learner %5)%6: %7")
              .arg(QString::number(result.participants), QString::number(result.trials),
                   QString::number(static_cast<double>(result.simulatedMs) / 1000.0, 'f', 1),
                   QString::number(done.seconds, 'f', 3), learner.Name(),
                   rest ? QStringLiteral("; %1 done participants copied as they are")
                              .arg(done.outcome->copied)
                        : QString(),
                   done.home));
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
    QCommandLineOption learner = LearnerOption();
    QCommandLineOption spread = SpreadOption();
    QCommandLineOption repeat{
        QStringLiteral("repeat"),
        QStringLiteral("Simulate the whole study N times (1 to 1000), each repeat with seeds "
                       "of its own (the first with the table's), and write power.csv (see "
                       "above). Default 1, or 100 with --power."),
        QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption power{
        QStringLiteral("power"),
        QStringLiteral("The power analysis: --repeat 100 unless --repeat says otherwise.")};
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
        return {};
    }
    const QString parent = folder + QStringLiteral("/simulated");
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
        "Wilson interval over the repeats. Found means: against random, the "
        "Mann-Whitney U test of the final errors; against yoked, Wilcoxon's "
        "signed-rank test of the differences within pairs (each yoked "
        "participant and their partner); two-sided p below 0.05, the other "
        "condition's errors the larger. Errors are compared in whole hundredths "
        "of the scale, so equal errors are equal.");
}

int Simulate(int argc, char* argv[]) {
    CommandParser command("study simulate", SimulateDescription());
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The study folder."));
    const SimulateOptions o;
    parser.addOptions({o.learner, o.spread, o.repeat, o.power, o.rest});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    QString problem;
    const std::optional<LearnerChoice> chosen =
        LearnerNamed(parser.value(o.learner), parser.value(o.spread), &problem);
    const std::optional<int> repeats =
        chosen ? StudyRepeats(parser.value(o.repeat), parser.isSet(o.repeat), parser.isSet(o.power),
                              &problem)
               : std::nullopt;
    if (!repeats) {
        Print(stderr, QStringLiteral("boundary-lab study simulate: %1 (see boundary-lab study "
                                     "simulate --help)")
                          .arg(problem));
        return kExitUsage;
    }
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    if (errors > 0) {
        return kExitFindings;
    }
    const QString out = SimulationOutFolder(folder);
    if (out.isEmpty()) {
        return kExitFindings;
    }
    // Ctrl+C (or SIGTERM) ends the simulation after the repeat under way, with power.csv of
    // the repeats done.
    if (*repeats > 1) {
        stopRequested = 0;
        std::signal(SIGINT, RequestStop);
        std::signal(SIGTERM, RequestStop);
    }
    const StudyRepeatsRun run = SimulateStudyRepeats(
        folder, participants, out, *chosen, *repeats, parser.isSet(o.rest),
        [&](const StudyRepeatDone& done) {
            PrintRepeat(done, *chosen, *repeats, parser.isSet(o.rest));
        },
        [] { return stopRequested != 0; });
    if (*repeats > 1) {
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    }
    if (!run.problem.isEmpty() || !run.powerProblem.isEmpty()) {
        Print(stderr,
              run.problem.isEmpty()
                  ? run.powerProblem
                  : QStringLiteral("boundary-lab study simulate: error: %1").arg(run.problem));
        return kExitFindings;
    }
    const bool stopped = run.done < *repeats;
    if (!run.powerPath.isEmpty()) {
        Print(stdout, QStringLiteral("%1 repeats in %2 s%3; wrote %4")
                          .arg(QString::number(run.done), QString::number(run.seconds, 'f', 1),
                               stopped ? QStringLiteral(" (stopped: %1 asked for)").arg(*repeats)
                                       : QString(),
                               run.powerPath));
        std::fputs(run.power.constData(), stdout);
    }
    if (stopped) {
        Print(stderr, QStringLiteral("boundary-lab study simulate: stopped after %1 of %2 repeats; "
                                     "each of them is whole in %3")
                          .arg(QString::number(run.done), QString::number(*repeats), out));
        return 128 + SIGINT;
    }
    Print(stdout, QStringLiteral("the simulated study is %1; its report: boundary-lab study "
                                 "report %2")
                      .arg(out, RepeatFolder(out, 1, *repeats)));
    return 0;
}

// What study report writes, as its --help says it.
QString ReportDescription() {
    return QStringLiteral(
        "Writes the report of the study in DIR (or of a simulated one, "
        "DIR/simulated/...) into DIR/report/ (or --out): over every participant "
        "who is done, trials.csv, estimates.csv and events.csv with participant "
        "and study_condition in front, answers.csv (one row per answer seen with the "
        "error so far); then, comparing the conditions at each epsilon level on each "
        "participant's first session, with errors in whole hundredths of the scale: "
        "comparison.csv (final errors: exact hits with a Wilson interval, the median "
        "with a bootstrap interval), tests.csv (active against random by the "
        "Mann-Whitney U test, against yoked by Wilcoxon's signed-rank test within "
        "pairs, each difference with its interval), curves.csv (exponential and "
        "power-law fits of each condition's median error curve before it reaches one "
        "step, with intervals over participants, AIC, theory and the ideal learner's "
        "fit), participant_fits.csv, curve_points.csv, analysis.R (the same curves with "
        "participant random effects: Rscript analysis.R, with readr and lme4), "
        "README.txt (every column), and the figures, each a PNG and all in "
        "study-report.pdf after a cover page: error-by-answers, exact-hits, "
        "learning-rates, power-exponents and final-errors, a set a level. Intervals "
        "are 95 % ones, left out (with a warning) below 5 participants. The same study "
        "gives the same report.");
}

int Report(int argc, char* argv[]) {
    // The figure needs the GUI part of Qt, never a window: drawn without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    QApplication app(argc, argv);
    CommandParser command("study report", ReportDescription());
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The study folder."));
    const QCommandLineOption out(QStringLiteral("out"),
                                 QStringLiteral("Folder of the report. Default DIR/report."),
                                 QStringLiteral("DIR"));
    parser.addOption(out);
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    const QString folder =
        QDir::cleanPath(QFileInfo(command.Arguments().first()).absoluteFilePath());
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    if (errors > 0) {
        Print(stderr, QStringLiteral("boundary-lab study report: %1 error(s) above; the report "
                                     "goes by what each participant ran, as their own records "
                                     "say.")
                          .arg(QString::number(errors)));
    }
    const QString target = parser.isSet(out) ? QFileInfo(parser.value(out)).absoluteFilePath()
                                             : folder + QStringLiteral("/report");
    Findings findings;
    const StudyTablesRead read = ReadStudyIntoTables(folder, participants, target, findings);
    for (const Finding& finding : findings.all()) {
        Print(stderr, finding.Text());
    }
    if (read.study.empty() && read.problem.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study report: error: no participant of %1 is "
                                     "done yet.")
                          .arg(folder));
        return kExitFindings;
    }
    if (!read.problem.isEmpty()) {
        Print(stderr, read.problem);
        return kExitFindings;
    }
    for (const QString& path : read.written) {
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    const std::vector<StudyTrials>& study = read.study;
    // The tables hold every session; the conditions are compared on each participant's first.
    const StudyAnalysis analysis = AnalyseStudy(study);
    for (const QString& warning : analysis.warnings) {
        Print(stderr, QStringLiteral("boundary-lab study report: warning: %1").arg(warning));
    }
    StudyFigureData data;
    data.analysis = &analysis;
    data.simulated = SimulatedParticipants(study, &data.learners);
    data.study = QFileInfo(folder).fileName();
    data.design = StudyDesignSummary(study);
    data.made = RunRecord::Now();
    data.version = QCoreApplication::applicationVersion();
    const ReportFigures figures = DrawStudyFigures(data);
    std::vector<std::pair<QString, QByteArray>> files = StudyAnalysisTables(analysis);
    files.insert(files.end(), figures.pngs.begin(), figures.pngs.end());
    files.emplace_back(QStringLiteral("study-report.pdf"), figures.pdf);
    for (const auto& [name, content] : files) {
        const QString path = QDir(target).filePath(name);
        if (!Written(path, content)) {
            return kExitFindings;
        }
        Print(stdout, QStringLiteral("wrote %1").arg(path));
    }
    for (const QByteArray& table : {ComparisonCsv(analysis.finals), TestsCsv(analysis.comparisons),
                                    CurvesCsv(analysis.fits)}) {
        std::fputs(table.constData(), stdout);
    }
    return 0;
}

// The options of study run.
struct RunOptions {
    QCommandLineOption id{QStringLiteral("id"),
                          QStringLiteral("The participant; with --no-window, run them at once."),
                          QStringLiteral("ID")};
    QCommandLineOption session{QStringLiteral("session"),
                               QStringLiteral("The session number. Default 1."),
                               QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption experimenter{QStringLiteral("experimenter"),
                                    QStringLiteral("Who runs the session."),
                                    QStringLiteral("NAME")};
    QCommandLineOption rerun{QStringLiteral("rerun"),
                             QStringLiteral("Run a participant who has run before.")};
    QCommandLineOption noWindow{QStringLiteral("no-window"),
                                QStringLiteral("No participant window: run --id (or the next) at "
                                               "once, errors on stderr only.")};
    QCommandLineOption screen{QStringLiteral("screen"),
                              QStringLiteral("Screen (index from 0, or name) of the trial "
                                             "windows."),
                              QStringLiteral("N")};
};

// The command line Qt is given: without --session and its value, which Qt would take (with
// -session) for its own session management.
std::vector<char*> ArgumentsForQt(int argc, char* argv[]) {
    std::vector<char*> forQt;
    for (int i = 0; i < argc; ++i) {
        const QByteArray word = argv[i];
        if (word == "--session" || word == "-session") {
            ++i;  // and its value
        } else if (!word.startsWith("--session=") && !word.startsWith("-session=")) {
            forQt.push_back(argv[i]);
        }
    }
    return forQt;
}

// The subject's screen: --screen, else the study's (study init --subject-screen); nullptr,
// with the screens there are said, when there is none of that name.
QScreen* ChosenSubjectScreen(const QCommandLineParser& parser, const RunOptions& o,
                             const QString& folder) {
    const QString wanted =
        parser.isSet(o.screen) ? parser.value(o.screen) : ReadStudySettings(folder).subjectScreen;
    QScreen* screen = SubjectScreenNamed(wanted);
    if (screen == nullptr) {
        QStringList names;
        for (QScreen* s : QGuiApplication::screens()) {
            names << s->name();
        }
        Print(stderr, QStringLiteral("boundary-lab study run: %1 %2: no such screen; the screens "
                                     "are %3 (or their index from 0).")
                          .arg(parser.isSet(o.screen) ? QStringLiteral("--screen")
                                                      : QStringLiteral("study.json's "
                                                                       "subject_screen"),
                               wanted, names.join(QStringLiteral(", "))));
    }
    return screen;
}

// Who runs, which session, and who runs it.
struct WhoRuns {
    QString id;
    int session = 1;
    QString experimenter;
};

// The participant window on the experimenter's screen, filled in with `proposed`: who the
// experimenter chose, or none when they closed it.
std::optional<WhoRuns> AskWhoRuns(const QString& folder,
                                  const std::vector<StudyParticipant>& participants, bool rerun,
                                  bool idGiven, const WhoRuns& proposed, QScreen* subjectScreen) {
    ParticipantWindow window(folder, participants, rerun);
    if (idGiven) {
        window.idEdit()->setText(proposed.id);
    }
    window.sessionBox()->setValue(proposed.session);
    window.experimenterEdit()->setText(proposed.experimenter);
    window.SetTrialScreen(ScreenDescription(subjectScreen));
    // On the experimenter's screen, never on the subject's.
    QScreen* experimenterScreen = ExperimenterScreenFor(subjectScreen);
    CentreOn(window, experimenterScreen != nullptr ? experimenterScreen : subjectScreen);
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    return WhoRuns{window.chosenId(), window.session(), window.experimenter()};
}

// The session's run, as boundary-lab --start runs a script: the start screen on the
// experimenter's screen with the run's heading, the trials on the subject's, session.json
// written again as the run record grows.
int RunSession(const SessionReady& ready, const WhoRuns& who, QScreen* screen) {
    const StudyParticipant& p = *ready.participant;
    Print(stderr,
          QStringLiteral("boundary-lab study run: %1 (%2), session %3: %4; the trials "
                         "open on %5")
              .arg(who.id, QLatin1String(StudyConditionName(p.condition)),
                   QString::number(who.session), ready.record.script, ScreenDescription(screen)));
    EndRunOnTerminationSignals();
    TrialEnvironment environment{ready.home, NumberFormatOf(QLocale::system()),
                                 nullptr,    {},
                                 {},         ChoosePictureFolder(ready.home, ProgramDir())};
    StartScreen start(environment, screen);
    start.pathEdit()->setText(ready.record.script);
    start.SetRunHeading(
        QStringLiteral("Participant %1 (%2%3), session %4, experimenter %5")
            .arg(who.id, QLatin1String(StudyConditionName(p.condition)),
                 p.partner.isEmpty() ? QString() : QStringLiteral(", watching ") + p.partner,
                 QString::number(who.session),
                 who.experimenter.isEmpty() ? QStringLiteral("not named") : who.experimenter));
    start.SetRunRecordObserver([&](const RunRecord& runRecord) {
        if (const QString problem = RecordSessionRun(ready, runRecord); !problem.isEmpty()) {
            Print(stderr, problem);
        }
    });
    start.PlaceOnExperimenterScreen();
    start.show();
    QTimer::singleShot(0, &start, &StartScreen::StartFromCommandLine);
    return QApplication::exec();
}

// study run: the participant window, then the participant's run in the ordinary windows.
int RunParticipant(int argc, char* argv[]) {
    // The options are read before the window system is reached: --help and mistakes need no
    // display, and Qt would take --session (and -session) for its own session management.
    auto early = std::make_unique<QCoreApplication>(argc, argv);
    CommandParser command(
        "study run",
        QStringLiteral("Runs one participant of the study in DIR: a window asks who (the next "
                       "who may run is filled in), the session and the experimenter; then their "
                       "experiment script and replay scripts are written into DIR/data/ID/ and "
                       "run, checked first, as boundary-lab --start runs a script. A participant "
                       "who has run is not run again without --rerun (which keeps the earlier "
                       "logs), and a participant another program has just taken is refused."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The study folder."));
    const RunOptions o;
    parser.addOptions({o.id, o.session, o.experimenter, o.rerun, o.noWindow, o.screen});
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    bool sessionOk = false;
    WhoRuns who{parser.value(o.id), parser.value(o.session).toInt(&sessionOk),
                parser.value(o.experimenter)};
    if (!sessionOk || who.session < 1) {
        Print(stderr, QStringLiteral("boundary-lab study run: --session \"%1\" is not a whole "
                                     "number from 1 (see boundary-lab study run --help)")
                          .arg(parser.value(o.session)));
        return kExitUsage;
    }
    early.reset();
    std::vector<char*> forQt = ArgumentsForQt(argc, argv);
    int qtCount = static_cast<int>(forQt.size());
    forQt.push_back(nullptr);
    RunApplication app(qtCount, forQt.data());
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    if (errors > 0) {
        return kExitFindings;
    }
    QScreen* screen = ChosenSubjectScreen(parser, o, folder);
    if (screen == nullptr) {
        return kExitUsage;
    }
    if (!parser.isSet(o.id)) {
        who.id = NextToRun(folder, participants);
    }
    if (!parser.isSet(o.noWindow)) {
        const std::optional<WhoRuns> asked = AskWhoRuns(folder, participants, parser.isSet(o.rerun),
                                                        parser.isSet(o.id), who, screen);
        if (!asked) {
            Print(stderr, QStringLiteral("boundary-lab study run: nobody was run."));
            return 0;
        }
        who = *asked;
    } else {
        SetErrorWindowEnabled(false);
    }
    // Held until the program ends.
    ParticipantRunLock runLock;
    const SessionReady ready = PrepareSession(folder, participants, who.id, who.session,
                                              parser.isSet(o.rerun), who.experimenter, runLock);
    if (!ready.problem.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study run: %1").arg(ready.problem));
        return kExitFindings;
    }
    for (const QString& kept : ready.keptAside) {
        Print(stderr, QStringLiteral("boundary-lab study run: kept the earlier %1").arg(kept));
    }
    return RunSession(ready, who, screen);
}

}  // namespace

namespace {

// A verb of boundary-lab study: its name, its line of the usage text and what it does.
struct StudyVerb {
    const char* name;
    const char* usage;    // "init DIR [options]"
    const char* summary;  // "design a study: participants.csv"
    // The verbs that open no window run under a QCoreApplication; run and report make their
    // own application (a window, a scene for the figures).
    bool coreApplication;
    int (*run)(int argc, char* argv[]);
};

// The one list of the verbs, in the order the usage text lists them: behind the dispatch, the
// usage and the nearest-name hint.
const StudyVerb kStudyVerbs[] = {
    {"init", "init DIR [options]", "design a study: participants.csv", true, Init},
    {"check", "check DIR", "report every problem of its table", true, Check},
    {"status", "status DIR", "who is done, who runs next", true, Status},
    {"run", "run DIR [options]", "run one participant", false, RunParticipant},
    {"simulate", "simulate DIR [options]", "simulate every participant", true, Simulate},
    {"report", "report DIR [options]", "tables and figures of who is done", false, Report},
};

QString StudyUsage() {
    constexpr int kUsageWidth = 24;  // the widest usage and two blanks
    QString text;
    bool first = true;
    for (const StudyVerb& verb : kStudyVerbs) {
        text += first ? QStringLiteral("usage: ") : QStringLiteral("       ");
        text += QStringLiteral("boundary-lab study ") +
                QString::fromLatin1(verb.usage).leftJustified(kUsageWidth) +
                QLatin1String(verb.summary) + QLatin1Char('\n');
        first = false;
    }
    return text + QStringLiteral("Each has --help.\n");
}

}  // namespace

int RunStudy(int argc, char* argv[]) {
    // boundary-lab study VERB ...: the verb's own parser sees "study VERB" as its command.
    const QByteArray verb = argc > 2 ? QByteArray(argv[2]) : QByteArray();
    std::vector<char*> arguments(argv, argv + argc);
    if (argc > 2) {
        arguments.erase(arguments.begin() + 1);  // argv[1] is now the verb
    }
    int count = static_cast<int>(arguments.size());
    for (const StudyVerb& known : kStudyVerbs) {
        if (verb == known.name) {
            if (!known.coreApplication) {
                return known.run(count, arguments.data());
            }
            QCoreApplication app(count, arguments.data());
            return known.run(count, arguments.data());
        }
    }
    const bool help = verb == "--help" || verb == "-h";
    if (!help && !verb.isEmpty()) {
        QStringList names;
        for (const StudyVerb& known : kStudyVerbs) {
            names << QLatin1String(known.name);
        }
        const QString word = QString::fromLocal8Bit(verb);
        const QString meant = Nearest(word, names);
        Print(stderr, meant.isEmpty()
                          ? QStringLiteral("boundary-lab study: \"%1\" is no study verb.").arg(word)
                          : QStringLiteral("boundary-lab study: \"%1\" is no study verb; did you "
                                           "mean \"%2\"?")
                                .arg(word, meant));
    }
    const QByteArray usage = StudyUsage().toLocal8Bit();
    std::fputs(usage.constData(), help ? stdout : stderr);
    return help ? 0 : kExitUsage;
}

}  // namespace bl::commands
