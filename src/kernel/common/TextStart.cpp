/*
 * Looks at the first bytes of a file to find where its text begins, and refuses with an
 * InvalidArgument error what does not look like plain text. A UTF-8 mark is stepped over; no mark
 * at all means the text starts at 0.
 */
#include "kernel/common/TextStart.h"

#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"

namespace bl {

std::size_t TextStart(std::string_view start, const std::string& name, const std::string& what) {
    const auto byte = [&](std::size_t i) {
        // 0x100 equals no byte, so an empty or very short file matches no mark.
        return i < start.size() ? static_cast<unsigned char>(start[i]) : 0x100u;
    };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        return 3;
    }
    const bool utf16Mark =
        (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
    // UTF-16 without a mark shows up this way: a Latin letter such as A is stored as 41 00 or 00
    // 41.
    const bool zeroByte = start.size() >= 2 && (byte(0) == 0 || byte(1) == 0);
    if (zeroByte && !utf16Mark) {
        throw RuntimeError(ErrorKind::InvalidArgument,
                           Cat(what, " ", name, " holds NUL bytes (byte ", byte(0) == 0 ? 1 : 2,
                               " is 0), so it is not plain text. Save it again as plain text in "
                               "UTF-8 (if it was saved as UTF-16, \"Unicode\", choose UTF-8 "
                               "instead)."));
    }
    if (utf16Mark) {
        throw RuntimeError(ErrorKind::InvalidArgument,
                           Cat(what, " ", name,
                               " is saved as UTF-16 (\"Unicode\"), which is not read. Save it "
                               "again as plain text in UTF-8 or ANSI (in Notepad: Save As, "
                               "Encoding UTF-8)."));
    }
    return 0;
}

}  // namespace bl
