#pragma once

#include <QString>

#include <array>
#include <cstdint>

namespace bl {

// A trial's boundary estimates, indices 0 to 999; every access is bounds-checked.
class EstimateTable {
  public:
    static constexpr int kSize = 1000;

    float At(int index) const;
    void Set(int index, float value);

  private:
    void Check(int index) const;
    std::array<float, kSize> entries_{};
};

enum class Feedback { Equal, Below, Above };

// Where the stimulus value lies against the set estimate: equal when their difference,
// rounded to single precision, is below 0.001 in magnitude.
Feedback BoundaryFeedback(float value, float estimate);

// After the count-th submission: the trial stops when count equals Nmaxblock or, from the
// third estimate on, when the spread of the last three (as their value texts show them) is
// strictly below delta.
bool StopRuleHolds(int16_t count, double nmaxblock, float delta, const EstimateTable& estimates);

}  // namespace bl
