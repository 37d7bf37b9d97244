/*
 * Keeps the subject's current value in step with the picture, the log and the feedback. A wheel
 * call steps the value and reports it, setting a boundary stores it at the index estimateCount_,
 * and a submission advances that index. The end check reads the estimates below the count, so it
 * belongs after CountSubmission. EndBlock then readies the view and the value for another
 * estimate.
 */
#include "kernel/trial/BoundarySearch.h"

#include "kernel/trial/Stepping.h"

#include <utility>

namespace bl {

namespace {
// Both trials step the value with the wheel's rotation in tenths of a band.
constexpr int16_t kWheelScale = 10;
}  // namespace

BoundarySearch::BoundarySearch(TrialView& view, NumberFormat format, LogLine scrollLine,
                               LogLine boundaryLine)
    : view_(view),
      format_(std::move(format)),
      scrollLine_(std::move(scrollLine)),
      boundaryLine_(std::move(boundaryLine)) {}

// The wheel lock and the old table entries are left alone; a count of 0 means that earlier
// estimates are overwritten as new ones are set.
void BoundarySearch::StartTrial() {
    estimateCount_ = 0;
    boundaryMode_ = false;
    stimulusValue_ = 0.0f;
    valueText_ = ValueText(0.0, format_);
}

void BoundarySearch::ResetValue() {
    stimulusValue_ = 0.0f;
    ShowPicture(kResetPictureText);
    PrefetchNeighbours();
}

void BoundarySearch::PrefetchNeighbours() {
    // The pictures the next few notches either way can ask for.
    if (!view_.DecodesAhead()) {
        return;
    }
    constexpr int kNotches = 8;
    std::vector<std::string> texts;
    // At scale 10 a rotation of 120 falls in the smallest band, so from 0 this asks for 0.05 to
    // 0.40 and the same below zero. Near the limits the value stops moving and texts repeat.
    for (const int32_t rotation : {120, -120}) {
        float value = stimulusValue_;
        for (int i = 0; i < kNotches; ++i) {
            value = StepValue(rotation, value, kWheelScale);
            texts.push_back(ValueText(value, format_));
        }
    }
    view_.PrefetchPictures(texts);
}

void BoundarySearch::ShowValue(const std::string& valueText) {
    valueText_ = valueText;
    ShowPicture(valueText_);
}

void BoundarySearch::ShowPicture(const std::string& valueText) {
    if (!view_.ShowsPictures()) {
        return;
    }
    view_.ShowPicture(valueText);
}

void BoundarySearch::Wheel(int32_t rotation, int32_t xpos, int32_t ypos) {
    // A locked wheel skips the hit test altogether.
    if (wheelEnabled_ && GuardedHitTest(view_, xpos, ypos)) {
        stimulusValue_ = StepValue(rotation, stimulusValue_, kWheelScale);
        valueText_ = ValueText(stimulusValue_, format_);
        scrollLine_(valueText_);
        ShowPicture(valueText_);
        PrefetchNeighbours();
    }
    // Runs even when the step was refused, and after the step when it was taken, so the feedback
    // reflects the value as it now stands.
    if (boundaryMode_) {
        ShowFeedback(view_, BoundaryFeedback(stimulusValue_, estimates_.At(estimateCount_)));
    }
}

void BoundarySearch::SetBoundary() {
    // Stored first: a full table throws here, before any control changes or a line is logged. The
    // count does not move, so a second press overwrites the same entry.
    estimates_.Set(estimateCount_, stimulusValue_);
    view_.SetVisible(Control::Submit, true);
    view_.SetEnabled(Control::Submit, true);
    boundaryMode_ = true;
    view_.SetVisible(Control::Green, true);
    view_.SetVisible(Control::Red, true);
    boundaryLine_(ValueText(estimates_.At(estimateCount_), format_));
}

void BoundarySearch::CountSubmission() {
    estimateCount_ = Increment<int16_t>(estimateCount_, 1, "the count of submitted estimates");
}

TrialEnd BoundarySearch::EndAfterSubmission(double nmaxblock, float delta) const {
    // The bl:: is needed, since the member of the same name hides the free function.
    return bl::EndAfterSubmission(estimateCount_, nmaxblock, delta, estimates_);
}

void BoundarySearch::EndBlock() {
    ResetValue();
    view_.SetVisible(Control::SetBoundary, false);
    view_.SetVisible(Control::Green, false);
    view_.SetVisible(Control::Red, false);
    view_.SetVisible(Control::Submit, false);
    // Once the submission is counted, estimateCount_ points at an entry not yet set in this trial;
    // with the mode left on, the next wheel call would compare against it.
    boundaryMode_ = false;
}

}  // namespace bl
