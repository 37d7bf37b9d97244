#pragma once

#include <cstdint>
#include <utility>
#include <vector>

namespace bl {

// How an ideal learner picks its queries: where its belief gives a green answer a chance
// nearest one half (noisy bisection on the grid, the best active learner: Posterior's
// Bisection), or uniformly over the scale's values (the passive learner of a random
// condition). Either way it is the exact Bayesian learner of Posterior, estimating at the
// lower median.
enum class IdealQueries { Bisection, Uniform };

// One run of an ideal learner on a boundary at `xHundredths` (hundredths of the scale), its
// answers flipped with `epsilon`, an estimate after every `nq` answers for `blocks` blocks:
// the absolute error of each estimate in hundredths of the scale. Everything on the scale's
// grid, the answers drawn from `seed`: the same arguments give the same errors.
std::vector<int> IdealLearnerRun(IdealQueries queries, int xHundredths, double epsilon, int nq,
                                 int blocks, uint64_t seed);
// The same run's answers in order: the index of each query on the scale, and whether the
// answer shown was green.
std::vector<std::pair<int, bool>> IdealLearnerAnswers(IdealQueries queries, int xHundredths,
                                                      double epsilon, int nq, int blocks,
                                                      uint64_t seed);

}  // namespace bl
