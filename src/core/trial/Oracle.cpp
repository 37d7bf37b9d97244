#include "core/trial/Oracle.h"

#include <chrono>
#include <cstdint>

namespace bl {

namespace {

uint64_t SplitMix64(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

OracleDraws ClockReseededDraws() {
    return [state = uint64_t{0x9E3779B97F4A7C15ULL}]() mutable {
        // The clock reading is mixed into the state rather than replacing it, so two queries
        // within one tick of the clock still get independent draws.
        uint64_t mix =
            static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
        state ^= SplitMix64(mix);
        const uint64_t bits = SplitMix64(state);
        // 24 random bits: every draw is a single in [0, 1), exactly.
        return static_cast<float>(bits >> 40) * (1.0f / 16777216.0f);
    };
}

bool QueryLabel(float epsilon, float value, float x, const OracleDraws& draw) {
    const float threshold = value > x ? epsilon : 1.0f - epsilon;
    return draw() <= threshold;
}

}  // namespace bl
