/*
 * Holds the two trial screens as fixed tables in twips and computes the left edges their controls
 * take on a screen of a given width. A caller picks a table by trial kind, then passes it to the
 * layout function, which looks up the widths it needs and hands them to the arithmetic overload.
 * The resulting edges are read back by control through LeftOf. Tops, widths and heights stay as
 * the tables give them; only horizontal positions are worked out here.
 */
#include "kernel/trial/WindowDesign.h"

namespace bl {

const WindowDesign& ActiveWindowDesign() {
    // Built on the first call and kept until the program ends, so callers may hold the returned
    // reference.
    static const WindowDesign design{
        "Active",
        840,
        360,
        9060,
        6825,
        {
            {Control::Hatch, "Hatch!", 4440, 7920, 1575, 495, true, true},
            {Control::SetBoundary, "Set Boundary", 2760, 7920, 1575, 495, false, true},
            {Control::Continue, "Continue", 4440, 9240, 1575, 495, false, true},
            {Control::Submit, "Submit", 2760, 9240, 1575, 495, false, true},
            {Control::Green, nullptr, 4440, 8520, 735, 615, false, true},
            {Control::Red, nullptr, 5280, 8520, 735, 615, false, true},
        },
        {Control::Hatch, Control::Continue, Control::SetBoundary, Control::Submit},
        2,
    };
    return design;
}

const WindowDesign& PassiveWindowDesign() {
    static const WindowDesign design{
        "Passive",
        2400,
        360,
        9060,
        6825,
        {
            {Control::Start, "Start", 2880, 9840, 1575, 495, true, true},
            {Control::Continue, "Continue", 6360, 9840, 1575, 495, false, false},
            {Control::SetBoundary, "Set Boundary", 4680, 8520, 1575, 495, false, true},
            {Control::Submit, "Submit", 4680, 9840, 1575, 495, false, true},
            {Control::Green, nullptr, 6360, 9120, 735, 615, false, true},
            {Control::Red, nullptr, 7200, 9120, 735, 615, false, true},
            // Never shown: it only anchors the layout of the upper slot.
            {Control::Hatch, "Hatch!", 6360, 8520, 1575, 495, false, true},
        },
        {Control::Start, Control::Submit, Control::SetBoundary, Control::Continue, Control::Hatch},
        0,
    };
    return design;
}

const WindowDesign& WindowDesignOf(TrialKind kind) {
    return kind == TrialKind::Active ? ActiveWindowDesign() : PassiveWindowDesign();
}

float TrialLayout::LeftOf(Control control) const {
    switch (control) {
        case Control::Hatch:
            return hatch;
        case Control::Continue:
            return continueButton;
        case Control::SetBoundary:
            return setBoundary;
        case Control::Submit:
            return submit;
        case Control::Start:
            return start;
        case Control::Green:
            return green;
        case Control::Red:
            return red;
    }
    // Reached only by a value outside the enumerators, since the switch covers them all.
    return 0.0f;
}

// For a screen 19200 twips wide and the active design, the picture starts at (19200 - 9060) / 2 =
// 5070, both button slots at (19200 - 1575) / 2 = 8812.5, green at 8812.5 and red at 8812.5 + 735
// = 9547.5.
TrialLayout LayOutTrialWindow(float screenWidth, float pictureWidth, float hatchWidth,
                              float continueWidth, float greenWidth) {
    TrialLayout l;
    l.picture = (screenWidth - pictureWidth) / 2.0f;
    l.hatch = (screenWidth - hatchWidth) / 2.0f;
    l.continueButton = (screenWidth - continueWidth) / 2.0f;
    // The buttons sharing a slot take its left edge without a width of their own, so they are
    // centred only while their widths match Hatch above and Continue below, as the 1575 in both
    // designs does.
    l.setBoundary = l.hatch;
    l.submit = l.continueButton;
    l.start = l.continueButton;
    l.green = l.hatch;
    l.red = l.green + greenWidth;
    return l;
}

TrialLayout LayOutTrialWindow(const WindowDesign& design, float screenWidth) {
    const auto width = [&design](Control control) {
        for (const ControlDesign& d : design.controls) {
            if (d.control == control) {
                return static_cast<float>(d.width);
            }
        }
        // A control missing from the design counts as zero wide, which would start its slot at the
        // middle of the screen. The passive design therefore has to keep its Hatch entry.
        return 0.0f;
    };
    return LayOutTrialWindow(screenWidth, static_cast<float>(design.pictureWidth),
                             width(Control::Hatch), width(Control::Continue),
                             width(Control::Green));
}

}  // namespace bl
