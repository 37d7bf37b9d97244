/*
 * Runs a hosted trial on the desktop's tick source, log file and replay script. The constructor
 * connects these to the trial and its environment; SetBlock then points the log and the replay at
 * the files a block names. The replay script joins the run's protected inputs in Hold and leaves
 * them in Release.
 */
#include "core/desktop/DesktopTrial.h"

#include "core/common/ProtectedInputs.h"
#include "core/logs/LogFiles.h"

namespace bl {

void ReplayScriptFile::Hold() {
    if (inputs_ != nullptr) {
        inputs_->Protect(path_, QStringLiteral("the replay script of this trial"));
    }
}

ReplayReader ReplayScriptFile::Open() {
    return OpenReplayScript(path_);
}

void ReplayScriptFile::Release() noexcept {
    if (inputs_ != nullptr) {
        inputs_->Release(path_);
    }
}

// The bases are built before env_, so they read `environment` while it is still whole; the body
// has to use env_, since the parameter has been moved from by then.
DesktopTrial::DesktopTrial(TrialKind kind, TrialView& view, TrialEnvironment environment)
    : HostedTrial(kind, HostedTrialPorts{TrialPorts{view,
                                                    tickSource,
                                                    environment.clockCounter,
                                                    environment.format,
                                                    environment.draws,
                                                    {}},
                                         logFile, &replayFile}),
      env_(std::move(environment)) {
    logFile.SetInputs(env_.inputs);
    replayFile.SetInputs(env_.inputs);
    ConnectTickSource(tickSource, env_, [this] { Tick(); });
    if (ticksOnlyCount()) {
        tickSource.SetCountHandler([this](int64_t ticks) { Ticks(ticks); });
    }
}

void DesktopTrial::SetBlock(const TrialParameters& parameters) {
    parameters_ = parameters;
    logFile.SetPath(env_.LogPath(parameters.logFile), env_.logsInMemory);
    replayFile.SetPath(env_.ReplayPath(parameters.replayFile));
}

void DesktopTrial::Open(const TrialParameters& parameters) {
    // Comes first, so that the log and replay paths are this block's when the hosted trial opens.
    SetBlock(parameters);
    HostedTrial::Open(ActiveTrialSettings{parameters.x, parameters.epsilon, parameters.Nq,
                                          parameters.Nmaxblock, parameters.delta});
}

void DesktopTrial::MouseWheel(int32_t /*mouseKeys*/, int32_t rotation, int32_t xpos, int32_t ypos) {
    Wheel(rotation, xpos, ypos);
}

}  // namespace bl
