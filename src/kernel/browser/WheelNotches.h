#pragma once

#include <array>
#include <cstddef>
#include <limits>

namespace bl {

// The unit of a wheel event's delta: a page's pixels, lines or pages (the DOM's deltaMode 0, 1,
// 2), or the desktop's eighths of a degree (Qt's angle delta, 120 a notch).
enum class WheelUnit { Pixels = 0, Lines = 1, Pages = 2, Eighths = 3 };

// How wheel events become the trial's wheel notches (each one a wheel call of rotation 120 up
// or -120 down, as a desktop mouse sends a notch), the page's and the desktop's alike. Every
// notch counts, however many of them an event brings:
//
// - A run is the events of one unit and one direction, each within kPauseMs of the one
//   before. A run's deltas are summed, and each whole notch in the sum is a notch as soon as
//   the sum holds it; what is left of a notch waits for the next event of the run. A turn of
//   direction, another unit, or a pause of kPauseMs starts a new run, and what was left is
//   dropped.
// - A run whose events are all whole multiples of one step of at least the unit's smallest
//   notch (40 pixels, 1 line, 1 page) is a wheel's: the step is the greatest such step of its
//   events. Its notch is the one learnt for the unit when the step is a whole multiple of that
//   one, and otherwise the step itself; and once two events of a run agree on a step that is no
//   multiple of the notch learnt, that step is the notch learnt (100 or 120 pixels, Firefox's
//   3 lines, Chromium's 80 pixels at a zoom of 150 %). So an event that merges k notches is
//   k notches.
// - A run whose events share no such step (a touchpad, a high-resolution wheel: pieces of a
//   notch, of any size) is summed by the notch learnt for the unit, or before one is by the
//   unit's usual notch (120 pixels, 3 lines, 1 page; 120 eighths, which Qt gives and which are
//   never learnt): the same distance gives the same notches whatever the speed.
// - Up (a negative delta, away from the subject) raises the value.
class WheelNotches {
  public:
    static constexpr double kPauseMs = 500.0;
    // The smallest delta that can be a wheel's whole notch, a unit at a time.
    static constexpr double kSmallestNotchPixels = 40.0;
    static constexpr double kSmallestNotchLines = 1.0;
    static constexpr double kSmallestNotchPages = 1.0;
    // The notch of a unit before one is learnt.
    static constexpr double kUsualNotchPixels = 120.0;
    static constexpr double kUsualNotchLines = 3.0;
    static constexpr double kUsualNotchPages = 1.0;
    static constexpr double kNotchEighths = 120.0;
    // No real event brings more; a larger delta is cut to it.
    static constexpr int kMostNotchesAnEvent = 10'000;

    // The notches of one event of a page, positive up: its deltaMode (an unknown one brings
    // none), its deltaY, and its time stamp in milliseconds.
    int Notches(int deltaMode, double deltaY, double timeMs);
    // The notches of one event in `unit`, positive up; `delta` has the page's sign (down
    // positive).
    int Notches(WheelUnit unit, double delta, double timeMs);

    // The notch learnt for a unit, 0 while none is.
    double learntNotch(WheelUnit unit) const { return learnt_[static_cast<std::size_t>(unit)]; }

  private:
    double NotchOfRun(WheelUnit unit);

    std::array<double, 4> learnt_{};
    // The run under way.
    WheelUnit unit_ = WheelUnit::Pixels;
    int direction_ = 0;  // 1 down, -1 up, 0 before the first event
    double lastMs_ = -std::numeric_limits<double>::infinity();
    double sum_ = 0.0;      // its deltas' sizes summed
    double counted_ = 0.0;  // the notches given for it so far
    double step_ = 0.0;     // the greatest step of its events, 0 when they share none
    int events_ = 0;
};

}  // namespace bl
