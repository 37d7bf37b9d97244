#include "core/trial/Oracle.h"

#include <chrono>
#include <cstdint>

namespace bl {

namespace {

std::function<float()> drawOverride;
uint64_t generatorState = 0x9E3779B97F4A7C15ULL;

uint64_t SplitMix64(uint64_t& state) {
    state += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

}  // namespace

float ClockReseededDraw() {
    // The clock reading is mixed into the state rather than replacing it, so two queries
    // within one tick of the clock still get independent draws.
    const auto now =
        static_cast<uint64_t>(std::chrono::system_clock::now().time_since_epoch().count());
    uint64_t mix = now;
    generatorState ^= SplitMix64(mix);
    const uint64_t bits = SplitMix64(generatorState);
    // 24 random bits: every draw is a single in [0, 1), exactly.
    return static_cast<float>(bits >> 40) * (1.0f / 16777216.0f);
}

void SetOracleDraws(std::function<float()> draw) {
    drawOverride = std::move(draw);
}

bool QueryLabel(float epsilon, float value, float x) {
    const float threshold = value > x ? epsilon : 1.0f - epsilon;
    const float r = drawOverride ? drawOverride() : ClockReseededDraw();
    return r <= threshold;
}

}  // namespace bl
