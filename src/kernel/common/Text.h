#pragma once

#include "kernel/common/Decimal.h"

#include <charconv>
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>

namespace bl {

// The kernel's messages are put together from pieces with Cat: texts as they are, whole
// numbers in decimal and doubles with up to 17 significant digits ("1e+300", "inf"), the same
// whatever the regional settings.
namespace text {

inline std::string Piece(std::string_view piece) {
    return std::string(piece);
}
inline std::string Piece(char piece) {
    return std::string(1, piece);
}
template <typename Number>
requires std::is_arithmetic_v<Number> &&
    (!std::is_same_v<Number, char>)&&(!std::is_same_v<Number, bool>)std::string
    Piece(Number number) {
    if constexpr (std::is_floating_point_v<Number>) {
        return PrintDecimal(static_cast<double>(number), DecimalNotation::General, 17);
    } else {
        char buffer[32];
        const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof buffer, number);
        return std::string(buffer, result.ptr);
    }
}

}  // namespace text

template <typename... Pieces>
std::string Cat(const Pieces&... pieces) {
    std::string out;
    ((out += text::Piece(pieces)), ...);
    return out;
}

}  // namespace bl
