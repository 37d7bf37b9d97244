/*
 * Turns doubles into decimal text and back, unaffected by the process's locale. PrintDecimal and
 * ParseDecimal pick at compile time between the charconv pair and the printf and strtod pair. The
 * C library pair runs inside a scope object that switches the thread's locale and puts the old one
 * back, while charconv ignores locales and needs no such scope. Both parsers report a number that
 * does not fit as a flag with value 0.0, so the caller has to work out the direction from its own
 * text.
 */
#include "kernel/common/Decimal.h"

#include <locale.h>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <stdexcept>
#include <vector>

// libstdc++ and MSVC announce floating-point to_chars with the feature macro; the libc++ of
// the WebAssembly build has neither it nor floating-point from_chars.
#if defined(__cpp_lib_to_chars) && __cpp_lib_to_chars >= 201611L
#define BL_HAS_FLOAT_CHARCONV 1
#else
#define BL_HAS_FLOAT_CHARCONV 0
#endif

namespace bl {

namespace {

// The C locale, made once, set for the current thread only while a conversion runs.
locale_t CLocale() {
    // A function-local static is initialised once even when several threads arrive together. The
    // locale is never freed, so it stays usable for as long as a thread may have it set.
    static const locale_t locale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    return locale;
}

class InCLocale {
  public:
    // uselocale changes the calling thread alone and returns what was set before. The destructor
    // puts that back, also when an exception leaves the scope.
    InCLocale() : previous_(uselocale(CLocale())) {}
    ~InCLocale() { uselocale(previous_); }
    InCLocale(const InCLocale&) = delete;
    InCLocale& operator=(const InCLocale&) = delete;

  private:
    locale_t previous_;
};

}  // namespace

namespace decimal {

bool HasCharconv() {
    return BL_HAS_FLOAT_CHARCONV != 0;
}

std::string PrintWithPrintf(double value, DecimalNotation notation, int precision) {
    const char* pattern = notation == DecimalNotation::Fixed ? "%.*f" : "%.*g";
    const InCLocale cLocale;
    char small[64];
    // snprintf returns the length the whole text needs, even when it had to cut it. 1e300 in fixed
    // notation with two decimals needs 304 characters, so it is printed again into a buffer of
    // that size plus the terminator.
    const int length = std::snprintf(small, sizeof small, pattern, precision, value);
    if (length < 0) {
        throw std::runtime_error("a number could not be printed");
    }
    if (static_cast<std::size_t>(length) < sizeof small) {
        return std::string(small, static_cast<std::size_t>(length));
    }
    std::vector<char> large(static_cast<std::size_t>(length) + 1);
    std::snprintf(large.data(), large.size(), pattern, precision, value);
    return std::string(large.data(), static_cast<std::size_t>(length));
}

ParsedDecimal ParseWithStrtod(std::string_view number) {
    // strtod reads up to a NUL, which a string_view does not promise, hence the copy.
    const std::string text(number);
    const InCLocale cLocale;
    // strtod sets errno on failure but does not clear it on success, so an old ERANGE would be
    // taken for this call's.
    errno = 0;
    const double value = std::strtod(text.c_str(), nullptr);
    // strtod also reports a subnormal result as out of range; charconv, and so the rule, only
    // a result that overflows or is lost to zero.
    if (errno == ERANGE && (value == 0.0 || std::isinf(value))) {
        return {0.0, true};
    }
    return {value, false};
}

#if BL_HAS_FLOAT_CHARCONV

std::string PrintWithCharconv(double value, DecimalNotation notation, int precision) {
    const auto format =
        notation == DecimalNotation::Fixed ? std::chars_format::fixed : std::chars_format::general;
    char small[64];
    auto result = std::to_chars(small, small + sizeof small, value, format, precision);
    if (result.ec == std::errc()) {
        return std::string(small, result.ptr);
    }
    // The largest double has 309 digits before the point; with a sign, the point and the decimals
    // that is 311 + precision characters, which fit here.
    std::vector<char> large(400 + static_cast<std::size_t>(precision));
    result = std::to_chars(large.data(), large.data() + large.size(), value, format, precision);
    return std::string(large.data(), result.ptr);
}

ParsedDecimal ParseWithCharconv(std::string_view number) {
    double value = 0.0;
    const auto result = std::from_chars(number.data(), number.data() + number.size(), value);
    if (result.ec == std::errc::result_out_of_range) {
        return {0.0, true};
    }
    return {value, false};
}

#else

std::string PrintWithCharconv(double, DecimalNotation, int) {
    throw std::logic_error("this build's standard library has no floating-point to_chars");
}

ParsedDecimal ParseWithCharconv(std::string_view) {
    throw std::logic_error("this build's standard library has no floating-point from_chars");
}

#endif

}  // namespace decimal

std::string PrintDecimal(double value, DecimalNotation notation, int precision) {
#if BL_HAS_FLOAT_CHARCONV
    return decimal::PrintWithCharconv(value, notation, precision);
#else
    return decimal::PrintWithPrintf(value, notation, precision);
#endif
}

ParsedDecimal ParseDecimal(std::string_view number) {
#if BL_HAS_FLOAT_CHARCONV
    return decimal::ParseWithCharconv(number);
#else
    return decimal::ParseWithStrtod(number);
#endif
}

}  // namespace bl
