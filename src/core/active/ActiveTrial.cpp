#include "core/active/ActiveTrial.h"

#include "core/common/NumberText.h"
#include "core/common/RuntimeError.h"
#include "core/logs/LogLines.h"
#include "core/trial/FilePaths.h"
#include "kernel/trial/Oracle.h"

#include <limits>

namespace bl {

ActiveTrial::ActiveTrial(TrialScreen& screen, TrialEnvironment environment)
    : view_(screen, environment.PictureFolder()),
      env_(std::move(environment)),
      clock_(env_.clockCounter),
      draws_(env_.draws ? env_.draws : ClockReseededDraws()),
      search_(
          view_, env_.format,
          [this](const std::string& text) {
              ticks_.Poll();
              log_.AppendLine(loglines::ActiveScroll(QString::fromStdString(text), tickCount_,
                                                     clock_.ElapsedMs()));
          },
          [this](const std::string& text) {
              ticks_.Poll();
              log_.AppendLine(loglines::ActiveBoundary(QString::fromStdString(text), tickCount_,
                                                       clock_.ElapsedMs()));
          }) {
    ConnectTickSource(ticks_, env_, {});
    ticks_.SetCountHandler([this](int64_t ticks) { Tick(ticks); });
}

void ActiveTrial::StartTrial(const TrialParameters& p) {
    Nmaxblock_ = p.Nmaxblock;
    delta_ = p.delta;
    x_ = p.x;
    Nq_ = p.Nq;
    epsilon_ = p.epsilon;
    queriesLeft_ = Nq_;
    search_.StartTrial();
    search_.SetWheelEnabled(true);

    search_.ShowPicture(search_.valueText());
    search_.PrefetchNeighbours();
    tickCount_ = 0;
    // Only the count matters here, and each line that logs it polls first: the source need
    // not wake every millisecond to keep it (once an hour keeps the count's overflow check).
    ticks_.SetWakeEvery(kIdleWakeTicks);
    ticks_.SetEnabled(true);
    clock_.Start();
    clockStarted_ = true;
    const QString logPath = env_.LogPath(p.logFile);
    if (env_.logsInMemory) {
        log_.OpenInMemory(logPath);
    } else {
        log_.Open(logPath);
    }
    for (const QString& line :
         loglines::ActiveHeader(x_, epsilon_, Nq_, Nmaxblock_, delta_, env_.format)) {
        log_.AppendLine(line);
    }
}

void ActiveTrial::MouseWheel(int32_t /*mouseKeys*/, int32_t rotation, int32_t xpos, int32_t ypos) {
    search_.Wheel(rotation, xpos, ypos);
}

void ActiveTrial::Query() {
    const bool green = QueryLabel(epsilon_, search_.stimulusValue(), x_, draws_);
    view_.SetVisible(green ? Control::Green : Control::Red, true);
    view_.SetEnabled(Control::Hatch, false);
    view_.SetVisible(Control::Continue, true);
    queriesLeft_ = Increment<int16_t>(queriesLeft_, -1, "the count of queries left in the block");
    ++answers_;
    search_.SetWheelEnabled(false);
    ticks_.Poll();  // the count logged is that of this moment
    log_.AppendLine(loglines::ActiveQuery(
        QString::fromStdString(ValueText(search_.stimulusValue(), env_.format)), green, tickCount_,
        clock_.ElapsedMs()));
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
    log_.AppendLine(loglines::Submit());
    trialEnd_ = search_.EndAfterSubmission(Nmaxblock_, delta_);
    if (trialEnd_ != TrialEnd::Running) {
        log_.AppendLine(loglines::End());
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
    log_.Close();
}

}  // namespace bl
