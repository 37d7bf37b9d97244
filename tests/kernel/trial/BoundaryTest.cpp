/*
 * Covers the decisions around an estimate: whether the current value counts as equal to it, where
 * it is stored, and whether a submission ends the trial. Estimates go into an EstimateTable by
 * zero-based index, and the stop rule reads them back together with the number of submissions,
 * Nmaxblock and delta. EndAfterSubmission names the reason for the end, which is then turned into
 * a key and a text.
 */
#include "kernel/trial/Boundary.h"

#include "kernel/trial/Stepping.h"

#include "KernelTestSupport.h"

#include <string>

#include <iomanip>
#include <vector>

using namespace bl;

namespace {

TEST(BoundaryFeedback, EqualWithinOneThousandth) {
    EXPECT_EQ(BoundaryFeedback(1.0f, 1.0009f), Feedback::Equal);
    // The outcome rests on single precision. 1.001f lies slightly more than 0.001 above 1.0f, so
    // this pair is Below, while 1.002f and 1.001f are slightly less than 0.001 apart and count as
    // equal.
    EXPECT_EQ(BoundaryFeedback(1.0f, 1.001f), Feedback::Below);
    EXPECT_EQ(BoundaryFeedback(1.002f, 1.001f), Feedback::Equal);
    // From an estimate of 1.25 reached by the wheel: one notch up is above, back is equal.
    float value = 0.0f;
    for (int i = 0; i < 25; ++i) {
        value = StepValue(120, value, 10);
    }
    const float estimate = value;
    EXPECT_EQ(BoundaryFeedback(StepValue(120, value, 10), estimate), Feedback::Above);
    // One notch up and one down need not restore the same bits, so an exact comparison could miss
    // the estimate. The tolerance absorbs that and is still far smaller than a step of 0.05.
    EXPECT_EQ(BoundaryFeedback(StepValue(-120, StepValue(120, value, 10), 10), estimate),
              Feedback::Equal);
    EXPECT_EQ(BoundaryFeedback(StepValue(-120, value, 10), estimate), Feedback::Below);
    EXPECT_EQ(BoundaryFeedback(0.0f, 0.0f), Feedback::Equal);
}

TEST(EstimateTable, EveryAccessIsBoundsChecked) {
    EstimateTable table;
    table.Set(0, 1.5f);
    // The table has 1000 entries, so 999 is the last valid index and negative values are ordinary
    // contents.
    table.Set(999, -2.0f);
    EXPECT_EQ(table.At(0), 1.5f);
    EXPECT_EQ(table.At(999), -2.0f);
    EXPECT_RUNTIME_ERROR(table.Set(1000, 0.0f), ErrorKind::SubscriptOutOfRange, "estimate 1000");
    EXPECT_RUNTIME_ERROR(table.At(-1), ErrorKind::SubscriptOutOfRange, "0 to 999");
}

struct StopCase {
    std::vector<float> estimates;
    double nmaxblock;
    float delta;
    // Needs one entry per estimate, since the test indexes it with the same i.
    std::vector<bool> stops;  // after each submission
    friend void PrintTo(const StopCase& c, std::ostream* out) {
        *out << std::setprecision(9) << "estimates";
        for (const float e : c.estimates) {
            *out << ' ' << e;
        }
        *out << " Nmaxblock " << c.nmaxblock << " delta " << c.delta;
    }
};

class StopRuleTest : public ::testing::TestWithParam<StopCase> {};

TEST_P(StopRuleTest, StopsAtNmaxblockOrOnStrictConvergence) {
    const StopCase& c = GetParam();
    EstimateTable table;
    for (std::size_t i = 0; i < c.estimates.size(); ++i) {
        // The estimate must be stored before the rule is asked. Submission i + 1 has its estimate
        // at index i, so the count passed is one more than the index just written.
        table.Set(static_cast<int>(i), c.estimates[i]);
        EXPECT_EQ(StopRuleHolds(static_cast<int16_t>(i + 1), c.nmaxblock, c.delta, table),
                  c.stops[i])
            << "after submission " << i + 1;
    }
}

// The spread is taken over the latest three estimates. For 0.5, 3.0, 3.1, 3.2 with delta 0.25, the
// third submission sees 3.1 - 0.5 = 2.6 and goes on; the fourth sees 3.2 - 3.0 = 0.2 and stops.
// The order within the three does not matter, as the cases with 2.0, 2.25 and 2.5 show.
INSTANTIATE_TEST_SUITE_P(
    Cases, StopRuleTest,
    ::testing::Values(
        StopCase{{1.0f}, 1, 0.0f, {true}},
        StopCase{{1.0f, 1.0f}, 10, 5.0f, {false, false}},                // never before the third
        StopCase{{2.0f, 2.5f, 2.25f}, 10, 0.5f, {false, false, false}},  // spread 0.5 exactly
        StopCase{{2.0f, 2.5f, 2.25f}, 10, 0.75f, {false, false, true}},
        StopCase{{2.25f, 2.0f, 2.5f}, 10, 0.75f, {false, false, true}},
        StopCase{{-5.0f, 5.0f, 0.0f}, 3, 0.1f, {false, false, true}},
        StopCase{{0.5f, 3.0f, 3.1f, 3.2f}, 10, 0.25f, {false, false, false, true}},
        StopCase{{1.0f, 1.1f, 1.2f}, 10, 0.25f, {false, false, true}},
        StopCase{{1.0f, 1.1f, 1.2f}, 10, 0.15f, {false, false, false}},
        StopCase{{1.0f, 1.5f, 1.25f}, 10, 0.5f, {false, false, false}},
        // Nmaxblock 0 leaves only convergence; delta 0 leaves only Nmaxblock.
        StopCase{{1.0f, 1.0f, 1.0f}, 0, 0.01f, {false, false, true}},
        StopCase{{1.0f, 1.0f, 1.0f, 1.0f}, 4, 0.0f, {false, false, false, true}},
        // Estimates as the wheel reaches them, drifted by single-precision steps: 1.00, 1.50
        // and 1.25 are 0.4999995 apart in singles, yet a spread of 0.5 is not below 0.5.
        StopCase{{1.00000012f, 1.49999964f, 1.24999988f}, 10, 0.5f, {false, false, false}},
        StopCase{{1.00000012f, 1.49999964f, 1.24999988f}, 10, 0.51f, {false, false, true}},
        StopCase{{1.0f, 1.29999995f, 1.1f}, 10, 0.3f, {false, false, false}},
        StopCase{{1.0f, 1.29999995f, 1.1f}, 10, 0.30001f, {false, false, true}},
        StopCase{{-8.0f, 8.0f, 0.0f}, 10, 1e30f, {false, false, true}}));

// One decision, one text for the run's messages, one key for trials.csv.
TEST(TrialEnd, NmaxblockComesBeforeConvergence) {
    EstimateTable table;
    for (int i = 0; i < 3; ++i) {
        table.Set(i, 1.5f);
    }
    // Both conditions hold here, as three equal estimates have a spread of 0, and Nmaxblock is the
    // reason reported.
    EXPECT_EQ(EndAfterSubmission(3, 3, 0.3f, table), TrialEnd::NmaxblockReached);
    EXPECT_EQ(EndAfterSubmission(3, 10, 0.3f, table), TrialEnd::Converged);
    EXPECT_EQ(EndAfterSubmission(2, 10, 0.3f, table), TrialEnd::Running);
    // A spread of 0 is not below a delta of 0, so even identical estimates do not converge.
    EXPECT_EQ(EndAfterSubmission(3, 10, 0.0f, table), TrialEnd::Running);
    // Running has no entry, being the one state checked here that is not an end.
    const std::pair<TrialEnd, const char*> keys[] = {{TrialEnd::NmaxblockReached, "nmaxblock"},
                                                     {TrialEnd::Converged, "stop_rule"},
                                                     {TrialEnd::ReplayRanOut, "replay_ran_out"},
                                                     {TrialEnd::ClosedEarly, "closed_early"}};
    for (const auto& [end, key] : keys) {
        EXPECT_EQ(std::string(TrialEndKey(end)), key);
        EXPECT_FALSE(std::string(TrialEndText(end)).empty()) << key;
    }
    EXPECT_EQ(std::string(TrialEndText(TrialEnd::Converged)), "estimates converged");
}

}  // namespace
