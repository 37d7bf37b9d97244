/*
 * Compares the text of trial log lines with exact expected strings, so a changed word, space or
 * field order fails here. Numeric fields come in as numbers and are turned into text by the
 * functions, some of them with a number format, while stimulus values arrive as finished text and
 * are passed through unchanged.
 */
#include "kernel/logs/LogLines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace bl;

namespace {

TEST(ActiveLog, HeaderLines) {
    EXPECT_EQ(loglines::ActiveHeader(1.5f, 0.1f, 5, 10, 2.0f, NumberFormat::English()),
              (std::vector<std::string>{"start", "x 1.5", "epsilon 0.1", "Nq 5", "Nmaxblock 10",
                                        "delta 2"}));
    // Just the decimal mark is replaced. The three fractional fields follow it, and the integers
    // -1 and 0 read the same as before.
    NumberFormat comma;
    comma.decimalPoint = ",";
    EXPECT_EQ(loglines::ActiveHeader(1.5f, 0.1f, -1, 0, 0.3f, comma),
              (std::vector<std::string>{"start", "x 1,5", "epsilon 0,1", "Nq -1", "Nmaxblock 0",
                                        "delta 0,3"}));
}

TEST(ActiveLog, EventLines) {
    EXPECT_EQ(loglines::ActiveScroll("0.05", 38, 612), "scroll 0.05 38 612");
    // The flag is logged inverted: true writes 0 and false writes 1.
    EXPECT_EQ(loglines::ActiveQuery("0.10", true, 95, 1517), "query 0.10 0 95 1517");
    EXPECT_EQ(loglines::ActiveQuery("-0.50", false, 201, 3210), "query -0.50 1 201 3210");
    EXPECT_EQ(loglines::ActiveBoundary("0.05", 322, 5140), "boundary 0.05 322 5140");
    EXPECT_EQ(loglines::Submit(), "submit");
    EXPECT_EQ(loglines::End(), "end");
}

TEST(PassiveLog, Lines) {
    EXPECT_EQ(loglines::PassiveNmaxblock(10.0), "Nmaxblock 10");
    EXPECT_EQ(loglines::PassiveNmaxblock(-1.0), "Nmaxblock -1");
    EXPECT_EQ(loglines::PassiveDelta(0.3f, NumberFormat::English()), "delta 0.3");
    EXPECT_EQ(loglines::PassiveScroll("1.25", 4400), "scroll 1.25 4400");
    EXPECT_EQ(loglines::PassiveContinue(17), "continue 17");
    EXPECT_EQ(loglines::PassiveBoundary("-0.05", 0), "boundary -0.05 0");
}

}  // namespace
