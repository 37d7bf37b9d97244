/*
 * Fixes how texts become numbers and numbers become texts. LeadingNumber reads whatever number a
 * text begins with and gives 0 where there is none, without an error. The conversions then narrow
 * the double to a single or a whole number, and they raise an Overflow that carries the caller's
 * name for the field. In the other direction the texts take their decimal point from a
 * NumberFormat passed in, not from the C runtime's locale.
 */
#include "kernel/common/NumberText.h"

#include "KernelTestSupport.h"

#include <cmath>
#include <limits>

using namespace bl;

namespace {

struct NumberLine {
    const char* text;
    double value;
    friend void PrintTo(const NumberLine& c, std::ostream* out) {
        *out << test::Printable(c.text) << " reads " << c.value;
    }
};

class LeadingNumberTest : public ::testing::TestWithParam<NumberLine> {};

TEST_P(LeadingNumberTest, ReadsAsFarAsTheNumberGoes) {
    EXPECT_DOUBLE_EQ(LeadingNumber(GetParam().text), GetParam().value) << GetParam().text;
}

// Blanks, tabs and line feeds are skipped even inside a number, so "1 5" reads 15. A comma ends
// the number, so "0,5" reads 0. D marks an exponent as E does, and an exponent without digits is
// dropped: "2e+" reads 2. &H starts a hexadecimal number and &O an octal one, so "&O17" is 15,
// while "&o8" has no octal digit and reads 0.
INSTANTIATE_TEST_SUITE_P(
    Lines, LeadingNumberTest,
    ::testing::Values(NumberLine{"0.5", 0.5}, NumberLine{"0,5", 0.0}, NumberLine{"0.5 (half)", 0.5},
                      NumberLine{"1e-1", 0.1}, NumberLine{"1 5", 15.0}, NumberLine{"3.9", 3.9},
                      NumberLine{"-0.1", -0.1}, NumberLine{"abc", 0.0}, NumberLine{"", 0.0},
                      NumberLine{"40000", 40000.0}, NumberLine{"\t 2\t.\n5", 2.5},
                      NumberLine{"+7", 7.0}, NumberLine{".25", 0.25}, NumberLine{"5.", 5.0},
                      NumberLine{"1.2.3", 1.2}, NumberLine{"1D2", 100.0}, NumberLine{"2e", 2.0},
                      NumberLine{"2e+", 2.0}, NumberLine{"1E+3x", 1000.0},
                      NumberLine{"&HFF", 255.0}, NumberLine{"&h1g", 1.0}, NumberLine{"&O17", 15.0},
                      NumberLine{"&o8", 0.0}, NumberLine{"&X1", 0.0}, NumberLine{"-", 0.0},
                      NumberLine{"1e-400", 0.0}));

// Reading raises nothing and returns infinity; the error comes only when the value is narrowed,
// where the name of the line is known.
TEST(LeadingNumber, HugeExponentIsAnOverflowWhenConverted) {
    const double value = LeadingNumber("1e400");
    EXPECT_TRUE(std::isinf(value));
    EXPECT_RUNTIME_ERROR(ToSingle(value, "line 5"), ErrorKind::Overflow, "line 5");
}

// Rounding down differs from cutting off below zero: -0.5 gives -1, not 0. The range is checked
// after rounding, so 32767.9 fits as 32767, while -32768.5 becomes -32769 and overflows.
TEST(Conversions, SixteenBitFieldsRoundTowardMinusInfinity) {
    const std::string where = "the field";
    EXPECT_EQ(FloorToInt16(2.7, where), 2);
    EXPECT_EQ(FloorToInt16(-0.5, where), -1);
    EXPECT_EQ(FloorToInt16(-0.1, where), -1);
    EXPECT_EQ(FloorToInt16(32767.9, where), 32767);
    EXPECT_EQ(FloorToInt16(-32768.0, where), -32768);
    EXPECT_RUNTIME_ERROR(FloorToInt16(32768.0, where), ErrorKind::Overflow, "the field");
    EXPECT_RUNTIME_ERROR(FloorToInt16(-32768.5, where), ErrorKind::Overflow, "-32768 to 32767");
}

TEST(Conversions, WholeNumbersRoundHalfToEven) {
    const std::string where = "w";
    EXPECT_EQ(RoundToInt32(12.5, where), 12);
    EXPECT_EQ(RoundToInt32(13.5, where), 14);
    EXPECT_EQ(RoundToInt32(-2.5, where), -2);
    EXPECT_EQ(RoundToInt32(2.4999, where), 2);
    EXPECT_EQ(RoundToInt16(0.5, where), 0);
    EXPECT_EQ(RoundToInt16(1.5, where), 2);
    EXPECT_EQ(RoundToInt16(32767.4, where), 32767);
    EXPECT_RUNTIME_ERROR(RoundToInt16(32767.5, where), ErrorKind::Overflow, "w");
    EXPECT_EQ(RoundToInt32(2147483647.0, where), 2147483647);
    EXPECT_RUNTIME_ERROR(RoundToInt32(2147483648.0, where), ErrorKind::Overflow, "w");
}

TEST(Conversions, SinglesRoundToNearest) {
    EXPECT_EQ(ToSingle(0.1, ""), 0.1f);
    EXPECT_EQ(ToSingle(1.5, ""), 1.5f);
    // The largest single is about 3.4e38, so 1e39 must raise an error and not turn into infinity.
    EXPECT_RUNTIME_ERROR(ToSingle(1e39, "x"), ErrorKind::Overflow, "x");
}

// The sum is checked against the width of the type given in the call, at both ends, since the step
// may be negative: 32767 + 1 and -32768 - 1 both overflow 16 bits.
TEST(Counts, IncrementsAreCheckedAgainstTheirWidth) {
    EXPECT_EQ(Increment<int16_t>(32766, 1, "n"), 32767);
    EXPECT_RUNTIME_ERROR(Increment<int16_t>(32767, 1, "the count"), ErrorKind::Overflow,
                         "the count");
    EXPECT_RUNTIME_ERROR(Increment<int16_t>(-32768, -1, "q"), ErrorKind::Overflow, "q");
    EXPECT_EQ(Increment<int32_t>(-5, -10, "t"), -15);
    EXPECT_RUNTIME_ERROR(Increment<int32_t>(std::numeric_limits<int32_t>::max(), 1, "ticks"),
                         ErrorKind::Overflow, "ticks");
}

struct TextCase {
    double value;
    const char* english;
    const char* comma;
    friend void PrintTo(const TextCase& c, std::ostream* out) {
        *out << c.value << " as " << c.english << " and " << c.comma;
    }
};

class ValueTextTest : public ::testing::TestWithParam<TextCase> {};

// Only the decimal point differs between the two formats, so the digits and the sign must come out
// the same in both.
TEST_P(ValueTextTest, TwoDecimalsInTheRegionalForm) {
    NumberFormat comma;
    comma.decimalPoint = ",";
    EXPECT_EQ(ValueText(GetParam().value, NumberFormat::English()), GetParam().english);
    EXPECT_EQ(ValueText(GetParam().value, comma), GetParam().comma);
}

// The values given as singles widen to doubles that are slightly off, such as 0.05f, and must
// still print as their two decimals. The minus sign goes when the rounded text is zero, as for
// -0.004, and stays for -0.5.
INSTANTIATE_TEST_SUITE_P(
    Values, ValueTextTest,
    ::testing::Values(TextCase{0.0, "0.00", "0,00"}, TextCase{0.05f, "0.05", "0,05"},
                      TextCase{-7.95f, "-7.95", "-7,95"}, TextCase{8.0, "8.00", "8,00"},
                      TextCase{0.50000006f, "0.50", "0,50"}, TextCase{-0.5, "-0.50", "-0,50"},
                      // One notch down and one up from 0 leaves -7.45e-10: no minus sign.
                      TextCase{-7.45e-10, "0.00", "0,00"}, TextCase{-0.004, "0.00", "0,00"}));

// The eighth digit is rounded away: 1.2345678 gives 1.234568. Trailing zeros are dropped, so 2 has
// no point. Very small values and those with more than seven whole digits take an exponent with a
// capital E, a sign and at least two digits. Negative zero prints without its sign.
TEST(SingleText, GeneralFormWithSevenSignificantDigits) {
    const NumberFormat en = NumberFormat::English();
    EXPECT_EQ(SingleText(0.1f, en), "0.1");
    EXPECT_EQ(SingleText(2.0f, en), "2");
    EXPECT_EQ(SingleText(-1.5f, en), "-1.5");
    EXPECT_EQ(SingleText(0.3f, en), "0.3");
    EXPECT_EQ(SingleText(1.2345678f, en), "1.234568");
    EXPECT_EQ(SingleText(0.0f, en), "0");
    EXPECT_EQ(SingleText(-0.0f, en), "0");
    EXPECT_EQ(SingleText(1e-5f, en), "1E-05");
    EXPECT_EQ(SingleText(12345678.0f, en), "1.234568E+07");
    NumberFormat comma;
    comma.decimalPoint = ",";
    EXPECT_EQ(SingleText(1.5f, comma), "1,5");
}

// 1e10 is beyond 32 bits and must still be written out in full, without an exponent.
TEST(WholeText, WholeNumbersInADouble) {
    EXPECT_EQ(WholeText(10.0), "10");
    EXPECT_EQ(WholeText(-1.0), "-1");
    EXPECT_EQ(WholeText(-0.0), "0");
    EXPECT_EQ(WholeText(1e10), "10000000000");
}

// The C runtime would use a comma here. The English format must still give a point, and the German
// one its comma from the format alone. LeadingNumber must read "0.5" in full, where a reader that
// followed the locale would stop at the point and give 0.
TEST(NumberTexts, DoNotFollowTheCRuntimeLocale) {
    const test::GermanCRuntime german;
    SKIP_WITHOUT_GERMAN_LOCALE(german);
    const NumberFormat de{",", "-"};
    // One notch down and one up from 0: the sign goes, and the reset picture's name is found.
    EXPECT_EQ(ValueText(-7.45e-10, de), "0,00");
    EXPECT_EQ(ValueText(-0.0, de), "0,00");
    EXPECT_EQ(ValueText(-0.004, NumberFormat::English()), "0.00");
    EXPECT_EQ(ValueText(-7.95f, de), "-7,95");
    EXPECT_EQ(SingleText(1e-5f, de), "1E-05");
    EXPECT_EQ(SingleText(-1.5f, NumberFormat::English()), "-1.5");
    EXPECT_EQ(SingleText(0.1f, de), "0,1");
    EXPECT_EQ(WholeText(1e10), "10000000000");
    EXPECT_DOUBLE_EQ(LeadingNumber("0.5"), 0.5);
}

}  // namespace
