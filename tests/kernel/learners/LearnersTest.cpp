#include "kernel/learners/IdealLearner.h"
#include "kernel/learners/Posterior.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

TEST(Posterior, AnswersMoveTheMedianTowardTheBoundary) {
    Posterior belief(0.1f);
    EXPECT_EQ(belief.MedianIndex(), 160);          // 0.00, the middle of a flat belief
    belief.Update(Posterior::IndexOf(0.0), true);  // green at 0: the boundary lies at or above
    EXPECT_GT(belief.MedianIndex(), 160);
    belief.Update(Posterior::IndexOf(4.0), false);
    EXPECT_LT(belief.Median(), 4.0);
    EXPECT_EQ(Posterior::IndexOf(-8.0), 0);
    EXPECT_EQ(Posterior::IndexOf(8.0), 320);
    EXPECT_EQ(Posterior::IndexOf(1.0500001), 181);  // a wheel value a hair off its text
}

TEST(IdealLearner, TheSameArgumentsGiveTheSameErrors) {
    const auto run = [](IdealQueries queries, uint64_t seed) {
        return IdealLearnerRun(queries, 125, 0.1, 3, 10, seed);
    };
    EXPECT_EQ(run(IdealQueries::Bisection, 7), run(IdealQueries::Bisection, 7));
    EXPECT_EQ(run(IdealQueries::Bisection, 7).size(), 10u);
    // Without noise, bisection finds the boundary to the grid's step within 10 x 3 answers.
    const std::vector<int> exact = IdealLearnerRun(IdealQueries::Bisection, 125, 0.0, 3, 10, 1);
    EXPECT_LE(exact.back(), 5);
}

}  // namespace
