#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bl {

// An input text as an error message quotes it (UTF-8): its valid UTF-8 kept, control
// characters (but the line feed) and bytes that are no UTF-8 shown as \xNN, so that a message
// never sends a terminal an escape sequence; cut after its first 80 characters (counted as
// UTF-16 does, a character past U+FFFF as two, never split), with "…" standing for the rest,
// so that a huge line cannot swamp the message. Only the first 320 bytes are read.
std::string Excerpt(std::string_view text);

// The length of the UTF-8 sequence at byte `i`, or 0 where the byte starts none (a stray
// continuation, an overlong form, a surrogate's code, past U+10FFFF, cut short).
int Utf8SequenceLength(std::string_view bytes, std::size_t i);
inline constexpr int kExcerptLength = 80;

}  // namespace bl
