/*
 * Drives a BoundarySearch through wheel notches, Set Boundary and submissions, with a fake view in
 * place of a window. Short step scripts are turned into calls on the search, which changes the
 * view and reports scrolls and boundaries through two callbacks. The tests then compare the value
 * text, the indicators, the Submit button and the recorded lines. An estimate is stored by Set
 * Boundary and kept apart from the next one by CountSubmission.
 */
#include "kernel/trial/BoundarySearch.h"

#include "FakeView.h"
#include "KernelTestSupport.h"

#include <sstream>
#include <string>
#include <vector>

using namespace bl;
using bl::test::FakeView;

namespace {

// The boundary search as both trials use it, with log lines recorded as "scroll TEXT" and
// "boundary TEXT".
class BoundarySearchTest : public ::testing::Test {
  protected:
    // The callbacks capture this and append to the fixture's own log, so the order in which
    // scrolls and boundaries were reported is kept in one list.
    explicit BoundarySearchTest(const NumberFormat& format = NumberFormat::English())
        : search(
              view, format, [this](const std::string& text) { log.push_back("scroll " + text); },
              [this](const std::string& text) { log.push_back("boundary " + text); }) {
        // StartTrial and the wheel unlock come first, so each test begins at 0.00 with a wheel
        // that steps.
        view.pointerOverPicture = true;
        search.StartTrial();
        search.SetWheelEnabled(true);
    }

    // Runs words: "+N" / "-N" notches over the picture, "oN" / "o-N" beside it, "!N" with a
    // hit test that fails, "set" for Set Boundary, "lock" and "unlock" for the wheel.
    void Run(const std::string& steps) {
        std::istringstream words(steps);
        std::string word;
        while (words >> word) {
            if (word == "set") {
                search.SetBoundary();
            } else if (word == "lock" || word == "unlock") {
                search.SetWheelEnabled(word == "unlock");
            } else {
                const bool outside = word[0] == 'o';
                const bool failing = word[0] == '!';
                view.pointerOverPicture = !outside;
                view.hitTestThrows = failing;
                // The sign stays in the number after the prefix is cut: "o-1" becomes -1 and "!3"
                // becomes 3. Any other word must be a number, because std::stoi throws on text it
                // cannot parse.
                const int notches = std::stoi(outside || failing ? word.substr(1) : word);
                for (int i = 0; i < std::abs(notches); ++i) {
                    // Each notch is a separate call with rotation 120 or -120, worth 0.05. "+25"
                    // therefore gives 25 steps to 1.25 rather than one large rotation, which would
                    // fall into a bigger step band.
                    search.Wheel(notches > 0 ? 120 : -120, 5, 5);
                }
                // Put back after each word, so a prefix affects just its own notches.
                view.pointerOverPicture = true;
                view.hitTestThrows = false;
            }
        }
    }

    // The lines logged with `word` first.
    std::vector<std::string> Logged(const std::string& word) const {
        std::vector<std::string> lines;
        for (const std::string& line : log) {
            // The added space makes the match end at a whole word.
            if (line.starts_with(word + " ")) {
                lines.push_back(line);
            }
        }
        return lines;
    }
    std::string LastLine() const { return log.empty() ? std::string() : log.back(); }

    // Members are built in the order declared here. The view and log must stay ahead of search,
    // whose constructor is given the view and callbacks that write to the log.
    FakeView view;
    std::vector<std::string> log;
    BoundarySearch search;
};

struct SearchCase {
    const char* name;
    const char* steps;
    const char* valueText;
    bool green;  // indicators shown afterwards
    bool red;
    bool submitEnabled;
    const char* lastLine;
    friend void PrintTo(const SearchCase& c, std::ostream* out) { *out << c.name; }
};

class SearchCases : public BoundarySearchTest, public ::testing::WithParamInterface<SearchCase> {};

TEST_P(SearchCases, StepFeedbackAndLog) {
    const SearchCase& c = GetParam();
    Run(c.steps);
    EXPECT_EQ(search.valueText(), c.valueText);
    EXPECT_EQ(view.visible(Control::Green), c.green);
    EXPECT_EQ(view.visible(Control::Red), c.red);
    EXPECT_EQ(view.enabled(Control::Submit), c.submitEnabled);
    EXPECT_EQ(LastLine(), c.lastLine);
    // After a scroll the picture on show must be the one named by the new value. If a boundary
    // line or nothing came last, the picture is not compared.
    if (LastLine().starts_with("scroll")) {
        EXPECT_EQ(view.lastPicture(), c.valueText);
    }
}

// Traced for "+25 set +1 -1": the estimate is set at 1.25, one notch up gives 1.30 with red alone
// and Submit disabled, and one notch down returns to 1.25 with both indicators and Submit enabled.
// In "+4 set lock +1" the locked notch neither steps nor logs, so 0.20 and its boundary line
// remain.
INSTANTIATE_TEST_SUITE_P(
    Cases, SearchCases,
    ::testing::Values(
        SearchCase{"EachNotchStepsLogsAndShows", "+3", "0.15", false, false, true, "scroll 0.15"},
        SearchCase{"SetBoundaryShowsBothAndOffersSubmit", "+25 set", "1.25", true, true, true,
                   "boundary 1.25"},
        SearchCase{"OneNotchAboveShowsRedAlone", "+25 set +1", "1.30", false, true, false,
                   "scroll 1.30"},
        SearchCase{"BackOnTheEstimateShowsBoth", "+25 set +1 -1", "1.25", true, true, true,
                   "scroll 1.25"},
        SearchCase{"BelowShowsGreenAlone", "+25 set -1", "1.20", true, false, false, "scroll 1.20"},
        SearchCase{"BesideThePictureNothingSteps", "+25 set o1", "1.25", true, true, true,
                   "boundary 1.25"},
        SearchCase{"AFailingHitTestCountsAsBeside", "+2 !3", "0.10", false, false, true,
                   "scroll 0.10"},
        SearchCase{"SetBoundaryTwiceLogsBoth", "+5 set +2 set", "0.35", true, true, true,
                   "boundary 0.35"},
        SearchCase{"ALockedWheelDoesNothing", "lock +3", "0.00", false, false, true, ""},
        SearchCase{"TheFeedbackGoesOnWhileTheWheelIsLocked", "+4 set lock +1", "0.20", true, true,
                   true, "boundary 0.20"}));

TEST_F(BoundarySearchTest, BesideThePictureTheFeedbackIsAppliedAgain) {
    Run("+25 set +1");
    view.visibleState[Control::Green] = true;  // shown by something else meanwhile
    // The notch beside the picture leaves the value at 1.30 but works out the feedback again. As
    // 1.30 is above the estimate of 1.25, the green set by hand goes off.
    Run("o-1");
    EXPECT_FALSE(view.visible(Control::Green));
    EXPECT_EQ(search.valueText(), "1.30");
}

TEST_F(BoundarySearchTest, SetBoundaryAgainOverwritesTheSameEstimate) {
    Run("+5 set +2 set");
    // The count is still 0 after two sets: it is the index being written, and setting again
    // replaces entry 0. CountSubmission moves it to 1, so the next set leaves entry 0 alone.
    EXPECT_EQ(search.estimateCount(), 0);
    EXPECT_NEAR(search.estimates().At(0), 0.35f, 1e-6);
    EXPECT_EQ(Logged("boundary"), (std::vector<std::string>{"boundary 0.25", "boundary 0.35"}));
    search.CountSubmission();
    Run("set");
    EXPECT_EQ(search.estimateCount(), 1);
    EXPECT_NEAR(search.estimates().At(1), 0.35f, 1e-6);
}

// Under a decimal comma.
class CommaSearchTest : public BoundarySearchTest {
  protected:
    CommaSearchTest() : BoundarySearchTest(NumberFormat{",", "-"}) {}
};

TEST_F(CommaSearchTest, TheEndOfABlockResetsValuePictureAndControls) {
    Run("+25 set");
    search.CountSubmission();
    search.EndBlock();
    // Exact comparison is intended: the value is reset to zero, not stepped back, which could
    // leave a small remainder.
    EXPECT_EQ(search.stimulusValue(), 0.0f);
    // The reset picture has a fixed name that every set of pictures has.
    EXPECT_EQ(view.lastPicture(), "0.00");
    for (Control c : {Control::SetBoundary, Control::Green, Control::Red, Control::Submit}) {
        EXPECT_FALSE(view.visible(c));
    }
    EXPECT_FALSE(search.boundaryMode());
    Run("+1");
    EXPECT_EQ(search.valueText(), "0,05");
    EXPECT_FALSE(view.visible(Control::Red));  // the feedback stays off until the next set
}

}  // namespace
