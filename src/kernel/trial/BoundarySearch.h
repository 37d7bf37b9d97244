#pragma once

#include "kernel/common/NumberText.h"
#include "kernel/trial/Boundary.h"
#include "kernel/trial/TrialView.h"

#include <cstdint>
#include <functional>
#include <string>

namespace bl {

// The boundary search that both trials share: the stimulus value the subject steps with the
// wheel and its picture, the estimates set and submitted, the wheel lock, and the feedback that
// shows where the value lies against the estimate being set. Each trial passes the functions
// that write its own log line for an accepted wheel step and for Set Boundary. Value texts are
// written in the trial's regional number format.
class BoundarySearch {
  public:
    // Called with the value text of the step or of the estimate.
    using LogLine = std::function<void(const std::string& valueText)>;

    BoundarySearch(TrialView& view, NumberFormat format, LogLine scrollLine, LogLine boundaryLine);

    // A new trial: no estimates yet, the feedback off, the value 0 with its value text.
    void StartTrial();
    // No estimates yet (a replay starts its count afresh).
    void ClearEstimates() { estimateCount_ = 0; }

    void SetWheelEnabled(bool enabled) { wheelEnabled_ = enabled; }
    // The value back to 0, with the reset picture.
    void ResetValue();
    // Shows the picture of a value text and keeps the text as the one shown last.
    void ShowValue(const std::string& valueText);
    void ShowPicture(const std::string& valueText);
    // Tells the view which pictures the next wheel notches may show.
    void PrefetchNeighbours();

    // A wheel call: while the wheel is enabled and the pointer is over the picture, one step
    // of the value, its log line and its picture; then, once an estimate is set, the feedback.
    void Wheel(int32_t rotation, int32_t xpos, int32_t ypos);
    // Set Boundary: the value becomes the current estimate (again, if pressed twice), Submit is
    // offered, the feedback starts with both indicators, and the trial logs the estimate.
    void SetBoundary();
    // Submit moves past the current estimate.
    void CountSubmission();
    // After a submission: Running, or how the stop rule ends the trial.
    TrialEnd EndAfterSubmission(double nmaxblock, float delta) const;
    // After a Submit that does not end the trial: the value and picture reset, Set Boundary,
    // the indicators and Submit hidden, the feedback off.
    void EndBlock();

    float stimulusValue() const { return stimulusValue_; }
    const std::string& valueText() const { return valueText_; }
    const NumberFormat& format() const { return format_; }
    int16_t estimateCount() const { return estimateCount_; }
    const EstimateTable& estimates() const { return estimates_; }
    bool wheelEnabled() const { return wheelEnabled_; }
    bool boundaryMode() const { return boundaryMode_; }

  private:
    TrialView& view_;
    NumberFormat format_;
    LogLine scrollLine_;
    LogLine boundaryLine_;

    float stimulusValue_ = 0.0f;
    std::string valueText_;
    EstimateTable estimates_;
    int16_t estimateCount_ = 0;
    bool wheelEnabled_ = false;
    bool boundaryMode_ = false;  // an estimate is set in this block: the feedback is on
};

}  // namespace bl
