/*
 * Cuts a replay script held in memory into items, and items into words. The reader moves one
 * position forward through the text, never back, and counts items and lines as it goes so that
 * errors can say where they arose. The free functions work on the items it returns, and the last
 * one uses a reader of its own to fetch a single header value.
 */
#include "kernel/logs/ReplayReader.h"

#include "kernel/common/Excerpt.h"
#include "kernel/common/NumberText.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"
#include "kernel/common/TextStart.h"
#include "kernel/logs/LogFormat.h"

#include <utility>

namespace bl {

ReplayReader::ReplayReader(std::string content, std::string name)
    : name_(std::move(name)), content_(std::move(content)) {
    pos_ = TextStart(std::string_view(content_).substr(0, 3), name_, "replay script");
}

std::string ReplayReader::ReadItem(const std::string& purpose) {
    if (AtEnd()) {
        throw RuntimeError(
            ErrorKind::InputPastEndOfFile,
            Cat("replay script ", name_, " ends after ", items_, " items, but ", purpose, "."));
    }
    while (pos_ < content_.size() && content_[pos_] == ' ') {
        ++pos_;
    }
    const std::size_t begin = pos_;
    lineOfLast_ = line_;
    while (pos_ < content_.size()) {
        const char c = content_[pos_];
        if (c == ',' || c == '\r' || c == '\n') {
            break;
        }
        ++pos_;
        // Counted from the item's first byte after its leading spaces; exactly 1 MiB still passes.
        if (pos_ - begin > kMaxLineBytes) {
            throw RuntimeError(
                ErrorKind::OutOfStringSpace,
                Cat("replay script ", name_, ", line ", line_,
                    " is longer than 1 MiB (it starts \"",
                    Excerpt(std::string_view(content_).substr(begin, kExcerptLength * 4)),
                    "\"); this is not a replay script."));
        }
    }
    std::string item = content_.substr(begin, pos_ - begin);
    if (pos_ < content_.size()) {
        const char end = content_[pos_++];
        if (end == '\r' || end == '\n') {
            // CR LF is one line end. Left behind, the LF would be read as an extra empty item and
            // counted as another line.
            if (end == '\r' && pos_ < content_.size() && content_[pos_] == '\n') {
                ++pos_;
            }
            ++line_;
        }
    }
    ++items_;
    return item;
}

std::string ReplayReader::WhereLastItem() const {
    return Cat("replay script ", name_, ", item ", items_, " (line ", lineOfLast_, ")");
}

// Doubled or trailing spaces give empty words: "a  b" is cut into "a", "" and "b".
std::vector<std::string> SplitWords(const std::string& item) {
    std::vector<std::string> words;
    if (item.empty()) {
        return words;
    }
    std::size_t from = 0;
    while (true) {
        const std::size_t space = item.find(' ', from);
        words.push_back(item.substr(from, space == std::string::npos ? space : space - from));
        if (space == std::string::npos) {
            return words;
        }
        from = space + 1;
    }
}

// The result refers into `words`, which must outlive it.
const std::string& Word(const std::vector<std::string>& words, int number,
                        const std::string& where) {
    if (number < 1 || static_cast<std::size_t>(number) > words.size()) {
        throw RuntimeError(
            ErrorKind::SubscriptOutOfRange,
            Cat(where, " has ", words.size(), " word(s), but word ", number, " is needed."));
    }
    return words[static_cast<std::size_t>(number) - 1];
}

float ReplayHeaderEpsilon(const std::function<ReplayReader()>& open) {
    try {
        ReplayReader reader = open();
        // The x line is read first because HeaderField looks for epsilon at index 1.
        const std::string x = reader.ReadItem("");
        const std::string epsilon = reader.ReadItem("");
        if (const std::string value =
                HeaderField({x, epsilon}, HeaderKey::Epsilon, HeaderOf::ReplayScript);
            !value.empty()) {
            return static_cast<float>(LeadingNumber(value));
        }
    } catch (const RuntimeError&) {
        // The trial's own Start reports what is wrong with the script.
    }
    // Reached after a RuntimeError, from `open` too, and when the second item is no epsilon line.
    return 0.1f;
}

}  // namespace bl
