#pragma once

#include "kernel/trial/TrialKind.h"
#include "kernel/trial/TrialView.h"

#include <vector>

namespace bl {

// Twips, the unit of the trial screens' design: 1440 to the inch, 15 to a logical pixel.
inline constexpr float kTwipsPerPixel = 15.0f;

// One control of a trial screen's design, in twips.
struct ControlDesign {
    Control control;
    const char* caption;  // nullptr for the indicators
    int left;
    int top;
    int width;
    int height;
    bool visible;
    bool enabled;
};

// A trial screen: its caption, the picture box and the controls, in twips, as it opens. The
// desktop's windows and the browser's page are both made from it.
struct WindowDesign {
    const char* caption;
    int pictureLeft;
    int pictureTop;
    int pictureWidth;
    int pictureHeight;
    std::vector<ControlDesign> controls;
    // The focus order of the buttons, and the place in it before which the picture box
    // takes the focus.
    std::vector<Control> tabOrder;
    int pictureTabPosition;
};

const WindowDesign& ActiveWindowDesign();
const WindowDesign& PassiveWindowDesign();
// The screen of a trial of `kind`.
const WindowDesign& WindowDesignOf(TrialKind kind);

// The left edges that a trial screen sets as it opens, in twips, for a screen `screenWidth`
// twips wide: the picture and both button slots centred, the indicators side by side under
// the upper slot's left edge.
struct TrialLayout {
    float picture = 0;
    float hatch = 0;
    float continueButton = 0;
    float setBoundary = 0;
    float submit = 0;
    float start = 0;
    float green = 0;
    float red = 0;

    float LeftOf(Control control) const;
};

TrialLayout LayOutTrialWindow(float screenWidth, float pictureWidth, float hatchWidth,
                              float continueWidth, float greenWidth);

// The layout of `design` on a screen `screenWidth` twips wide.
TrialLayout LayOutTrialWindow(const WindowDesign& design, float screenWidth);

}  // namespace bl
