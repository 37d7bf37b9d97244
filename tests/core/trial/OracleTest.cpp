#include "core/trial/Oracle.h"

#include <gtest/gtest.h>

#include <vector>

using namespace bl;

namespace {

class OracleTest : public ::testing::Test {
  protected:
    void TearDown() override { SetOracleDraws({}); }
    void Draw(float r) {
        SetOracleDraws([r] { return r; });
    }
};

TEST_F(OracleTest, GreenWhenTheDrawIsAtMostTheThreshold) {
    // At or below x the threshold is 1 - epsilon, above it epsilon.
    Draw(0.9f);
    EXPECT_TRUE(QueryLabel(0.1f, 1.5f, 1.5f));  // value equal to x counts as below
    Draw(0.91f);
    EXPECT_FALSE(QueryLabel(0.1f, 1.45f, 1.5f));
    Draw(0.1f);
    EXPECT_TRUE(QueryLabel(0.1f, 1.55f, 1.5f));
    Draw(0.1000001f);
    EXPECT_FALSE(QueryLabel(0.1f, 1.55f, 1.5f));
}

TEST_F(OracleTest, EdgesOfEpsilon) {
    Draw(0.9999999f);
    EXPECT_TRUE(QueryLabel(0.0f, -3.0f, 0.0f));
    EXPECT_FALSE(QueryLabel(0.0f, 3.0f, 0.0f));
    EXPECT_TRUE(QueryLabel(1.0f, 3.0f, 0.0f));
    EXPECT_FALSE(QueryLabel(1.0f, -3.0f, 0.0f));
    Draw(0.0f);  // a draw of exactly 0 is always green
    EXPECT_TRUE(QueryLabel(0.0f, 3.0f, 0.0f));
    EXPECT_TRUE(QueryLabel(1.0f, -3.0f, 0.0f));
    Draw(0.5f);
    EXPECT_TRUE(QueryLabel(0.5f, 3.0f, 0.0f));
    EXPECT_TRUE(QueryLabel(0.5f, -3.0f, 0.0f));
}

TEST_F(OracleTest, ClockReseededDrawsAreUniformAndIndependent) {
    // Many queries within the same clock tick must not repeat one draw.
    std::vector<float> draws;
    for (int i = 0; i < 1000; ++i) {
        const float r = ClockReseededDraw();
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
        greenBelow += QueryLabel(0.1f, 1.45f, 1.5f);
        greenAbove += QueryLabel(0.1f, 1.55f, 1.5f);
    }
    // About 90 % and 10 % green; six standard deviations (0.0127) of slack.
    EXPECT_NEAR(static_cast<double>(greenBelow) / n, 0.9, 0.0127);
    EXPECT_NEAR(static_cast<double>(greenAbove) / n, 0.1, 0.0127);
}

}  // namespace
