#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/logs/FileLogSink.h"
#include "core/trial/TickSource.h"
#include "core/trial/TrialEnvironment.h"
#include "core/wheel/WheelInput.h"
#include "kernel/hosted/HostedTrial.h"

#include <QString>

namespace bl {

// A passive trial's replay script on the desktop: a file of the experiment folder, named by the
// script, and one of the run's protected inputs while it is read.
class ReplayScriptFile : public ReplaySource {
  public:
    void SetPath(QString path) { path_ = std::move(path); }
    // The run's protected inputs, which it joins while it is read (nullptr: none).
    void SetInputs(ProtectedInputs* inputs) { inputs_ = inputs; }
    void Hold() override;
    ReplayReader Open() override;
    void Release() noexcept override;

  private:
    QString path_;
    ProtectedInputs* inputs_ = nullptr;
};

// What the desktop hands its hosted trial, made before it: the tick source, the log file and
// the replay file. A desktop trial inherits it first, so that they exist when the trial is
// constructed on them.
struct DesktopTrialPorts {
    TickSource tickSource;
    FileLogSink logFile;
    ReplayScriptFile replayFile;
};

// The hosted trial on the desktop, of either kind: its view is the trial's window (or a
// simulation's), its ticks the desktop's tick source, its log a file of the log folder and a
// passive trial's replay a file of the experiment folder, both named by the script.
class DesktopTrial : private DesktopTrialPorts, public HostedTrial, public WheelTarget {
  public:
    DesktopTrial(TrialKind kind, TrialView& view, TrialEnvironment environment);

    // The window has opened: an active trial starts with the settings of its block, a passive
    // one waits for Start, which reads the replay the block names.
    void Open(const TrialParameters& parameters);
    // The block whose log and replay the trial's files are, without opening the trial (Open
    // names them too).
    void SetBlock(const TrialParameters& parameters);
    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) override;

    const TrialParameters& parameters() const { return parameters_; }
    const TrialEnvironment& environment() const { return env_; }
    const LogWriter& log() const { return logFile.writer(); }
    // The trial's tick source: its timer wakes the trial, and the trial brings its tick count
    // up to date from it before it logs one. Running while the trial takes ticks.
    TickSource& ticks() { return tickSource; }
    const TickSource& ticks() const { return tickSource; }

  private:
    TrialEnvironment env_;
    TrialParameters parameters_;
};

}  // namespace bl
