// Both trial controllers as a host without Qt runs them: a fake view, ticks delivered by hand,
// the log kept in memory. The desktop's tests hold the same trials through their windows and
// files; these hold that the kernel alone writes the same bytes.

#include "kernel/active/ActiveTrial.h"
#include "kernel/passive/PassiveTrial.h"

#include "FakeTicks.h"
#include "FakeView.h"
#include "KernelTestSupport.h"

#include <deque>
#include <string>

using namespace bl;

namespace {

// Drives each controller through its input methods and checks what reaches the view, the tick
// source and the log. The fixture owns those fakes, and Ports hands them to a trial local to the
// test body, so they outlive it. Time moves only by a test's own steps: clock.ms and the tick
// count advance separately, which makes every number in the expected logs predictable.
constexpr int kNotch = 120;

class ActiveTrialKernel : public ::testing::Test {
  protected:
    TrialPorts Ports(NumberFormat format = NumberFormat::English()) {
        return TrialPorts{view,
                          ticks,
                          &clock,
                          std::move(format),
                          [this] {
                              // With nothing queued the draw is a fixed 0.5, so a test that queues
                              // none stays deterministic and front() is not called on an empty
                              // deque.
                              const float r = draws.empty() ? 0.5f : draws.front();
                              if (!draws.empty()) {
                                  draws.pop_front();
                              }
                              return r;
                          },
                          {}};
    }
    // Sends one event per notch, so each gets its own scroll row; the sign gives the direction and
    // 0 sends nothing. FakeView ignores the position 5, 5 and answers from pointerOverPicture.
    void Wheel(ActiveTrial& trial, int notches) {
        for (int i = 0; i < std::abs(notches); ++i) {
            trial.MouseWheel(0, notches > 0 ? kNotch : -kNotch, 5, 5);
        }
    }

    test::FakeView view;
    test::FakeTicks ticks;
    test::ManualCounter clock;
    std::deque<float> draws;
    MemoryLogSink log;
};

TEST_F(ActiveTrialKernel, ATrialToItsStopRuleWritesTheLogByteForByte) {
    ActiveTrial trial(Ports());
    trial.StartTrial(ActiveTrialSettings{0.25f, 0.0f, 1, 2, 0.5f}, log);
    EXPECT_EQ(view.lastPicture(), "0.00");
    EXPECT_EQ(ticks.wakeEvery, ActiveTrial::kIdleWakeTicks);
    for (int block = 0; block < 2; ++block) {
        Wheel(trial, 3);
        clock.ms += 40;
        // One call delivers 40 ticks. Rows end with the tick count, then the clock's milliseconds;
        // both run on across blocks, so the second query is stamped 80 80.
        trial.Tick(40);
        trial.Query();  // 0.15 at x = 0.25 with no noise: green
        trial.Continue();
        // The value starts again from 0 after the query, so 5 notches reach 0.25 in the first
        // block and 6 reach 0.30 in the second.
        Wheel(trial, 5 + block);
        trial.SetBoundary();
        trial.Submit();
    }
    trial.Finish();
    EXPECT_EQ(trial.trialEnd(), TrialEnd::NmaxblockReached);
    EXPECT_EQ(view.ends, 1);
    EXPECT_TRUE(log.closed());
    EXPECT_EQ(log.text(),
              "start\r\nx 0.25\r\nepsilon 0\r\nNq 1\r\nNmaxblock 2\r\ndelta 0.5\r\n"
              "scroll 0.05 0 0\r\nscroll 0.10 0 0\r\nscroll 0.15 0 0\r\n"
              "query 0.15 0 40 40\r\n"
              "scroll 0.05 40 40\r\nscroll 0.10 40 40\r\nscroll 0.15 40 40\r\n"
              "scroll 0.20 40 40\r\nscroll 0.25 40 40\r\nboundary 0.25 40 40\r\nsubmit\r\n"
              "scroll 0.05 40 40\r\nscroll 0.10 40 40\r\nscroll 0.15 40 40\r\n"
              "query 0.15 0 80 80\r\n"
              "scroll 0.05 80 80\r\nscroll 0.10 80 80\r\nscroll 0.15 80 80\r\n"
              "scroll 0.20 80 80\r\nscroll 0.25 80 80\r\nscroll 0.30 80 80\r\n"
              "boundary 0.30 80 80\r\nsubmit\r\nend\r\n");
}

TEST_F(ActiveTrialKernel, ValueTextsFollowTheHostsNumberFormat) {
    // The comma and minus sign given here must appear in the picture text and in the log alike,
    // header included.
    ActiveTrial trial(Ports(NumberFormat{",", "-"}));
    trial.StartTrial(ActiveTrialSettings{0.5f, 0.1f, 3, 10, 0.3f}, log);
    Wheel(trial, -1);
    EXPECT_EQ(trial.valueText(), "-0,05");
    EXPECT_EQ(view.lastPicture(), "-0,05");
    EXPECT_NE(log.text().find("epsilon 0,1\r\n"), std::string::npos);
    EXPECT_NE(log.text().find("scroll -0,05 0 0\r\n"), std::string::npos);
}

class PassiveTrialKernel : public ActiveTrialKernel {};

TEST_F(PassiveTrialKernel, AReplayFromBytesIsPacedByItsTicks) {
    PassiveTrial trial(Ports());
    trial.Prepare();
    // The last two numbers of a replay row are its tick and its milliseconds; pacing follows the
    // tick, so the scroll row is due at tick 3, not 30.
    ReplayReader replay(
        "x 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
        "scroll 0.05 3 30\r\nquery 0.05 0 5 50\r\nboundary 0.05 6 60\r\nsubmit\r\nend\r\n",
        "r.txt");
    trial.Start(replay, log);
    EXPECT_TRUE(trial.started());
    EXPECT_TRUE(ticks.isEnabled());
    trial.Tick();
    // After tick 1 the row at tick 3 is 2 ticks away. FakeTicks only records the request, so the
    // test still delivers those ticks itself.
    EXPECT_EQ(ticks.lastSleep, 2);  // the first row is due at tick 3
    trial.Tick();
    trial.Tick();
    EXPECT_EQ(view.lastPicture(), "0.05");
    trial.Tick();
    trial.Tick();  // the answer, shown at tick 5
    EXPECT_TRUE(view.visible(Control::Green));
    EXPECT_FALSE(ticks.isEnabled());
    clock.ms = 700;
    trial.Continue();
    // Continue turns the ticks on again, and the controller turns them off once the replayed block
    // has played out; only then does the subject's own input follow.
    while (ticks.isEnabled()) {
        trial.Tick();
    }
    trial.MouseWheel(0, kNotch, 5, 5);
    trial.SetBoundary();
    trial.Submit();
    trial.Finish();
    EXPECT_EQ(trial.trialEnd(), TrialEnd::NmaxblockReached);
    // The replayed rows are not copied: after the header come only the subject's actions, stamped
    // with milliseconds and no tick count.
    EXPECT_EQ(log.text(),
              "start\r\nx 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
              "continue 700\r\nscroll 0.05 700\r\nboundary 0.05 700\r\n"
              "submit\r\nend\r\n");
}

TEST_F(PassiveTrialKernel, AReplayWithTooFewHeaderItemsNamesItself) {
    PassiveTrial trial(Ports());
    trial.Prepare();
    // Two of the five header items are present. The reader is built outside the expectation, so
    // the error has to come from Start.
    ReplayReader replay("x 0.5\r\nepsilon 0.1\r\n", "/lab/short.txt");
    EXPECT_RUNTIME_ERROR(trial.Start(replay, log), ErrorKind::InputPastEndOfFile,
                         "replay script /lab/short.txt ends after 2 items");
}

}  // namespace
