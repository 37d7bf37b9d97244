#include "core/trial/TickSource.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <gtest/gtest.h>

using namespace bl;

namespace {

class TickSourceTest : public ::testing::Test {
  protected:
    void SetUp() override {
        source.SetClock([this] { return now * 1'000'000; });  // now in ms
        source.SetHandler([this] {
            ++ticks;
            if (ticks == stopAt) {
                source.SetEnabled(false);
            }
        });
    }
    TickSource source;
    int64_t now = 1000;
    int ticks = 0;
    int stopAt = -1;
};

TEST_F(TickSourceTest, DeliversOneTickPerElapsedMillisecond) {
    source.SetEnabled(true);
    source.Poll();
    EXPECT_EQ(ticks, 0);
    now += 1;
    source.Poll();
    EXPECT_EQ(ticks, 1);
    now += 37;  // a late timer event owes 37 ticks
    source.Poll();
    EXPECT_EQ(ticks, 38);
    source.Poll();
    EXPECT_EQ(ticks, 38);
}

TEST_F(TickSourceTest, StopsAtOnceWhenAHandlerDisablesIt) {
    stopAt = 5;
    source.SetEnabled(true);
    now += 20;
    source.Poll();
    EXPECT_EQ(ticks, 5);
    EXPECT_FALSE(source.isEnabled());
    now += 20;
    source.Poll();
    EXPECT_EQ(ticks, 5);
}

TEST_F(TickSourceTest, ANewPhaseOwesNothingForTheTimeItWasOff) {
    source.SetEnabled(true);
    now += 3;
    source.Poll();
    source.SetEnabled(false);
    now += 500;
    source.SetEnabled(true);
    source.Poll();
    EXPECT_EQ(ticks, 3);
    now += 2;
    source.Poll();
    EXPECT_EQ(ticks, 5);
}

// The timing report's longest stall leaves out the waits a replay intends: a sleep of 2000
// ticks until the next row is no stall, a late wake-up beyond it is.
TEST_F(TickSourceTest, TheLongestStallLeavesOutIntendedSleeps) {
    source.SetEnabled(true);
    now += 1;
    source.Poll();
    source.SleepFor(2000);
    now += 2000;
    source.Poll();
    EXPECT_DOUBLE_EQ(source.longestGapMs(), 1.0);
    now += 7;  // a wake-up 7 ms after the last tick, with nothing slept on purpose
    source.Poll();
    EXPECT_DOUBLE_EQ(source.longestGapMs(), 7.0);
    source.SleepFor(100);
    now += 112;  // 12 ms later than the sleep asked for
    source.Poll();
    EXPECT_DOUBLE_EQ(source.longestGapMs(), 13.0);
}

TEST(TickSourceRealTime, KeepsPaceWithTheClock) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    TickSource source;
    int ticks = 0;
    source.SetHandler([&] { ++ticks; });
    QElapsedTimer elapsed;
    elapsed.start();
    source.SetEnabled(true);
    while (elapsed.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    source.Poll();
    source.SetEnabled(false);
    // Ticks are whole milliseconds since enabling: never more, and at most a little fewer.
    EXPECT_LE(ticks, elapsed.elapsed());
    EXPECT_GE(ticks, 295);
}

// A source that need not wake every tick does not: on the real clock, a source waking every
// hour wakes not once in 300 ms, and the ticks are all there when it is polled.
TEST(TickSourceRealTime, ASourceThatNeedNotWakeSleeps) {
    int argc = 0;
    QCoreApplication app(argc, nullptr);
    TickSource eager;
    TickSource idle;
    int ticks = 0;
    idle.SetHandler([&] { ++ticks; });
    idle.SetWakeEvery(3'600'000);
    QElapsedTimer elapsed;
    elapsed.start();
    eager.SetEnabled(true);
    idle.SetEnabled(true);
    while (elapsed.elapsed() < 300) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    EXPECT_EQ(idle.wakeUps(), 0);
    EXPECT_EQ(ticks, 0);
    EXPECT_GE(eager.wakeUps(), 20);  // the every-tick source did wake, on the same loop
    idle.Poll();
    EXPECT_LE(ticks, elapsed.elapsed());
    EXPECT_GE(ticks, 299);
    EXPECT_LT(idle.longestGapMs(), 1.0);  // no wake-up was late: none was due
}

}  // namespace
