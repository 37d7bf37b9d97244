/*
 * Reads numbers out of script text, converts them to narrower types with a range check, and writes
 * values back as text. LeadingNumber boils the input down to a plain decimal string for
 * ParseDecimal and lets infinities through, which the conversions then refuse with an Overflow
 * error naming the field. Output goes the other way: a number is printed with a point and a minus,
 * and after that the user's own signs are put in where the caller passes a format.
 */
#include "kernel/common/NumberText.h"

#include "kernel/common/Decimal.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"

#include <cmath>
#include <limits>
#include <string>

namespace bl {

namespace {

bool Skipped(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

int DigitValue(char c, int base) {
    int value = -1;
    if (c >= '0' && c <= '9') {
        value = c - '0';
    } else if (c >= 'a' && c <= 'f') {
        value = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
        value = c - 'A' + 10;
    }
    // A digit too large for the base counts as no digit, so in octal an 8 ends the number.
    return value >= 0 && value < base ? value : -1;
}

// Stops at the first character that is no digit of the base: 1G in hexadecimal gives 1, and no
// digits give 0. The sum is a double, so FFFF is 65535 and not a negative 16-bit number, and a
// very long run of digits grows to infinity instead of wrapping round.
double WholeNumber(const std::string& digits, int base) {
    double value = 0.0;
    for (char c : digits) {
        const int digit = DigitValue(c, base);
        if (digit < 0) {
            break;
        }
        value = value * base + digit;
    }
    return value;
}

std::string Localised(const std::string& text, const NumberFormat& format) {
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '.') {
            // The minus is replaced at the start only; that of an exponent, as in 1E-05, stays as
            // it is.
            result += format.decimalPoint;
        } else if (c == '-' && i == 0) {
            result += format.negativeSign;
        } else {
            result += c;
        }
    }
    return result;
}

// `range` ends the sentence after "outside the range", so a caller passes either bounds or a
// phrase such as "of a single-precision number".
[[noreturn]] void ThrowOverflow(double value, std::string_view where, const char* range) {
    throw RuntimeError(ErrorKind::Overflow,
                       Cat(where, " reads as ", value, ", outside the range ", range, "."));
}

}  // namespace

double LeadingNumber(std::string_view text) {
    // Collect the characters that are not skipped; the rule reads across blanks.
    std::string chars;
    chars.reserve(static_cast<std::size_t>(text.size()));
    for (char c : text) {
        // Dropping blanks first means that "1 2" reads as 12 and "- 5" as -5.
        if (!Skipped(c)) {
            chars.push_back(c);
        }
    }
    if (chars.size() >= 2 && chars[0] == '&') {
        const char radix = chars[1];
        if (radix == 'H' || radix == 'h') {
            return WholeNumber(chars.substr(2), 16);
        }
        if (radix == 'O' || radix == 'o') {
            return WholeNumber(chars.substr(2), 8);
        }
        // An ampersand before any other character is 0 and does not fall through to the decimal
        // rule: "&5" gives 0.
        return 0.0;
    }

    std::size_t pos = 0;
    std::string number;
    if (pos < chars.size() && (chars[pos] == '+' || chars[pos] == '-')) {
        // A plus is left out because from_chars does not accept one in front.
        if (chars[pos] == '-') {
            number.push_back('-');
        }
        ++pos;
    }
    bool anyDigit = false;
    while (pos < chars.size() && IsDigit(chars[pos])) {
        number.push_back(chars[pos++]);
        anyDigit = true;
    }
    if (pos < chars.size() && chars[pos] == '.') {
        number.push_back('.');
        ++pos;
        while (pos < chars.size() && IsDigit(chars[pos])) {
            number.push_back(chars[pos++]);
            anyDigit = true;
        }
    }
    // A point needs a digit on at least one side: ".5" and "5." are numbers, while "." and "-"
    // give 0.
    if (!anyDigit) {
        return 0.0;
    }
    bool negativeExponent = false;
    if (pos < chars.size() &&
        (chars[pos] == 'e' || chars[pos] == 'E' || chars[pos] == 'd' || chars[pos] == 'D')) {
        std::size_t expPos = pos + 1;
        // The exponent is gathered apart and joined on only once a digit has been seen, so "1E+"
        // reads as 1. It always starts with e, which turns "1D3" into the "1e3" that the parsers
        // know.
        std::string exponent = "e";
        if (expPos < chars.size() && (chars[expPos] == '+' || chars[expPos] == '-')) {
            negativeExponent = chars[expPos] == '-';
            exponent.push_back(chars[expPos]);
            ++expPos;
        }
        bool expDigit = false;
        while (expPos < chars.size() && IsDigit(chars[expPos])) {
            exponent.push_back(chars[expPos++]);
            expDigit = true;
        }
        if (expDigit) {
            number += exponent;
        }
    }
    const ParsedDecimal parsed = ParseDecimal(number);
    // The flag does not say which way the number left the range, so the text is consulted:
    // "1e-400" gives 0 and "-1e400" minus infinity.
    if (parsed.outOfRange) {
        if (negativeExponent) {
            return 0.0;
        }
        const bool negative = number[0] == '-';
        return negative ? -std::numeric_limits<double>::infinity()
                        : std::numeric_limits<double>::infinity();
    }
    return parsed.value;
}

float ToSingle(double value, std::string_view where) {
    // The test is made on the double, since converting a value beyond the float range is
    // undefined.
    if (!std::isfinite(value) || std::fabs(value) > std::numeric_limits<float>::max()) {
        ThrowOverflow(value, where, "of a single-precision number");
    }
    return static_cast<float>(value);
}

int16_t FloorToInt16(double value, std::string_view where) {
    const double whole = std::floor(value);
    // Written as a negated range so that a NaN, which fails both comparisons, ends in the error
    // and not in the cast. The floored value is what counts: 32767.9 passes as 32767, and -0.5
    // becomes -1.
    if (!(whole >= -32768.0 && whole <= 32767.0)) {
        ThrowOverflow(value, where, "-32768 to 32767");
    }
    return static_cast<int16_t>(whole);
}

double RoundHalfEven(double value) {
    const double nearest = std::round(value);  // halves away from zero
    // Only an exact tie needs the second rounding, done at half scale: 2.5 becomes 1.25, then 1,
    // then 2, while 3.5 becomes 1.75, then 2, then 4.
    if (std::fabs(value - std::trunc(value)) == 0.5) {
        return 2.0 * std::round(value / 2.0);
    }
    return nearest;
}

int16_t RoundToInt16(double value, std::string_view where) {
    const double whole = RoundHalfEven(value);
    // Ties decide at the edges: -32768.5 rounds to -32768 and passes, 32767.5 rounds to 32768 and
    // is refused.
    if (!(whole >= -32768.0 && whole <= 32767.0)) {
        ThrowOverflow(value, where, "-32768 to 32767");
    }
    return static_cast<int16_t>(whole);
}

int32_t RoundToInt32(double value, std::string_view where) {
    const double whole = RoundHalfEven(value);
    if (!(whole >= -2147483648.0 && whole <= 2147483647.0)) {
        ThrowOverflow(value, where, "-2147483648 to 2147483647");
    }
    return static_cast<int32_t>(whole);
}

void ThrowCountOverflow(const char* what, int64_t result, int64_t min, int64_t max) {
    throw RuntimeError(ErrorKind::Overflow,
                       Cat(what, " would become ", result, ", outside ", min, " to ", max, "."));
}

namespace {

// printf's %.Nf / %.NG in the C locale, whatever locale the C runtime has been set to: under a
// decimal comma printf would write "-0,00", which no rule below expects.
std::string Printed(double value, DecimalNotation notation, int precision) {
    std::string text = PrintDecimal(value, notation, precision);
    if (notation == DecimalNotation::General) {
        for (char& c : text) {
            if (c >= 'a' && c <= 'z') {
                c = static_cast<char>(c - 'a' + 'A');  // 1E-05, INF, NAN as %G writes them
            }
        }
    }
    return text;
}

}  // namespace

std::string ValueText(double value, const NumberFormat& format) {
    std::string text = Printed(value, DecimalNotation::Fixed, 2);
    // Testing the text catches a negative zero as well as a value such as -0.001. It must come
    // before Localised, after which the sign and the point may differ.
    if (text == "-0.00") {
        text = "0.00";
    }
    return Localised(text, format);
}

// Seven digits hide what widening to double brings out: the single nearest 0.1 is about
// 0.100000001 and prints as 0.1.
std::string SingleText(float value, const NumberFormat& format) {
    // Adding 0.0 turns a negative zero into zero.
    return Localised(Printed(static_cast<double>(value) + 0.0, DecimalNotation::General, 7),
                     format);
}

std::string WholeText(double value) {
    // From 1E+15 upwards the general form changes to an exponent; 999999999999999 is still written
    // in full.
    return Printed(value + 0.0, DecimalNotation::General, 15);
}

}  // namespace bl
