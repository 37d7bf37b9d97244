/*
 * Keeps the table that ties the name and help texts of a subcommand to the function that runs it,
 * and finds a row by its name.
 */
#include "commands/Commands.h"

namespace bl::commands {

const std::vector<Command>& AllCommands() {
    // Built on the first call and not changed afterwards, so the pointers that FindCommand returns
    // into it stay valid.
    static const std::vector<Command> commands{
        {"check", "check SCRIPT", "report every problem of a script", RunCheck},
        {"simulate", "simulate SCRIPT", "run it with a simulated participant", RunSimulate},
        {"make-replay", "make-replay LOG", "the replay script of an active log", RunMakeReplay},
        {"yoke", "yoke SCRIPT NEXT", "the next subject's passive script", RunYoke},
        {"init", "init DIR", "a new experiment folder", RunInit},
        {"report", "report SCRIPT", "tables and figures of a run", RunReport},
        {"study", "study init|check|status|run|simulate|report DIR", "a study of many participants",
         RunStudy},
    };
    return commands;
}

const Command* FindCommand(QByteArrayView name) {
    for (const Command& command : AllCommands()) {
        // Compares the characters, not the pointers, and case counts: "Check" finds nothing.
        if (name == command.name) {
            return &command;
        }
    }
    return nullptr;
}

}  // namespace bl::commands
