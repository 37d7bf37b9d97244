#pragma once

#include "kernel/logs/LogSink.h"
#include "kernel/trial/BoundarySearch.h"
#include "kernel/trial/TrialClock.h"
#include "kernel/trial/TrialPorts.h"

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace bl {

// The settings of an active trial, from its block of the experiment script.
struct ActiveTrialSettings {
    float x = 0.0f;
    float epsilon = 0.0f;
    int16_t Nq = 0;
    int16_t Nmaxblock = 0;
    float delta = 0.0f;
};

// The five settings of an active trial's block from its lines as the experiment script holds
// them, in the order x, epsilon, Nq, Nmaxblock, delta: each by the leading-number rule, x,
// epsilon and delta as singles, Nq and Nmaxblock floored to 16 bits. An Nq below 1 is an error:
// the queries would never run out, so the trial could never reach a boundary. `where(index,
// field)` names the index-th line for a message ("experiment script /lab/run1.txt, line 7 (Nq
// of trial 1): \"40000\"").
using SettingWhere = std::function<std::string(int index, const char* field)>;
ActiveTrialSettings ReadActiveTrialSettings(const std::array<std::string_view, 5>& lines,
                                            const SettingWhere& where);

// The active trial: query blocks with noisy answers, then the boundary search, submissions
// and the stop rule, written to the active trial log. It owns the trial state and tells its
// view what to show; the host forwards clicks, ticks and wheel calls.
class ActiveTrial {
  public:
    // The ticks need wake the trial only once an hour; every other tick is counted when an
    // event logs the count.
    static constexpr int64_t kIdleWakeTicks = 3'600'000;

    // The host calls Tick(n) for the ticks owed whenever the scheduler is polled.
    explicit ActiveTrial(TrialPorts ports);
    ActiveTrial(const ActiveTrial&) = delete;
    ActiveTrial& operator=(const ActiveTrial&) = delete;

    // The window has opened (wheel routing and layout done): the trial starts, its log
    // written to `log` from its first line on (the sink may create its file at that line).
    void StartTrial(const ActiveTrialSettings& settings, LogSink& log);

    void MouseWheel(int32_t mouseKeys, int32_t rotation, int32_t xpos, int32_t ypos);
    void Query();              // "Hatch!"
    void Continue();           // "Continue"
    void SetBoundary();        // "Set Boundary"
    void Submit();             // "Submit"
    void Tick(int64_t ticks);  // the ticks owed since the scheduler was last polled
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
    bool ticking() const { return ticks_.isEnabled(); }
    // Milliseconds on the trial's clock, 0 before it started.
    int32_t elapsedMs() const { return clockStarted_ ? clock_.ElapsedMs() : 0; }
    // How the trial ended: NmaxblockReached or Converged; Running while it runs and when its
    // window was closed before the stop rule held.
    TrialEnd trialEnd() const { return trialEnd_; }

  private:
    void Log(const std::string& line);

    TrialView& view_;
    TickScheduler& ticks_;
    TrialClock clock_;
    OracleDraws draws_;
    OracleAnswers hostAnswers_;
    LogSink* log_ = nullptr;  // from StartTrial on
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
