#pragma once

#include <cstdint>
#include <functional>

namespace bl {

// Where the oracle's uniform numbers in [0, 1) come from: one call per answer.
using OracleDraws = std::function<float()>;

// The oracle's answers where its host gives them (a page whose server keeps x and draws): the
// answer for the value queried, true for green. Set, it stands in for x and the draws.
using OracleAnswers = std::function<bool(float value)>;

// The noisy label oracle: true (green) for a value at or below x, false (red) above it,
// each answer flipped with probability epsilon. The value is taken as its value text shows it,
// to two decimals (a wheel value summed in single precision is a hair off the value shown);
// the comparison is in single precision. One draw per call.
bool QueryLabel(float epsilon, float value, float x, const OracleDraws& draw);

// The program's draws: a generator of its own, reseeded from the system clock before every
// draw.
OracleDraws ClockReseededDraws();

// The oracle's draws of a simulated run (the desktop's and the page's): uniform singles in
// [0, 1) from a seeded generator.
OracleDraws SeededDraws(uint64_t seed);

}  // namespace bl
