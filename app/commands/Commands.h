#pragma once

#include <QByteArrayView>

#include <vector>

// The subcommands of boundary-lab that prepare, pilot and report an experiment. Each parses
// its own command line (argv[1] is the subcommand's name) and returns the exit status: 0 no
// errors, 1 errors found, 2 a bad command line. Each lives in a file of its own here.
namespace bl::commands {

struct Command {
    const char* name;     // "check"
    const char* usage;    // "check SCRIPT", as the program's --help lists it
    const char* summary;  // "report every problem of a script"
    int (*run)(int argc, char* argv[]);
};

// Every subcommand, in the order the program's --help lists them: the one list behind the
// dispatch, the help and the nearest-name hint.
const std::vector<Command>& AllCommands();
// The subcommand of that name, or nullptr.
const Command* FindCommand(QByteArrayView name);

int RunCheck(int argc, char* argv[]);
int RunSimulate(int argc, char* argv[]);
int RunMakeReplay(int argc, char* argv[]);
int RunYoke(int argc, char* argv[]);
int RunInit(int argc, char* argv[]);
int RunReport(int argc, char* argv[]);
int RunStudy(int argc, char* argv[]);

}  // namespace bl::commands
