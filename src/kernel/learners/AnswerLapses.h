#pragma once

#include <cstdint>

namespace bl {

// Which answers a lapsing learner lets pass without learning from them: each one with
// probability `p`, whatever the others did. Its draws come from a generator of its own
// (SplitMix64 of `seed`), so a learner's other draws are the same with or without lapses, and
// with `p` 0 nothing is drawn at all.
class AnswerLapses {
  public:
    AnswerLapses(double p, uint64_t seed) : p_(p), state_(seed) {}

    double p() const { return p_; }
    // Whether the next answer is let pass.
    bool Ignores();

  private:
    double p_ = 0.0;
    uint64_t state_ = 0;
};

}  // namespace bl
