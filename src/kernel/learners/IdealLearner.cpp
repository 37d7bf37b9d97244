/*
 * Simulates an exact Bayesian learner on one boundary, to give a yardstick of its errors or the
 * list of its answers. Both public functions go through the same Run, which picks a query, draws a
 * noisy answer, updates the belief and takes an estimate at each block's end. The belief carries
 * over from block to block.
 */
#include "kernel/learners/IdealLearner.h"

#include "kernel/learners/Posterior.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace bl {

namespace {

// Steps of 0.05 from -8.00: index 0 gives -800, 160 gives 0 and 161 gives 5.
int HundredthsAt(int index) {
    return -800 + 5 * index;
}

// A run, its errors by block and its answers, as far as they are asked for.
void Run(IdealQueries queries, int xHundredths, double epsilon, int nq, int blocks, uint64_t seed,
         std::vector<int>* errors, std::vector<std::pair<int, bool>>* answers) {
    std::mt19937_64 random(seed);
    // The top 53 bits scaled to [0, 1), done by hand because the standard library's distributions
    // may differ between implementations, while the engine's numbers do not.
    const auto uniform = [&] { return static_cast<double>(random() >> 11) * 0x1.0p-53; };
    Posterior belief(static_cast<float>(epsilon));
    for (int block = 0; block < blocks; ++block) {
        // An nq of 0 or less still takes one answer a block.
        for (int answer = 0; answer < std::max(nq, 1); ++answer) {
            const int query = queries == IdealQueries::Bisection
                                  ? belief.BisectionIndex()
                                  : std::min(Posterior::kValues - 1,
                                             static_cast<int>(uniform() * Posterior::kValues));
            const bool truth = HundredthsAt(query) <= xHundredths;
            // Drawn for every answer, even with epsilon 0, so a seed's uniform queries stay the
            // same whatever epsilon is.
            const bool flipped = uniform() < epsilon;
            belief.Update(query, truth != flipped);
            if (answers != nullptr) {
                answers->emplace_back(query, truth != flipped);
            }
        }
        if (errors != nullptr) {
            errors->push_back(std::abs(HundredthsAt(belief.MedianIndex()) - xHundredths));
        }
    }
}

}  // namespace

std::vector<int> IdealLearnerRun(IdealQueries queries, int xHundredths, double epsilon, int nq,
                                 int blocks, uint64_t seed) {
    std::vector<int> errors;
    // A negative count would turn into a huge size here, hence the max.
    errors.reserve(static_cast<std::size_t>(std::max(blocks, 0)));
    Run(queries, xHundredths, epsilon, nq, blocks, seed, &errors, nullptr);
    return errors;
}

std::vector<std::pair<int, bool>> IdealLearnerAnswers(IdealQueries queries, int xHundredths,
                                                      double epsilon, int nq, int blocks,
                                                      uint64_t seed) {
    std::vector<std::pair<int, bool>> answers;
    Run(queries, xHundredths, epsilon, nq, blocks, seed, nullptr, &answers);
    return answers;
}

}  // namespace bl
