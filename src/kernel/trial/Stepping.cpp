/*
 * Turns one wheel rotation into a bounded change of the stimulus value. The size of the rotation
 * picks a step through scaled band limits, the step is added or subtracted in double precision,
 * and the three-way minimum or maximum clamps the result, with its third argument marked absent.
 */
#include "kernel/trial/Stepping.h"

#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"

#include <cstdint>
#include <cstring>
#include <limits>

namespace bl {

namespace {

bool IsAbsent(float c) {
    // Bit for bit (std::bit_cast is missing from the WebAssembly build's libc++).
    uint32_t bits = 0;
    uint32_t absentBits = 0;
    std::memcpy(&bits, &c, sizeof bits);
    std::memcpy(&absentBits, &kAbsentValue, sizeof absentBits);
    return bits == absentBits;
}

int16_t Product16(int factor, int16_t scale) {
    // Multiplied as int, so the range can be checked before narrowing: factor 80 fits with scale
    // 409 (32720) but throws with 410 (32800).
    const int product = factor * scale;
    if (product < std::numeric_limits<int16_t>::min() ||
        product > std::numeric_limits<int16_t>::max()) {
        throw RuntimeError(ErrorKind::Overflow, Cat("the wheel step band ", factor, " x scale ",
                                                    scale, " does not fit 16 bits."));
    }
    return static_cast<int16_t>(product);
}

}  // namespace

float Min3(float a, float b, float c) {
    float m = a < b ? a : b;
    // Without the absence test the marker -999 would be the smallest number and win every clamp at
    // 8.
    if (!IsAbsent(c) && c < m) {
        m = c;
    }
    return m;
}

float Max3(float a, float b, float c) {
    float m = a > b ? a : b;
    if (!IsAbsent(c) && c > m) {
        m = c;
    }
    return m;
}

float StepValue(int32_t rotation, float value, int16_t scale) {
    constexpr float kGuard = 7.99f;
    // From 7.98 a step of 0.75 gives 8.73 and is clamped to 8; at 8 the guard refuses further
    // upward steps, while downward ones still work.
    if (value < kGuard && rotation > 0) {
        double step = 0.75;
        // With scale 10 the limits are 150, 300, 500 and 800. Each limit belongs to the larger
        // step: 149 moves 0.05, 150 moves 0.1, and 800 or more moves 0.75.
        if (rotation < Product16(15, scale)) {
            step = 0.05;
        } else if (rotation < Product16(30, scale)) {
            step = 0.1;
        } else if (rotation < Product16(50, scale)) {
            step = 0.25;
        } else if (rotation < Product16(80, scale)) {
            step = 0.5;
        }
        const float stepped = static_cast<float>(static_cast<double>(value) + step);
        return Min3(stepped, 8.0f, kAbsentValue);
    }
    if (value > -kGuard && rotation < 0) {
        double step = 0.75;
        // Mirrors the upward bands, so -150 also moves 0.1.
        if (rotation > -Product16(15, scale)) {
            step = 0.05;
        } else if (rotation > -Product16(30, scale)) {
            step = 0.1;
        } else if (rotation > -Product16(50, scale)) {
            step = 0.25;
        } else if (rotation > -Product16(80, scale)) {
            step = 0.5;
        }
        const float stepped = static_cast<float>(static_cast<double>(value) - step);
        return Max3(stepped, -8.0f, kAbsentValue);
    }
    // Reached by a zero rotation, or by one pushing outward at or beyond the guard.
    return value;
}

}  // namespace bl
