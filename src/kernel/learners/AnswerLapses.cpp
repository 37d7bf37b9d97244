#include "kernel/learners/AnswerLapses.h"

namespace bl {

bool AnswerLapses::Ignores() {
    if (!(p_ > 0.0)) {
        return false;
    }
    state_ += 0x9E3779B97F4A7C15ULL;
    uint64_t z = state_;
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    z ^= z >> 31;
    // 53 random bits: a uniform draw in [0, 1), the same on every platform.
    return static_cast<double>(z >> 11) * (1.0 / 9007199254740992.0) < p_;
}

}  // namespace bl
