// The hosted trial's one interface over both kinds: each case drives a trial by its controls
// alone, as every host does, and holds what a host reads back and the order in which the trial
// opens its log and reads its replay.

#include "kernel/hosted/HostedTrial.h"

#include "FakeTicks.h"
#include "FakeView.h"

#include <gtest/gtest.h>
#include <ostream>

#include <string>
#include <vector>

using namespace bl;

namespace {

// A log sink and a replay that write down, in order, what the trial asks of them.
struct Journal {
    // One list shared by the log and the replay, so that the order between the two can be checked,
    // not just the order within each.
    std::vector<std::string> steps;
};

// Opening is only noted, while lines still go to the memory sink, which counts them.
class JournalLog : public MemoryLogSink {
  public:
    explicit JournalLog(Journal& journal) : journal_(journal) {}
    void Open() override { journal_.steps.push_back("open log"); }
    void AppendLine(std::string_view line) override {
        // Must be tested before the line is passed on, while the count is still 0; this way only
        // the first line is noted, not every one.
        if (linesWritten() == 0) {
            journal_.steps.push_back("first line");
        }
        MemoryLogSink::AppendLine(line);
    }

  private:
    Journal& journal_;
};

// Holding and releasing are only noted; reading is noted and then done by the base class from the
// bytes in memory.
class JournalReplay : public ReplayBytes {
  public:
    JournalReplay(Journal& journal, std::string bytes)
        : ReplayBytes(std::move(bytes), "replay"), journal_(journal) {}
    void Hold() override { journal_.steps.push_back("hold replay"); }
    ReplayReader Open() override {
        journal_.steps.push_back("read replay");
        return ReplayBytes::Open();
    }
    void Release() noexcept override { journal_.steps.push_back("release replay"); }

  private:
    Journal& journal_;
};

// One input: a click, a wheel notch (+1 or -1) or ticks.
struct Input {
    // Decides which other field counts: control for a click, amount for a notch or ticks. The
    // helpers below fill the unused one with a placeholder.
    enum class Kind { Click, Notch, Ticks } kind;
    Control control = Control::Start;
    int amount = 0;
};
Input ClickOn(Control control) {
    return {Input::Kind::Click, control, 0};
}
Input Notch(int direction) {
    return {Input::Kind::Notch, Control::Start, direction};
}
Input TicksOf(int ticks) {
    return {Input::Kind::Ticks, Control::Start, ticks};
}

// A recording of one round: its boundary, 0.05, is the estimate the full passive row expects.
const char* const kReplay =
    "x 0.25\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.5\r\n"
    "scroll 0.05 2 2\r\nquery 0.05 0 4 4\r\nboundary 0.05 6 6\r\nsubmit\r\nend\r\n";

// Filled by position, so a new field must go into every row of kCases at the same place.
struct Case {
    const char* name;
    friend void PrintTo(const Case& row, std::ostream* out) { *out << row.name; }
    TrialKind kind;
    std::vector<Input> inputs;
    const char* caption;  // of the design the host draws
    bool ticksOnlyCount;
    std::vector<std::string> steps;  // the log's and the replay's, in order
    std::vector<float> estimates;
    TrialEnd end;
    int answers;
};

// The active row expects no replay step, although the test hands every trial a replay. The full
// passive row mixes in an early Hatch and a second Start, yet must still end on the recording's
// estimate. The last row stops after 2 ticks: no estimate, no answer and an end still Running, but
// its replay must be released all the same.
const Case kCases[] = {
    {"AnActiveTrialRunsByItsControlsAndOpensItsLogAtItsFirstLine",
     TrialKind::Active,
     {ClickOn(Control::Start), Notch(1), TicksOf(5), ClickOn(Control::Hatch),
      ClickOn(Control::Continue), Notch(1), Notch(1), ClickOn(Control::SetBoundary),
      ClickOn(Control::Submit)},
     "Active",
     true,
     {"open log", "first line"},
     {0.1f},
     TrialEnd::NmaxblockReached,
     1},
    {"APassiveTrialHoldsItsReplayOpensItsLogThenReadsTheReplay",
     TrialKind::Passive,
     {ClickOn(Control::Hatch), ClickOn(Control::Start), ClickOn(Control::Start), TicksOf(4),
      ClickOn(Control::Continue), TicksOf(20), Notch(1), ClickOn(Control::SetBoundary),
      ClickOn(Control::Submit)},
     "Passive",
     false,
     {"hold replay", "open log", "read replay", "first line", "release replay"},
     {0.05f},
     TrialEnd::NmaxblockReached,
     1},
    {"ATrialClosedBeforeItsEndIsStillRunning",
     TrialKind::Passive,
     {ClickOn(Control::Start), TicksOf(2)},
     "Passive",
     false,
     {"hold replay", "open log", "read replay", "first line", "release replay"},
     {},
     TrialEnd::Running,
     0},
};

class HostedTrialCases : public ::testing::TestWithParam<Case> {};

TEST_P(HostedTrialCases, OneInterfaceOverBothKinds) {
    const Case& c = GetParam();
    // Declared before the log and the replay, which keep references to it, and so destroyed after
    // them.
    Journal journal;
    JournalLog log(journal);
    JournalReplay replay(journal, kReplay);
    test::FakeView view;
    test::FakeTicks ticks;
    test::ManualCounter clock;
    // The draw is a constant 0.5 and the clock a manual one, so a row plays the same way on every
    // run.
    HostedTrial trial(
        c.kind,
        HostedTrialPorts{
            TrialPorts{view, ticks, &clock, NumberFormat::English(), [] { return 0.5f; }, {}}, log,
            &replay});
    EXPECT_EQ(std::string(trial.design().caption), c.caption);
    EXPECT_EQ(trial.ticksOnlyCount(), c.ticksOnlyCount);
    trial.Open(ActiveTrialSettings{0.25f, 0.0f, 1, 1, 0.5f});
    for (const Input& input : c.inputs) {
        if (input.kind == Input::Kind::Click) {
            trial.Click(input.control);
        } else if (input.kind == Input::Kind::Notch) {
            // A notch is 120 wheel units, so Notch(-1) would send -120.
            trial.Wheel(input.amount * 120, 0, 0);
        } else if (trial.ticksOnlyCount()) {
            // Where ticks only count, the whole amount goes in as one call.
            trial.Ticks(input.amount);
        } else {
            // Otherwise ticks go one by one and stop once the trial no longer ticks, so an amount
            // such as 20 is an upper limit, not an exact count.
            for (int i = 0; i < input.amount && trial.ticking(); ++i) {
                trial.Tick();
            }
        }
        // A trial whose ticks only count needs nothing of its subject by itself.
        EXPECT_EQ(trial.ticksToNextStop() == 0, c.ticksOnlyCount) << trial.tickCount();
    }
    // Closing comes before the checks, since the row that stops early has no other input that
    // would end it, and its log must be closed too.
    trial.Close();
    EXPECT_EQ(journal.steps, c.steps);
    EXPECT_TRUE(log.closed());
    EXPECT_EQ(trial.estimateValues(), c.estimates);
    EXPECT_EQ(trial.trialEnd(), c.end);
    EXPECT_EQ(trial.answersShown(), c.answers);
    // Exactly one of the two pointers is set, the one for the trial's kind.
    EXPECT_EQ(trial.active() != nullptr, c.kind == TrialKind::Active);
    EXPECT_EQ(trial.passive() != nullptr, c.kind == TrialKind::Passive);
}

// The row names become test names as they stand, so they must be unique and hold only letters,
// digits and underscores.
INSTANTIATE_TEST_SUITE_P(Kinds, HostedTrialCases, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& named) {
                             return std::string(named.param.name);
                         });

}  // namespace
