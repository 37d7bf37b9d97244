// The leave-one-out median curves are those of the median over all the others, worked out
// anew for each group as the analysis once did (quadratic in the groups): the same values.

#include "core/study/AnalysisSupport.h"

#include <gtest/gtest.h>

#include <ostream>
#include <random>
#include <vector>

using namespace bl;
using namespace bl::analysis;

namespace {

// Each group's median curve without it, the median over all the others made anew.
std::vector<std::vector<std::pair<int, double>>> WithoutEachAnew(const CurveGroups& groups) {
    std::vector<std::vector<std::pair<int, double>>> curves;
    for (std::size_t left = 0; left < groups.of.size(); ++left) {
        std::vector<int> others;
        for (std::size_t g = 0; g < groups.of.size(); ++g) {
            if (g != left) {
                others.push_back(static_cast<int>(g));
            }
        }
        curves.push_back(MedianCurve(groups, others));
    }
    return curves;
}

struct LeaveOneOutCase {
    const char* name;
    int groups;
    int counts;  // answer counts 1..counts, each group estimating at every `every`-th
    int every;
    int errorsUpTo;  // errors drawn from 0 to this (hundredths): few values, many ties
    int repeatsAt;   // a group's estimates at one count: several, as a resample draws them
    uint64_t seed;
};

void PrintTo(const LeaveOneOutCase& c, std::ostream* os) {
    *os << c.name;
}

std::vector<CurvePoint> PointsOf(const LeaveOneOutCase& c) {
    std::mt19937_64 random(c.seed);
    std::vector<CurvePoint> points;
    for (int g = 0; g < c.groups; ++g) {
        // A group starts at a count of its own and may stop early: counts with few groups.
        const int from = 1 + static_cast<int>(random() % static_cast<uint64_t>(c.every));
        const int to = c.counts - static_cast<int>(random() % 3);
        for (int n = from; n <= to; n += c.every) {
            for (int k = 0; k < c.repeatsAt; ++k) {
                const auto error =
                    static_cast<int>(random() % static_cast<uint64_t>(c.errorsUpTo + 1) * 100 /
                                     static_cast<uint64_t>(n + 1));
                points.push_back({g, n, error - error % 5});
            }
        }
    }
    return points;
}

class LeaveOneOut : public ::testing::TestWithParam<LeaveOneOutCase> {};

TEST_P(LeaveOneOut, GivesTheCurvesOfAllTheOthers) {
    const CurveGroups groups = ByGroup(PointsOf(GetParam()));
    const auto linear = MedianCurvesWithoutEach(groups);
    const auto anew = WithoutEachAnew(groups);
    ASSERT_EQ(linear.size(), anew.size());
    std::size_t points = 0;
    for (std::size_t g = 0; g < anew.size(); ++g) {
        EXPECT_EQ(linear[g], anew[g]) << "without group " << g;
        points += anew[g].size();
    }
    EXPECT_GT(points, 0u);  // the fixture has curves above one step
}

INSTANTIATE_TEST_SUITE_P(Fixtures, LeaveOneOut,
                         ::testing::Values(LeaveOneOutCase{"two_groups", 2, 6, 1, 40, 1, 1},
                                           LeaveOneOutCase{"odd_groups_ties", 7, 10, 1, 8, 1, 2},
                                           LeaveOneOutCase{"even_groups_ties", 12, 10, 2, 8, 1, 3},
                                           LeaveOneOutCase{"counts_of_one_group", 5, 30, 7, 60, 1,
                                                           4},
                                           LeaveOneOutCase{"several_at_a_count", 9, 8, 1, 10, 3, 5},
                                           LeaveOneOutCase{"many_groups", 301, 20, 3, 200, 1, 6}),
                         [](const auto& p) { return std::string(p.param.name); });

}  // namespace
