/*
 * Requires the two ways of printing and reading decimals, charconv and the C library's printf and
 * strtod, to agree on one large set of doubles. Doubles() supplies the values: the printing check
 * compares the two texts of each value, and the reading check turns the values into texts and
 * compares the two numbers read back. Where the standard library has no floating-point charconv
 * there is nothing to compare with, and the tests are skipped. Disagreements are counted to the
 * end but only the first ten are reported in full.
 */
#include "kernel/common/Decimal.h"

#include "KernelTestSupport.h"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <string>
#include <vector>

using namespace bl;

namespace {

// The doubles whose texts matter: the stimulus scale's values and steps, halves at every
// rounding place, the range's ends, subnormals, zeros, infinities; then random bit patterns.
std::vector<double> Doubles() {
    // 0.005, 0.015 and 0.025 have no exact binary form, so their second decimal depends on which
    // side of the half the stored value lies. 2.5 and 3.5 are exact ties at precision 0.
    // 9.9999995e6 is a tie at seven significant digits, where rounding up carries through all the
    // nines and turns the general form into one with an exponent.
    std::vector<double> values = {0.0,
                                  -0.0,
                                  0.005,
                                  0.015,
                                  0.025,
                                  -0.005,
                                  -7.45e-10,
                                  1.0 / 3.0,
                                  -7.95,
                                  8.0,
                                  0.1,
                                  0.05,
                                  2.5,
                                  3.5,
                                  1e-5,
                                  123456789012345678.0,
                                  1e15,
                                  1e16,
                                  9.9999995e6,
                                  static_cast<double>(0.1f),
                                  static_cast<double>(std::numeric_limits<float>::max()),
                                  std::numeric_limits<double>::max(),
                                  -std::numeric_limits<double>::max(),
                                  std::numeric_limits<double>::min(),
                                  std::numeric_limits<double>::denorm_min(),
                                  std::numeric_limits<double>::infinity(),
                                  -std::numeric_limits<double>::infinity()};
    // Every hundredth from -10 to 10 is taken, each also with half a hundredth added, which puts
    // the value next to a rounding edge at two decimals.
    for (int cents = -1000; cents <= 1000; ++cents) {
        values.push_back(cents * 0.01);
        values.push_back(cents * 0.01 + 0.005);
    }
    // The seed is fixed and the standard defines this generator's sequence, so a disagreement
    // comes back on the next run.
    std::mt19937_64 bits(20261226);
    for (int i = 0; i < 20000; ++i) {
        const uint64_t pattern = bits();
        double value = 0.0;
        // Copying the bytes reaches doubles of every magnitude, subnormals included. NaNs are
        // dropped, but their pattern still supplies the second value below.
        std::memcpy(&value, &pattern, sizeof value);
        if (!std::isnan(value)) {
            values.push_back(value);
        }
        // The upper 53 bits fit a double exactly. Scaled by 2^-53 they lie from 0 up to but not
        // including 1, and then from -10 up to 10: a pattern of 2^63 gives 0.5 and so 0.0.
        values.push_back(std::ldexp(static_cast<double>(pattern >> 11), -53) * 20.0 - 10.0);
    }
    return values;
}

// The precision counts digits after the point in the fixed notation and significant digits in the
// general one.
struct Printing {
    DecimalNotation notation;
    int precision;
};

void ExpectPrintingAgrees() {
    // Seventeen significant digits are enough to tell any two doubles apart, so that row compares
    // the full value; the shorter ones compare the rounding.
    const Printing printings[] = {{DecimalNotation::Fixed, 2},
                                  {DecimalNotation::Fixed, 0},
                                  {DecimalNotation::General, 7},
                                  {DecimalNotation::General, 15},
                                  {DecimalNotation::General, 17}};
    int disagreements = 0;
    for (const double value : Doubles()) {
        for (const Printing& printing : printings) {
            const std::string charconv =
                decimal::PrintWithCharconv(value, printing.notation, printing.precision);
            const std::string printf =
                decimal::PrintWithPrintf(value, printing.notation, printing.precision);
            // The counter is raised only after the texts have differed, so every disagreement is
            // counted while the output stops at ten.
            if (charconv != printf && ++disagreements <= 10) {
                ADD_FAILURE() << "value "
                              << decimal::PrintWithCharconv(value, printing.notation, 17)
                              << ", precision " << printing.precision << ": charconv " << charconv
                              << ", printf " << printf;
            }
        }
    }
    EXPECT_EQ(disagreements, 0);
}

TEST(Decimal, PrintfAndCharconvPrintTheSameBytes) {
    if (!decimal::HasCharconv()) {
        GTEST_SKIP() << "this standard library has no floating-point to_chars";
    }
    ExpectPrintingAgrees();
}

// A German locale has a comma as its decimal point, and printf follows the C locale in force. The
// first check fixes the point in a known text; the full comparison then covers the other values
// and notations under the same locale.
TEST(Decimal, PrintfPrintsTheCLocalesFormUnderAGermanCRuntime) {
    if (!decimal::HasCharconv()) {
        GTEST_SKIP() << "this standard library has no floating-point to_chars";
    }
    const test::GermanCRuntime german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    EXPECT_EQ(decimal::PrintWithPrintf(-7.95, DecimalNotation::Fixed, 2), "-7.95");
    ExpectPrintingAgrees();
}

TEST(Decimal, StrtodAndCharconvReadTheSameNumbers) {
    if (!decimal::HasCharconv()) {
        GTEST_SKIP() << "this standard library has no floating-point from_chars";
    }
    // These lie at the edges of the range. 2.4703282292062328e-324 is just above half the smallest
    // subnormal and 2.4703282292062327e-324 just below, so one rounds up to it and the other to
    // zero. 1.7976931348623158e308 still rounds to the largest double, while the next one
    // overflows. 9007199254740993 is 2^53 + 1, a tie between two doubles. The 400 nines with e-500
    // come to about 1e-100, well in range, though the digits alone would overflow.
    std::vector<std::string> numbers = {"0",
                                        "-0",
                                        "0.5",
                                        "-7.95",
                                        "1e-310",
                                        "-1e-310",
                                        "1e-400",
                                        "-1e-400",
                                        "1e400",
                                        "-1e400",
                                        "2.4703282292062328e-324",
                                        "2.4703282292062327e-324",
                                        "1.7976931348623158e308",
                                        "1.7976931348623159e308",
                                        "123456789012345678901234567890",
                                        "0.1000000000000000055511151231257827",
                                        "9007199254740993",
                                        std::string(400, '9') + "e-500",
                                        "0." + std::string(400, '0') + "1e+5"};
    for (const double value : Doubles()) {
        // Seventeen digits bring back the same double. Seven digits give a text that mostly lies
        // between doubles, so the reader has to round.
        numbers.push_back(decimal::PrintWithCharconv(value, DecimalNotation::General, 17));
        numbers.push_back(decimal::PrintWithCharconv(value, DecimalNotation::General, 7));
    }
    int disagreements = 0;
    for (const std::string& number : numbers) {
        // find_first_of looks for either letter, not for the word "in". Numbers hold no letter but
        // the exponent's e, so this picks out inf and nan with or without a sign.
        if (number.find_first_of("in") != std::string::npos) {
            continue;  // inf and nan are no numbers of the rule
        }
        const ParsedDecimal charconv = decimal::ParseWithCharconv(number);
        const ParsedDecimal strtod = decimal::ParseWithStrtod(number);
        // The bytes are compared because == takes 0 and -0 as equal, and a number such as -1e-400
        // must keep its sign in both readers.
        const bool same = charconv.outOfRange == strtod.outOfRange &&
                          std::memcmp(&charconv.value, &strtod.value, sizeof(double)) == 0;
        if (!same && ++disagreements <= 10) {
            ADD_FAILURE() << number.substr(0, 60) << ": charconv "
                          << decimal::PrintWithCharconv(charconv.value, DecimalNotation::General,
                                                        17)
                          << (charconv.outOfRange ? " (out of range)" : "") << ", strtod "
                          << decimal::PrintWithCharconv(strtod.value, DecimalNotation::General, 17)
                          << (strtod.outOfRange ? " (out of range)" : "");
        }
    }
    EXPECT_EQ(disagreements, 0);
}

}  // namespace
