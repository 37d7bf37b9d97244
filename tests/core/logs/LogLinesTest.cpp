/*
 * Pins the exact text of each log line, without its line end, by comparing the builders' results
 * with literals. Scroll, query and boundary positions arrive as finished text and are copied in,
 * while header numbers are formatted by the builder with the given NumberFormat.
 */
#include "core/logs/LogLines.h"

#include <gtest/gtest.h>

using namespace bl;

namespace {

TEST(ActiveLog, HeaderLines) {
    EXPECT_EQ(loglines::ActiveHeader(1.5f, 0.1f, 5, 10, 2.0f, NumberFormat::English()),
              (QStringList{QStringLiteral("start"), QStringLiteral("x 1.5"),
                           QStringLiteral("epsilon 0.1"), QStringLiteral("Nq 5"),
                           QStringLiteral("Nmaxblock 10"), QStringLiteral("delta 2")}));
    // Only the decimal point is changed, so the whole numbers below must look the same as in
    // English. 0.3f has to appear as \"0,3\", not with the extra digits of its binary value.
    NumberFormat comma;
    comma.decimalPoint = ",";
    EXPECT_EQ(loglines::ActiveHeader(1.5f, 0.1f, -1, 0, 0.3f, comma),
              (QStringList{QStringLiteral("start"), QStringLiteral("x 1,5"),
                           QStringLiteral("epsilon 0,1"), QStringLiteral("Nq -1"),
                           QStringLiteral("Nmaxblock 0"), QStringLiteral("delta 0,3")}));
}

TEST(ActiveLog, EventLines) {
    EXPECT_EQ(loglines::ActiveScroll(QStringLiteral("0.05"), 38, 612), u"scroll 0.05 38 612");
    EXPECT_EQ(loglines::ActiveQuery(QStringLiteral("0.10"), true, 95, 1517),
              u"query 0.10 0 95 1517");
    EXPECT_EQ(loglines::ActiveQuery(QStringLiteral("-0.50"), false, 201, 3210),
              u"query -0.50 1 201 3210");
    EXPECT_EQ(loglines::ActiveBoundary(QStringLiteral("0.05"), 322, 5140),
              u"boundary 0.05 322 5140");
    EXPECT_EQ(loglines::Submit(), u"submit");
    EXPECT_EQ(loglines::End(), u"end");
}

TEST(PassiveLog, Lines) {
    // The argument is a floating-point number, but a whole value is written without a decimal
    // point: 10.0 gives \"10\".
    EXPECT_EQ(loglines::PassiveNmaxblock(10.0), u"Nmaxblock 10");
    EXPECT_EQ(loglines::PassiveNmaxblock(-1.0), u"Nmaxblock -1");
    EXPECT_EQ(loglines::PassiveDelta(0.3f, NumberFormat::English()), u"delta 0.3");
    EXPECT_EQ(loglines::PassiveScroll(QStringLiteral("1.25"), 4400), u"scroll 1.25 4400");
    EXPECT_EQ(loglines::PassiveContinue(17), u"continue 17");
    EXPECT_EQ(loglines::PassiveBoundary(QStringLiteral("-0.05"), 0), u"boundary -0.05 0");
}

}  // namespace
