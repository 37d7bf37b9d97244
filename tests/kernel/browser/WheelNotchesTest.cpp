// The rule that turns wheel events into notches, as a table of event sequences: a browser's
// merged events, zoomed pages, Firefox's lines, touchpads and high-resolution wheels slow and
// fast, and the desktop's eighths of a degree.

#include "kernel/browser/WheelNotches.h"

#include "KernelTestSupport.h"

#include <cmath>
#include <numeric>
#include <string>
#include <vector>

using namespace bl;

namespace {

struct Event {
    WheelUnit unit;
    double delta;    // the page's sign: down positive
    double afterMs;  // after the event before
};

struct Sequence {
    const char* name;
    std::vector<Event> events;
    int notches;                 // all of them, up positive
    std::vector<int> eachEvent;  // the notches of each event, where the row gives them
    double learntPixels = -1.0;  // the pixels' notch learnt at the end, where the row gives it
    friend void PrintTo(const Sequence& row, std::ostream* out) { *out << row.name; }
};

std::vector<Event> Pixels(const std::vector<double>& deltas, double everyMs) {
    std::vector<Event> events;
    for (const double delta : deltas) {
        events.push_back({WheelUnit::Pixels, delta, everyMs});
    }
    return events;
}

std::vector<Event> Lines(const std::vector<double>& deltas, double everyMs) {
    std::vector<Event> events = Pixels(deltas, everyMs);
    for (Event& event : events) {
        event.unit = WheelUnit::Lines;
    }
    return events;
}

// `count` events of `delta` each.
std::vector<double> Repeat(int count, double delta) {
    return std::vector<double>(static_cast<std::size_t>(count), delta);
}

std::vector<Event> Then(std::vector<Event> first, const std::vector<Event>& second,
                        double pauseMs = 10.0) {
    const std::size_t join = first.size();
    first.insert(first.end(), second.begin(), second.end());
    if (join < first.size()) {
        first[join].afterMs = pauseMs;
    }
    return first;
}

// X wheel bursts into headful Chromium under Xvfb, as it delivered them (xdotool click
// --repeat 40): 40 notches up 5 ms apart in 15 events, 40 down 10 ms apart in 27.
const std::vector<double> kBurstUp5Ms = {-120, -120, -120, -240, -360, -480, -360, -360,
                                         -360, -360, -480, -360, -360, -360, -360};
const std::vector<double> kBurstDown10Ms = {120, 120, 120, 120, 120, 120, 240, 240, 120,
                                            240, 240, 120, 240, 120, 240, 240, 120, 240,
                                            120, 240, 240, 120, 240, 240, 120, 240, 120};

// A swipe of a touchpad over 600 pixels up: slowly in small even deltas, fast in deltas that
// rise and fall, and fast as a browser merges it, from a big first delta.
const std::vector<double> kSwipeSlow = Repeat(60, -10.0);
const std::vector<double> kSwipeFast = {-8, -30, -62, -95, -110, -100, -80, -55, -35, -20, -5};
const std::vector<double> kSwipeFastMerged = {-60, -55, -70, -85, -90, -80, -65, -50, -45};

// Six detents of a high-resolution wheel (an eighth of Chromium's 120 pixels a piece): slowly,
// one piece an event; fast, merged into events of several pieces.
const std::vector<double> kFineSlow = Repeat(48, 15.0);
const std::vector<double> kFineFast = {15, 15, 30, 45, 60, 45, 60, 90, 75, 60, 45, 60, 45, 75};

class WheelNotchesRule : public ::testing::TestWithParam<Sequence> {};

TEST_P(WheelNotchesRule, CountsEveryNotchOfTheSequence) {
    const Sequence& row = GetParam();
    WheelNotches rule;
    std::vector<int> eachEvent;
    double time = 1000.0;
    for (const Event& event : row.events) {
        time += event.afterMs;
        eachEvent.push_back(rule.Notches(event.unit, event.delta, time));
    }
    EXPECT_EQ(std::accumulate(eachEvent.begin(), eachEvent.end(), 0), row.notches);
    if (!row.eachEvent.empty()) {
        EXPECT_EQ(eachEvent, row.eachEvent);
    }
    if (row.learntPixels >= 0.0) {
        EXPECT_NEAR(rule.learntNotch(WheelUnit::Pixels), row.learntPixels, 1e-6);
    }
}

// The distance, not the speed, gives the notches.
TEST(WheelNotchesRule, ASwipeGivesTheSameNotchesAtAnySpeed) {
    for (const double learnt : {0.0, 100.0, 120.0}) {
        std::vector<int> totals;
        for (const auto* swipe : {&kSwipeSlow, &kSwipeFast, &kSwipeFastMerged}) {
            ASSERT_NEAR(std::accumulate(swipe->begin(), swipe->end(), 0.0), -600.0, 1e-9);
            WheelNotches rule;
            double time = 0.0;
            if (learnt > 0.0) {
                // A mouse wheel first, a notch at a time and one merged pair.
                for (const double delta : {learnt, learnt, 2 * learnt}) {
                    rule.Notches(WheelUnit::Pixels, delta, time += 20.0);
                }
                ASSERT_EQ(rule.learntNotch(WheelUnit::Pixels), learnt);
                time += 1000.0;
            }
            int total = 0;
            for (const double delta : *swipe) {
                total += rule.Notches(WheelUnit::Pixels, delta, time += 8.0);
            }
            totals.push_back(total);
            EXPECT_EQ(rule.learntNotch(WheelUnit::Pixels), learnt);
        }
        const int notches = static_cast<int>(600.0 / (learnt > 0.0 ? learnt : 120.0));
        EXPECT_EQ(totals, std::vector<int>(3, notches)) << "notch learnt " << learnt;
    }
}

// No delta brings more than a bounded count, nor breaks the rule for the events after it.
TEST(WheelNotchesRule, AHugeDeltaIsCutAndTheRuleGoesOn) {
    WheelNotches rule;
    EXPECT_EQ(rule.Notches(0, -30.0, 0.0), 0);
    EXPECT_EQ(rule.Notches(0, -1.0e300, 1.0), WheelNotches::kMostNotchesAnEvent);
    EXPECT_EQ(rule.Notches(0, -1.0e308, 2.0), WheelNotches::kMostNotchesAnEvent);
    EXPECT_EQ(rule.Notches(0, -1.0e308, 3.0), WheelNotches::kMostNotchesAnEvent);  // summed past
    EXPECT_EQ(rule.Notches(0, std::nan(""), 4.0), 0);
    EXPECT_EQ(rule.Notches(0, -1.0e300, 2000.0), 1);  // a notch that size: a run of its own
    EXPECT_EQ(rule.Notches(0, -120.0, 4000.0), 1);
    EXPECT_EQ(rule.Notches(0, -120.0, std::nan("")), 1);
    EXPECT_EQ(rule.Notches(0, -120.0, 4001.0), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, WheelNotchesRule,
    ::testing::Values(
        // A browser's merged events.
        Sequence{"Chromium burst of 40 up 5 ms apart",
                 Pixels(kBurstUp5Ms, 15.0),
                 40,
                 {1, 1, 1, 2, 3, 4, 3, 3, 3, 3, 4, 3, 3, 3, 3},
                 120.0},
        Sequence{
            "Chromium burst of 40 down 10 ms apart", Pixels(kBurstDown10Ms, 20.0), -40, {}, 120.0},
        Sequence{"Windows 100 pixels a notch merged",
                 Pixels({100, 100, 200, 300, 200}, 16.0),
                 -9,
                 {-1, -1, -2, -3, -2},
                 100.0},
        Sequence{
            "merged from the first event", Pixels({-240, -360, -240}, 16.0), 7, {1, 4, 2}, 120.0},
        Sequence{
            "one notch at a time slowly", Pixels({-100, -100, -100}, 700.0), 3, {1, 1, 1}, 0.0},
        Sequence{"Chromium on Linux", Pixels({100, -100, -200}, 10.0), -1 + 1 + 2, {-1, 1, 2}},
        Sequence{"Chromium on Windows", Pixels({120, 120}, 10.0), -2, {-1, -1}},
        // Zoomed pages: the notch is the browser's divided by the zoom.
        Sequence{"zoom 150 percent", Pixels({-80, -80, -160, -240}, 16.0), 7, {1, 1, 2, 3}, 80.0},
        Sequence{"zoom 110 percent",
                 Pixels({-109.09090672642736, -109.09090672642736, -109.09090672642736,
                         -218.18181345285472, -327.2727201792821},
                        16.0),
                 8,
                 {1, 1, 1, 2, 3},
                 109.09090672642736},
        Sequence{"zoom 80 percent merged",
                 Pixels({149.99999776482585, 299.9999955296517}, 16.0),
                 -3,
                 {-1, -2},
                 149.99999776482585},
        Sequence{"zoomed in after a notch was learnt",
                 Then(Pixels({-120, -120, -240}, 16.0), Pixels({-80, -80, -160}, 16.0), 900.0),
                 8,
                 {1, 1, 2, 1, 1, 2},
                 80.0},
        // Firefox's lines.
        Sequence{"Firefox 3 lines a notch merged", Lines({-3, -3, -6, -9}, 16.0), 7, {1, 1, 2, 3}},
        Sequence{"Firefox lines", Lines({3, -3, -1}, 10.0), -1 + 1 + 3, {-1, 1, 3}},
        Sequence{"Firefox 5 lines a notch", Lines({5, 5, 10}, 16.0), -4, {-1, -1, -2}},
        Sequence{"pages", {{WheelUnit::Pages, 1.0, 10.0}}, -1, {-1}},
        Sequence{"an unknown unit", {{static_cast<WheelUnit>(7), 120.0, 10.0}}, 0, {0}},
        // Touchpads: summed by the notch, the rest kept within a run.
        Sequence{"touchpad slowly", Pixels(kSwipeSlow, 16.0), 5, {}, 0.0},
        Sequence{"touchpad fast", Pixels(kSwipeFast, 8.0), 5, {}, 0.0},
        Sequence{
            "touchpad fast merged from a big delta", Pixels(kSwipeFastMerged, 16.0), 5, {}, 0.0},
        Sequence{"touchpad after a mouse wheel",
                 Then(Pixels({-100, -100}, 16.0), Pixels(kSwipeFastMerged, 16.0), 900.0),
                 2 + 6,
                 {},
                 100.0},
        Sequence{"touchpad fractions", Pixels({-30, -30, -30, -30, -30}, 10.0), 1, {0, 0, 0, 1, 0}},
        Sequence{"touchpad turning", Pixels({-30, -30, 30, -30}, 10.0), 0, {0, 0, 0, 0}},
        Sequence{"touchpad paused", Pixels({-30, -30, -30, -30}, 600.0), 0, {0, 0, 0, 0}},
        Sequence{"sideways or empty",
                 {{WheelUnit::Pixels, 0.0, 10.0}, {WheelUnit::Lines, 0.0, 10.0}},
                 0,
                 {0, 0}},
        // High-resolution wheels: pieces of a notch, the same notches at any speed.
        Sequence{"fine wheel slowly", Pixels(kFineSlow, 30.0), -6, {}, 0.0},
        Sequence{"fine wheel fast", Pixels(kFineFast, 16.0), -6, {}, 0.0},
        Sequence{"fine wheel after a mouse wheel",
                 Then(Pixels({120, 120}, 16.0), Pixels(kFineFast, 16.0), 900.0),
                 -8,
                 {},
                 120.0},
        // The desktop's eighths of a degree: Qt gives 120 a notch.
        Sequence{"desktop fine wheel",
                 std::vector<Event>(16, Event{WheelUnit::Eighths, -15.0, 10.0}),
                 2,
                 {}},
        Sequence{"desktop touchpad",
                 {{WheelUnit::Eighths, -50.0, 10.0},
                  {WheelUnit::Eighths, -50.0, 10.0},
                  {WheelUnit::Eighths, -30.0, 10.0},
                  {WheelUnit::Eighths, -45.0, 10.0}},
                 1,
                 {0, 0, 1, 0}},
        Sequence{"desktop eighths never learnt",
                 {{WheelUnit::Eighths, -60.0, 10.0}, {WheelUnit::Eighths, -60.0, 10.0}},
                 1,
                 {0, 1}}),
    test::RowName());

}  // namespace
