/*
 * Carries the subcommands' common steps from raw argv to an exit status. The arguments become a
 * QStringList, CommandParser checks them against what the caller has added to its parser, and the
 * folder and file helpers work on the values that come out. Helpers that can end a command return
 * an optional status, where nullopt means go on; the writing helpers return false instead. These
 * print their own message through Print, so the caller only passes the status on, while
 * MakeRunFolder leaves the message to its caller.
 */
#include "commands/CommandSupport.h"

#include "CommandLine.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/WindowSystem.h"
#include "core/experiment/ExperimentFolder.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QRegularExpression>

namespace bl::commands {

void Print(FILE* stream, const QString& text) {
    // The text is an argument of "%s" and not the format itself, so a percent sign in a file name
    // prints as it stands.
    std::fprintf(stream, "%s\n", Printable(text).toLocal8Bit().constData());
    // Flushed at each message, so that stdout and stderr lines keep their order when both go to
    // one place.
    std::fflush(stream);
}

QStringList CommandArguments(int argc, char* argv[]) {
    QStringList arguments;
    // Starts at argv[0], because QCommandLineParser takes the first entry as the program's name
    // and skips it.
    for (int i = 0; i < argc; ++i) {
        arguments << PathFromLocal(QByteArray(argv[i]));
    }
    return arguments;
}

// Has no default value: value() is then empty when the option is not given, which CheckHome lets
// pass.
QCommandLineOption HomeOption() {
    return {QStringLiteral("home"),
            QStringLiteral("Experiment folder (logs, replay scripts, pictures). Default: the "
                           "program's folder if it holds images/, else the folder of the "
                           "script."),
            QStringLiteral("DIR")};
}

QCommandLineOption LearnerOption() {
    return {QStringLiteral("learner"),
            QStringLiteral("The simulated participant: bisection (queries where its belief "
                           "gives a green answer the chance nearest one half: the ideal active "
                           "learner), random (queries at values drawn uniformly from the scale) "
                           "or human (queries scattered around the median with --spread). Each "
                           "estimates at its belief's lower median, and learns in passive trials "
                           "from what it is shown. Default: bisection."),
            QStringLiteral("NAME"), QStringLiteral("bisection")};
}

QCommandLineOption SpreadOption() {
    return {QStringLiteral("spread"),
            QStringLiteral(
                "For --learner human: the standard deviation, in scale units, of a "
                "query around the belief's median (0 asks at the median itself). Default: 1."),
            QStringLiteral("S"), QStringLiteral("1")};
}

QString ProgramDir() {
    return QCoreApplication::applicationDirPath();
}

// The order matters: the pictures' folder is chosen from the experiment folder just found, with
// the program's folder as the other candidate.
std::pair<QString, QString> FoldersFor(const QString& home, const QString& script) {
    const QString chosen = ChooseExperimentFolder(ProgramDir(), home, script);
    return {chosen, ChoosePictureFolder(chosen, ProgramDir())};
}

std::optional<int> CheckHome(const QString& home, const QString& command) {
    if (!home.isEmpty() && !QFileInfo(home).isDir()) {
        Print(stderr,
              QStringLiteral("boundary-lab %1: --home %2 is not a folder.").arg(command, home));
        return kExitUsage;
    }
    return std::nullopt;
}

std::optional<int> RequireWindowSystem(const QString& command, WindowUse use) {
    const QString missing = MissingWindowSystem();
    if (missing.isEmpty()) {
        return std::nullopt;
    }
    QString how;
    switch (use) {
        case WindowUse::Person:
            how = QStringLiteral(
                "run it on the desktop that shows its windows, or set DISPLAY to "
                "that desktop's display (DISPLAY=:0)");
            break;
        case WindowUse::Unattended:
            how = QStringLiteral(
                "run it on a desktop, set DISPLAY to a display (DISPLAY=:0), or "
                "set QT_QPA_PLATFORM=offscreen to run its windows where nobody "
                "sees them");
            break;
        case WindowUse::Drawing:
            how = QStringLiteral(
                "unset QT_QPA_PLATFORM, or set it to offscreen: the pictures "
                "are drawn without a display");
            break;
    }
    // An empty command leaves out its space too, giving "boundary-lab: no display: ...". The three
    // texts go into one arg() call, so a %1 inside one of them is not taken for a place to fill.
    Print(stderr,
          QStringLiteral("boundary-lab%1: no display: %2; %3.")
              .arg(command.isEmpty() ? QString() : QLatin1Char(' ') + command, missing, how));
    return kExitNoDisplay;
}

bool Written(const QString& path, const QByteArray& content, const ProtectedInputs* inputs) {
    if (const QString problem = WriteWholeFile(path, content, inputs); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: cannot be written: %2.").arg(path, problem));
        return false;
    }
    return true;
}

// True means that the output may be written, despite the name: callers stop on false.
bool RefuseOverInput(const QString& output, const ProtectedInputs& inputs) {
    if (const QString problem = inputs.InputProblem(output); !problem.isEmpty()) {
        Print(stderr, QStringLiteral("%1: error: it is not written: %2.").arg(output, problem));
        return false;
    }
    return true;
}

// Making the folder is itself the test for a free name: mkdir fails on a name that exists, so of
// two runs with the same millisecond one gets the plain name and the other moves on to "-2".
// Testing first and making afterwards would let both take the same folder.
QString MakeRunFolder(const QString& parent, const QString& suffix) {
    const QString name =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss-zzz")) + suffix;
    // The result is not looked at: if the parent cannot be made, each mkdir below fails as well
    // and the empty text is returned.
    QDir().mkpath(parent);
    for (int copy = 1; copy < 1000; ++copy) {
        const QString candidate = name + (copy > 1 ? QStringLiteral("-%1").arg(copy) : QString());
        if (QDir(parent).mkdir(candidate)) {
            return QDir::cleanPath(parent + QLatin1Char('/') + candidate);
        }
    }
    return {};
}

CommandParser::CommandParser(const char* command, const QString& description)
    : command_(QLatin1String(command)) {
    parser_.setApplicationDescription(description);
    // Registered before the caller adds its own, so that the help shows the subcommand's name
    // ahead of them.
    parser_.addPositionalArgument(command_, QStringLiteral("The subcommand."));
}

// Call it once, after the caller's options and arguments are added. A returned status, 0 for
// --help and --version included, means that the command is to end with it; nullopt means that the
// line is good.
std::optional<int> CommandParser::Parse(const QStringList& arguments, int positionalMin,
                                        int positionalMax) {
    QCommandLineParser& parser = parser_;
    const QString& command = command_;
    parser.addHelpOption();
    parser.addVersionOption();
    // parse() only reports a bad line, where process() would print and exit by itself, so the
    // status can go back through the caller.
    if (!parser.parse(arguments)) {
        // The options the subcommand has, as its help lists them.
        QStringList names;
        // Reads the names off the help text, where one may turn up twice; that is harmless, since
        // Nearest replaces its choice only for a smaller distance. For make-replay, "--sed" is one
        // edit from "seed" and gets " Did you mean --seed?". Other errors, such as a missing
        // value, have no unknown name and so no hint.
        static const QRegularExpression option(QStringLiteral("--([a-z][a-z-]*)"));
        for (const QRegularExpressionMatch& match : option.globalMatch(parser.helpText())) {
            names << match.captured(1);
        }
        Print(stderr, QStringLiteral("boundary-lab %1: %2%3 (see boundary-lab %1 --help)")
                          .arg(command, parser.errorText(),
                               UnknownOptionHint(parser.unknownOptionNames(), names)));
        return kExitUsage;
    }
    // Looked at before the arguments are counted, so that --help works on a line that has none of
    // them.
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
    // A line without even the subcommand's name gives -1 and fails here for a minimum of 0 or
    // more. With limits 1 and 2, three arguments print "expected 1 to 2 argument(s), got 3".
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
    return std::nullopt;
}

// Only for use after Parse has returned nullopt: its count check ensures that there is a first
// element to remove.
QStringList CommandParser::Arguments() const {
    QStringList arguments = parser_.positionalArguments();
    arguments.removeFirst();
    return arguments;
}

}  // namespace bl::commands
