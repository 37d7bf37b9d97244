#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/logs/FileLogSink.h"
#include "core/trial/DesktopTrialParts.h"
#include "core/trial/TrialEnvironment.h"
#include "core/wheel/WheelInput.h"
#include "kernel/active/ActiveTrial.h"

namespace bl {

// The active trial on the desktop: the kernel's trial, with its pictures as files of the
// picture folder, its ticks from the desktop's tick source and its log as a file of the log
// folder, named by the script.
class DesktopActiveTrial : private DesktopTrialParts, public ActiveTrial, public WheelTarget {
  public:
    DesktopActiveTrial(TrialScreen& screen, TrialEnvironment environment);

    // The window has opened: the trial starts with the settings of its block.
    void StartTrial(const TrialParameters& parameters);
    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) override {
        ActiveTrial::MouseWheel(mouseKeys, rotation, xpos, ypos);
    }

    const LogWriter& log() const { return log_.writer(); }
    // The trial's tick source: its timer wakes the trial, and the trial brings its tick count
    // up to date from it before it logs one. Running while the trial takes ticks.
    TickSource& ticks() { return tickSource; }
    const TickSource& ticks() const { return tickSource; }

  private:
    TrialEnvironment env_;
    FileLogSink log_;
};

}  // namespace bl
