#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <string_view>

namespace bl {

// The parts of the user's regional number settings that value texts and single texts use.
// Both are UTF-8 (a locale's separator may be more than one byte).
struct NumberFormat {
    std::string decimalPoint = ".";
    std::string negativeSign = "-";

    static NumberFormat English() { return {}; }
    bool operator==(const NumberFormat&) const = default;
};

// The leading-number rule of scripts and replay scripts: blanks, tabs and line feeds are
// skipped anywhere; an optional sign, digits with at most one "." (whatever the regional
// settings) and an optional E or D exponent are read as far as they go; &H and &O start a
// hexadecimal or octal whole number; text without a number gives 0. A magnitude too large
// for a double gives an infinity, which every conversion below reports as an overflow.
double LeadingNumber(std::string_view text);

// Conversions of a read number. `where` names the field for the error message, for example
// "experiment script /lab/run1.txt, line 7 (Nq of trial 1): \"40000\"".
float ToSingle(double value, std::string_view where);
int16_t FloorToInt16(double value, std::string_view where);
int16_t RoundToInt16(double value, std::string_view where);  // ties to even
int32_t RoundToInt32(double value, std::string_view where);  // ties to even

// The overflow error of a count that would leave its range: "the tick count would become
// 2147483648, outside -2147483648 to 2147483647."
[[noreturn]] void ThrowCountOverflow(const char* what, int64_t result, int64_t min, int64_t max);

// Adds delta to a 16- or 32-bit count; a result past its range is an overflow error that
// names `what`.
template <typename Count>
Count Increment(Count value, int64_t delta, const char* what) {
    static_assert(sizeof(Count) <= 4, "the sum is taken in 64 bits");
    const int64_t result = static_cast<int64_t>(value) + delta;
    if (result < std::numeric_limits<Count>::min() || result > std::numeric_limits<Count>::max()) {
        ThrowCountOverflow(what, result, std::numeric_limits<Count>::min(),
                           std::numeric_limits<Count>::max());
    }
    return static_cast<Count>(result);
}

// Round half to even, to a whole number held in a double.
double RoundHalfEven(double value);

// A stimulus value with two decimals: "0.05", "-7.95", "8.00" under English settings.
// A value that rounds to zero from below is "0.00", so the standard set of pictures serves.
std::string ValueText(double value, const NumberFormat& format);

// A single in the general form with at most 7 significant digits: 0.1, 2, -1.5, 1E-05.
std::string SingleText(float value, const NumberFormat& format);

// A whole number held in a double, in the general form with 15 significant digits.
std::string WholeText(double value);

}  // namespace bl
