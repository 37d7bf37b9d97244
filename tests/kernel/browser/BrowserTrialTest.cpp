// A browser page's trial as the page drives it: clicks and wheel notches at times of the page's
// clock, ticks from that clock, the screen state read back.

#include "kernel/browser/BrowserTrial.h"

#include "KernelTestSupport.h"

#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

using namespace bl;

namespace {

// The active settings are listed in the order x, epsilon, Nq, Nmaxblock, delta, which is also the
// order of the log's header: {0.25f, 0.0f, 1, 1, 0.5f} is logged as x 0.25, epsilon 0, Nq 1,
// Nmaxblock 1, delta 0.5.
BrowserTrialSettings Active(ActiveTrialSettings settings, std::vector<float> draws = {0.5f}) {
    BrowserTrialSettings s;
    s.active = settings;
    s.draws = std::move(draws);
    return s;
}

// The replay is the script's whole text with CR LF after each line. The name is kept beside it
// because a script that ends too early is reported under that name.
BrowserTrialSettings Passive(std::string replay) {
    BrowserTrialSettings s;
    s.passive = true;
    s.replay = std::move(replay);
    s.replayName = "P001-replay.txt";
    return s;
}

TEST(BrowserTrial, AnActiveTrialLogsTheTicksAndClockOfThePagesTimes) {
    MemoryPageTrial trial(Active({0.25f, 0.0f, 1, 1, 0.5f}));
    EXPECT_TRUE(trial.visible(Control::Hatch));
    EXPECT_FALSE(trial.visible(Control::Continue));
    trial.Open(0.0);
    EXPECT_EQ(trial.pictureText(), "0.00");
    trial.Wheel(2, 12.6);
    trial.Click(Control::Submit, 13.0);  // hidden: no click
    trial.Click(Control::Hatch, 40.4);
    EXPECT_TRUE(trial.visible(Control::Green));
    EXPECT_TRUE(trial.visible(Control::Continue));
    trial.Wheel(1, 41.0);  // the wheel rests while an answer is shown
    EXPECT_EQ(trial.valueText(), "0.10");
    trial.Click(Control::Continue, 1000.0);  // the boundary phase starts again from 0
    trial.Wheel(1, 1001.0);
    trial.Click(Control::SetBoundary, 1500.0);
    trial.Click(Control::Submit, 2000.0);
    EXPECT_TRUE(trial.ended());
    EXPECT_EQ(trial.trialEnd(), TrialEnd::NmaxblockReached);
    EXPECT_EQ(trial.estimates(), std::vector<float>{0.05f});
    EXPECT_EQ(trial.log(),
              "start\r\nx 0.25\r\nepsilon 0\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.5\r\n"
              "scroll 0.05 12 13\r\nscroll 0.10 12 13\r\nquery 0.10 0 40 40\r\n"
              "scroll 0.05 1001 1001\r\nboundary 0.05 1500 1500\r\nsubmit\r\nend\r\n");
    trial.Click(Control::Hatch, 3000.0);  // an ended trial takes no more input
    EXPECT_EQ(trial.logLines(), 13);
}

TEST(BrowserTrial, AReplayIsPacedByTicksOfThePagesClock) {
    MemoryPageTrial trial(Passive(
        "x 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
        "scroll 0.05 3 30\r\nquery 0.05 0 5 50\r\nboundary 0.05 6 60\r\nsubmit\r\nend\r\n"));
    trial.Open(0.0);
    EXPECT_TRUE(trial.visible(Control::Start));
    EXPECT_LT(trial.nextDueMs(), 0.0);
    trial.Click(Control::Start, 100.0);
    EXPECT_FALSE(trial.visible(Control::Start));
    trial.Advance(101.0);
    EXPECT_DOUBLE_EQ(trial.nextDueMs(), 103.0);  // the first row is due at tick 3
    trial.Advance(102.9);
    EXPECT_EQ(trial.pictureText(), "0.00");  // the display as reset at Start
    trial.Advance(103.4);                    // a frame late
    EXPECT_EQ(trial.pictureText(), "0.05");
    EXPECT_DOUBLE_EQ(trial.pictureDueMs(), 103.0);
    trial.Advance(150.0);  // the answer at tick 5 stops the ticks
    EXPECT_TRUE(trial.visible(Control::Green));
    EXPECT_LT(trial.nextDueMs(), 0.0);
    trial.Click(Control::Continue, 700.0);
    trial.Advance(2000.0);
    trial.Wheel(1, 2001.0);
    trial.Click(Control::SetBoundary, 2002.0);
    trial.Click(Control::Submit, 2003.0);
    EXPECT_TRUE(trial.ended());
    EXPECT_EQ(trial.log(),
              "start\r\nx 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
              "continue 600\r\nscroll 0.05 1901\r\nboundary 0.05 1902\r\nsubmit\r\nend\r\n");
}

// The page draws a frame only when the count of screen changes moves: every input that changes
// a picture, a control or an indicator moves it, and nothing else does.
TEST(BrowserTrial, TheScreenChangesOnlyWhenWhatThePageDrawsChanges) {
    MemoryPageTrial active(Active({1.0f, 0.0f, 1, 1, 0.0f}));
    EXPECT_EQ(active.screenChanges(), 0);
    active.Open(0.0);
    const auto changedBy = [&](auto input) {
        const int before = active.screenChanges();
        input();
        return active.screenChanges() - before;
    };
    EXPECT_EQ(changedBy([&] { active.Advance(500.0); }), 0);
    EXPECT_EQ(changedBy([&] { active.Wheel(2, 510.0); }), 2);                // pictures
    EXPECT_EQ(changedBy([&] { active.Click(Control::Submit, 520.0); }), 0);  // hidden
    EXPECT_GE(changedBy([&] { active.Click(Control::Hatch, 530.0); }), 3);   // answer, Continue
    EXPECT_EQ(changedBy([&] { active.Wheel(1, 540.0); }), 0);  // the wheel waits for Continue
    EXPECT_EQ(changedBy([&] { active.Advance(5000.0); }), 0);
    EXPECT_GE(changedBy([&] { active.Click(Control::Continue, 5010.0); }), 3);

    MemoryPageTrial passive(Passive(
        "x 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
        "scroll 0.05 3 30\r\nscroll 0.05 4 40\r\nquery 0.05 0 5 50\r\nboundary 0.05 6 60\r\n"
        "submit\r\nend\r\n"));
    passive.Open(0.0);
    const int opened = passive.screenChanges();
    passive.Click(Control::Start, 100.0);
    const int started = passive.screenChanges();
    EXPECT_GT(started, opened);
    passive.Advance(102.5);  // no row due yet
    EXPECT_EQ(passive.screenChanges(), started);
    passive.Advance(103.0);  // the first row
    EXPECT_EQ(passive.screenChanges(), started + 1);
    EXPECT_EQ(passive.picturesShown(), 2);  // Start's reset, the row's
}

// A page that asks for a frame only when a replay's tick is due gives the log of a page that
// advances every frame, with an advance line only where a tick was due, and its record plays
// again to that log.
TEST(BrowserTrial, AdvancingOnlyWhenATickIsDueKeepsTheLogAndItsProof) {
    const std::string replay =
        "x 0.5\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
        "scroll 0.05 30 30\r\nscroll 0.10 90 90\r\nquery 0.10 0 200 200\r\n"
        "boundary 0.05 260 260\r\nsubmit\r\nend\r\n";
    const auto play = [&](bool everyFrame) {
        auto trial = std::make_unique<MemoryPageTrial>(Passive(replay));
        trial->Open(0.0);
        trial->Click(Control::Start, 100.0);
        // Frames 16.7 ms apart; the on-demand page takes only those at or past a due tick.
        for (double ms = 116.7; ms < 1000.0; ms += 16.7) {
            const double due = trial->nextDueMs();
            if (everyFrame || (due >= 0.0 && ms >= due)) {
                trial->Advance(ms);
            }
        }
        trial->Click(Control::Continue, 1000.0);
        for (double ms = 1016.7; ms < 2000.0; ms += 16.7) {
            const double due = trial->nextDueMs();
            if (everyFrame || (due >= 0.0 && ms >= due)) {
                trial->Advance(ms);
            }
        }
        trial->Wheel(1, 2001.0);
        trial->Click(Control::SetBoundary, 2002.0);
        trial->Click(Control::Submit, 2003.0);
        return trial;
    };
    const auto lines = [](const std::string& record, const std::string& start) {
        int count = 0;
        for (std::size_t at = 0; (at = record.find("\n" + start, at)) != std::string::npos; ++at) {
            ++count;
        }
        return count;
    };
    const auto everyFrame = play(true);
    const auto onDemand = play(false);
    ASSERT_TRUE(onDemand->ended());
    EXPECT_EQ(onDemand->log(), everyFrame->log());
    EXPECT_EQ(onDemand->picturesShown(), everyFrame->picturesShown());
    EXPECT_LT(lines(onDemand->inputRecord(), "advance "),
              lines(everyFrame->inputRecord(), "advance "));
    // The first frames after Start and after Continue, which find when the rows are due, and
    // the frames of three rows.
    EXPECT_EQ(lines(onDemand->inputRecord(), "advance "), 5);
    for (const auto* trial : {everyFrame.get(), onDemand.get()}) {
        const InputRecordPlay again = PlayInputRecord(Passive(replay), trial->inputRecord());
        EXPECT_EQ(again.log, trial->log());
        EXPECT_EQ(again.end, trial->trialEnd());
    }
}

TEST(BrowserTrial, AnErrorEndsTheTrialWithItsMessageAndTheLogSoFar) {
    MemoryPageTrial trial(Passive("x 0.5\r\nepsilon 0.1\r\n"));
    trial.Open(0.0);
    trial.Click(Control::Start, 10.0);
    EXPECT_TRUE(trial.ended());
    EXPECT_NE(trial.error().find("replay script P001-replay.txt ends after 2 items"),
              std::string::npos)
        << trial.error();
    EXPECT_EQ(trial.log(), "start\r\nx 0.5\r\nepsilon 0.1\r\n");
}

TEST(BrowserTrial, ClosingFinishesTheTrialWithoutAnEnd) {
    MemoryPageTrial trial(Active({0.25f, 0.0f, 2, 3, 0.5f}));
    trial.Open(0.0);
    trial.Wheel(1, 5.0);
    trial.Close(9.0);
    EXPECT_TRUE(trial.ended());
    EXPECT_EQ(trial.trialEnd(), TrialEnd::Running);
    EXPECT_EQ(trial.log(),
              "start\r\nx 0.25\r\nepsilon 0\r\nNq 2\r\nNmaxblock 3\r\ndelta 0.5\r\n"
              "scroll 0.05 5 5\r\n");
}

TEST(BrowserTrial, ThePagesClockNeverGoesBackAndAnEndlessOneIsAnOverflow) {
    MemoryPageTrial trial(Active({0.25f, 0.0f, 2, 3, 0.5f}));
    trial.Open(0.0);
    trial.Wheel(1, 50.0);
    trial.Wheel(1, 20.0);  // earlier than the last: taken as 50
    trial.Wheel(1, std::numeric_limits<double>::quiet_NaN());
    EXPECT_EQ(trial.log().substr(trial.log().find("scroll")),
              "scroll 0.05 50 50\r\nscroll 0.10 50 50\r\nscroll 0.15 50 50\r\n");
    trial.Wheel(1, std::numeric_limits<double>::infinity());  // no number: still 50
    EXPECT_FALSE(trial.ended());
    trial.Wheel(1, 1e300);
    EXPECT_TRUE(trial.ended());
    EXPECT_EQ(trial.error().rfind("Overflow: the tick count would become", 0), 0u) << trial.error();
}

// A log sink of the host's own: the lines it is handed, and when it was opened and closed.
class KeptLog : public LogSink {
  public:
    explicit KeptLog(int failAtLine = 0) : failAtLine_(failAtLine) {}

    void Open() override { events.push_back("(open)"); }
    void AppendLine(std::string_view line) override {
        if (++lines_ == failAtLine_) {
            throw RuntimeError(ErrorKind::PathFileAccessError, "the disk is full");
        }
        events.emplace_back(line);
        text.append(line).append("\r\n");
    }
    void Close() override { events.push_back("(close)"); }

    std::vector<std::string> events;
    std::string text;

  private:
    int failAtLine_;
    int lines_ = 0;
};

// A host with ports of its own (a study server's: its log elsewhere than in memory, its
// oracle's draws its own) runs the page's trial as the page does, and the trial's record plays
// again to the log that host kept.
TEST(BrowserTrial, RunsOnThePortsItsHostHandsIt) {
    PageView view(WindowDesignOf(TrialKind::Active));
    PageTicks ticks;
    PageClock clock;
    KeptLog log;
    int drawn = 0;
    const BrowserTrialSettings settings = Active({0.25f, 0.0f, 1, 1, 0.5f}, {});
    BrowserTrial trial(settings, PagePorts{view, ticks, clock, log, [&drawn] {
                                               ++drawn;
                                               return 0.95f;
                                           }});
    trial.Open(0.0);
    EXPECT_EQ(view.pictureText(), "0.00");
    trial.Wheel(1, 5.0);
    trial.Click(Control::Hatch, 10.0);
    EXPECT_TRUE(view.visible(Control::Green));
    trial.Click(Control::Continue, 500.0);
    trial.Click(Control::SetBoundary, 600.0);
    trial.Click(Control::Submit, 700.0);
    ASSERT_TRUE(trial.ended()) << trial.error();
    EXPECT_EQ(drawn, 1);
    EXPECT_EQ(view.picturesShown(), trial.picturesShown());
    EXPECT_EQ(log.events, (std::vector<std::string>{
                              "(open)", "start", "x 0.25", "epsilon 0", "Nq 1", "Nmaxblock 1",
                              "delta 0.5", "scroll 0.05 5 5", "query 0.05 0 10 10",
                              "boundary 0.00 600 600", "submit", "end", "(close)"}));
    EXPECT_NE(trial.inputRecord().find("click 10 hatch\ndraw 0.95\n"), std::string::npos);
    EXPECT_EQ(PlayInputRecord(settings, trial.inputRecord()).log, log.text);
}

// A log that cannot be kept ends the trial with the sink's error; the lines kept stay kept.
TEST(BrowserTrial, ALogThatCannotBeKeptEndsTheTrialWithItsError) {
    PageView view(WindowDesignOf(TrialKind::Active));
    PageTicks ticks;
    PageClock clock;
    KeptLog log(3);
    BrowserTrial trial(Active({0.25f, 0.0f, 1, 1, 0.5f}), PagePorts{view, ticks, clock, log, {}});
    trial.Open(0.0);
    EXPECT_TRUE(trial.ended());
    EXPECT_NE(trial.error().find("the disk is full"), std::string::npos) << trial.error();
    EXPECT_EQ(log.text, "start\r\nx 0.25\r\n");
    trial.Wheel(1, 5.0);  // an ended trial takes no more input
    EXPECT_EQ(log.text, "start\r\nx 0.25\r\n");
}

TEST(ActiveTrialSettings, AreReadFromABlocksLinesByTheScriptsRules) {
    const auto where = [](int index, const char* field) {
        return std::string("block line ") + std::to_string(index) + " (" + field + ")";
    };
    const ActiveTrialSettings s = ReadActiveTrialSettings({"0.5", "0.1", "2.9", "5", "0.3"}, where);
    EXPECT_FLOAT_EQ(s.x, 0.5f);
    EXPECT_EQ(s.Nq, 2);
    EXPECT_EQ(s.Nmaxblock, 5);
    EXPECT_RUNTIME_ERROR(ReadActiveTrialSettings({"0.5", "0.1", "0", "5", "0.3"}, where),
                         ErrorKind::InvalidArgument, "block line 2 (Nq) gives 0 queries per block");
    EXPECT_RUNTIME_ERROR(ReadActiveTrialSettings({"0.5", "0.1", "40000", "5", "0.3"}, where),
                         ErrorKind::Overflow, "block line 2 (Nq) reads as 40000");
}

}  // namespace

namespace {

// An active block as a study server's page has it: no x, its answers the server's.
BrowserTrialSettings ServedActive() {
    PageBlock block;
    block.label = "Trial 1";
    block.condition = "Active";
    block.epsilon = "0";
    block.Nq = "2";
    block.Nmaxblock = "1";
    block.delta = "0.5";
    block.served = true;
    return SettingsOfBlock(block);
}

}  // namespace

TEST(BrowserTrial, AServedActiveTrialWaitsForTheHostsAnswerAndLogsItAtTheClickTime) {
    MemoryPageTrial trial(ServedActive());
    trial.Open(0.0);
    trial.Wheel(2, 12.6);
    trial.Click(Control::Hatch, 40.4);
    EXPECT_TRUE(trial.awaitingAnswer());
    EXPECT_FALSE(trial.visible(Control::Green));
    EXPECT_FALSE(trial.visible(Control::Red));
    trial.Wheel(3, 60.0);  // nothing is taken while the answer is awaited
    trial.Click(Control::Continue, 61.0);
    EXPECT_TRUE(trial.Answer(false));  // the answer comes at 300 ms: shown as of 40.4
    EXPECT_FALSE(trial.awaitingAnswer());
    EXPECT_TRUE(trial.visible(Control::Red));
    EXPECT_FALSE(trial.Answer(true));  // none awaited
    trial.Click(Control::Continue, 1000.0);
    trial.Click(Control::Hatch, 1200.0);
    EXPECT_TRUE(trial.Answer(true));
    EXPECT_TRUE(trial.visible(Control::Green));
    EXPECT_EQ(trial.log(),
              "start\r\nx 0\r\nepsilon 0\r\nNq 2\r\nNmaxblock 1\r\ndelta 0.5\r\n"
              "scroll 0.05 12 13\r\nscroll 0.10 12 13\r\nquery 0.10 1 40 40\r\n"
              "query 0.10 0 1200 1200\r\n");
    // No draw in the page's record: the server draws; its trial takes the same inputs.
    EXPECT_EQ(trial.inputRecord(),
              "boundary-lab inputs 1\nopen 0\nwheel 12.6 2\nclick 40.4 hatch\n"
              "click 1000 continue\nclick 1200 hatch\n");
}

TEST(BrowserTrial, AServedReplayHasNoXLineAndAClosedWaitEndsTheTrial) {
    PageBlock block;
    block.condition = "Yoked";
    block.replay =
        "epsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0.3\r\n"
        "scroll 0.05 3 30\r\nquery 0.05 0 5 50\r\nboundary 0.05 6 60\r\nsubmit\r\nend\r\n";
    block.served = true;
    MemoryPageTrial replay(SettingsOfBlock(block));
    replay.Open(0.0);
    replay.Click(Control::Start, 100.0);
    EXPECT_EQ(replay.log().substr(0, 28), "start\r\nx -\r\nepsilon 0.1\r\nNq ");
    replay.Advance(150.0);
    EXPECT_EQ(replay.pictureText(), "0.05");

    MemoryPageTrial active(ServedActive());
    active.Open(0.0);
    active.Click(Control::Hatch, 10.0);
    active.Close(20.0);
    EXPECT_TRUE(active.ended());
    EXPECT_FALSE(active.awaitingAnswer());
    EXPECT_FALSE(active.Answer(true));
}
