// boundary-lab study run

#include "commands/CommandSupport.h"
#include "commands/study/StudyVerbs.h"

#include "core/common/FileAccess.h"
#include "core/common/NumberText.h"
#include "core/experiment/ExperimentFolder.h"
#include "core/study/RunLocks.h"
#include "core/study/StudyDesign.h"
#include "core/study/StudyRun.h"
#include "core/study/StudySession.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/ParticipantWindow.h"
#include "screens/StartScreen.h"

#include <QApplication>
#include <QCommandLineOption>
#include <QCoreApplication>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QSpinBox>
#include <QTimer>

#include <memory>
#include <optional>
#include <vector>

namespace bl::commands::study {

namespace {

// The options of study run.
struct RunOptions {
    // Left out, the participant comes from NextToRun when there is no window, or from what the
    // experimenter picks in the window.
    QCommandLineOption id{QStringLiteral("id"),
                          QStringLiteral("The participant; with --no-window, run them at once."),
                          QStringLiteral("ID")};
    // The value stays text until RunParticipant turns it into a number, so the default is text too
    // and passes through the same check as a typed value.
    QCommandLineOption session{QStringLiteral("session"),
                               QStringLiteral("The session number, from 1 to the design's "
                                              "sessions (study init --sessions). Default 1."),
                               QStringLiteral("N"), QStringLiteral("1")};
    QCommandLineOption experimenter{QStringLiteral("experimenter"),
                                    QStringLiteral("Who runs the session."),
                                    QStringLiteral("NAME")};
    QCommandLineOption rerun{QStringLiteral("rerun"),
                             QStringLiteral("Run a participant who has run before.")};
    QCommandLineOption noWindow{QStringLiteral("no-window"),
                                QStringLiteral("No participant window: run --id (or the next) at "
                                               "once, errors on stderr only.")};
    // A name or an index, so it is kept as text and left to SubjectScreenNamed to settle. There is
    // no default here, because the study's own setting steps in when the option is absent.
    QCommandLineOption screen{QStringLiteral("screen"),
                              QStringLiteral("Screen (index from 0, or name) of the trial "
                                             "windows."),
                              QStringLiteral("N")};
};

// The command line Qt is given: without --session and its value, which Qt would take (with
// -session) for its own session management.
std::vector<char*> ArgumentsForQt(int argc, char* argv[]) {
    // Only the pointers are copied, so argv must outlive the result. With "prog study run DIR
    // --session 2 --rerun" the result is "prog study run DIR --rerun"; the program's name matches
    // neither test and stays first, where Qt expects it.
    std::vector<char*> forQt;
    for (int i = 0; i < argc; ++i) {
        const QByteArray word = argv[i];
        if (word == "--session" || word == "-session") {
            // This step comes on top of the loop's own, so two words are skipped. When --session
            // is the last word, i passes argc and the loop simply ends.
            ++i;  // and its value
        } else if (!word.startsWith("--session=") && !word.startsWith("-session=")) {
            // A word such as "--session=2" carries its value with it, so it is dropped alone and
            // the word after it is kept.
            forQt.push_back(argv[i]);
        }
    }
    return forQt;
}

// The subject's screen: --screen, else the study's (study init --subject-screen); nullptr,
// with the screens there are said, when there is none of that name.
QScreen* ChosenSubjectScreen(const QCommandLineParser& parser, const RunOptions& o,
                             const QString& folder) {
    // The option wins by being given, not by having text in it. The study's settings are read only
    // when it is absent.
    const QString wanted =
        parser.isSet(o.screen) ? parser.value(o.screen) : ReadStudySettings(folder).subjectScreen;
    QScreen* screen = SubjectScreenNamed(wanted);
    // The message names where the wrong screen came from, the command line or study.json, so that
    // the right one of the two gets corrected.
    if (screen == nullptr) {
        Print(stderr, QStringLiteral("boundary-lab study run: %1 %2: no such screen; the screens "
                                     "are %3 (or their index from 0).")
                          .arg(parser.isSet(o.screen) ? QStringLiteral("--screen")
                                                      : QStringLiteral("study.json's "
                                                                       "subject_screen"),
                               wanted, ScreenNames()));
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
    // The window's own entry is overwritten only for an id typed on the command line. Without one,
    // the id in `proposed` is not used and the field stays as the window set it up.
    if (idGiven) {
        window.idEdit()->setText(proposed.id);
    }
    window.sessionBox()->setValue(proposed.session);
    window.experimenterEdit()->setText(proposed.experimenter);
    window.SetTrialScreen(ScreenDescription(subjectScreen));
    // On the experimenter's screen, never on the subject's.
    QScreen* experimenterScreen = ExperimenterScreenFor(subjectScreen);
    // When there is no separate screen for the experimenter, the subject's has to serve for both.
    CentreOn(window, experimenterScreen != nullptr ? experimenterScreen : subjectScreen);
    // exec() runs an event loop of its own and returns when the window is closed. Anything but
    // acceptance becomes nullopt, which RunParticipant reports as nobody run.
    if (window.exec() != QDialog::Accepted) {
        return std::nullopt;
    }
    // All three values are read back from the window, since the experimenter may have changed each
    // of them from what was proposed.
    return WhoRuns{window.chosenId(), window.session(), window.experimenter()};
}

// The session's run, as boundary-lab --start runs a script: the start screen on the
// experimenter's screen with the run's heading, the trials on the subject's, session.json
// written again as the run record grows.
int RunSession(const SessionReady& ready, const WhoRuns& who, QScreen* screen) {
    // The participant is dereferenced without a test, so RunSession may be called only with a
    // SessionReady whose problem is empty; RunParticipant returns before the call otherwise.
    const StudyParticipant& p = *ready.participant;
    Print(stderr,
          QStringLiteral("boundary-lab study run: %1 (%2), session %3: %4; the trials "
                         "open on %5")
              .arg(who.id, QLatin1String(StudyConditionName(p.condition)),
                   QString::number(who.session), ready.record.script, ScreenDescription(screen)));
    EndRunOnTerminationSignals();
    // The fields are filled by position, so their order must follow TrialEnvironment's. Pictures
    // are looked for with the session's home folder and the program's folder as the two candidates
    // passed on.
    TrialEnvironment environment{ready.home, NumberFormatOf(QLocale::system()),
                                 nullptr,    {},
                                 {},         ChoosePictureFolder(ready.home, ProgramDir())};
    StartScreen start(environment, screen);
    // The script has to be in place before the event loop starts, because the timer below calls
    // StartFromCommandLine without arguments.
    start.pathEdit()->setText(ready.record.script);
    // All values go into one arg() call, which replaces the markers in a single pass; an id or
    // name that contains "%2" is therefore not expanded again. A participant A with partner B in
    // session 2 and no experimenter reads "Participant A (condition, watching B), session 2,
    // experimenter not named".
    start.SetRunHeading(
        QStringLiteral("Participant %1 (%2%3), session %4, experimenter %5")
            .arg(who.id, QLatin1String(StudyConditionName(p.condition)),
                 p.partner.isEmpty() ? QString() : QStringLiteral(", watching ") + p.partner,
                 QString::number(who.session),
                 who.experimenter.isEmpty() ? QStringLiteral("not named") : who.experimenter));
    // The lambda refers to `ready`, which RunParticipant keeps alive until the event loop has
    // returned. A record that cannot be written is reported on stderr, and the observer does not
    // stop the trials for it.
    start.SetRunRecordObserver([&](const RunRecord& runRecord) {
        if (const QString problem = RecordSessionRun(ready, runRecord); !problem.isEmpty()) {
            Print(stderr, problem);
        }
    });
    // Placed before it is shown, so that it does not first appear on another screen.
    start.PlaceOnExperimenterScreen();
    start.show();
    // A timer of zero fires only once the event loop turns, so the start happens inside exec()
    // below, with the window already shown. Tying it to `start` cancels the call if the window is
    // gone by then.
    QTimer::singleShot(0, &start, &StartScreen::StartFromCommandLine);
    return QApplication::exec();
}

// Shown by --help. It describes the order and the refusals of RunParticipant, so a change to those
// needs a look at these words.
QString RunDescription() {
    return QStringLiteral(
        "Runs one participant of the study in DIR: a window asks who (the next "
        "who may run is filled in), the session and the experimenter; then their "
        "experiment script and replay scripts are written into DIR/data/ID/ and "
        "run, checked first, as boundary-lab --start runs a script. A participant "
        "who has run is not run again without --rerun (which keeps the earlier "
        "logs), and a participant another program has just taken is refused. "
        "Without a display (DISPLAY not set, or its X server refusing the "
        "connection) it says so in one line and exits with status 4; "
        "QT_QPA_PLATFORM=offscreen runs --no-window where nobody sees it.");
}

}  // namespace

// study run: the participant window, then the participant's run in the ordinary windows.
int RunParticipant(int argc, char* argv[]) {
    // The options are read before the window system is reached: --help and mistakes need no
    // display, and Qt would take --session (and -session) for its own session management.
    auto early = std::make_unique<QCoreApplication>(argc, argv);
    // The early core application stays alive through all the checks that follow, up to the one for
    // the window system, so each of them can return without a display having been touched.
    CommandParser command("study run", RunDescription());
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("dir"), QStringLiteral("The study folder."));
    const RunOptions o;
    parser.addOptions({o.id, o.session, o.experimenter, o.rerun, o.noWindow, o.screen});
    // A status means there is nothing left to run. Exactly one positional argument is asked for,
    // and the study folder is later taken with first() on the strength of that.
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 1)) {
        return *status;
    }
    bool sessionOk = false;
    // Braces evaluate from left to right and toInt sets sessionOk on the way, so the flag is ready
    // for the test below. "two" and "1.5" fail the conversion; "0" converts and is refused for
    // being below 1.
    WhoRuns who{parser.value(o.id), parser.value(o.session).toInt(&sessionOk),
                parser.value(o.experimenter)};
    if (!sessionOk || who.session < 1) {
        Print(stderr, QStringLiteral("boundary-lab study run: --session \"%1\" is not a whole "
                                     "number from 1 (see boundary-lab study run --help)")
                          .arg(parser.value(o.session)));
        return kExitUsage;
    }
    // Made absolute once, so the paths built from it do not depend on the working directory.
    const QString folder = QFileInfo(command.Arguments().first()).absoluteFilePath();
    // Before any window: a session the design has no room for is never begun.
    if (const QString past = SessionPastDesign(folder, who.session); !past.isEmpty()) {
        Print(stderr, QStringLiteral("boundary-lab study run: --session %1: %2")
                          .arg(QString::number(who.session), past));
        return kExitUsage;
    }
    // With --no-window no person needs to see the windows, so the requirement put to the window
    // system differs.
    if (const auto status = RequireWindowSystem(
            QStringLiteral("study run"),
            parser.isSet(o.noWindow) ? WindowUse::Unattended : WindowUse::Person)) {
        return *status;
    }
    // Qt allows one application object at a time, so the early one must be gone before
    // RunApplication is made.
    early.reset();
    std::vector<char*> forQt = ArgumentsForQt(argc, argv);
    // Counted before the closing null is added: argv ends with a null pointer that argc does not
    // count.
    int qtCount = static_cast<int>(forQt.size());
    forQt.push_back(nullptr);
    // Qt goes on using the count and the array for as long as the application lives. Both are
    // declared before it, so they are destroyed after it, and the vector must not grow from here
    // on.
    RunApplication app(qtCount, forQt.data());
    int errors = 0;
    const std::vector<StudyParticipant> participants = ReadStudyTable(folder, stderr, &errors);
    if (errors > 0) {
        return kExitFindings;
    }
    // Screens are known only once the application object exists, so a wrong --screen cannot be
    // caught with the earlier option checks.
    QScreen* screen = ChosenSubjectScreen(parser, o, folder);
    if (screen == nullptr) {
        return kExitUsage;
    }
    if (!parser.isSet(o.id)) {
        who.id = NextToRun(folder, participants, who.session);
    }
    if (!parser.isSet(o.noWindow)) {
        const std::optional<WhoRuns> asked = AskWhoRuns(folder, participants, parser.isSet(o.rerun),
                                                        parser.isSet(o.id), who, screen);
        // Closing the window is a choice, not a failure, so the exit status is 0.
        if (!asked) {
            Print(stderr, QStringLiteral("boundary-lab study run: nobody was run."));
            return 0;
        }
        who = *asked;
    } else {
        // Nobody is there to close an error window, and one left open would hold up an unattended
        // run.
        SetErrorWindowEnabled(false);
    }
    // Held until the program ends.
    ParticipantRunLock runLock;
    // The lock is handed in by reference and belongs to this function, so it outlasts the
    // preparation and covers the whole of RunSession.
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

}  // namespace bl::commands::study
