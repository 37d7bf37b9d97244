/*
 * Cuts an input text down to a short quotation fit for an error message. The bytes are first split
 * into shown characters, each a view with its UTF-16 length, with escapes standing in for control
 * characters and malformed bytes; then the lengths are summed and the text is joined whole or cut.
 * The views point either into the caller's text or into a local store of escapes, so both must
 * stay put until the result is built.
 */
#include "kernel/common/Excerpt.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

namespace bl {

namespace {

// A character of the shown text: its UTF-8 and its length in UTF-16 units.
struct Shown {
    std::string_view utf8;
    int units;
};

// The view returned points into the string just stored. Such a short string usually keeps its
// characters inside the object itself, so a store that grew and moved its strings would leave
// earlier views dangling.
std::string_view Escape(unsigned byte, std::vector<std::string>& store) {
    static const char digits[] = "0123456789abcdef";
    store.push_back({'\\', 'x', digits[(byte >> 4) & 15], digits[byte & 15]});
    return store.back();
}

}  // namespace

int Utf8SequenceLength(std::string_view bytes, std::size_t i) {
    // Past the end this gives 0, which is no continuation byte, so a sequence cut short fails the
    // same tests as a malformed one.
    const auto at = [&](std::size_t k) {
        return k < bytes.size() ? static_cast<unsigned char>(bytes[k]) : 0u;
    };
    const unsigned lead = at(i);
    const auto continuation = [&](std::size_t k) { return (at(k) & 0xC0u) == 0x80u; };
    if (lead < 0x80) {
        return 1;
    }
    if (lead >= 0xC2 && lead <= 0xDF) {
        return continuation(i + 1) ? 2 : 0;
    }
    if (lead >= 0xE0 && lead <= 0xEF) {
        const unsigned second = at(i + 1);
        // E0 9F BF would encode 7FF, which fits in two bytes, and ED A0 80 would encode the
        // surrogate D800.
        const bool ok = continuation(i + 1) && continuation(i + 2) &&
                        !(lead == 0xE0 && second < 0xA0) && !(lead == 0xED && second >= 0xA0);
        return ok ? 3 : 0;
    }
    if (lead >= 0xF0 && lead <= 0xF4) {
        const unsigned second = at(i + 1);
        // F0 8F BF BF would encode FFFF, which fits in three bytes, and F4 90 80 80 would encode
        // 110000, one past the last code point.
        const bool ok = continuation(i + 1) && continuation(i + 2) && continuation(i + 3) &&
                        !(lead == 0xF0 && second < 0x90) && !(lead == 0xF4 && second >= 0x90);
        return ok ? 4 : 0;
    }
    return 0;
}

std::string Excerpt(std::string_view text) {
    // One UTF-16 unit takes at most three bytes here, as a four-byte character counts two. 320
    // bytes therefore give more than 100 units, and a sequence split by the end of the read lies
    // beyond the cut.
    const std::size_t read = std::min<std::size_t>(text.size(), kExcerptLength * 4);
    const std::string_view start = text.substr(0, read);
    std::vector<std::string> escapes;
    escapes.reserve(read);  // each escape is a string of its own; the views stay valid
    std::vector<Shown> shown;
    for (std::size_t i = 0; i < start.size();) {
        const int length = Utf8SequenceLength(start, i);
        if (length == 0) {
            const std::string_view escape = Escape(static_cast<unsigned char>(start[i]), escapes);
            // An escape goes in as four characters of one unit each, so the cut may fall inside
            // it.
            for (std::size_t k = 0; k < escape.size(); ++k) {
                shown.push_back({escape.substr(k, 1), 1});
            }
            ++i;
            continue;
        }
        const std::string_view sequence = start.substr(i, static_cast<std::size_t>(length));
        // Stays 0 for three- and four-byte sequences; the length test below keeps that 0 from
        // being taken for a NUL.
        uint32_t code = 0;
        if (length == 1) {
            code = static_cast<unsigned char>(sequence[0]);
        } else if (length == 2) {
            code = static_cast<uint32_t>(static_cast<unsigned char>(sequence[0]) & 0x1Fu) << 6 |
                   (static_cast<unsigned char>(sequence[1]) & 0x3Fu);
        }
        // The range from 7F to 9F includes two-byte characters: C2 85 decodes to 85 and is shown
        // as the one escape \x85, its code and not its two bytes.
        const bool control =
            (code < 0x20 && code != '\n' && length == 1) || (code >= 0x7F && code <= 0x9F);
        if (control) {
            const std::string_view escape = Escape(code, escapes);
            for (std::size_t k = 0; k < escape.size(); ++k) {
                shown.push_back({escape.substr(k, 1), 1});
            }
        } else {
            shown.push_back({sequence, length == 4 ? 2 : 1});
        }
        i += static_cast<std::size_t>(length);
    }
    int units = 0;
    for (const Shown& s : shown) {
        units += s.units;
    }
    std::string out;
    if (units <= kExcerptLength && text.size() <= read) {
        for (const Shown& s : shown) {
            out += s.utf8;
        }
        return out;
    }
    int taken = 0;
    for (const Shown& s : shown) {
        if (taken + s.units > kExcerptLength) {
            break;  // a character past U+FFFF is never split in two
        }
        out += s.utf8;
        taken += s.units;
    }
    return out + "\u2026";
}

}  // namespace bl
