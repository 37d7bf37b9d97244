#include "core/active/DesktopActiveTrial.h"

namespace bl {

DesktopActiveTrial::DesktopActiveTrial(TrialScreen& screen, TrialEnvironment environment)
    : DesktopTrialParts(screen, environment),
      ActiveTrial(TrialPorts{pictures, tickSource, environment.clockCounter, environment.format,
                             environment.draws}),
      env_(std::move(environment)) {
    ConnectTickSource(tickSource, env_, {});
    tickSource.SetCountHandler([this](int64_t ticks) { Tick(ticks); });
}

void DesktopActiveTrial::StartTrial(const TrialParameters& p) {
    // The log comes into being with its first line, after the trial's first picture.
    log_.OpenAtFirstLine(env_.LogPath(p.logFile), env_.logsInMemory);
    ActiveTrial::StartTrial(ActiveTrialSettings{p.x, p.epsilon, p.Nq, p.Nmaxblock, p.delta}, log_);
}

}  // namespace bl
