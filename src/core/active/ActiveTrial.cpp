#include "core/active/ActiveTrial.h"

#include "core/common/NumberText.h"
#include "core/common/RuntimeError.h"
#include "core/logs/LogLines.h"
#include "core/trial/FilePaths.h"
#include "core/trial/Oracle.h"
#include "core/trial/Stepping.h"
#include "core/trial/TrialClock.h"

namespace bl {

ActiveTrial::ActiveTrial(TrialView& screen, TrialEnvironment environment)
    : screen_(screen), env_(std::move(environment)) {}

void ActiveTrial::StartTrial(const TrialParameters& p) {
    InitTrial(p.Nmaxblock, p.delta, p.x, p.epsilon, p.Nq, p.logFile);
}

void ActiveTrial::InitTrial(int16_t nmaxblock, float delta, float x, float epsilon, int16_t nq,
                            const QByteArray& logFile) {
    Nmaxblock_ = nmaxblock;
    delta_ = delta;
    x_ = x;
    Nq_ = nq;
    epsilon_ = epsilon;
    queriesLeft_ = Nq_;
    estimateCount_ = 0;
    wheelEnabled_ = true;
    boundaryMode_ = false;
    stimulusValue_ = 0.0f;
    valueText_ = ValueText(0.0, env_.format);

    ShowPicture(valueText_);
    tickCount_ = 0;
    screen_.SetTimerEnabled(true);
    timer::StartClock();
    log_.Open(ProgramFilePath(env_.programFolder, logFile));
    for (const QString& line :
         loglines::ActiveHeader(x_, epsilon_, Nq_, Nmaxblock_, delta_, env_.format)) {
        log_.AppendLine(line);
    }
}

void ActiveTrial::ShowPicture(const QString& text) {
    screen_.LoadPicture(StimulusPicturePath(env_.programFolder, text));
}

void ActiveTrial::MouseWheel(int32_t /*mouseKeys*/, int32_t rotation, int32_t xpos, int32_t ypos) {
    if (wheelEnabled_ && GuardedHitTest(screen_, xpos, ypos)) {
        stimulusValue_ = StepValue(rotation, stimulusValue_, 10);
        valueText_ = ValueText(stimulusValue_, env_.format);
        log_.AppendLine(loglines::ActiveScroll(valueText_, tickCount_, timer::ElapsedMs()));
        ShowPicture(valueText_);
    }
    if (boundaryMode_) {
        ShowFeedback(screen_, BoundaryFeedback(stimulusValue_, estimates_.At(estimateCount_)));
    }
}

void ActiveTrial::Query() {
    const bool green = QueryLabel(epsilon_, stimulusValue_, x_);
    screen_.SetVisible(green ? Control::Green : Control::Red, true);
    screen_.SetEnabled(Control::Hatch, false);
    screen_.SetVisible(Control::Continue, true);
    queriesLeft_ = Increment16(queriesLeft_, -1, "the count of queries left in the block");
    wheelEnabled_ = false;
    log_.AppendLine(loglines::ActiveQuery(ValueText(stimulusValue_, env_.format), green, tickCount_,
                                          timer::ElapsedMs()));
}

void ActiveTrial::Continue() {
    screen_.SetVisible(Control::Continue, false);
    screen_.SetVisible(Control::Red, false);
    screen_.SetVisible(Control::Green, false);
    wheelEnabled_ = true;
    if (queriesLeft_ != 0) {
        screen_.SetEnabled(Control::Hatch, true);
        return;
    }
    screen_.SetVisible(Control::Hatch, false);
    screen_.SetVisible(Control::SetBoundary, true);
    stimulusValue_ = 0.0f;
    ShowPicture(QStringLiteral("0.00"));
}

void ActiveTrial::SetBoundary() {
    estimates_.Set(estimateCount_, stimulusValue_);
    screen_.SetVisible(Control::Submit, true);
    screen_.SetEnabled(Control::Submit, true);
    boundaryMode_ = true;
    screen_.SetVisible(Control::Green, true);
    screen_.SetVisible(Control::Red, true);
    log_.AppendLine(loglines::ActiveBoundary(ValueText(estimates_.At(estimateCount_), env_.format),
                                             tickCount_, timer::ElapsedMs()));
}

void ActiveTrial::Submit() {
    estimateCount_ = Increment16(estimateCount_, 1, "the count of submitted estimates");
    log_.AppendLine(loglines::Submit());
    if (StopRuleHolds(estimateCount_, Nmaxblock_, delta_, estimates_)) {
        log_.AppendLine(loglines::End());
        screen_.EndTrial();
        return;
    }
    queriesLeft_ = Nq_;
    stimulusValue_ = 0.0f;
    ShowPicture(QStringLiteral("0.00"));
    screen_.SetVisible(Control::SetBoundary, false);
    screen_.SetVisible(Control::Green, false);
    screen_.SetVisible(Control::Red, false);
    screen_.SetVisible(Control::Submit, false);
    screen_.SetVisible(Control::Hatch, true);
    screen_.SetEnabled(Control::Hatch, true);
    boundaryMode_ = false;
}

void ActiveTrial::Tick() {
    tickCount_ = Increment32(tickCount_, 1, "the tick count");
}

void ActiveTrial::Finish() {
    screen_.SetTimerEnabled(false);
    log_.Close();
}

}  // namespace bl
