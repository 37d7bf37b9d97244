#pragma once

#include "kernel/logs/LogSink.h"
#include "kernel/logs/ReplayReader.h"
#include "kernel/passive/ReplayTable.h"
#include "kernel/trial/BoundarySearch.h"
#include "kernel/trial/TrialClock.h"
#include "kernel/trial/TrialPorts.h"

#include <cstdint>
#include <string>

namespace bl {

// The passive trial: the replay of a recorded active trial, paced by its tick counts, with
// the subject's Continue after each replayed answer and the subject's own boundary estimates
// wherever the recording set one, until the stop rule holds or the replay runs out. The host
// calls Tick() once a tick owed whenever the scheduler delivers.
class PassiveTrial {
  public:
    static constexpr int32_t kResumeDelayTicks = kReplayResumeDelayTicks;

    explicit PassiveTrial(TrialPorts ports);
    PassiveTrial(const PassiveTrial&) = delete;
    PassiveTrial& operator=(const PassiveTrial&) = delete;

    void Prepare();  // the window opens: wait for Start
    // "Start": the replay read from `replay`, the log written to `log`. Once a trial: a second
    // Start does nothing.
    void Start(ReplayReader& replay, LogSink& log);
    bool started() const { return started_; }
    void Tick();         // the tick source
    void Continue();     // "Continue"
    void SetBoundary();  // "Set Boundary"
    void Submit();       // "Submit"
    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos);
    void Finish();  // the window closes, whatever its cause

    const ReplayTable& table() const { return table_; }
    int32_t tickCount() const { return tickCount_; }
    int replayPos() const { return replayPos_; }
    // How many ticks from now the replay next needs its subject: when it fires its next row
    // that is not a "scroll" (an answer, a boundary) or ends; at least 1. Before it nothing
    // happens but the count and the pictures of the rows between (one row a tick at most).
    int32_t ticksToNextStop() const;
    bool wheelEnabled() const { return search_.wheelEnabled(); }
    bool boundaryMode() const { return search_.boundaryMode(); }
    float stimulusValue() const { return search_.stimulusValue(); }
    const std::string& valueText() const { return search_.valueText(); }
    // The value the replayed answer on show (or shown last) is for: its "query" row's, which is
    // not always the picture's (a block's first query at the value the display was reset to
    // brings no new picture); 0 before the first.
    float answerValue() const { return answerValue_; }
    int16_t estimateCount() const { return search_.estimateCount(); }
    // The replayed answers shown so far.
    int answersShown() const { return answers_; }
    const EstimateTable& estimates() const { return search_.estimates(); }
    double nmaxblock() const { return nmaxblock_; }
    float delta() const { return delta_; }
    bool ticking() const { return ticks_.isEnabled(); }
    // Milliseconds on the trial's clock, 0 before it started.
    int32_t elapsedMs() const { return clockStarted_ ? clock_.ElapsedMs() : 0; }
    // How the trial ended: NmaxblockReached, Converged or ReplayRanOut; Running while it runs
    // and when its window was closed before.
    TrialEnd trialEnd() const { return trialEnd_; }

  private:
    void LoadEvents(ReplayReader& reader);
    void Log(const std::string& line);
    void End();
    void PrefetchReplay();

    TrialView& view_;
    TickScheduler& ticks_;
    TrialClock clock_;
    LogSink* log_ = nullptr;  // from Start on
    BoundarySearch search_;
    ReplayTable table_;

    int32_t tickCount_ = 0;
    int replayPos_ = 0;
    int answers_ = 0;
    float answerValue_ = 0.0f;
    double nmaxblock_ = 0.0;
    float delta_ = 0.0f;
    bool started_ = false;
    TrialEnd trialEnd_ = TrialEnd::Running;
    bool clockStarted_ = false;
};

}  // namespace bl
