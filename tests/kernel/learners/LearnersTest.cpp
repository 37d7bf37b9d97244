#include "kernel/learners/AnswerLapses.h"
#include "kernel/learners/IdealLearner.h"
#include "kernel/learners/Posterior.h"

#include "ExactBelief.h"
#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <ostream>
#include <random>
#include <string>
#include <vector>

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

struct Answer {
    double value;
    bool green;
};

struct WorkedCase {
    const char* name;
    float epsilon;
    std::vector<Answer> answers;
    double median;
    double query;
};

void PrintTo(const WorkedCase& c, std::ostream* os) {
    *os << c.name;
}

class WorkedBeliefs : public ::testing::TestWithParam<WorkedCase> {};

// Beliefs worked out by hand: the estimate is the lower median, the query the value whose
// chance of green is nearest one half, the median itself on a tie.
TEST_P(WorkedBeliefs, EstimateAtTheLowerMedianAskWhereGreenIsEvenOdds) {
    const WorkedCase& c = GetParam();
    Posterior belief(c.epsilon);
    for (const Answer& a : c.answers) {
        belief.Update(Posterior::IndexOf(a.value), a.green);
    }
    EXPECT_EQ(belief.MedianIndex(), Posterior::IndexOf(c.median));
    EXPECT_EQ(belief.BisectionIndex(), Posterior::IndexOf(c.query));
}

INSTANTIATE_TEST_SUITE_P(
    ByHand, WorkedBeliefs,
    ::testing::Values(
        // 161 of 321 values at or above 0.00, 160 at or above 0.05: equally near, 0.00.
        WorkedCase{"flat belief", 0.1f, {}, 0.0, 0.0},
        // 2.35 and 2.40 left: asking 2.35 is green for certain, 2.40 an even chance.
        WorkedCase{"two values left", 0.0f, {{2.35, true}, {2.45, false}}, 2.35, 2.40},
        WorkedCase{"one value left", 0.0f, {{2.40, true}, {2.45, false}}, 2.40, 2.40},
        // 2.35, 2.40, 2.45: green at 2.40 is 2/3, at 2.45 1/3, equally near one half.
        WorkedCase{"three values left", 0.0f, {{2.35, true}, {2.50, false}}, 2.40, 2.40},
        // 2.35 ... 2.50: exactly half at or below 2.40, and green at 2.45 exactly one half.
        WorkedCase{"four values left", 0.0f, {{2.35, true}, {2.55, false}}, 2.40, 2.45},
        WorkedCase{"top of the scale", 0.0f, {{8.0, true}}, 8.0, 8.0},
        WorkedCase{"bottom of the scale", 0.0f, {{-7.95, false}}, -8.0, -8.0},
        // Every weight equal whatever the answers: the flat belief's median and query.
        WorkedCase{"coin flips", 0.5f, {{-3.0, true}, {2.0, false}, {5.0, true}}, 0.0, 0.0},
        // Green at -2.00, red at 2.05 (the scale's mirror image of each other): the belief is
        // symmetric about 0.00, where green is more than half; at 0.05 exactly as much less.
        WorkedCase{"mirrored answers", 0.1f, {{-2.0, true}, {2.05, false}}, 0.0, 0.0},
        // A wrong answer that rules out everything (epsilon 0): the flat belief again.
        WorkedCase{"ruled out", 0.0f, {{1.0, true}, {0.5, false}}, 0.0, 0.0}),
    test::RowName{});

struct TieCase {
    const char* name;
    const char* epsilon;       // as a script writes it
    bool ownQueries;           // the learner's own bisection queries, or drawn ones
    std::vector<int> queries;  // drawn from these indices (all when empty)
    bool randomAnswers;        // answers at random, or the oracle's against a drawn x
    int answers;
    int minTies;  // at least this many steps tie exactly
};

void PrintTo(const TieCase& c, std::ostream* os) {
    *os << c.name;
}

class ExactTies : public ::testing::TestWithParam<TieCase> {};

// After every answer, the median and the query are the exact rational belief's (worked out in
// the test from its definition, over the whole scale), on designs whose beliefs tie often.
TEST_P(ExactTies, MedianAndQueryAsTheExactRationalBelief) {
    const TieCase& c = GetParam();
    int ties = 0;
    for (uint64_t seed = 1; seed <= 4; ++seed) {
        std::mt19937_64 random(seed);
        const auto below = [&](std::size_t n) { return static_cast<int>(random() % n); };
        const int x = below(std::size_t{Posterior::kValues});
        const double epsilon = std::stod(c.epsilon);
        Posterior belief(static_cast<float>(epsilon));
        test::ExactBelief exact(c.epsilon);
        for (int n = 0; n < c.answers; ++n) {
            ASSERT_EQ(belief.MedianIndex(), exact.MedianIndex()) << "seed " << seed << ", " << n;
            ASSERT_EQ(belief.BisectionIndex(), exact.QueryIndex()) << "seed " << seed << ", " << n;
            ties += exact.Tied() ? 1 : 0;
            const int query = c.ownQueries ? belief.BisectionIndex()
                              : c.queries.empty()
                                  ? below(std::size_t{Posterior::kValues})
                                  : c.queries[static_cast<std::size_t>(below(c.queries.size()))];
            const bool truth = query <= x;
            const bool flipped = static_cast<double>(random() >> 11) * 0x1.0p-53 < epsilon;
            const bool green = c.randomAnswers ? random() % 2 == 0 : truth != flipped;
            belief.Update(query, green);
            exact.Answer(query, green);
        }
        EXPECT_EQ(belief.MedianIndex(), exact.MedianIndex()) << "seed " << seed;
        EXPECT_EQ(belief.BisectionIndex(), exact.QueryIndex()) << "seed " << seed;
    }
    EXPECT_GE(ties, c.minTies);
}

INSTANTIATE_TEST_SUITE_P(
    TieHeavy, ExactTies,
    ::testing::Values(TieCase{"noiseless bisection", "0", true, {}, false, 14, 20},
                      TieCase{"noiseless random queries", "0", false, {}, false, 30, 20},
                      TieCase{"noiseless contradictions", "0", false, {}, true, 30, 10},
                      TieCase{"coin flips", "0.5", false, {}, true, 20, 80},
                      TieCase{"uniform stretches", "0.2", false, {100, 160, 220}, true, 24, 4},
                      TieCase{"few values", "0.25", false, {158, 160, 162, 163}, true, 24, 4},
                      TieCase{"always wrong", "1", false, {}, false, 20, 10},
                      TieCase{"noisy bisection", "0.05", true, {}, false, 30, 0},
                      TieCase{"seven digits", "0.1234567", true, {}, false, 16, 0},
                      TieCase{"tiny epsilon", "0.000000000001", true, {}, false, 16, 0},
                      // Long runs, whose weights span many powers: near one half the lowest
                      // powers alone rarely settle a comparison.
                      TieCase{"long run", "0.3", true, {}, false, 80, 0},
                      TieCase{"long run near one half", "0.45", true, {}, false, 80, 0},
                      TieCase{"long run above one half", "0.7", true, {}, false, 60, 0}),
    test::RowName{});

// Mirrored answers at a noise level keep the belief symmetric about 0.00: the query ties
// after every pair, exactly, however many answers the weights hold.
TEST(ExactTies, MirroredPairsTieAtEveryPair) {
    std::mt19937_64 random(3);
    Posterior belief(0.1f);
    test::ExactBelief exact("0.1");
    for (int pair = 0; pair < 12; ++pair) {
        const int k = 1 + static_cast<int>(random() % 160);
        for (const auto& [index, green] : {std::pair{k, true}, std::pair{321 - k, false}}) {
            belief.Update(index, green);
            exact.Answer(index, green);
        }
        EXPECT_TRUE(exact.Tied()) << "pair " << pair;
        EXPECT_EQ(exact.QueryIndex(), 160) << "pair " << pair;
        EXPECT_EQ(belief.BisectionIndex(), 160) << "pair " << pair;
        EXPECT_EQ(belief.MedianIndex(), exact.MedianIndex()) << "pair " << pair;
    }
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

// Without noise, each answer halves the values left, to the grid's step: 321 values need 9
// answers (2^8 = 256 would not do for all), and then the estimate stays on the boundary.
TEST(IdealLearner, WithoutNoiseEveryBoundaryIsExactByTheNinthAnswer) {
    int offAfterEight = 0;
    for (int index = 0; index < Posterior::kValues; ++index) {
        const int x = -800 + 5 * index;
        for (const uint64_t seed : {1u, 2u, 11u}) {
            const std::vector<int> errors =
                IdealLearnerRun(IdealQueries::Bisection, x, 0.0, 1, 20, seed);
            ASSERT_EQ(errors.size(), 20u);
            for (std::size_t answers = 9; answers <= errors.size(); ++answers) {
                EXPECT_EQ(errors[answers - 1], 0)
                    << "x " << x << ", seed " << seed << ", after " << answers << " answers";
            }
            offAfterEight += errors[7] != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(offAfterEight, 0);
}

// A lapsing learner lets pass about the share of answers it is given, each draw apart from the
// others (no run of lapses longer than chance makes), the same from the same seed; with 0 none
// and with 1 every one.
TEST(AnswerLapses, LetPassTheirShareOfAnswers) {
    for (const double p : {0.0, 0.1, 0.5, 1.0}) {
        AnswerLapses lapses(p, 42);
        AnswerLapses again(p, 42);
        constexpr int kAnswers = 20000;
        int ignored = 0;
        int longest = 0;
        int run = 0;
        for (int i = 0; i < kAnswers; ++i) {
            const bool ignores = lapses.Ignores();
            ASSERT_EQ(ignores, again.Ignores()) << p;
            ignored += ignores ? 1 : 0;
            run = ignores ? run + 1 : 0;
            longest = std::max(longest, run);
        }
        // Within 5 standard deviations of the binomial share.
        const double sd = std::sqrt(kAnswers * p * (1.0 - p));
        EXPECT_NEAR(ignored, kAnswers * p, 5.0 * sd + 0.5) << p;
        if (p > 0.0 && p < 1.0) {
            EXPECT_LT(longest, 40) << p;
        }
    }
}

}  // namespace
