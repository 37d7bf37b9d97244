#pragma once

#include "kernel/common/NumberText.h"
#include "kernel/trial/Boundary.h"

#include <cstdint>
#include <string>
#include <vector>

namespace bl {

// The controls a trial controller shows, hides, enables and disables.
enum class Control { Hatch, Continue, SetBoundary, Submit, Start, Green, Red };

// The picture shown when a trial sets its value back to 0. It is named by this fixed text, not
// by the value text of 0, so that every set of pictures, whatever its decimal separator, has it.
inline constexpr const char* kResetPictureText = "0.00";

// The value texts of every picture a trial can show: the reset picture's and those of the
// stimulus scale, -8 to 8 in steps of 0.05, in the given number format (no text twice).
std::vector<std::string> StimulusPictureTexts(const NumberFormat& format);

// What a trial controller asks of its view: the port through which the trial's rules reach a
// screen. A view shows the stimulus picture of a value text from wherever its pictures are (on
// the desktop a file of the picture folder); tests fake it.
class TrialView {
  public:
    virtual ~TrialView() = default;

    virtual void SetVisible(Control control, bool visible) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;
    // Shows the stimulus picture of a value text ("0.05", "-7,95") in the picture box; throws
    // when it cannot be shown.
    virtual void ShowPicture(const std::string& valueText) = 0;
    // The guarded hit test of a wheel call: the picture box is visible and the screen point
    // lies in its window rectangle, edges included.
    virtual bool PointOverPicture(int32_t x, int32_t y) = 0;
    // Whether ShowPicture does anything: a simulation that checks no pictures is not given
    // their value texts.
    virtual bool ShowsPictures() const { return true; }
    // Pictures that may be shown next, by value text: a window may decode them ahead. A view
    // that does not (a simulation's) says so, and is not given them.
    virtual bool DecodesAhead() const { return false; }
    virtual void PrefetchPictures(const std::vector<std::string>& /*valueTexts*/) {}
    // Closes the trial's window; the window then calls the controller's Finish.
    virtual void EndTrial() = 0;
};

// A view that shows nothing and finds the pointer over the picture: for reading a replay
// script as a trial would, without a window.
class NullTrialView : public TrialView {
  public:
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void ShowPicture(const std::string&) override {}
    bool PointOverPicture(int32_t, int32_t) override { return true; }
    void EndTrial() override {}
};

// The wheel call's hit test, guarded: a failure inside it counts as outside the picture.
bool GuardedHitTest(TrialView& view, int32_t x, int32_t y);

// Sets the indicators and Submit from a boundary feedback outcome: both indicators and
// Submit enabled when equal, green alone below the estimate, red alone above it.
void ShowFeedback(TrialView& view, Feedback feedback);

}  // namespace bl
