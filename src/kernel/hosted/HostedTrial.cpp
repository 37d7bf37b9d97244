/*
 * Runs an active or a passive trial behind one interface, so that a host drives both the same way.
 * The constructor makes one of the two controllers and leaves the other pointer null; the calls
 * that drive or read the trial then go to the one that exists. The log reaches the two by
 * different ways: an active trial writes through a wrapper that opens the sink at the first line,
 * while a passive one has the sink opened by a click on Start, before its replay is read.
 */
#include "kernel/hosted/HostedTrial.h"

#include <utility>

namespace bl {

// An active trial's log comes into being with its first line, after its first picture was
// shown: a picture that cannot be shown leaves no log behind.
class HostedTrial::FirstLineOpens : public LogSink {
  public:
    explicit FirstLineOpens(LogSink& log) : log_(log) {}

    // The trial starts again: its log comes into being again with its first line.
    void OpenAtFirstLine() { opened_ = false; }

    void AppendLine(std::string_view line) override {
        if (!opened_) {
            opened_ = true;
            log_.Open();
        }
        log_.AppendLine(line);
    }
    // Passed on even when no line was appended, so the sink behind can get a Close without an Open
    // before it.
    void Close() override { log_.Close(); }

  private:
    LogSink& log_;
    bool opened_ = false;
};

HostedTrial::HostedTrial(TrialKind kind, HostedTrialPorts ports)
    : kind_(kind), log_(ports.log), replay_(ports.replay) {
    // Exactly one of active_ and passive_ is set here and neither changes afterwards; the
    // ternaries below rely on it, taking a null active_ to mean that passive_ is there.
    if (kind_ == TrialKind::Active) {
        activeLog_ = std::make_unique<FirstLineOpens>(log_);
        active_ = std::make_unique<ActiveTrial>(std::move(ports.trial));
    } else {
        passive_ = std::make_unique<PassiveTrial>(std::move(ports.trial));
    }
}

// Defined here because FirstLineOpens is only declared in the header, and unique_ptr needs the
// whole type to delete it.
HostedTrial::~HostedTrial() = default;

const WindowDesign& HostedTrial::design() const {
    return WindowDesignOf(kind_);
}

void HostedTrial::Open(const ActiveTrialSettings& settings) {
    if (active_) {
        // Rearmed before the controller starts, so that a line written during StartTrial already
        // opens the log; a second Open of the trial opens it anew in the same way.
        activeLog_->OpenAtFirstLine();
        active_->StartTrial(settings, *activeLog_);
    } else {
        passive_->Prepare();
    }
}

void HostedTrial::Start() {
    if (passive_->started()) {
        return;  // Start runs once per trial; its button hides itself
    }
    // Releases the replay on every way out, also when opening the log or reading the script
    // throws. The reader is declared later, so it is destroyed before the release. A passive trial
    // needs a replay_ that is not null.
    struct Held {
        ReplaySource& replay;
        explicit Held(ReplaySource& source) : replay(source) { replay.Hold(); }
        ~Held() { replay.Release(); }
    } held(*replay_);
    log_.Open();
    ReplayReader reader = replay_->Open();
    passive_->Start(reader, log_);
}

void HostedTrial::Wheel(int32_t rotation, int32_t x, int32_t y) {
    if (active_) {
        active_->MouseWheel(0, rotation, x, y);
    } else {
        passive_->MouseWheel(0, rotation, x, y);
    }
}

void HostedTrial::Click(Control control) {
    switch (control) {
        case Control::Hatch:
            if (active_) {
                active_->Query();
            }
            break;
        case Control::Start:
            // Start uses passive_ unchecked, so this test is what keeps an active trial out of it.
            if (passive_) {
                Start();
            }
            break;
        case Control::Continue:
            active_ ? active_->Continue() : passive_->Continue();
            break;
        case Control::SetBoundary:
            active_ ? active_->SetBoundary() : passive_->SetBoundary();
            break;
        case Control::Submit:
            active_ ? active_->Submit() : passive_->Submit();
            break;
        case Control::Green:
        case Control::Red:
            break;
    }
}

void HostedTrial::Tick() {
    active_ ? active_->Tick(1) : passive_->Tick();
}

void HostedTrial::Ticks(int64_t ticks) {
    if (active_) {
        active_->Tick(ticks);
        return;
    }
    // Asked before each tick, so a tick that stops the trial drops the rest: of 5 ticks owed, a
    // stop at the second leaves 3 untaken. Zero or fewer ticks do nothing.
    for (int64_t i = 0; i < ticks && passive_->ticking(); ++i) {
        passive_->Tick();
    }
}

void HostedTrial::Close() {
    active_ ? active_->Finish() : passive_->Finish();
}

const std::string& HostedTrial::valueText() const {
    return active_ ? active_->valueText() : passive_->valueText();
}

float HostedTrial::stimulusValue() const {
    return active_ ? active_->stimulusValue() : passive_->stimulusValue();
}

float HostedTrial::answerValue() const {
    return active_ ? active_->answerValue() : passive_->answerValue();
}

int32_t HostedTrial::tickCount() const {
    return active_ ? active_->tickCount() : passive_->tickCount();
}

bool HostedTrial::ticking() const {
    return active_ ? active_->ticking() : passive_->ticking();
}

bool HostedTrial::wheelEnabled() const {
    return active_ ? active_->wheelEnabled() : passive_->wheelEnabled();
}

bool HostedTrial::boundaryMode() const {
    return active_ ? active_->boundaryMode() : passive_->boundaryMode();
}

int16_t HostedTrial::estimateCount() const {
    return active_ ? active_->estimateCount() : passive_->estimateCount();
}

const EstimateTable& HostedTrial::estimates() const {
    return active_ ? active_->estimates() : passive_->estimates();
}

std::vector<float> HostedTrial::estimateValues() const {
    std::vector<float> values;
    for (int i = 0; i < estimateCount(); ++i) {
        values.push_back(estimates().At(i));
    }
    return values;
}

int HostedTrial::answersShown() const {
    return active_ ? active_->answersShown() : passive_->answersShown();
}

int32_t HostedTrial::elapsedMs() const {
    return active_ ? active_->elapsedMs() : passive_->elapsedMs();
}

TrialEnd HostedTrial::trialEnd() const {
    return active_ ? active_->trialEnd() : passive_->trialEnd();
}

int32_t HostedTrial::ticksToNextStop() const {
    return active_ ? 0 : passive_->ticksToNextStop();
}

}  // namespace bl
