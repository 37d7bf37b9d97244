/*
 * Checks how a wheel rotation moves the stimulus value, and how Min3 and Max3 treat a missing
 * third number. StepValue picks a step size from the size of the rotation, takes the direction
 * from its sign and keeps the result within -8 to 8. Repeated steps add up in single precision, so
 * the tests compare exact floats in some places and the two-decimal ValueText in others.
 */
#include "kernel/trial/Stepping.h"

#include "kernel/common/NumberText.h"

#include "KernelTestSupport.h"

#include <set>
#include <string>

#include <bit>

using namespace bl;

namespace {

struct StepCase {
    int rotation;
    float from;
    float to;
    friend void PrintTo(const StepCase& c, std::ostream* out) {
        *out << "rotation " << c.rotation << " from " << c.from << " to " << c.to;
    }
};

class StepValueTest : public ::testing::TestWithParam<StepCase> {};

TEST_P(StepValueTest, StepsByBandGuardAndClamp) {
    const StepCase c = GetParam();
    EXPECT_EQ(StepValue(c.rotation, c.from, 10), c.to)
        << "rotation " << c.rotation << " from " << c.from;
}

// With scale 10, the pairs 149 and 150 and 299 and 300 pin two band edges exactly: the step grows
// from 0.05 to 0.1 at 150 and to 0.25 at 300. Rotation 0 returns the value unchanged, even at a
// limit.
INSTANTIATE_TEST_SUITE_P(
    Bands, StepValueTest,
    ::testing::Values(StepCase{120, 0, 0.05f}, StepCase{149, 0, 0.05f}, StepCase{150, 0, 0.1f},
                      StepCase{240, 0, 0.1f}, StepCase{299, 0, 0.1f}, StepCase{300, 0, 0.25f},
                      StepCase{360, 0, 0.25f}, StepCase{480, 0, 0.25f}, StepCase{500, 0, 0.5f},
                      StepCase{600, 0, 0.5f}, StepCase{720, 0, 0.5f}, StepCase{800, 0, 0.75f},
                      StepCase{840, 0, 0.75f}, StepCase{-120, 0, -0.05f}, StepCase{-150, 0, -0.1f},
                      StepCase{-480, 0, -0.25f}, StepCase{-800, 0, -0.75f}, StepCase{0, 3.5f, 3.5f},
                      StepCase{0, -8.0f, -8.0f}));

// 840 from 7.75 would reach 8.5 and is cut to 8. From 7.985 a notch would give 8.035 and is cut as
// well, but from 7.99 the value stays put. The guard looks at the direction, so 8.0 can still step
// down to 7.95.
INSTANTIATE_TEST_SUITE_P(
    Limits, StepValueTest,
    ::testing::Values(StepCase{840, 7.75f, 8.0f}, StepCase{120, 8.0f, 8.0f},
                      StepCase{-120, 8.0f, 7.95f}, StepCase{-840, -8.0f, -8.0f},
                      StepCase{-120, -7.95f, -8.0f},
                      // Above the guard the value stays; just below it, it clamps.
                      StepCase{120, 7.995f, 7.995f}, StepCase{120, 7.985f, 8.0f},
                      StepCase{120, 7.99f, 7.99f}, StepCase{-120, -7.99f, -7.99f}));

TEST(StepValue, SingleStepsDriftButKeepTheirValueText) {
    float value = 0.0f;
    for (int i = 0; i < 10; ++i) {
        value = StepValue(120, value, 10);
    }
    // Ten additions of 0.05f miss 0.5f slightly, so stepped values should be compared by text or
    // with a tolerance.
    EXPECT_EQ(value, 0.50000006f);
    EXPECT_EQ(ValueText(value, NumberFormat::English()), "0.50");

    value = 0.0f;
    for (int i = 0; i < 159; ++i) {
        value = StepValue(120, value, 10);
    }
    EXPECT_EQ(ValueText(value, NumberFormat::English()), "7.95");
    EXPECT_NE(value, 7.95f);
    EXPECT_EQ(StepValue(120, value, 10), 8.0f);  // notch 160 reaches 8 exactly

    const float downUp = StepValue(120, StepValue(-120, 0.0f, 10), 10);
    EXPECT_NE(downUp, 0.0f);
    EXPECT_NEAR(downUp, -7.45e-10, 1e-11);
    // The tiny negative remainder must print without a minus sign, or zero would have two texts.
    EXPECT_EQ(ValueText(downUp, NumberFormat::English()), "0.00");
}

TEST(StepValue, EveryValueReachableFromZeroHasOneOfThe321Texts) {
    std::set<std::string> texts;
    // Climbing from -8 to 8 in steps of 0.05 takes 320 notches and so passes 321 values. Each text
    // is stored before the step, which includes the starting value.
    float value = -8.0f;
    for (int i = 0; i <= 320; ++i) {
        texts.insert(ValueText(value, NumberFormat::English()));
        value = StepValue(120, value, 10);
    }
    EXPECT_EQ(texts.size(), 321);
    EXPECT_TRUE(texts.contains("-8.00"));
    EXPECT_TRUE(texts.contains("8.00"));
}

TEST(StepValue, ScaleProductsOverflowPast16Bits) {
    // The scale alone does not cause the failure: at 410 a rotation of 120 still gives 0.05, while
    // 30000 raises Overflow.
    EXPECT_EQ(StepValue(120, 0.0f, 410), 0.05f);
    EXPECT_RUNTIME_ERROR(StepValue(30000, 0.0f, 410), ErrorKind::Overflow, "410");
}

TEST(Min3Max3, MinusNineNineNineIsTheAbsentMarker) {
    EXPECT_EQ(Min3(1, 2, kAbsentValue), 1.0f);
    EXPECT_EQ(Max3(1, 2, kAbsentValue), 2.0f);
    EXPECT_EQ(Min3(2, 1, 0.5f), 0.5f);
    EXPECT_EQ(Max3(2, 1, 3), 3.0f);
    EXPECT_EQ(Min3(-5, -3, kAbsentValue), -5.0f);
    // If the marker took part as a number, -999 would win here as the largest of the three.
    EXPECT_EQ(Max3(-1000, -2000, kAbsentValue), -1000.0f);
    EXPECT_EQ(Min3(-5, -3, -999.0f), -5.0f);  // a real -999 in third place is absent too
    EXPECT_EQ(std::bit_cast<uint32_t>(kAbsentValue), 0xC479C000u);
}

}  // namespace
