#include "kernel/trial/Oracle.h"

#include <chrono>
#include <cmath>
#include <cstdint>
#include <random>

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

OracleDraws SeededDraws(uint64_t seed) {
    return [generator = std::mt19937_64(seed)]() mutable {
        return static_cast<float>(generator() >> 40) * (1.0f / 16777216.0f);
    };
}

bool QueryLabel(float epsilon, float value, float x, const OracleDraws& draw) {
    // The value asked about is the one the subject sees and the log records: its two-decimal
    // value text. A wheel value summed in single precision lies a hair off it (21 steps of 0.05
    // up from 0 give 1.0500001), and compared as it is, a shown "1.05" would be above an x of
    // 1.05 and answered red; a value equal to x is at or below it.
    const auto shown = static_cast<float>(std::round(static_cast<double>(value) * 100.0) / 100.0);
    const float threshold = shown > x ? epsilon : 1.0f - epsilon;
    return draw() <= threshold;
}

}  // namespace bl
