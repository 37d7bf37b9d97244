#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/logs/LogWriter.h"
#include "core/trial/TickSource.h"
#include "core/trial/TrialEnvironment.h"
#include "core/trial/TrialScreen.h"
#include "core/wheel/WheelInput.h"
#include "kernel/trial/BoundarySearch.h"
#include "kernel/trial/TrialClock.h"
#include "kernel/trial/TrialView.h"

#include <QString>

#include <cstdint>

namespace bl {

// The active trial: query blocks with noisy answers, then the boundary search, submissions
// and the stop rule, written to the active trial log. It owns the trial state and tells its
// view what to show; the window forwards clicks, ticks and wheel calls.
class ActiveTrial : public WheelTarget {
  public:
    // The tick source wakes by itself once an hour; every other tick is counted when an
    // event logs the count.
    static constexpr int64_t kIdleWakeTicks = 3'600'000;

    ActiveTrial(TrialScreen& screen, TrialEnvironment environment);

    // The window has opened (wheel routing and layout done): the trial starts.
    void StartTrial(const TrialParameters& parameters);

    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos) override;
    void Query();              // "Hatch!"
    void Continue();           // "Continue"
    void SetBoundary();        // "Set Boundary"
    void Submit();             // "Submit"
    void Tick(int64_t ticks);  // the tick source: the ticks owed since it was last polled
    // The window closes, whatever the cause; closes the log.
    void Finish();

    float stimulusValue() const { return search_.stimulusValue(); }
    const std::string& valueText() const { return search_.valueText(); }
    // The value the answer on show is for: the stimulus value queried (the wheel rests while
    // an answer is shown).
    float answerValue() const { return search_.stimulusValue(); }
    int16_t queriesLeft() const { return queriesLeft_; }
    int16_t estimateCount() const { return search_.estimateCount(); }
    // The oracle's answers so far.
    int answersShown() const { return answers_; }
    int32_t tickCount() const { return tickCount_; }
    bool wheelEnabled() const { return search_.wheelEnabled(); }
    bool boundaryMode() const { return search_.boundaryMode(); }
    const EstimateTable& estimates() const { return search_.estimates(); }
    const LogWriter& log() const { return log_; }
    // The trial's tick source: its timer wakes the trial, and the trial brings its tick count
    // up to date from it before it logs one. Running while the trial takes ticks.
    TickSource& ticks() { return ticks_; }
    const TickSource& ticks() const { return ticks_; }
    bool ticking() const { return ticks_.isEnabled(); }
    // Milliseconds on the trial's clock, 0 before it started.
    int32_t elapsedMs() const { return clockStarted_ ? clock_.ElapsedMs() : 0; }
    // How the trial ended: NmaxblockReached or Converged; Running while it runs and when its
    // window was closed before the stop rule held.
    TrialEnd trialEnd() const { return trialEnd_; }

  private:
    PictureFilesView view_;
    TrialEnvironment env_;
    TrialClock clock_;
    OracleDraws draws_;
    LogWriter log_;
    TickSource ticks_;
    BoundarySearch search_;

    float x_ = 0.0f;
    float epsilon_ = 0.0f;
    float delta_ = 0.0f;
    int16_t Nq_ = 0;
    int16_t Nmaxblock_ = 0;
    int16_t queriesLeft_ = 0;
    int32_t tickCount_ = 0;
    int answers_ = 0;
    TrialEnd trialEnd_ = TrialEnd::Running;
    bool clockStarted_ = false;
};

}  // namespace bl
