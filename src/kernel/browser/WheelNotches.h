#pragma once

#include <cstdint>

namespace bl {

// How a browser's wheel events become the trial's wheel notches (each one a wheel call of
// rotation 120 up or -120 down, as a desktop mouse sends it).
//
// - An event in lines or pages (deltaMode 1 or 2: Firefox's mouse wheel reports 3 lines a
//   notch) is one notch, whatever its size.
// - An event in pixels (deltaMode 0) of at least kMouseWheelPixels is one notch: a mouse
//   wheel (Chromium reports 100 pixels a notch on Linux, 120 on Windows, Safari 4 to 40 on
//   macOS when accelerated; those above 40 count as notches).
// - Smaller pixel events are a touchpad's or a smooth-scrolling wheel's: they are summed, and
//   every kTouchpadPixelsPerNotch summed give one notch; what is left over is kept for the
//   next event in the same direction. A turn of direction, or a pause of kTouchpadPauseMs
//   without events, starts the sum again.
// - Up (deltaY < 0, away from the subject) raises the value, as the desktop's wheel does.
class WheelNotches {
  public:
    static constexpr double kMouseWheelPixels = 40.0;
    static constexpr double kTouchpadPixelsPerNotch = 100.0;
    static constexpr double kTouchpadPauseMs = 500.0;

    // The notches of one wheel event, positive up; `timeMs` is its time stamp.
    int Notches(int deltaMode, double deltaY, double timeMs);

  private:
    double sum_ = 0.0;  // summed small pixel deltas, in the browser's sign (down positive)
    double lastSmallMs_ = -1.0e300;
};

}  // namespace bl
