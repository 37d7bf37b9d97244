#pragma once

#include <string>
#include <string_view>

namespace bl {

// Decimal texts of doubles as the C locale writes and reads them, whatever locale the process
// has been set to (the desktop program sets it from the environment; under a decimal comma
// printf would write "0,05"). Every result is the exactly rounded one.
//
// Two builds of each live here: the standard library's <charconv> where it has floating-point
// to_chars and from_chars (gcc's and clang's libraries on the desktop), and the C library's
// printf and strtod under a C locale of their own where it has not (the WebAssembly build's
// libc++). They give the same bytes; the kernel's tests hold the two against each other on the
// machine that has both, and the browser's differential test holds the whole trial.

enum class DecimalNotation {
    Fixed,    // printf's %.Nf
    General,  // printf's %.Ng (lower case: 1e-05, inf, nan)
};

std::string PrintDecimal(double value, DecimalNotation notation, int precision);

struct ParsedDecimal {
    double value = 0.0;
    bool outOfRange = false;  // the magnitude overflows a double, or underflows to zero
};

// `number` is [-]digits[.digits][e[+|-]digits], as the leading-number rule collects it.
ParsedDecimal ParseDecimal(std::string_view number);

namespace decimal {

// Whether this build's standard library converts floating point numbers itself.
bool HasCharconv();

std::string PrintWithPrintf(double value, DecimalNotation notation, int precision);
ParsedDecimal ParseWithStrtod(std::string_view number);

// Only where HasCharconv(); elsewhere they throw std::logic_error.
std::string PrintWithCharconv(double value, DecimalNotation notation, int precision);
ParsedDecimal ParseWithCharconv(std::string_view number);

}  // namespace decimal

}  // namespace bl
