#pragma once

#include <functional>

namespace bl {

// The noisy label oracle: true (green) for a value at or below x, false (red) above it,
// each answer flipped with probability epsilon. One uniform draw per call; the generator is
// reseeded from the system clock before every draw.
bool QueryLabel(float epsilon, float value, float x);

// Replaces the draws (tests): each call of `draw` gives the next r in [0, 1).
// An empty function restores the clock-reseeded generator.
void SetOracleDraws(std::function<float()> draw);

// The default generator's next draw, reseeded from the clock first.
float ClockReseededDraw();

}  // namespace bl
