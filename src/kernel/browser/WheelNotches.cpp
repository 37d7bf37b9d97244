#include "kernel/browser/WheelNotches.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <limits>
#include <utility>

namespace bl {

namespace {

// The share of a notch by which rounding (a browser's single-precision sums of merged events)
// may miss a whole one.
constexpr double kWhole = 1e-3;

double SmallestNotch(WheelUnit unit) {
    switch (unit) {
        case WheelUnit::Pixels:
            return WheelNotches::kSmallestNotchPixels;
        case WheelUnit::Lines:
            return WheelNotches::kSmallestNotchLines;
        case WheelUnit::Pages:
            return WheelNotches::kSmallestNotchPages;
        case WheelUnit::Eighths:
            break;
    }
    // Qt gives the notch: eighths are never a step to learn.
    return std::numeric_limits<double>::infinity();
}

double UsualNotch(WheelUnit unit) {
    switch (unit) {
        case WheelUnit::Pixels:
            return WheelNotches::kUsualNotchPixels;
        case WheelUnit::Lines:
            return WheelNotches::kUsualNotchLines;
        case WheelUnit::Pages:
            return WheelNotches::kUsualNotchPages;
        case WheelUnit::Eighths:
            break;
    }
    return WheelNotches::kNotchEighths;
}

// The greatest step of which both sizes are whole multiples, give or take `tolerance`: Euclid's
// algorithm on sizes that rounding has blurred. Sizes that share no step give a small number.
double CommonStep(double a, double b, double tolerance) {
    if (a < b) {
        std::swap(a, b);
    }
    while (b > tolerance) {
        double rest = std::fmod(a, b);
        if (rest > b - tolerance) {
            rest = 0.0;
        }
        a = b;
        b = rest;
    }
    return a;
}

bool IsWholeMultiple(double size, double notch) {
    const double times = std::round(size / notch);
    return times >= 1.0 && std::fabs(size - times * notch) <= kWhole * notch;
}

}  // namespace

int WheelNotches::Notches(int deltaMode, double deltaY, double timeMs) {
    if (deltaMode < 0 || deltaMode > 2) {
        return 0;
    }
    return Notches(static_cast<WheelUnit>(deltaMode), deltaY, timeMs);
}

int WheelNotches::Notches(WheelUnit unit, double delta, double timeMs) {
    if (!std::isfinite(delta) || delta == 0.0 || static_cast<int>(unit) < 0 ||
        static_cast<int>(unit) > static_cast<int>(WheelUnit::Eighths)) {
        return 0;
    }
    const int direction = delta > 0.0 ? 1 : -1;
    const double size = std::fabs(delta);
    const double smallest = SmallestNotch(unit);
    const bool sameRun =
        events_ > 0 && unit == unit_ && direction == direction_ && timeMs - lastMs_ <= kPauseMs;
    if (!sameRun) {
        unit_ = unit;
        direction_ = direction;
        sum_ = 0.0;
        counted_ = 0.0;
        events_ = 0;
        step_ = size >= smallest ? size : 0.0;
    } else if (step_ > 0.0) {
        const double step = size >= smallest ? CommonStep(step_, size, kWhole * smallest) : 0.0;
        step_ = step >= smallest ? step : 0.0;
    }
    lastMs_ = timeMs;
    ++events_;
    sum_ += size;
    const double whole = std::floor(sum_ / NotchOfRun(unit) + kWhole);
    if (!(whole > counted_)) {
        return 0;
    }
    const double owed = std::min(whole - counted_, static_cast<double>(kMostNotchesAnEvent));
    counted_ += owed;
    return -direction * static_cast<int>(owed);
}

double WheelNotches::NotchOfRun(WheelUnit unit) {
    double& learnt = learnt_[static_cast<std::size_t>(unit)];
    if (step_ == 0.0) {
        return learnt > 0.0 ? learnt : UsualNotch(unit);
    }
    if (learnt > 0.0 && IsWholeMultiple(step_, learnt)) {
        return learnt;
    }
    // One event may be a touchpad's big first delta; two that agree on a step are a wheel's.
    if (events_ >= 2) {
        learnt = step_;
    }
    return step_;
}

}  // namespace bl
