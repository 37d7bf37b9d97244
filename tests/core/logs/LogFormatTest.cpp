/*
 * Checks that the log writer and the log parser agree on one format. Lines built by the loglines
 * functions are turned into bytes and given to ParseLogLine, whose kind and words are compared
 * with the expected ones. Header lines go through HeaderValue instead, which looks up the value
 * for a key. A change to the wording on either side shows up here as a mismatch.
 */
#include "core/logs/LogFormat.h"
#include "core/logs/LogLines.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

// The text comes from the real builders where one exists, while kind and words are spelled out by
// hand, so an error shared by builder and parser is still noticed.
struct WrittenLine {
    const char* name;
    QString text;  // as the log writer's builders write it
    EventKind kind;
    QList<QByteArray> words;
    friend void PrintTo(const WrittenLine& c, std::ostream* out) { *out << c.name; }
};

class LogFormatRoundTrip : public ::testing::TestWithParam<WrittenLine> {};

// Every kind of line the trials write is read back by the one parser as what it is.
TEST_P(LogFormatRoundTrip, EveryWrittenLineReadsBackAsItsKind) {
    const LogLine line = ParseLogLine(GetParam().text.toLatin1());
    EXPECT_EQ(line.kind, GetParam().kind);
    EXPECT_EQ(line.words, GetParam().words);
    // Other covers lines with different first words, such as \"start\" and \"Scroll\", so it has
    // no one name to compare. For the remaining kinds the first word must be exactly the event's
    // name.
    if (line.kind != EventKind::Other) {
        EXPECT_STREQ(EventName(line.kind), line.words[0].constData());
    }
}

// German writes a decimal comma, so 1.5 appears as \"1,5\" in the header test.
const NumberFormat kComma = NumberFormatOf(QLocale(QLocale::German));

// The flag of a query is written inverted: true becomes the word 0 and false becomes 1. A decimal
// comma does not split a word, so \"1,40\" stays whole. Active scrolls and boundaries end in two
// numbers, passive ones in one, and both forms get the same kind.
INSTANTIATE_TEST_SUITE_P(
    Lines, LogFormatRoundTrip,
    ::testing::Values(WrittenLine{"Start", loglines::Start(), EventKind::Other, {"start"}},
                      WrittenLine{"ActiveScroll",
                                  loglines::ActiveScroll(QStringLiteral("-0.05"), 120, 121),
                                  EventKind::Scroll,
                                  {"scroll", "-0.05", "120", "121"}},
                      WrittenLine{"ActiveQueryGreen",
                                  loglines::ActiveQuery(QStringLiteral("0.05"), true, 900, 901),
                                  EventKind::Query,
                                  {"query", "0.05", "0", "900", "901"}},
                      WrittenLine{"ActiveQueryRed",
                                  loglines::ActiveQuery(QStringLiteral("1,40"), false, 5, 6),
                                  EventKind::Query,
                                  {"query", "1,40", "1", "5", "6"}},
                      WrittenLine{"ActiveBoundary",
                                  loglines::ActiveBoundary(QStringLiteral("0.40"), 1500, 1500),
                                  EventKind::Boundary,
                                  {"boundary", "0.40", "1500", "1500"}},
                      WrittenLine{"PassiveScroll",
                                  loglines::PassiveScroll(QStringLiteral("0.05"), 1000),
                                  EventKind::Scroll,
                                  {"scroll", "0.05", "1000"}},
                      WrittenLine{"PassiveContinue",
                                  loglines::PassiveContinue(900),
                                  EventKind::Continue,
                                  {"continue", "900"}},
                      WrittenLine{"PassiveBoundary",
                                  loglines::PassiveBoundary(QStringLiteral("0.05"), 1100),
                                  EventKind::Boundary,
                                  {"boundary", "0.05", "1100"}},
                      WrittenLine{"Submit", loglines::Submit(), EventKind::Submit, {"submit"}},
                      WrittenLine{"End", loglines::End(), EventKind::End, {"end"}},
                      // As the replay reads rows: leading blanks skipped, names exact.
                      WrittenLine{"LeadingBlanks",
                                  QStringLiteral("   scroll 0.05 10 10"),
                                  EventKind::Scroll,
                                  {"scroll", "0.05", "10", "10"}},
                      WrittenLine{"CapitalisedName",
                                  QStringLiteral("Scroll 0.10 5"),
                                  EventKind::Other,
                                  {"Scroll", "0.10", "5"}}),
    [](const auto& p) { return std::string(p.param.name); });

TEST(LogFormat, TheHeaderReadsBackKeyByKey) {
    const QStringList header = loglines::ActiveHeader(1.5f, 0.1f, 3, 4, 0.3f, kComma);
    ASSERT_EQ(header.size(), 6);
    EXPECT_EQ(header[0], QLatin1String(kStartLine));
    // The values stand in the order of kHeaderKeys, and the loop runs over the keys. A new key
    // needs a value here too, or the index runs past this array.
    const char* values[] = {"1,5", "0,1", "3", "4", "0,3"};
    for (std::size_t i = 0; i < kHeaderKeys.size(); ++i) {
        EXPECT_EQ(HeaderValue(header[static_cast<qsizetype>(i + 1)].toLatin1(), kHeaderKeys[i]),
                  values[i])
            << kHeaderKeys[i];
    }
    EXPECT_EQ(HeaderValue(loglines::PassiveNmaxblock(4).toLatin1(), "Nmaxblock"), "4");
    EXPECT_EQ(HeaderValue(loglines::PassiveDelta(0.3f, kComma).toLatin1(), "delta"), "0,3");
    EXPECT_EQ(HeaderValue("Nqx 3", "Nq"), "");  // another key
    // A key without a value gives the same empty result as a line with another key, so a caller
    // cannot tell the two apart.
    EXPECT_EQ(HeaderValue("Nq", "Nq"), "");
}

}  // namespace
