// boundary-lab make-replay

#include "commands/CommandSupport.h"
#include "commands/Commands.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"
#include "core/pilot/ReplayMaker.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <tuple>
#include <vector>

namespace bl::commands {

int RunMakeReplay(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    CommandParser command(
        "make-replay",
        QStringLiteral("Writes the replay script of an active trial log: the log less its "
                       "first line, decimal commas written as points so that it replays under "
                       "any regional settings. Default REPLAY_SCRIPT: LOG-replay.txt beside the "
                       "log. An existing file is replaced only with --force."));
    QCommandLineParser& parser = command.parser();
    parser.addPositionalArgument(QStringLiteral("active_log"), QStringLiteral("Active trial log."));
    parser.addPositionalArgument(QStringLiteral("replay_script"),
                                 QStringLiteral("Replay script to write."),
                                 QStringLiteral("[REPLAY_SCRIPT]"));
    const QCommandLineOption force(QStringLiteral("force"),
                                   QStringLiteral("Replace an existing replay script."));
    parser.addOption(force);
    if (const auto status = command.Parse(CommandArguments(argc, argv), 1, 2)) {
        return *status;
    }
    const QStringList arguments = command.Arguments();
    const QString log = arguments[0];
    const QString target = arguments.size() > 1 ? arguments[1] : DefaultReplayPath(log);
    try {
        bool hasEnd = false;
        const QByteArray replay =
            ReplayScriptOf(ReadRegularFile(log, QStringLiteral("active trial log")), log, &hasEnd);
        ProtectInput(log, QStringLiteral("the active trial log this command reads"));
        if (!hasEnd) {
            Print(stderr, QStringLiteral("%1: warning: the log has no \"end\" line: the trial did "
                                         "not finish, and the replay stops where it did.")
                              .arg(log));
        }
        if (!RefuseOverInput(target)) {
            return kExitFindings;
        }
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

}  // namespace bl::commands
