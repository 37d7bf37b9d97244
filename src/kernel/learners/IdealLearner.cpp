#include "kernel/learners/IdealLearner.h"

#include "kernel/learners/Posterior.h"

#include <algorithm>
#include <cstdlib>
#include <random>

namespace bl {

namespace {

int HundredthsAt(int index) {
    return -800 + 5 * index;
}

}  // namespace

std::vector<int> IdealLearnerRun(IdealQueries queries, int xHundredths, double epsilon, int nq,
                                 int blocks, uint64_t seed) {
    std::mt19937_64 random(seed);
    const auto uniform = [&] { return static_cast<double>(random() >> 11) * 0x1.0p-53; };
    Posterior belief(static_cast<float>(epsilon));
    std::vector<int> errors;
    errors.reserve(static_cast<std::size_t>(std::max(blocks, 0)));
    for (int block = 0; block < blocks; ++block) {
        for (int answer = 0; answer < std::max(nq, 1); ++answer) {
            const int query = queries == IdealQueries::Bisection
                                  ? belief.BisectionIndex()
                                  : std::min(Posterior::kValues - 1,
                                             static_cast<int>(uniform() * Posterior::kValues));
            const bool truth = HundredthsAt(query) <= xHundredths;
            const bool flipped = uniform() < epsilon;
            belief.Update(query, truth != flipped);
        }
        errors.push_back(std::abs(HundredthsAt(belief.MedianIndex()) - xHundredths));
    }
    return errors;
}

}  // namespace bl
