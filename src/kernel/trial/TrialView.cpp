/*
 * Lists the texts of the pictures a trial can show and gives trial controllers two helpers over
 * the view: a hit test that turns a throw into a miss, and the mapping of a feedback outcome to
 * the indicators and Submit.
 */
#include "kernel/trial/TrialView.h"

#include <algorithm>

namespace bl {

std::vector<std::string> StimulusPictureTexts(const NumberFormat& format) {
    std::vector<std::string> texts{kResetPictureText};
    for (int i = 0; i <= 320; ++i) {
        // Computed from i instead of by repeated adding, so rounding errors do not pile up: i = 0
        // gives -8, i = 160 about 0, i = 320 about 8.
        std::string text = ValueText(-8.0 + 0.05 * i, format);
        // The search includes the reset text at the front, so a scale text equal to it is not
        // listed again.
        if (std::find(texts.begin(), texts.end(), text) == texts.end()) {
            texts.push_back(std::move(text));
        }
    }
    return texts;
}

bool GuardedHitTest(TrialView& view, int32_t x, int32_t y) {
    try {
        return view.PointOverPicture(x, y);
    } catch (...) {
        return false;
    }
}

void ShowFeedback(TrialView& view, Feedback feedback) {
    switch (feedback) {
        case Feedback::Equal:
            view.SetVisible(Control::Red, true);
            view.SetVisible(Control::Green, true);
            view.SetEnabled(Control::Submit, true);
            break;
        case Feedback::Below:
            view.SetVisible(Control::Red, false);
            view.SetVisible(Control::Green, true);
            view.SetEnabled(Control::Submit, false);
            break;
        case Feedback::Above:
            view.SetVisible(Control::Green, false);
            view.SetVisible(Control::Red, true);
            view.SetEnabled(Control::Submit, false);
            break;
    }
}

}  // namespace bl
