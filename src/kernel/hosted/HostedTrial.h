#pragma once

#include "kernel/active/ActiveTrial.h"
#include "kernel/logs/LogSink.h"
#include "kernel/logs/ReplayReader.h"
#include "kernel/passive/PassiveTrial.h"
#include "kernel/trial/TrialKind.h"
#include "kernel/trial/TrialPorts.h"
#include "kernel/trial/WindowDesign.h"

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace bl {

// Where a passive trial's replay script comes from. At Start the trial holds it, opens its log,
// opens and reads the script, then releases it: a host whose script is a file guards the file
// from Hold to Release, so that the log opened meanwhile cannot be written over it.
class ReplaySource {
  public:
    virtual ~ReplaySource() = default;

    virtual void Hold() {}
    // The script's reader; throws a RuntimeError when it cannot be read.
    virtual ReplayReader Open() = 0;
    virtual void Release() noexcept {}
};

// A replay script whose bytes the host already has (a page's, a record's).
class ReplayBytes : public ReplaySource {
  public:
    ReplayBytes(std::string bytes, std::string name)
        : bytes_(std::move(bytes)), name_(std::move(name)) {}
    ReplayReader Open() override { return ReplayReader(bytes_, name_); }

  private:
    std::string bytes_;
    std::string name_;
};

// What a host hands its trial: the controller's ports (view, ticks, clock, number format,
// oracle draws), the log sink and, for a passive trial, where its replay comes from.
struct HostedTrialPorts {
    TrialPorts trial;
    LogSink& log;
    ReplaySource* replay = nullptr;  // a passive trial's; nullptr for an active one
};

// One trial as any host runs it, whatever its kind: the host makes it from the block's kind and
// its ports, forwards what the subject does (wheel calls, clicks on the trial's controls, ticks,
// the end) and reads back what it shows and how it went. The active and passive rules stay the
// kernel's controllers behind it; a host asks this type, never the kind, what to do.
class HostedTrial {
  public:
    HostedTrial(TrialKind kind, HostedTrialPorts ports);
    ~HostedTrial();
    HostedTrial(const HostedTrial&) = delete;
    HostedTrial& operator=(const HostedTrial&) = delete;

    TrialKind kind() const { return kind_; }
    // The screen the trial is shown on, as it opens.
    const WindowDesign& design() const;

    // The screen shows the trial: an active trial starts with `settings` (its log from its
    // first line on), a passive one waits for Start (its settings come from its replay).
    void Open(const ActiveTrialSettings& settings = {});
    // One wheel call (rotation 120 a notch, positive away from the subject) at a screen point.
    void Wheel(int32_t rotation, int32_t x, int32_t y);
    // A click on one of the trial's controls: "Hatch!", "Start", "Continue", "Set Boundary" or
    // "Submit". A control the trial's kind does not have does nothing. A passive trial's Start
    // holds its replay, opens its log, then reads the replay (once a trial).
    void Click(Control control);
    // Whether the trial only counts its ticks: it then takes those owed together (Ticks), and
    // nothing happens at a tick; otherwise it takes them one a call (Tick), and a tick that
    // stops them stops them at once.
    bool ticksOnlyCount() const { return kind_ == TrialKind::Active; }
    void Tick();
    void Ticks(int64_t ticks);
    // The trial's screen closes, whatever the cause: the log is closed.
    void Close();

    const std::string& valueText() const;
    float stimulusValue() const;
    // The value the answer on show (or shown last) is for.
    float answerValue() const;
    int32_t tickCount() const;
    bool ticking() const;
    bool wheelEnabled() const;
    bool boundaryMode() const;
    int16_t estimateCount() const;
    const EstimateTable& estimates() const;
    // The estimates submitted so far, in order.
    std::vector<float> estimateValues() const;
    // The answers shown so far (the oracle's, or the replay's).
    int answersShown() const;
    // Milliseconds on the trial's clock, 0 before it started.
    int32_t elapsedMs() const;
    // How the trial ended; Running while it runs and when it was closed before its own end.
    TrialEnd trialEnd() const;
    // How many ticks from now the trial next needs its subject by itself (a replay's next
    // answer, boundary or end), at least 1; 0 when nothing comes by itself (an active trial
    // waits for its subject, whatever the ticks).
    int32_t ticksToNextStop() const;

    // The rules behind it, for what only one kind has (a replay's table, the queries left):
    // the other kind's is nullptr.
    ActiveTrial* active() { return active_.get(); }
    const ActiveTrial* active() const { return active_.get(); }
    PassiveTrial* passive() { return passive_.get(); }
    const PassiveTrial* passive() const { return passive_.get(); }

  private:
    class FirstLineOpens;

    void Start();

    TrialKind kind_;
    LogSink& log_;
    ReplaySource* replay_;
    std::unique_ptr<FirstLineOpens> activeLog_;
    std::unique_ptr<ActiveTrial> active_;
    std::unique_ptr<PassiveTrial> passive_;
};

}  // namespace bl
