#include "TrialFixture.h"

using namespace bl;
using bl::test::FakeView;

namespace {

QByteArray Header(const char* nmaxblock = "10", const char* delta = "0.5") {
    return QByteArray("x 1.5\r\nepsilon 0.1\r\nNq 2\r\nNmaxblock ") + nmaxblock + "\r\ndelta " +
           delta + "\r\n";
}

class PassiveTrialTest : public test::TrialFixture<DesktopPassiveTrial> {
  protected:
    // A passive trial that writes p.txt and replays `replay`, both in the experiment folder.
    static TrialParameters Parameters(const char* replay = "\\r.txt") {
        TrialParameters p;
        p.condition = "Passive";
        p.logFile = "\\p.txt";
        p.replayFile = replay;
        return p;
    }
    // Writes the replay script; the trial's window is open and waits for Start.
    void Prepare(const QByteArray& script) {
        test::WriteFile(dir.filePath(QStringLiteral("r.txt")), script);
        trial->Prepare();
    }
    // Writes the replay script and starts the trial on it.
    void Start(const QByteArray& script) {
        Prepare(script);
        trial->Start(Parameters());
    }
    // Ticks while the timer runs, at most `n`; returns how many were delivered.
    int Ticks(int n) {
        int delivered = 0;
        while (delivered < n && trial->ticking() && view.ends == 0) {
            trial->Tick();
            ++delivered;
        }
        return delivered;
    }
    QStringList Log() const { return test::ReadLogLines(dir.filePath(QStringLiteral("p.txt"))); }
};

TEST_F(PassiveTrialTest, StartCopiesTheHeaderAndLoadsTheEvents) {
    Start(Header("10.7", "0.3") +
          "scroll 0.05 12.5 600\r\nscroll 0.10 13.5 700\r\nquery 0.50 1 250 4000\r\n"
          "Scroll 0.15 20\r\nboundary 0.10 300 5000\r\nsubmit\r\nend\r\n");
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("start"), QStringLiteral("x 1.5"),
                                  QStringLiteral("epsilon 0.1"), QStringLiteral("Nq 2"),
                                  QStringLiteral("Nmaxblock 10"), QStringLiteral("delta 0.3")}));
    EXPECT_EQ(trial->nmaxblock(), 10.0);
    EXPECT_EQ(trial->delta(), 0.3f);
    const ReplayTable& t = trial->table();
    ASSERT_EQ(t.rowCount(), 7);
    EXPECT_EQ(t.Row(0).tick, 12);
    EXPECT_EQ(t.Row(1).tick, 14);
    EXPECT_EQ(t.Row(2).value, 0.5f);
    EXPECT_EQ(t.Row(2).label, 1);
    EXPECT_EQ(t.Row(2).tick, 250);
    // Names match case-sensitively: "Scroll" loads no value and no tick count.
    EXPECT_EQ(t.Row(3).name, "Scroll");
    EXPECT_EQ(t.Row(3).tick, 0);
    EXPECT_EQ(t.Row(3).value, 0.0f);
    EXPECT_EQ(t.Row(4).name, "boundary");
    EXPECT_EQ(t.Row(4).tick, 0);  // a boundary's recorded tick is not read
    EXPECT_TRUE(trial->ticking());
    EXPECT_FALSE(view.visible(Control::Start));
    EXPECT_TRUE(view.visible(Control::Continue));
    EXPECT_EQ(trial->tickCount(), 0);
}

TEST_F(PassiveTrialTest, ACommaInAHeaderLineIsASubscriptErrorNamingTheItem) {
    Prepare("x 1,5\r\nepsilon 0,1\r\nNq 2\r\nNmaxblock 3\r\ndelta 0,5\r\n");
    EXPECT_RUNTIME_ERROR(trial->Start(Parameters()), ErrorKind::SubscriptOutOfRange,
                         u"item 4 (line 2) (the Nmaxblock line) has 1 word(s), but word 2");
    // The header is read one item off from the comma on; what was written stays in the log.
    EXPECT_EQ(Log(), (QStringList{QStringLiteral("start"), QStringLiteral("x 1"),
                                  QStringLiteral("5"), QStringLiteral("epsilon 0")}));
}

struct BrokenScript {
    const char* name;
    QByteArray script;
    ErrorKind kind;
    const char16_t* message;
    friend void PrintTo(const BrokenScript& c, std::ostream* out) { *out << c.name; }
};

class BrokenReplayScripts : public PassiveTrialTest,
                            public ::testing::WithParamInterface<BrokenScript> {};

TEST_P(BrokenReplayScripts, StopStartWithAClearError) {
    const BrokenScript& c = GetParam();
    Prepare(c.script);
    EXPECT_RUNTIME_ERROR(trial->Start(Parameters()), c.kind, c.message);
    EXPECT_FALSE(trial->ticking());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BrokenReplayScripts,
    ::testing::Values(
        BrokenScript{"FourItems", "x 1\r\nepsilon 0\r\nNq 1\r\nNmaxblock 2\r\n",
                     ErrorKind::InputPastEndOfFile, u"ends after 4 items, but its header needs 5"},
        BrokenScript{"OneWordDelta", Header().replace("delta 0.5", "delta"),
                     ErrorKind::SubscriptOutOfRange, u"item 5 (line 5) (the delta line)"},
        BrokenScript{"EmptyEventItem", Header() + "scroll 0.05 1\r\n\r\nend\r\n",
                     ErrorKind::SubscriptOutOfRange, u"item 7 (line 7) has 0 word(s)"},
        BrokenScript{"ShortScroll", Header() + "scroll 0.05\r\n", ErrorKind::SubscriptOutOfRange,
                     u"item 6 (line 6) has 2 word(s), but word 3"},
        BrokenScript{"ShortQuery", Header() + "query 0.05 1\r\n", ErrorKind::SubscriptOutOfRange,
                     u"has 3 word(s), but word 4"},
        BrokenScript{"TickOverflow", Header() + "scroll 0.05 3000000000\r\n", ErrorKind::Overflow,
                     u"the tick count of a \"scroll\" event): \"3000000000\""},
        BrokenScript{"Utf16",
                     QByteArray("\xFF\xFEx\0 \0"
                                "1\0",
                                8),
                     ErrorKind::InvalidArgument, u"r.txt is saved as UTF-16"},
        BrokenScript{"LineOfMoreThanOneMebibyte", Header() + QByteArray(2 << 20, 's'),
                     ErrorKind::OutOfStringSpace, u"r.txt, line 6 is longer than 1 MiB"},
        BrokenScript{"LabelOverflow", Header() + "query 0.05 40000 5\r\n", ErrorKind::Overflow,
                     u"the label of a \"query\" event"}),
    [](const auto& p) { return std::string(p.param.name); });

TEST_F(PassiveTrialTest, AMissingReplayScriptLeavesAnEmptyLog) {
    trial->Prepare();
    EXPECT_RUNTIME_ERROR(trial->Start(Parameters("\\gone.txt")), ErrorKind::FileNotFound,
                         u"gone.txt does not exist");
    EXPECT_EQ(test::ReadFile(dir.filePath(QStringLiteral("p.txt"))), "");
}

TEST_F(PassiveTrialTest, ALogNamedLikeItsReplayScriptLeavesTheRecordingIntact) {
    const QByteArray recording = Header() + "scroll 0.05 1 7\r\nend\r\n";
    Prepare(recording);
    TrialParameters p = Parameters();
    p.logFile = "/r.txt";  // the same file as "\\r.txt"
    EXPECT_RUNTIME_ERROR(trial->Start(p), ErrorKind::PathFileAccessError,
                         u"r.txt is the replay script of this trial; it is not opened");
    EXPECT_EQ(test::ReadFile(dir.filePath(QStringLiteral("r.txt"))), recording);
}

TEST_F(PassiveTrialTest, AScriptLargerThanTheTableFailsAtStart) {
    QByteArray script = Header();
    script.reserve(script.size() + 100001 * 6);
    for (int i = 0; i < 100001; ++i) {
        script += "end\r\n";
    }
    Prepare(script);
    EXPECT_RUNTIME_ERROR(trial->Start(Parameters()), ErrorKind::SubscriptOutOfRange,
                         u"has more than 100000 event items (item 100006, line 100006");
}

TEST_F(PassiveTrialTest, AScriptOfTheTablesSizeReplaysPastRow32767) {
    QByteArray script = Header();
    for (int i = 0; i < 40000; ++i) {
        script += "submit\r\n";
    }
    Start(script);
    EXPECT_EQ(Ticks(40000), 40000);
    EXPECT_EQ(trial->replayPos(), 40000);
    EXPECT_EQ(view.ends, 0);
    trial->Tick();
    EXPECT_EQ(view.ends, 1);  // run out: ends
}

TEST_F(PassiveTrialTest, RowsFireByTickAtMostOnePerTick) {
    Start(Header() + "scroll 0.05 1\r\nscroll 0.10 1\r\nscroll 0.15 5\r\n");
    ASSERT_EQ(view.pictures,
              std::vector<std::string>{Picture("0.00")});  // from Start on, as in an active trial
    Ticks(1);
    EXPECT_EQ(view.lastPicture(), Picture("0.05"));
    Ticks(1);
    EXPECT_EQ(view.lastPicture(), Picture("0.10"));
    Ticks(2);
    EXPECT_EQ(view.pictures.size(), 3);  // tick 4: row 2 not due
    Ticks(1);
    EXPECT_EQ(view.lastPicture(), Picture("0.15"));
    EXPECT_EQ(trial->valueText(), "0.15");
    EXPECT_EQ(trial->stimulusValue(), 0.0f);  // a replayed scroll moves only the picture
    EXPECT_EQ(Log().size(), 6);               // and writes nothing
}

TEST_F(PassiveTrialTest, AQueryWaitsForContinueAndPacesTheNextRow) {
    Start(Header() +
          "query 0.50 0 3\r\nscroll 0.55 500\r\nquery 0.55 -1 510\r\n"
          "query 0.55 1 520\r\nend\r\n");
    EXPECT_EQ(Ticks(100), 3);
    EXPECT_TRUE(view.visible(Control::Green));
    EXPECT_FALSE(trial->ticking());
    EXPECT_TRUE(view.enabled(Control::Continue));
    EXPECT_EQ(trial->tickCount(), 490);
    clock.ms = 4321;
    trial->Continue();
    EXPECT_FALSE(view.visible(Control::Green));
    EXPECT_FALSE(view.enabled(Control::Continue));
    EXPECT_EQ(Log().last(), u"continue 4321");
    EXPECT_EQ(Ticks(9), 9);
    EXPECT_EQ(trial->replayPos(), 1);
    Ticks(1);  // the 10th tick after Continue
    EXPECT_EQ(trial->replayPos(), 2);
    EXPECT_EQ(view.lastPicture(), Picture("0.55"));
    Ticks(100);  // label -1 shows red
    EXPECT_TRUE(view.visible(Control::Red));
    EXPECT_FALSE(view.visible(Control::Green));
    trial->Continue();
    Ticks(100);  // label 1 shows red
    EXPECT_TRUE(view.visible(Control::Red));
}

TEST_F(PassiveTrialTest, AfterAnAnswerARowOfNoKnownKindDoesNotFreezeTheReplay) {
    // As recorded: an answer at tick 3, a row of no known kind, the next step 7 s later.
    Start(Header() + "query 0.50 0 3 3\r\nnote taken\r\nscroll 0.55 7000 7000\r\nend\r\n");
    EXPECT_EQ(Ticks(100), 3);
    EXPECT_EQ(trial->tickCount(), 7000 - 10);
    trial->Continue();
    EXPECT_EQ(Ticks(1), 1);
    EXPECT_EQ(trial->replayPos(), 2);  // the unknown row, on the next tick
    EXPECT_EQ(Ticks(8), 8);
    EXPECT_EQ(trial->replayPos(), 2);
    EXPECT_EQ(Ticks(1), 1);  // the step on the 10th tick after Continue, not 7 s later
    EXPECT_EQ(trial->replayPos(), 3);
    EXPECT_EQ(view.lastPicture(), Picture("0.55"));
}

TEST_F(PassiveTrialTest, ABoundaryRowAsksForTheSubjectsEstimate) {
    Start(Header("10", "0.5") + "scroll 0.60 1\r\nboundary 0.60 2\r\nsubmit\r\nscroll 0.05 30\r\n");
    EXPECT_EQ(Ticks(100), 2);  // the boundary row fires on the tick after the scroll row
    EXPECT_TRUE(view.visible(Control::SetBoundary));
    EXPECT_FALSE(view.visible(Control::Continue));
    EXPECT_TRUE(trial->wheelEnabled());
    EXPECT_EQ(view.lastPicture(), Picture("0.00"));
    // The next row ("submit") has no tick count: the replay resumes from the first row that
    // has one, 10 ticks before it.
    EXPECT_EQ(trial->tickCount(), 30 - 10);

    Wheel(25);
    EXPECT_EQ(Log().last(), u"scroll 1.25 0");  // a passive step line has no tick count
    trial->SetBoundary();
    EXPECT_EQ(Log().last(), u"boundary 1.25 0");
    trial->Submit();
    EXPECT_TRUE(trial->ticking());
    EXPECT_FALSE(trial->wheelEnabled());
    EXPECT_TRUE(view.visible(Control::Continue));
    EXPECT_FALSE(view.visible(Control::Submit));
    // Tick by tick after Submit: "submit" fires on the first tick, the scroll row recorded
    // at tick 30 on the 10th, not 30 ticks later.
    const std::vector<int> positions = {3, 3, 3, 3, 3, 3, 3, 3, 3, 4};
    for (std::size_t tick = 0; tick < positions.size(); ++tick) {
        Ticks(1);
        EXPECT_EQ(trial->replayPos(), positions[tick]) << "tick " << tick + 1 << " after Submit";
    }
    EXPECT_EQ(view.lastPicture(), Picture("0.05"));
}

TEST_F(PassiveTrialTest, AfterABoundaryTheNextBlockKeepsItsRecordedSpacing) {
    // As recorded: a boundary at tick 18000, then the next block's rows at 18050 and 18070.
    Start(Header() +
          "boundary 0.60 18000 18000\r\nsubmit\r\nScroll 0.10 5\r\nscroll 0.05 18050 18050\r\n"
          "query 0.05 0 18070 18070\r\nend\r\n");
    Ticks(1);
    ASSERT_TRUE(trial->wheelEnabled());
    EXPECT_EQ(trial->tickCount(), 18050 - 10);  // "Scroll" is not a recorded step
    trial->SetBoundary();
    trial->Submit();
    EXPECT_EQ(Ticks(10), 10);
    EXPECT_EQ(trial->replayPos(), 4);  // the scroll row, 10 ticks after Submit
    EXPECT_EQ(Ticks(19), 19);
    EXPECT_EQ(trial->replayPos(), 4);
    EXPECT_EQ(Ticks(1), 1);  // the query row 20 ticks after it, as recorded
    EXPECT_EQ(trial->replayPos(), 5);
    EXPECT_TRUE(view.visible(Control::Green));
}

// The report places each replayed row on the passive trial's clock from the log's Continue and
// boundary times alone: played tick by tick (a tick a millisecond), the trial shows every row
// exactly when ReplayShownAt says.
TEST_F(PassiveTrialTest, WhenEachRowWasShownFollowsFromTheLog) {
    Start(Header("3", "0") +
          "scroll 0.05 40 40\r\nquery 0.05 0 90 90\r\nnote\r\nscroll 0.10 700 700\r\n"
          "scroll 0.15 705 705\r\nboundary 0.15 900 900\r\nsubmit\r\n"
          "scroll 0.20 2000 2000\r\nquery 0.20 1 2003 2003\r\nscroll 0.25 2100 2100\r\n"
          "end\r\n");
    std::vector<std::optional<int64_t>> played(static_cast<std::size_t>(trial->table().rowCount()));
    const auto play = [&](int ticks) {
        for (int i = 0; i < ticks && trial->ticking(); ++i) {
            const int before = trial->replayPos();
            ++clock.ms;
            trial->Tick();
            for (int r = before; r < trial->replayPos(); ++r) {
                played[static_cast<std::size_t>(r)] = clock.ms;
            }
        }
    };
    play(1000);       // up to the answer at tick 90
    clock.ms = 1234;  // the subject reads it for a while
    trial->Continue();
    play(1000);  // up to the boundary
    clock.ms = 5000;
    Wheel(3);
    trial->SetBoundary();  // the log gives the estimate's time; Submit has none
    trial->Submit();
    play(1000);  // up to the second answer
    clock.ms = 7777;
    trial->Continue();
    play(200);

    std::vector<int64_t> continues;
    std::vector<int64_t> submits;
    int64_t lastMs = 0;
    for (const QString& line : Log()) {
        const QStringList words = line.split(u' ');
        if (words.first() == u"submit") {
            submits.push_back(lastMs);
        } else if (words.size() >= 2) {
            bool ok = false;
            const int64_t ms = words.last().toLongLong(&ok);
            if (ok && (words.first() == u"continue" || words.first() == u"boundary" ||
                       words.first() == u"scroll")) {
                lastMs = ms;
                if (words.first() == u"continue") {
                    continues.push_back(ms);
                }
            }
        }
    }
    ASSERT_EQ(continues, (std::vector<int64_t>{1234, 7777}));
    ASSERT_EQ(submits, (std::vector<int64_t>{5000}));
    EXPECT_EQ(ReplayShownAt(trial->table(), continues, submits), played);
    EXPECT_EQ(played[1], 90);         // the answer at its recorded tick
    EXPECT_EQ(played[3], 1234 + 10);  // after the note, the step 10 ticks after Continue
    EXPECT_EQ(played[7], 5000 + 10);  // the next block 10 ticks after Submit
}

TEST_F(PassiveTrialTest, UnderGermanSettingsAReplayedValueJustBelowZeroShowsThePictureOfZero) {
    const test::GermanCRuntime german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    MakeTrial(German());
    Start(Header() + "scroll -0.004 1 1\r\nscroll -0.00 2 2\r\nscroll -0.05 3 3\r\nend\r\n");
    Ticks(3);
    // The start value's picture, then the three rows'.
    EXPECT_EQ(view.pictures, (std::vector<std::string>{Picture("0,00"), Picture("0,00"),
                                                       Picture("0,00"), Picture("-0,05")}));
}

TEST_F(PassiveTrialTest, AByteOrderMarkBeforeTheHeaderIsSkipped) {
    Start("\xEF\xBB\xBF" + Header() + "end\r\n");
    EXPECT_EQ(Log().mid(0, 2), (QStringList{QStringLiteral("start"), QStringLiteral("x 1.5")}));
}

TEST_F(PassiveTrialTest, ABoundaryWithNoTimedRowAfterItResumesFromMinusTen) {
    Start(Header() + "boundary 0.60 5 5\r\nsubmit\r\nend\r\n");
    Ticks(1);
    EXPECT_EQ(trial->tickCount(), -10);
}

struct EstimatesCase {
    const char* nmaxblock;
    const char* delta;
    std::vector<int> notches;  // one estimate per boundary phase, in notches of 0.05
    int endsAtSubmit;          // 0: does not end
    friend void PrintTo(const EstimatesCase& c, std::ostream* out) {
        *out << "Nmaxblock " << c.nmaxblock << " delta " << c.delta << " notches";
        for (const int n : c.notches) {
            *out << ' ' << n;
        }
    }
};

class PassiveStopRule : public PassiveTrialTest,
                        public ::testing::WithParamInterface<EstimatesCase> {};

TEST_P(PassiveStopRule, EndsWhenTheStopRuleHolds) {
    const EstimatesCase& c = GetParam();
    QByteArray events;
    for (std::size_t i = 0; i < c.notches.size(); ++i) {
        events += "boundary 0 0\r\nsubmit\r\n";
    }
    events += "scroll 0.05 9999\r\n";  // keeps the replay from running out
    Start(Header(c.nmaxblock, c.delta) + events);
    int submits = 0;
    for (int notches : c.notches) {
        Ticks(100);
        ASSERT_TRUE(trial->wheelEnabled());
        Wheel(notches);
        trial->SetBoundary();
        trial->Submit();
        ++submits;
        if (view.ends > 0) {
            break;
        }
    }
    EXPECT_EQ(view.ends > 0 ? submits : 0, c.endsAtSubmit);
    if (c.endsAtSubmit > 0) {
        EXPECT_EQ(Log().mid(Log().size() - 2),
                  (QStringList{QStringLiteral("submit"), QStringLiteral("end")}));
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, PassiveStopRule,
                         ::testing::Values(EstimatesCase{"10", "0.5", {20, 24, 22}, 3},
                                           EstimatesCase{"10", "0.1", {20, 24, 22}, 0},
                                           EstimatesCase{"1", "0.1", {20}, 1},
                                           EstimatesCase{"0", "0.01", {20, 40, 20, 20, 20}, 5},
                                           EstimatesCase{"2", "0", {20, 40}, 2}));

TEST_F(PassiveTrialTest, TheLogHoldsOnlyTheSubjectsActions) {
    Start(Header("2", "0.5") +
          "scroll 0.05 1\r\nquery 0.05 0 2 100\r\nscroll 0.10 20\r\n"
          "boundary 0.10 25 400\r\nsubmit\r\nboundary 0 0\r\nsubmit\r\nend\r\n");
    Ticks(100);
    clock.ms = 1000;
    trial->Continue();
    Ticks(100);
    clock.ms = 2000;
    Wheel(2);
    trial->SetBoundary();
    trial->Submit();
    Ticks(100);
    clock.ms = 3000;
    Wheel(-1);
    trial->SetBoundary();
    trial->Submit();
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(Log().mid(6),
              (QStringList{QStringLiteral("continue 1000"), QStringLiteral("scroll 0.05 2000"),
                           QStringLiteral("scroll 0.10 2000"), QStringLiteral("boundary 0.10 2000"),
                           QStringLiteral("submit"), QStringLiteral("scroll -0.05 3000"),
                           QStringLiteral("boundary -0.05 3000"), QStringLiteral("submit"),
                           QStringLiteral("end")}));
}

TEST_F(PassiveTrialTest, AReplayThatRunsOutEndsTheTrial) {
    Start(Header() + "scroll 0.05 1\r\n");
    Ticks(1);
    EXPECT_EQ(view.ends, 0);
    Ticks(1);
    EXPECT_EQ(view.ends, 1);
    EXPECT_EQ(Log().last(), u"end");
}

TEST_F(PassiveTrialTest, ExactlyFiveItemsEndAtTheFirstTick) {
    Start(Header());
    EXPECT_EQ(trial->table().rowCount(), 0);
    Ticks(1);
    EXPECT_EQ(view.ends, 1);
}

TEST_F(PassiveTrialTest, ASecondTrialFindsNoRowsOfTheFirst) {
    Start(Header() + "scroll 0.05 1\r\nscroll 0.10 2\r\nquery 0.10 0 3\r\nscroll 0.15 700\r\n");
    trial->Finish();
    view = FakeView();
    Start(Header() + "query 0.20 1 1\r\n");
    Ticks(5);
    EXPECT_TRUE(view.visible(Control::Red));
    EXPECT_EQ(trial->tickCount(), -10);  // the row after is empty, not the old tick 2
    trial->Continue();
    Ticks(10);
    EXPECT_EQ(view.ends, 1);
    // Only the start value's picture: no leftover scroll rows were replayed.
    EXPECT_EQ(view.pictures, std::vector<std::string>{Picture("0.00")});
}

TEST_F(PassiveTrialTest, NothingRespondsBeforeStart) {
    trial->Prepare();
    Wheel(3);
    EXPECT_TRUE(view.pictures.empty());
    EXPECT_FALSE(trial->wheelEnabled());
}

}  // namespace
