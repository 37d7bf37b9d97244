/*
 * Joins the kernel's passive trial to the desktop: the tick source drives Tick, and Start hands
 * the kernel an open log and replay script.
 */
#include "core/passive/DesktopPassiveTrial.h"

#include "core/common/ProtectedInputs.h"
#include "core/logs/LogFiles.h"

#include <QScopeGuard>

namespace bl {

// The environment is moved into env_ only after both bases, which are built first, have used it.
DesktopPassiveTrial::DesktopPassiveTrial(TrialScreen& screen, TrialEnvironment environment)
    : DesktopTrialParts(screen, environment),
      PassiveTrial(
          TrialPorts{pictures, tickSource, environment.clockCounter, environment.format, {}}),
      env_(std::move(environment)) {
    ConnectTickSource(tickSource, env_, [this] { Tick(); });
}

void DesktopPassiveTrial::Start(const TrialParameters& parameters) {
    if (started()) {
        return;  // Start runs once per trial; its button hides itself
    }
    const QString replayPath = env_.ReplayPath(parameters.replayFile);
    // Protected before the log is opened, so that a log name leading to the script can be refused.
    ProtectInput(replayPath, QStringLiteral("the replay script of this trial"));
    const auto release = qScopeGuard([&] { ReleaseInput(replayPath); });
    log_.Open(env_.LogPath(parameters.logFile), env_.logsInMemory);
    ReplayReader reader = OpenReplayScript(replayPath);
    PassiveTrial::Start(reader, log_);
}

}  // namespace bl
