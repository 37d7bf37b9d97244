#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/logs/FileLogSink.h"
#include "core/trial/DesktopTrialParts.h"
#include "core/trial/TrialEnvironment.h"
#include "core/wheel/WheelInput.h"
#include "kernel/passive/PassiveTrial.h"

namespace bl {

// The passive trial on the desktop: the kernel's trial, with its pictures as files of the
// picture folder, its ticks from the desktop's tick source, its replay script read from the
// experiment folder (a protected input while it is read) and its log as a file of the log
// folder, both named by the script.
class DesktopPassiveTrial : private DesktopTrialParts, public PassiveTrial, public WheelTarget {
  public:
    DesktopPassiveTrial(TrialScreen& screen, TrialEnvironment environment);

    // "Start": the log is created, then the replay script read.
    void Start(const TrialParameters& parameters);
    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) override {
        PassiveTrial::MouseWheel(mouseKeys, rotation, xpos, ypos);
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
