/*
 * Turns browser wheel events into whole notches, carrying small pixel movements over between
 * calls.
 */
#include "kernel/browser/WheelNotches.h"

#include <cmath>

namespace bl {

int WheelNotches::Notches(int deltaMode, double deltaY, double timeMs) {
    if (!std::isfinite(deltaY) || deltaY == 0.0) {
        return 0;
    }
    const int up = deltaY < 0.0 ? 1 : -1;
    if (deltaMode != 0 || std::fabs(deltaY) >= kMouseWheelPixels) {
        sum_ = 0.0;
        return up;
    }
    const bool turned = (sum_ < 0.0 && deltaY > 0.0) || (sum_ > 0.0 && deltaY < 0.0);
    // Written as a negated comparison so that a NaN time also restarts the sum.
    if (turned || !(timeMs - lastSmallMs_ <= kTouchpadPauseMs)) {
        sum_ = 0.0;
    }
    lastSmallMs_ = timeMs;
    sum_ += deltaY;
    // Truncates toward zero: a sum of -130 returns 1 notch up and keeps -30.
    const double whole = std::trunc(sum_ / kTouchpadPixelsPerNotch);
    sum_ -= whole * kTouchpadPixelsPerNotch;
    return -static_cast<int>(whole);
}

}  // namespace bl
