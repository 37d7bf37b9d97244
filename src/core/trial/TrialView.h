#pragma once

#include "core/trial/Boundary.h"

#include <QString>
#include <QStringList>

#include <cstdint>

namespace bl {

// The controls a trial controller shows, hides, enables and disables.
enum class Control { Hatch, Continue, SetBoundary, Submit, Start, Green, Red };

// What a trial controller asks of its view. The widgets implement it; tests fake it.
class TrialView {
  public:
    virtual ~TrialView() = default;

    virtual void SetVisible(Control control, bool visible) = 0;
    virtual void SetEnabled(Control control, bool enabled) = 0;
    // Loads the picture file into the picture box; throws when it cannot be loaded.
    virtual void LoadPicture(const QString& path) = 0;
    // The guarded hit test of a wheel call: the picture box is visible and the screen point
    // lies in its window rectangle, edges included.
    virtual bool PointOverPicture(int32_t x, int32_t y) = 0;
    // Whether LoadPicture does anything with its path: a simulation that checks no pictures
    // is not given one to build.
    virtual bool LoadsPictures() const { return true; }
    // Pictures that may be shown next: a window may decode them ahead. A view that does not
    // (a simulation's) says so, and is not given their paths.
    virtual bool DecodesAhead() const { return false; }
    virtual void PrefetchPictures(const QStringList& /*paths*/) {}
    // Closes the trial's window; the window then calls the controller's Finish.
    virtual void EndTrial() = 0;
};

// A view that shows nothing and finds the pointer over the picture: for reading a replay
// script as a trial would, without a window.
class NullTrialView : public TrialView {
  public:
    void SetVisible(Control, bool) override {}
    void SetEnabled(Control, bool) override {}
    void LoadPicture(const QString&) override {}
    bool PointOverPicture(int32_t, int32_t) override { return true; }
    void EndTrial() override {}
};

// The wheel call's hit test, guarded: a failure inside it counts as outside the picture.
bool GuardedHitTest(TrialView& view, int32_t x, int32_t y);

// Sets the indicators and Submit from a boundary feedback outcome: both indicators and
// Submit enabled when equal, green alone below the estimate, red alone above it.
void ShowFeedback(TrialView& view, Feedback feedback);

}  // namespace bl
