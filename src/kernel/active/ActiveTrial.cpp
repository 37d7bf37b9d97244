#include "kernel/active/ActiveTrial.h"

#include "kernel/common/NumberText.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"
#include "kernel/logs/LogLines.h"
#include "kernel/trial/Oracle.h"

#include <limits>

namespace bl {

ActiveTrialSettings ReadActiveTrialSettings(const std::array<std::string_view, 5>& lines,
                                            const SettingWhere& where) {
    ActiveTrialSettings s;
    s.x = ToSingle(LeadingNumber(lines[0]), where(0, "x"));
    s.epsilon = ToSingle(LeadingNumber(lines[1]), where(1, "epsilon"));
    s.Nq = FloorToInt16(LeadingNumber(lines[2]), where(2, "Nq"));
    if (s.Nq < 1) {
        throw RuntimeError(ErrorKind::InvalidArgument,
                           Cat(where(2, "Nq"), " gives ", s.Nq,
                               " queries per block; an active trial needs at least 1, or it "
                               "never reaches its boundary phase."));
    }
    s.Nmaxblock = FloorToInt16(LeadingNumber(lines[3]), where(3, "Nmaxblock"));
    s.delta = ToSingle(LeadingNumber(lines[4]), where(4, "delta"));
    return s;
}

ActiveTrial::ActiveTrial(TrialPorts ports)
    : view_(ports.view),
      ticks_(ports.ticks),
      clock_(ports.clockCounter),
      draws_(ports.draws ? std::move(ports.draws) : ClockReseededDraws()),
      hostAnswers_(std::move(ports.answers)),
      search_(
          view_, std::move(ports.format),
          [this](const std::string& text) {
              ticks_.Poll();
              Log(loglines::ActiveScroll(text, tickCount_, clock_.ElapsedMs()));
          },
          [this](const std::string& text) {
              ticks_.Poll();
              Log(loglines::ActiveBoundary(text, tickCount_, clock_.ElapsedMs()));
          }) {}

void ActiveTrial::Log(const std::string& line) {
    if (log_ != nullptr) {
        log_->AppendLine(line);
    }
}

void ActiveTrial::StartTrial(const ActiveTrialSettings& settings, LogSink& log) {
    Nmaxblock_ = settings.Nmaxblock;
    delta_ = settings.delta;
    x_ = settings.x;
    Nq_ = settings.Nq;
    epsilon_ = settings.epsilon;
    queriesLeft_ = Nq_;
    search_.StartTrial();
    search_.SetWheelEnabled(true);

    search_.ShowPicture(search_.valueText());
    search_.PrefetchNeighbours();
    tickCount_ = 0;
    // Only the count matters here, and each line that logs it polls first: the ticks need
    // not wake the trial every millisecond to keep it (once an hour keeps the count's
    // overflow check).
    ticks_.SetWakeEvery(kIdleWakeTicks);
    ticks_.SetEnabled(true);
    clock_.Start();
    clockStarted_ = true;
    log_ = &log;
    for (const std::string& line :
         loglines::ActiveHeader(x_, epsilon_, Nq_, Nmaxblock_, delta_, search_.format())) {
        Log(line);
    }
}

void ActiveTrial::MouseWheel(int32_t /*mouseKeys*/, int32_t rotation, int32_t xpos, int32_t ypos) {
    search_.Wheel(rotation, xpos, ypos);
}

void ActiveTrial::Query() {
    const bool green = hostAnswers_ ? hostAnswers_(search_.stimulusValue())
                                    : QueryLabel(epsilon_, search_.stimulusValue(), x_, draws_);
    view_.SetVisible(green ? Control::Green : Control::Red, true);
    view_.SetEnabled(Control::Hatch, false);
    view_.SetVisible(Control::Continue, true);
    queriesLeft_ = Increment<int16_t>(queriesLeft_, -1, "the count of queries left in the block");
    ++answers_;
    search_.SetWheelEnabled(false);
    ticks_.Poll();  // the count logged is that of this moment
    Log(loglines::ActiveQuery(ValueText(search_.stimulusValue(), search_.format()), green,
                              tickCount_, clock_.ElapsedMs()));
}

void ActiveTrial::Continue() {
    view_.SetVisible(Control::Continue, false);
    view_.SetVisible(Control::Red, false);
    view_.SetVisible(Control::Green, false);
    search_.SetWheelEnabled(true);
    if (queriesLeft_ != 0) {
        view_.SetEnabled(Control::Hatch, true);
        return;
    }
    // The block's answers are in: the boundary search starts from 0.
    view_.SetVisible(Control::Hatch, false);
    view_.SetVisible(Control::SetBoundary, true);
    search_.ResetValue();
}

void ActiveTrial::SetBoundary() {
    search_.SetBoundary();
}

void ActiveTrial::Submit() {
    search_.CountSubmission();
    Log(loglines::Submit());
    trialEnd_ = search_.EndAfterSubmission(Nmaxblock_, delta_);
    if (trialEnd_ != TrialEnd::Running) {
        Log(loglines::End());
        view_.EndTrial();
        return;
    }
    queriesLeft_ = Nq_;
    search_.EndBlock();
    view_.SetVisible(Control::Hatch, true);
    view_.SetEnabled(Control::Hatch, true);
}

void ActiveTrial::Tick(int64_t ticks) {
    // Counted a poll at a time; the overflow is that of the first tick past the count's range.
    const int64_t room = std::numeric_limits<int32_t>::max() - static_cast<int64_t>(tickCount_);
    if (ticks > room) {
        tickCount_ = std::numeric_limits<int32_t>::max();
        ticks = 1;
    }
    tickCount_ = Increment<int32_t>(tickCount_, ticks, "the tick count");
}

void ActiveTrial::Finish() {
    try {
        ticks_.Poll();  // every tick of the trial counted, for the timing report
    } catch (const RuntimeError&) {
        // The count overflowed at the very end: the log is what matters here, and it closes.
    }
    ticks_.SetEnabled(false);
    if (log_ != nullptr) {
        log_->Close();
    }
}

}  // namespace bl
