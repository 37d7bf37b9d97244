// The input record of a page's trial: what the trial writes as it takes its inputs, the reading
// of it with its errors, and the record played again to the same log.

#include "kernel/browser/BrowserTrial.h"
#include "kernel/browser/InputRecord.h"
#include "kernel/common/RuntimeError.h"

#include "KernelTestSupport.h"

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace bl;

namespace {

// Settings for an active trial. A test that plays a record passes no draws here, because the
// record's own draw lines supply them.
BrowserTrialSettings Active(ActiveTrialSettings settings, std::vector<float> draws) {
    BrowserTrialSettings s;
    s.active = settings;
    s.draws = std::move(draws);
    return s;
}

// Each scroll, query and boundary row gives a value and, further on, the tick at which it is due,
// counted from the click on Start. With Start at 100 ms, the scroll row at tick 3 is due at 103 ms
// and the query at tick 5 at 105 ms.
constexpr const char* kReplay =
    "x 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
    "scroll 0.05 3 30\r\nquery 0.05 0 5 50\r\nboundary 0.05 6 60\r\nsubmit\r\nend\r\n";

BrowserTrialSettings Passive() {
    BrowserTrialSettings s;
    s.passive = true;
    s.replay = kReplay;
    s.replayName = "P001-replay.txt";
    return s;
}

// An active trial of two blocks with noise, its inputs at page times as browsers give them.
MemoryPageTrial& PlayActive(MemoryPageTrial& trial) {
    trial.Open(0.0);
    trial.Advance(16.7);
    trial.Wheel(3, 0.1 + 0.2 + 20.0);  // a time with no short decimal
    // The wheel input has already brought the page's clock to about 20.3 ms, so this earlier time
    // counts as that one and no tick is left to deliver.
    trial.Advance(20.0);               // delivers no tick: left out
    trial.Click(Control::Hatch, 40.5);
    trial.Click(Control::Submit, 41.0);  // hidden: taken, changes nothing
    trial.Click(Control::Continue, 900.0);
    trial.Wheel(-1, 850.0);  // before the last time: taken at 900
    // With Nq 1 a single query leads to the boundary phase, so this click and the Submit after it
    // close the first block.
    trial.Click(Control::SetBoundary, 1200.25);
    trial.Click(Control::Submit, 1300.0);
    // The second block. With Nmaxblock 2 its Submit ends the trial.
    trial.Wheel(2, 1400.0);
    trial.Click(Control::Hatch, 1500.0);
    trial.Click(Control::Continue, 2100.0);
    trial.Click(Control::SetBoundary, 2300.0);
    trial.Click(Control::Submit, 2400.0);
    return trial;
}

TEST(InputRecord, ATrialRecordsEveryInputItTookWithItsDrawsAtTheTimeItTookIt) {
    MemoryPageTrial trial(Active({0.25f, 0.1f, 1, 2, 0.5f}, {0.95f, 0.1f}));
    PlayActive(trial);
    ASSERT_TRUE(trial.ended());
    trial.Click(Control::Hatch, 3000.0);  // after the end: not taken, not recorded
    // After the format line, each input has one line: its name, the time at which it was taken,
    // then its argument. A draw line has no time and belongs to the click above it; the two Hatch
    // clicks use up the two draws given. The wheel call made with 850 stands at 900, so times in a
    // record never go back.
    EXPECT_EQ(trial.inputRecord(),
              "boundary-lab inputs 1\n"
              "open 0\n"
              "advance 16.7\n"
              "wheel 20.3 3\n"
              "click 40.5 hatch\n"
              "draw 0.95\n"
              "click 41 submit\n"
              "click 900 continue\n"
              "wheel 900 -1\n"
              "click 1200.25 setBoundary\n"
              "click 1300 submit\n"
              "wheel 1400 2\n"
              "click 1500 hatch\n"
              "draw 0.1\n"
              "click 2100 continue\n"
              "click 2300 setBoundary\n"
              "click 2400 submit\n");
}

TEST(InputRecord, PlayedAgainGivesTheSameLogEndAndEstimates) {
    MemoryPageTrial active(Active({0.25f, 0.1f, 1, 2, 0.5f}, {0.95f, 0.1f}));
    PlayActive(active);
    // The draws are left empty on purpose: 0.95 and 0.1 must come from the record, or the answers
    // in the log could not be matched.
    const InputRecordPlay again =
        PlayInputRecord(Active({0.25f, 0.1f, 1, 2, 0.5f}, {}), active.inputRecord());
    EXPECT_EQ(again.log, active.log());
    EXPECT_TRUE(again.ended);
    EXPECT_EQ(again.end, TrialEnd::NmaxblockReached);
    EXPECT_EQ(again.estimates, active.estimates());

    // A replay paced by the frames that delivered its ticks.
    MemoryPageTrial passive(Passive());
    passive.Open(0.0);
    passive.Click(Control::Start, 100.0);
    // Frames fall at 101, 117.7, 134.4 and 151.1 ms. The one at 117.7 passes both due rows, 103
    // and 105, and the answer then stops the ticks until Continue.
    for (double ms = 101.0; ms < 160.0; ms += 16.7) {
        passive.Advance(ms);
    }
    passive.Click(Control::Continue, 700.0);
    passive.Advance(2000.0);
    passive.Wheel(1, 2001.0);
    passive.Click(Control::SetBoundary, 2002.0);
    passive.Click(Control::Submit, 2003.0);
    ASSERT_TRUE(passive.ended());
    const InputRecordPlay replayed = PlayInputRecord(Passive(), passive.inputRecord());
    EXPECT_EQ(replayed.log, passive.log());
    EXPECT_EQ(replayed.end, passive.trialEnd());
}

TEST(InputRecord, AnotherPlanGivesAnotherLogFromItsHeader) {
    MemoryPageTrial trial(Active({0.25f, 0.1f, 1, 2, 0.5f}, {0.95f, 0.1f}));
    PlayActive(trial);
    // Only x differs from the recorded plan. Nq and Nmaxblock are the same, so the inputs and
    // draws still fit and the record plays through instead of being refused.
    const InputRecordPlay other =
        PlayInputRecord(Active({1.25f, 0.1f, 1, 2, 0.5f}, {}), trial.inputRecord());
    // Lines count from 1: "start" is the same in both logs, and the x line is the first to differ.
    EXPECT_EQ(FirstDifferentLine(other.log, trial.log()), 2);
    EXPECT_EQ(other.log.substr(0, 13), "start\r\nx 1.25");
}

struct BadRecord {
    const char* name;
    std::string record;
    std::string message;  // what the error says, from its start
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// BadRecord. It makes a failing case print its name instead of the raw bytes of the struct.
void PrintTo(const BadRecord& c, std::ostream* out) {
    *out << c.name;
}

class InputRecordRefused : public ::testing::TestWithParam<BadRecord> {};

TEST_P(InputRecordRefused, NamingTheLine) {
    const BadRecord& c = GetParam();
    try {
        PlayInputRecord(Active({0.25f, 0.1f, 1, 2, 0.5f}, {}), c.record);
        ADD_FAILURE() << "played";
    } catch (const RuntimeError& error) {
        // Only the start is compared, so a case may stop its message early. A detail shorter than
        // the expected text fails too.
        EXPECT_EQ(error.detail().substr(0, c.message.size()), c.message) << error.detail();
    }
}

const std::string kHead = "boundary-lab inputs 1\nopen 0\n";

INSTANTIATE_TEST_SUITE_P(
    Cases, InputRecordRefused,
    ::testing::Values(
        BadRecord{"empty", "", "input record, line 1: the record is empty"},
        BadRecord{"another_format", "boundary-lab inputs 2\n", "input record, line 1: \""},
        BadRecord{"cut_off", kHead + "wheel 10 1", "input record, line 3: the line is not ended"},
        BadRecord{"unknown_input", kHead + "scroll 10 1\n",
                  "input record, line 3: \"scroll\" is no input"},
        BadRecord{"time_goes_back", kHead + "wheel 10 1\nwheel 9.5 1\n",
                  "input record, line 4: the time 9.5 ms goes back (the line before: 10 ms)"},
        BadRecord{"time_past_two_days", kHead + "wheel 172800001 1\n",
                  "input record, line 3: the time 172800001 ms is past the 48 hours"},
        BadRecord{"negative_time", kHead + "wheel -1 1\n", "input record, line 3: \"-1\" is not a"},
        BadRecord{"words_missing", kHead + "wheel 10\n", "input record, line 3: \"wheel 10\" does"},
        BadRecord{"notches_no_number", kHead + "wheel 10 1.5\n",
                  "input record, line 3: \"1.5\" is not a count of wheel notches"},
        BadRecord{"notches_past_bound", kHead + "wheel 10 1000001\n",
                  "input record, line 3: \"1000001\" is not a count of wheel notches"},
        BadRecord{"no_such_control", kHead + "click 10 cancel\n",
                  "input record, line 3: \"cancel\" is no control"},
        BadRecord{"draw_first", "boundary-lab inputs 1\ndraw 0.5\n",
                  "input record, line 2: a draw before any input"},
        BadRecord{"draw_out_of_range", kHead + "click 10 hatch\ndraw 1\n",
                  "input record, line 4: the draw 1 is not in [0, 1)"},
        BadRecord{"draw_missing", kHead + "click 10 hatch\n",
                  "input record, line 3: the input takes more oracle draws than the 0 draws"},
        BadRecord{"draw_left_over", kHead + "click 10 hatch\ndraw 0.5\ndraw 0.5\n",
                  "input record, line 3: the input takes 1 of the 2 draws"},
        BadRecord{"draw_on_another_input", kHead + "wheel 10 1\ndraw 0.5\n",
                  "input record, line 3: the input takes 0 of the 1 draw"},
        BadRecord{"number_not_as_written", kHead + "wheel 10.50 1\n",
                  "input record, line 3: not as the trial records its inputs"},
        BadRecord{"frame_that_delivered_nothing", kHead + "advance 0\n",
                  "input record, line 3: not as the trial records its inputs"},
        BadRecord{"input_before_open", "boundary-lab inputs 1\nwheel 10 1\nopen 20\n",
                  "input record, line 2: not as the trial records its inputs"}),
    [](const ::testing::TestParamInfo<BadRecord>& each) { return std::string(each.param.name); });

TEST(InputRecord, NumbersAreTheShortestThatReadBack) {
    EXPECT_EQ(ShortestDecimal(0.0), "0");
    EXPECT_EQ(ShortestDecimal(1033.25), "1033.25");
    EXPECT_EQ(ShortestDecimal(0.1 + 0.2), "0.30000000000000004");
    EXPECT_EQ(ShortestDecimal(9.0e15), "9000000000000000");
    // The float is written as a float: widened to double first, it would need many more digits to
    // read back.
    EXPECT_EQ(ShortestDecimal(0.1f), "0.1");
    EXPECT_EQ(ShortestDecimal(std::nextafter(1.0f, 0.0f)), "0.99999994");
    // Small values stay in plain decimals at 1e-30, but 1e-50 is written with an exponent.
    EXPECT_EQ(ShortestDecimal(1.0e-30), "0.000000000000000000000000000001");
    EXPECT_EQ(ShortestDecimal(1.0e-50), "1e-50");
    const float tiny = std::numeric_limits<float>::denorm_min();
    // Read with std::stod because this value is subnormal as a float, and std::stof may report it
    // as out of range. As a double it is a normal number, and the cast brings back the same float.
    EXPECT_EQ(static_cast<float>(std::stod(ShortestDecimal(tiny))), tiny);
}

}  // namespace
