#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace bl {

// Where a text file's text starts, from its first bytes: after a UTF-8 byte-order mark, if
// any. Throws an invalid-argument error for a UTF-16 file, and for one with a NUL byte among
// its first two, which is no text at all; the message names it "WHAT NAME" ("replay script
// /lab/r.txt") and says how to save it again.
std::size_t TextStart(std::string_view start, const std::string& name, const std::string& what);

}  // namespace bl
