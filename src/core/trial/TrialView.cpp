/*
 * Helpers that act on a trial view only through its interface: one turns an exception in the hit
 * test into a plain false, the other shows a feedback outcome on the controls.
 */
#include "core/trial/TrialView.h"

namespace bl {

bool GuardedHitTest(TrialView& screen, int32_t x, int32_t y) {
    try {
        return screen.PointOverPicture(x, y);
    } catch (...) {
        return false;
    }
}

void ShowFeedback(TrialView& screen, Feedback feedback) {
    // Each case sets all three controls, so nothing from the previous outcome remains. Going from
    // Equal to one side, only the other indicator has to disappear.
    switch (feedback) {
        case Feedback::Equal:
            screen.SetVisible(Control::Red, true);
            screen.SetVisible(Control::Green, true);
            screen.SetEnabled(Control::Submit, true);
            break;
        case Feedback::Below:
            screen.SetVisible(Control::Red, false);
            screen.SetVisible(Control::Green, true);
            screen.SetEnabled(Control::Submit, false);
            break;
        case Feedback::Above:
            screen.SetVisible(Control::Green, false);
            screen.SetVisible(Control::Red, true);
            screen.SetEnabled(Control::Submit, false);
            break;
    }
}

}  // namespace bl
