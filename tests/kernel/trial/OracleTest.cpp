#include "kernel/trial/Oracle.h"
#include "kernel/trial/Stepping.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

using namespace bl;

namespace {

// The oracle with a fixed draw `r`.
bool Label(float r, float epsilon, float value, float x) {
    return QueryLabel(epsilon, value, x, [r] { return r; });
}

TEST(Oracle, GreenWhenTheDrawIsAtMostTheThreshold) {
    // At or below x the threshold is 1 - epsilon, above it epsilon.
    EXPECT_TRUE(Label(0.9f, 0.1f, 1.5f, 1.5f));  // value equal to x counts as below
    EXPECT_FALSE(Label(0.91f, 0.1f, 1.45f, 1.5f));
    EXPECT_TRUE(Label(0.1f, 0.1f, 1.55f, 1.5f));
    EXPECT_FALSE(Label(0.1000001f, 0.1f, 1.55f, 1.5f));
}

// Every value the wheel reaches, summed step by step in single precision as the trial sums it,
// is answered as the value shown: at x (however far the sum has drifted) green, one step above
// red. Before this rule, 21 steps up gave 1.0500001 > 1.05: a shown "1.05" answered red.
TEST(Oracle, TheValueShownIsTheValueAnswered) {
    int drifted = 0;
    for (const int direction : {120, -120}) {
        float value = 0.0f;
        for (int step = 1; step <= 160; ++step) {
            value = StepValue(direction, value, 10);
            const double shown = std::round(static_cast<double>(value) * 100.0) / 100.0;
            const float x = static_cast<float>(shown);
            drifted += value != x ? 1 : 0;
            EXPECT_TRUE(Label(0.5f, 0.0f, value, x)) << "at x " << shown;
            const float above = static_cast<float>(shown + 0.05);
            EXPECT_FALSE(Label(0.5f, 0.0f, above, x)) << "one step above x " << shown;
        }
    }
    EXPECT_GT(drifted, 50);  // the sums do drift off the values shown
}

TEST(Oracle, EdgesOfEpsilon) {
    EXPECT_TRUE(Label(0.9999999f, 0.0f, -3.0f, 0.0f));
    EXPECT_FALSE(Label(0.9999999f, 0.0f, 3.0f, 0.0f));
    EXPECT_TRUE(Label(0.9999999f, 1.0f, 3.0f, 0.0f));
    EXPECT_FALSE(Label(0.9999999f, 1.0f, -3.0f, 0.0f));
    // a draw of exactly 0 is always green
    EXPECT_TRUE(Label(0.0f, 0.0f, 3.0f, 0.0f));
    EXPECT_TRUE(Label(0.0f, 1.0f, -3.0f, 0.0f));
    EXPECT_TRUE(Label(0.5f, 0.5f, 3.0f, 0.0f));
    EXPECT_TRUE(Label(0.5f, 0.5f, -3.0f, 0.0f));
}

TEST(Oracle, ClockReseededDrawsAreUniformAndIndependent) {
    const OracleDraws draw = ClockReseededDraws();
    // Many queries within the same clock tick must not repeat one draw.
    std::vector<float> draws;
    for (int i = 0; i < 1000; ++i) {
        const float r = draw();
        ASSERT_GE(r, 0.0f);
        ASSERT_LT(r, 1.0f);
        draws.push_back(r);
    }
    int repeats = 0;
    for (std::size_t i = 1; i < draws.size(); ++i) {
        repeats += draws[i] == draws[i - 1];
    }
    EXPECT_LT(repeats, 3);

    const int n = 20000;
    int greenBelow = 0;
    int greenAbove = 0;
    for (int i = 0; i < n; ++i) {
        greenBelow += QueryLabel(0.1f, 1.45f, 1.5f, draw);
        greenAbove += QueryLabel(0.1f, 1.55f, 1.5f, draw);
    }
    // About 90 % and 10 % green; six standard deviations (0.0127) of slack.
    EXPECT_NEAR(static_cast<double>(greenBelow) / n, 0.9, 0.0127);
    EXPECT_NEAR(static_cast<double>(greenAbove) / n, 0.1, 0.0127);
}

}  // namespace
