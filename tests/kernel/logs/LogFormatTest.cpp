/*
 * Checks that the log's writer and its reader agree on the format of a trial's log. Lines made by
 * the loglines builders go through ParseLogLine and HeaderValue and must come back with the same
 * kind, words and values. HeaderField then finds a header value by its place as well as its key,
 * and LogHasEnded judges the last line. The final table gives whole logs to TrialLogProblem, which
 * returns an empty text for a good log and otherwise says what is wrong and where.
 */
#include "kernel/logs/LogFormat.h"
#include "kernel/logs/LogLines.h"

#include "KernelTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bl;

namespace {

// The words are the line split at its blanks, with the event's name first. Numbers stay as text,
// so a value written with a comma comes back with it.
struct WrittenLine {
    const char* name;
    std::string text;  // as the log writer's builders write it
    EventKind kind;
    std::vector<std::string> words;
    friend void PrintTo(const WrittenLine& c, std::ostream* out) { *out << c.name; }
};

class LogFormatRoundTrip : public ::testing::TestWithParam<WrittenLine> {};

// Every kind of line the trials write is read back by the one parser as what it is.
TEST_P(LogFormatRoundTrip, EveryWrittenLineReadsBackAsItsKind) {
    const LogLine line = ParseLogLine(GetParam().text);
    EXPECT_EQ(line.kind, GetParam().kind);
    EXPECT_EQ(line.words, GetParam().words);
    // Kind Other covers lines that are no event, such as "start", so there is no event name to
    // compare with the first word. For the other kinds the name must match the word exactly.
    if (line.kind != EventKind::Other) {
        EXPECT_EQ(EventName(line.kind), line.words[0]);
    }
}

const NumberFormat kComma{",", "-"};

// The query's answer is written as 0 for green and 1 for red, so true in the builder's call
// becomes "0" in the words. Active rows end with two times and passive rows with one. A name in
// another case is no event: "Scroll" is read as Other, but its words are still split.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogFormatRoundTrip,
    ::testing::Values(
        WrittenLine{"Start", loglines::Start(), EventKind::Other, {"start"}},
        WrittenLine{"ActiveScroll",
                    loglines::ActiveScroll("-0.05", 120, 121),
                    EventKind::Scroll,
                    {"scroll", "-0.05", "120", "121"}},
        WrittenLine{"ActiveQueryGreen",
                    loglines::ActiveQuery("0.05", true, 900, 901),
                    EventKind::Query,
                    {"query", "0.05", "0", "900", "901"}},
        WrittenLine{"ActiveQueryRed",
                    loglines::ActiveQuery("1,40", false, 5, 6),
                    EventKind::Query,
                    {"query", "1,40", "1", "5", "6"}},
        WrittenLine{"ActiveBoundary",
                    loglines::ActiveBoundary("0.40", 1500, 1500),
                    EventKind::Boundary,
                    {"boundary", "0.40", "1500", "1500"}},
        WrittenLine{"PassiveScroll",
                    loglines::PassiveScroll("0.05", 1000),
                    EventKind::Scroll,
                    {"scroll", "0.05", "1000"}},
        WrittenLine{"PassiveContinue",
                    loglines::PassiveContinue(900),
                    EventKind::Continue,
                    {"continue", "900"}},
        WrittenLine{"PassiveBoundary",
                    loglines::PassiveBoundary("0.05", 1100),
                    EventKind::Boundary,
                    {"boundary", "0.05", "1100"}},
        WrittenLine{"Submit", loglines::Submit(), EventKind::Submit, {"submit"}},
        WrittenLine{"End", loglines::End(), EventKind::End, {"end"}},
        // As the replay reads rows: leading blanks skipped, names exact.
        WrittenLine{"LeadingBlanks",
                    "   scroll 0.05 10 10",
                    EventKind::Scroll,
                    {"scroll", "0.05", "10", "10"}},
        WrittenLine{"CapitalisedName", "Scroll 0.10 5", EventKind::Other, {"Scroll", "0.10", "5"}}),
    [](const ::testing::TestParamInfo<WrittenLine>& row) { return std::string(row.param.name); });

// The header is the start line followed by the five keys in the order of kHeaderKeys, so key i
// stands at header[i + 1]. The comma format reaches x, epsilon and delta, while the two counts are
// whole numbers. A key must be followed by a blank and a value: "Nqx 3" is not taken for Nq, and
// "Nq" alone gives an empty text.
TEST(LogFormat, TheHeaderReadsBackKeyByKey) {
    const std::vector<std::string> header = loglines::ActiveHeader(1.5f, 0.1f, 3, 4, 0.3f, kComma);
    ASSERT_EQ(header.size(), 6u);
    EXPECT_EQ(header[0], kStartLine);
    const char* values[] = {"1,5", "0,1", "3", "4", "0,3"};
    for (std::size_t i = 0; i < kHeaderKeys.size(); ++i) {
        EXPECT_EQ(HeaderValue(header[i + 1], kHeaderKeys[i]), values[i]) << kHeaderKeys[i];
    }
    EXPECT_EQ(HeaderValue(header[3], HeaderKey::Nq), "3");
    EXPECT_EQ(HeaderValue(loglines::PassiveNmaxblock(4), HeaderKey::Nmaxblock), "4");
    EXPECT_EQ(HeaderValue(loglines::PassiveDelta(0.3f, kComma), HeaderKey::Delta), "0,3");
    EXPECT_EQ(HeaderValue("Nqx 3", "Nq"), "");  // another key
    EXPECT_EQ(HeaderValue("Nq", "Nq"), "");
}

// A trial log opens with "start", so its x is at index 1 and its delta at 5; a replay script has
// no such line, and its x is at index 0. A line is taken only if it also carries the right key, so
// "eps 0.1" in epsilon's place gives an empty text, as does a place past the end of the log.
TEST(LogFormat, AHeaderIsReadAtItsLineAndOnlyUnderItsKey) {
    const std::vector<std::string_view> log = {"start", "x 1,5", "epsilon 0.1", "Nq 3"};
    EXPECT_EQ(HeaderField(log, HeaderKey::X, HeaderOf::TrialLog), "1,5");
    EXPECT_EQ(HeaderField(log, HeaderKey::Nq, HeaderOf::TrialLog), "3");
    EXPECT_EQ(HeaderField(log, HeaderKey::Delta, HeaderOf::TrialLog), "");  // past the end
    const std::vector<std::string_view> replay = {"x 1,5", "eps 0.1"};
    EXPECT_EQ(HeaderField(replay, HeaderKey::X, HeaderOf::ReplayScript), "1,5");
    EXPECT_EQ(HeaderField(replay, HeaderKey::Epsilon, HeaderOf::ReplayScript), "");  // another key
    EXPECT_EQ(HeaderLineIndex(HeaderKey::Delta, HeaderOf::TrialLog), 5u);
}

// The last line must be exactly "end"; a blank before or after it is enough to fail. nullopt
// stands for a log that has no last line to look at.
TEST(LogFormat, ALogEndedOnlyWithTheEndLineLast) {
    EXPECT_TRUE(LogHasEnded("end"));
    EXPECT_FALSE(LogHasEnded(std::nullopt));
    EXPECT_FALSE(LogHasEnded("end "));
    EXPECT_FALSE(LogHasEnded(" end"));
    EXPECT_FALSE(LogHasEnded(""));
}

}  // namespace

namespace {

// The flag says whether the log is checked as an active or a passive trial's, which decides the
// events allowed and the numbers expected in each row. The problem is a part of the message, not
// all of it.
struct LogCase {
    const char* name;
    bool active;
    const char* log;
    const char* problem;  // "" for a good log
    friend void PrintTo(const LogCase& row, std::ostream* out) { *out << row.name; }
};

class TrialLogCheck : public ::testing::TestWithParam<LogCase> {};

TEST_P(TrialLogCheck, TellsWhatIsNotATrialLog) {
    const std::string problem = bl::TrialLogProblem(GetParam().log, GetParam().active);
    // A good log needs its own check: an empty text is found in every string, so the search below
    // would pass whatever problem was reported.
    if (std::string(GetParam().problem).empty()) {
        EXPECT_EQ(problem, "");
    } else {
        EXPECT_NE(problem.find(GetParam().problem), std::string::npos) << problem;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Logs, TrialLogCheck,
    ::testing::Values(
        LogCase{
            "active whole", true,
            "start\r\nx 1\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0\r\nscroll 0.05 1 "
            "2\r\nquery 0.05 1 3 4\r\nscroll -0,05 5 6\r\nboundary 0.05 7 8\r\nsubmit\r\nend\r\n",
            ""},
        LogCase{
            "active cut off", true,
            "start\r\nx 1\r\nepsilon 0.1\r\nNq 1\r\nNmaxblock 1\r\ndelta 0\r\nscroll 0.05 1 2\r\n",
            ""},
        LogCase{
            "passive whole", false,
            "start\r\nx 1\r\ne 0\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\ncontinue 5\r\nscroll 0.05 "
            "6\r\nboundary 0.05 7\r\nsubmit\r\nend\r\n",
            ""},
        LogCase{"no start", true, "x 1\r\n", "line 1 is not \"start\""},
        LogCase{"LF line ends", true, "start\nx 1\n", "line 1 is not ended by CR LF"},
        LogCase{"short header", true, "start\r\nx 1\r\nepsilon 0.1\r\n", "within its header"},
        LogCase{"a header key missing", true,
                "start\r\nx 1\r\neps 0.1\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\n",
                "line 3 is not the header's epsilon line"},
        LogCase{"an unknown event", false,
                "start\r\nx 1\r\ne 0\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\nhatch 1\r\n",
                "line 7 (\"hatch 1\") is no event of a trial log"},
        LogCase{"a query in a passive log", false,
                "start\r\nx 1\r\ne 0\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\nquery 1 1 1 1\r\n",
                "is no event of a passive trial's log"},
        LogCase{
            "a scroll short of its numbers", true,
            "start\r\nx 1\r\nepsilon 0.1\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\nscroll 0.05 1\r\n",
            "does not hold 3 numbers"},
        LogCase{
            "a word for a number", true,
            "start\r\nx 1\r\nepsilon 0.1\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\nscroll 0.05 1 x\r\n",
            "\"x\" is no number"},
        LogCase{"a line after the end", false,
                "start\r\nx 1\r\ne 0\r\nNq 2\r\nNmaxblock 3\r\ndelta 0\r\nend\r\nsubmit\r\n",
                "\"end\" is not the last line"}),
    test::RowName());

}  // namespace
