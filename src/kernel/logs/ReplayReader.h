#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

// Reads a replay script item by item: an item is the text after any leading spaces up to the
// next comma or line end (CR LF, LF or CR), both consumed with it. It reads bytes already in
// memory: the desktop reads them from the script's file (OpenReplayScript), a browser from
// what the page was given.
class ReplayReader {
  public:
    // Larger replay scripts are refused rather than read into memory.
    static constexpr std::size_t kMaxFileBytes = std::size_t(64) << 20;
    // A longer line is no replay script's.
    static constexpr std::size_t kMaxLineBytes = std::size_t(1) << 20;

    // A reader over the script's bytes; `name` (UTF-8) stands for it in messages, on the
    // desktop its path. A UTF-8 byte-order mark is skipped; a UTF-16 script, or one with NUL
    // bytes at its start, is an error.
    ReplayReader(std::string content, std::string name);

    // True once the last item, with the line end behind it, has been consumed.
    bool AtEnd() const { return pos_ >= content_.size(); }

    // The next item; throws an input-past-end error at the end of the file.
    // `purpose` says what the item is for, for the message.
    std::string ReadItem(const std::string& purpose);

    int itemsRead() const { return items_; }
    int lineOfLastItem() const { return lineOfLast_; }
    const std::string& name() const { return name_; }
    // "replay script /lab/r.txt, item 7 (line 7)" for the item read last.
    std::string WhereLastItem() const;

  private:
    std::string name_;
    std::string content_;
    std::size_t pos_ = 0;
    int items_ = 0;
    int line_ = 1;
    int lineOfLast_ = 0;
};

// Cuts an item at every single space: n spaces give n + 1 words. An empty item has no word.
std::vector<std::string> SplitWords(const std::string& item);

// Word `number` (from 1); throws a subscript error naming `where` when the item is shorter.
const std::string& Word(const std::vector<std::string>& words, int number,
                        const std::string& where);

// The epsilon a replay script's header gives (a simulated participant's belief watching it):
// the script `open` gives, read to its epsilon line; 0.1 where it has none or cannot be read
// (the trial's own Start then reports what is wrong with the script).
float ReplayHeaderEpsilon(const std::function<ReplayReader()>& open);

}  // namespace bl
