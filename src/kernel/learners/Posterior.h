#pragma once

#include "kernel/learners/Natural.h"

#include <vector>

namespace bl {

// What a simulated participant believes about the hidden boundary: a probability for each of
// the 321 scale values -8.00, -7.95, ..., 8.00 being the boundary, updated by every answer
// with the trial's flip probability epsilon. Values are held by their index on the scale
// (0 for -8.00, 320 for 8.00), so that an answer at a value is taken at exactly that value.
//
// The belief is exact: epsilon is taken as the ratio its single text writes (the log's "0.05"
// is 1/20), and a value's weight (1 - epsilon)^a epsilon^b over the a answers it agrees with and
// the b it does not is held by its counts, so that every comparison of the belief's masses is
// decided in whole numbers and a tie is a tie, never a rounding's doing.
class Posterior {
  public:
    static constexpr int kValues = 321;
    static constexpr double kStep = 0.05;

    explicit Posterior(float epsilon);

    // An answer at the scale value of `index`: green means "at or below the boundary".
    void Update(int index, bool green);

    // The estimate, the lower median: the lowest value with at least half of the belief at or
    // below it. When exactly half lies at or below a value, that value, never the next.
    int MedianIndex() const { return median_; }
    double Median() const { return ValueAt(median_); }

    // Where bisection asks: the value whose chance of a green answer (the belief's mass at or
    // above it) is nearest one half; of values equally near, the one nearest the lower
    // median. It is the lower median m or the value above it (a query at m counts m's own
    // mass as green, so once the belief sits on m, asking there tells nearly nothing), and m
    // when the two are exactly as near.
    int BisectionIndex() const { return bisection_; }
    double Bisection() const { return ValueAt(bisection_); }

    static double ValueAt(int index) { return -8.0 + kStep * index; }
    // The index of the scale value nearest `value`, on the scale: a wheel value summed in
    // single precision lies within a hair of its scale value, never half a step away.
    static int IndexOf(double value);

    // coefficient * rho^rank, a part of a difference of two masses of the belief (see Decide).
    struct Term {
        int rank = 0;
        int coefficient = 0;
    };

  private:
    // Values from `first` up to the next stretch's first agree with the same number of answers,
    // and so share one weight.
    struct Stretch {
        int first = 0;
        int agreed = 0;
    };

    int CountOf(std::size_t stretch) const;
    // The sign of (mass at or below `index`) - (mass above it), with `index`'s own mass on
    // neither side when `ownMassApart`.
    int SideSign(int index, bool ownMassApart);
    void Decide();

    Natural truthful_;  // 1 - epsilon and epsilon, over one denominator
    Natural flipped_;
    NaturalPowers smallPowers_{Natural(1)};  // of the lesser of the two, and of the greater
    NaturalPowers bigPowers_{Natural(1)};
    int answers_ = 0;  // since the belief was last flat
    std::vector<Stretch> stretches_;
    std::vector<int> rank_;            // each stretch's power of the weight ratio (see Decide)
    std::vector<std::size_t> byRank_;  // the stretches, the heaviest first
    std::vector<Term> terms_;          // of the comparison under way
    int median_ = 0;
    int bisection_ = 0;
};

}  // namespace bl
