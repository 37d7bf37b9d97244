// boundary-lab: the start screen of a Boundary Lab run.

#include "CommandLine.h"
#include "commands/CommandSupport.h"
#include "commands/Commands.h"
#include "core/common/NumberText.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/trial/TrialEnvironment.h"

#include "core/common/StartupTimes.h"
#include "core/experiment/ExperimentFolder.h"
#include "core/logs/LogWriter.h"
#include "core/pilot/ExperimentCheck.h"
#include "screens/Dialogs.h"
#include "screens/FatalErrors.h"
#include "screens/StartScreen.h"
#include "screens/StimulusPicture.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QLocale>
#include <QScreen>
#include <QTimer>

#include <cstdio>
#include <exception>
#include <functional>
#include <optional>

#ifdef __GLIBC__
#include <malloc.h>
#endif

namespace {

int Fail(const QString& message) {
    std::fprintf(stderr, "boundary-lab: %s (see boundary-lab --help)\n",
                 message.toLocal8Bit().constData());
    return 2;
}

// The program's own folder, before there is an application object to ask.
QString ProgramFolder(const char* argv0) {
#ifdef Q_OS_LINUX
    const QString exe = QFileInfo(QStringLiteral("/proc/self/exe")).canonicalFilePath();
    if (!exe.isEmpty()) {
        return QFileInfo(exe).absolutePath();
    }
#endif
    return QFileInfo(QFile::decodeName(argv0)).absolutePath();
}

QStringList CommandNames() {
    QStringList names;
    for (const bl::commands::Command& command : bl::commands::AllCommands()) {
        names << QLatin1String(command.name);
    }
    return names;
}

// The program's own help: how to run, then every subcommand with what it does.
QString ProgramDescription() {
    QString text = QStringLiteral(
        "Boundary Lab: runs a category-boundary search experiment from an experiment "
        "script.\n\nTo prepare, pilot and report an experiment:\n");
    for (const bl::commands::Command& command : bl::commands::AllCommands()) {
        text += QStringLiteral("  boundary-lab %1 %2\n")
                    .arg(QLatin1String(command.usage), -18)
                    .arg(QLatin1String(command.summary));
    }
    return text + QStringLiteral(
                      "Each has --help.\n\nStart first checks the script and every file it "
                      "needs, as check does: errors keep the start screen, warnings ask. During "
                      "a run, Ctrl+Shift+Q on a trial screen ends the whole run (the current log "
                      "is closed as it stands, exit status 3); closing a trial window (Alt+F4, "
                      "the title bar) is ignored. Each run writes NAME.run.json in its log "
                      "folder: the program version, host, screens, times, the script's and "
                      "replays' SHA-256 and how each trial ended.\n\nWithout a display (DISPLAY "
                      "not set, or its X server refusing the connection) the program, simulate "
                      "--visual and study run say so in one line, before any window or file, "
                      "and exit with status 4.");
}

}  // namespace

namespace {

// Where the logs, replays and pictures are looked for, by the program's folder and --home.
std::function<void(bl::TrialEnvironment&, const QString&)> HomeRuleFor(const QString& programDir,
                                                                       const QString& home) {
    return [programDir, home](bl::TrialEnvironment& env, const QString& script) {
        env.experimentFolder = bl::ChooseExperimentFolder(programDir, home, script);
        env.pictureFolder = bl::ChoosePictureFolder(env.experimentFolder, programDir);
    };
}

// A subcommand's status when argv[1] names one, or a mistyped one's; none for the program
// itself.
std::optional<int> RunSubcommand(int argc, char* argv[]) {
    if (argc <= 1) {
        return std::nullopt;
    }
    {
        const QByteArray command = argv[1];
        if (const bl::commands::Command* subcommand = bl::commands::FindCommand(command)) {
            return subcommand->run(argc, argv);
        }
        // A word that is no file but nearly a command was meant as the command.
        const QString word = QString::fromLocal8Bit(command);
        if (!word.startsWith(QLatin1Char('-')) && !QFileInfo::exists(word)) {
            if (const QString meant = bl::Nearest(word, CommandNames()); !meant.isEmpty()) {
                return Fail(QStringLiteral("\"%1\" is neither a command nor a file; did you mean "
                                           "\"%2\"?")
                                .arg(word, meant));
            }
        }
    }
    return std::nullopt;
}

// The program's own options.
struct ProgramOptions {
    QCommandLineOption homeOption{
        QStringLiteral("home"),
        QStringLiteral("Experiment folder: the logs are written and the replay scripts and "
                       "pictures (images/) looked up there. Default: the program's folder if it "
                       "holds images/ (a build), else the folder of the experiment script; "
                       "pictures it lacks come from the installed set."),
        QStringLiteral("DIR")};
    QCommandLineOption screenOption{
        QStringLiteral("screen"),
        QStringLiteral("Screen (index from 0, or name) on which the trial windows open. "
                       "Default: the primary screen."),
        QStringLiteral("N")};
    QCommandLineOption startOption{
        QStringLiteral("start"),
        QStringLiteral("Start the run at once, as if Start were pressed; the check's "
                       "findings go to stderr, and an error ends the program with status 1 "
                       "before any log is opened.")};
    QCommandLineOption noErrorWindowOption{
        QStringLiteral("no-error-window"),
        QStringLiteral("Report run-time errors on stderr only, without an error window "
                       "(unattended runs).")};
};

// Parses the program's command line, before the window system is reached, so that --help and
// mistakes need no display: the exit status for --help, --version and a mistake, none to run.
std::optional<int> ParseProgramOptions(QCommandLineParser& parser, const ProgramOptions& o,
                                       const QStringList& arguments) {
    parser.setApplicationDescription(ProgramDescription());
    parser.addHelpOption();
    parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("script"),
                                 QStringLiteral("Experiment script to put in the path box."),
                                 QStringLiteral("[SCRIPT]"));
    parser.addOptions({o.homeOption, o.screenOption, o.startOption, o.noErrorWindowOption});
    if (!parser.parse(arguments)) {
        QStringList names;
        for (const QCommandLineOption& option :
             {o.homeOption, o.screenOption, o.startOption, o.noErrorWindowOption}) {
            names << option.names();
        }
        names << QStringLiteral("help") << QStringLiteral("version");
        return Fail(parser.errorText() + bl::UnknownOptionHint(parser.unknownOptionNames(), names));
    }
    if (parser.isSet(QStringLiteral("help"))) {
        // Without an application object the parser cannot know the program's name.
        std::fputs(parser.helpText()
                       .replace(QStringLiteral("<executable_name>"), QStringLiteral("boundary-lab"))
                       .toLocal8Bit()
                       .constData(),
                   stdout);
        return 0;
    }
    if (parser.isSet(QStringLiteral("version"))) {
        std::printf("boundary-lab %s\n", BL_VERSION);
        return 0;
    }
    const QStringList positional = parser.positionalArguments();
    if (positional.size() > 1) {
        return Fail(QStringLiteral("expected at most one experiment script, got %1.")
                        .arg(positional.size()));
    }
    return std::nullopt;
}

// The screen of the trial windows: --screen, else the primary one; nullptr, with the screens
// there are said, when there is none of that name.
QScreen* ChosenTrialScreen(const QCommandLineParser& parser, const QCommandLineOption& option) {
    if (!parser.isSet(option)) {
        return QGuiApplication::primaryScreen();
    }
    QScreen* screen = bl::ScreenByIndexOrName(parser.value(option));
    if (screen == nullptr) {
        Fail(QStringLiteral("--screen %1: no such screen; the screens are %2 (or their index "
                            "from 0).")
                 .arg(parser.value(option), bl::ScreenNames()));
    }
    return screen;
}

// What every run of the program sets first: its allocator and its names.
void SetUpProcess() {
#ifdef __GLIBC__
    // Decoded pictures (a megabyte each) come from and go back to the operating system: with
    // glibc's moving threshold they would stay in the heap of each decode thread once freed,
    // and a flood of wheel steps would leave the program twice its size.
    mallopt(M_MMAP_THRESHOLD, 256 * 1024);
#endif
    QCoreApplication::setApplicationName(QStringLiteral("boundary-lab"));
    QCoreApplication::setApplicationVersion(QStringLiteral(BL_VERSION));
    QCoreApplication::setOrganizationName(QStringLiteral("Boundary Lab"));
    // An installed program never writes into its own data (the pictures and the demo): every
    // writer refuses it (InstalledDataProblem), and logs and outputs go to an experiment folder
    // of the user's.
}

// With --start, the check at Start runs on a thread of its own while the window system and
// the start screen come up; Start takes its findings if it checks the same. Its folders come
// from the program's folder as found before there is an application object; where that
// differs from the application's answer, Start checks again.
std::unique_ptr<bl::CheckInAdvance> CheckBeforeStart(const QCommandLineParser& parser,
                                                     const ProgramOptions& o, const char* argv0,
                                                     const QString& home, const QString& script,
                                                     const bl::NumberFormat& format) {
    if (!parser.isSet(o.startOption) || script.isEmpty()) {
        return nullptr;
    }
    bl::TrialEnvironment early{{}, format, nullptr, {}, {}, {}};
    HomeRuleFor(ProgramFolder(argv0), home)(early, script);
    return std::make_unique<bl::CheckInAdvance>(
        script, bl::CheckOptions{early.experimentFolder, early.format, bl::PictureDecodeProblem,
                                 early.pictureFolder});
}

}  // namespace

int main(int argc, char* argv[]) {
    bl::MarkStartup("main");
    SetUpProcess();
    if (const auto status = RunSubcommand(argc, argv)) {
        return *status;
    }
    QStringList arguments;
    for (int i = 0; i < argc; ++i) {
        arguments << QString::fromLocal8Bit(argv[i]);
    }

    QCommandLineParser parser;
    const ProgramOptions o;
    if (const auto status = ParseProgramOptions(parser, o, arguments)) {
        return *status;
    }
    const QStringList positional = parser.positionalArguments();
    const QString home = parser.value(o.homeOption);
    if (!home.isEmpty() && !QFileInfo(home).isDir()) {
        return Fail(QStringLiteral("--home %1 is not a folder.").arg(home));
    }
    if (const auto status =
            bl::commands::RequireWindowSystem({}, bl::commands::WindowUse::Person)) {
        return *status;
    }
    bl::MarkStartup("window system found");
    const QString script = positional.isEmpty() ? QString() : positional.first();
    const bl::NumberFormat format = bl::NumberFormatOf(QLocale::system());
    std::unique_ptr<bl::CheckInAdvance> checkInAdvance =
        CheckBeforeStart(parser, o, argv[0], home, script, format);

    bl::RunApplication app(argc, argv);
    bl::MarkStartup("application");
    QScreen* screen = ChosenTrialScreen(parser, o.screenOption);
    if (screen == nullptr) {
        return 2;  // a bad command line, as Fail says it
    }
    bl::SetErrorWindowEnabled(!parser.isSet(o.noErrorWindowOption));
    bl::EndRunOnTerminationSignals();

    const auto homeRule = HomeRuleFor(QCoreApplication::applicationDirPath(), home);
    bl::TrialEnvironment environment{{}, format, nullptr, {}, {}, {}};
    homeRule(environment, script);
    bl::StartScreen welcome(environment, screen);
    welcome.SetHomeRule(homeRule);
    welcome.SetCheckInAdvance(std::move(checkInAdvance));
    if (!script.isEmpty()) {
        welcome.pathEdit()->setText(script);
    }
    welcome.PlaceOnExperimenterScreen();
    welcome.show();
    if (parser.isSet(o.startOption)) {
        QTimer::singleShot(0, &welcome, &bl::StartScreen::StartFromCommandLine);
    }
    const int status = QApplication::exec();
    bl::LogWriter::WaitForSyncs();
    return status;
}
