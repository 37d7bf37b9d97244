/*
 * Tests the conversion of counter ticks into whole milliseconds. TrialClock takes a reading at
 * Start, and ElapsedMs converts the ticks since then using the counter's frequency. A fake counter
 * with settable readings makes the results exact, and one test runs the clock without it.
 */
#include "kernel/trial/TrialClock.h"

#include "KernelTestSupport.h"

using namespace bl;

namespace {

class FakeCounter : public Counter {
  public:
    int64_t Frequency() override { return frequency; }
    int64_t Count() override { return count; }
    int64_t frequency = 10'000'000;
    int64_t count = 0;
};

class TimerTest : public ::testing::Test {
  protected:
    FakeCounter counter;
    // The clock keeps using this counter through the pointer, so changes to its fields show in the
    // next reading.
    TrialClock clock{&counter};
};

struct ClockCase {
    int64_t frequency;
    int64_t difference;
    int32_t ms;
    friend void PrintTo(const ClockCase& c, std::ostream* out) {
        *out << c.difference << " counts at " << c.frequency << " Hz are " << c.ms << " ms";
    }
};

class ClockTable : public TimerTest, public ::testing::WithParamInterface<ClockCase> {};

TEST_P(ClockTable, RoundsTwiceTiesToEven) {
    counter.frequency = GetParam().frequency;
    // A start far from zero shows that the difference counts, not the reading itself.
    counter.count = 1'000'000'007;
    clock.Start();
    counter.count += GetParam().difference;
    EXPECT_EQ(clock.ElapsedMs(), GetParam().ms);
}

// 12,345,000 counts at 10 MHz are 1234.5 ms, a tie that goes to the even 1234, and 1235.5 goes to
// 1236. The 3,579,545 Hz case is about 909.49995 ms: it is first rounded to 909.5 and then to 910,
// where a single rounding would give 909.
INSTANTIATE_TEST_SUITE_P(Examples, ClockTable,
                         ::testing::Values(ClockCase{10'000'000, 0, 0},
                                           ClockCase{10'000'000, 12'345'000, 1234},
                                           ClockCase{10'000'000, 12'355'000, 1236},
                                           ClockCase{10'000'000, 12'354'999, 1235},
                                           ClockCase{3'579'545, 3'255'596, 910},
                                           ClockCase{1'000'000'000, 499'999, 0},
                                           ClockCase{1'000'000'000, 1'500'000, 2}));

TEST_F(TimerTest, SecondStartRestartsFromZero) {
    clock.Start();
    counter.count += 50'000'000;
    EXPECT_EQ(clock.ElapsedMs(), 5000);
    clock.Start();
    EXPECT_EQ(clock.ElapsedMs(), 0);
    counter.count += 10'000;
    EXPECT_EQ(clock.ElapsedMs(), 1);
}

TEST_F(TimerTest, FailsOnZeroFrequencyAndPast31Bits) {
    EXPECT_RUNTIME_ERROR(MsFromCounts(5, 0), ErrorKind::DivisionByZero, "clock");
    // At 10,000 counts per millisecond this is the largest result a signed 32-bit integer holds;
    // one millisecond more overflows. The LL suffix keeps the multiplication itself in 64 bits.
    EXPECT_EQ(MsFromCounts(2'147'483'647LL * 10'000, 10'000'000), 2147483647);
    EXPECT_RUNTIME_ERROR(MsFromCounts(2'147'483'648LL * 10'000, 10'000'000), ErrorKind::Overflow,
                         "24.8 days");
}

TEST(SteadyTimer, StartsAtZeroAndNeverRunsBackwards) {
    TrialClock clock;
    clock.Start();
    const int32_t first = clock.ElapsedMs();
    EXPECT_EQ(first, 0);
    EXPECT_GE(clock.ElapsedMs(), first);
}

}  // namespace
