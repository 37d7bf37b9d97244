#pragma once

#include <cstdint>

namespace bl {

// The third argument of Min3 and Max3 with this bit pattern (-999 as a single) is absent.
inline constexpr float kAbsentValue = -999.0f;

float Min3(float a, float b, float c);
float Max3(float a, float b, float c);

// One wheel call's step of the stimulus value: banded by the size of the rotation, guarded
// at +-7.99 and clamped to [-8, 8]. Both trial windows pass scale 10.
float StepValue(int32_t rotation, float value, int16_t scale);

}  // namespace bl
