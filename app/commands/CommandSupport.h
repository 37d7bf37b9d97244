#pragma once

#include "core/common/ProtectedInputs.h"

#include <QByteArray>
#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QString>
#include <QStringList>

#include <cstdio>
#include <optional>
#include <utility>

// What every subcommand of boundary-lab shares: its command line, its messages, the folders
// of a script and how it writes its files.
namespace bl::commands {

inline constexpr int kExitFindings = 1;   // errors found, or a file could not be written
inline constexpr int kExitUsage = 2;      // a bad command line
inline constexpr int kExitNoDisplay = 4;  // no window system to open the windows on

// What a command that makes a QApplication opens, for how its line says to give it a display.
enum class WindowUse {
    Person,      // windows a person works in: the start screen, the participant window
    Unattended,  // windows nobody needs to see: simulate --visual, study run --no-window
    Drawing,     // no window at all, only pictures drawn (offscreen unless told otherwise)
};
// Asked before the command's QApplication is made, where Qt would abort without a display
// (MissingWindowSystem): one line on stderr, "boundary-lab COMMAND: no display: what is
// missing; how to give it", and kExitNoDisplay. None when a window system can be reached.
std::optional<int> RequireWindowSystem(const QString& command, WindowUse use);

// Every message goes out through here: control and escape bytes from bad input lines or
// file names are shown as \xNN, never sent to the terminal as they are.
void Print(FILE* stream, const QString& text);

// The command line as given: a file name with bytes that the local encoding has no character
// for (a Latin-1 name under UTF-8) still names its file (PathFromLocal).
QStringList CommandArguments(int argc, char* argv[]);

// A subcommand's command line: its description, the subcommand's own name as the first
// positional argument, then the caller's arguments and options.
class CommandParser {
  public:
    CommandParser(const char* command, const QString& description);
    QCommandLineParser& parser() { return parser_; }
    // Parses; on a bad line, --help or --version says what it has to and gives the status.
    // Expects from `positionalMin` to `positionalMax` arguments after the subcommand's name.
    std::optional<int> Parse(const QStringList& arguments, int positionalMin, int positionalMax);
    // The positional arguments after the subcommand's name.
    QStringList Arguments() const;
    bool isSet(const QCommandLineOption& option) const { return parser_.isSet(option); }
    QString value(const QCommandLineOption& option) const { return parser_.value(option); }
    const QString& command() const { return command_; }

  private:
    QString command_;
    QCommandLineParser parser_;
};

// --home DIR, as every subcommand that reads a script has it.
QCommandLineOption HomeOption();
// --learner NAME and --spread S of simulate and study simulate (read with LearnerNamed).
QCommandLineOption LearnerOption();
QCommandLineOption SpreadOption();
// A --home that is given but is no folder is a bad command line; says so.
std::optional<int> CheckHome(const QString& home, const QString& command);

QString ProgramDir();
// The experiment folder and the pictures' folder of a script, by the program's rule.
std::pair<QString, QString> FoldersFor(const QString& home, const QString& script);

// Writes a whole file, never over one of the command's `inputs` (nullptr: none); on failure
// says so on stderr, naming it, and returns false.
bool Written(const QString& path, const QByteArray& content,
             const ProtectedInputs* inputs = nullptr);
// An output that is one of the command's own `inputs` is refused, --force or not; says so.
bool RefuseOverInput(const QString& output, const ProtectedInputs& inputs);
// A new folder of one run's own in `parent` (made if missing): named to the millisecond
// ("20261221-185945-573") followed by `suffix`, with -2, -3 ... should another run have made
// that name first. Made here, so that two runs started together never share one. Empty when
// none could be made.
QString MakeRunFolder(const QString& parent, const QString& suffix = {});

}  // namespace bl::commands
