/*
 * Reads the lines of a log and checks a whole trial log against its expected form. A line is split
 * into words, and the first word gives the event's kind through one table that also serves the way
 * back from kind to name. TrialLogProblem builds on this in stages: line ends, the start line, the
 * header, then the events one by one. It returns a sentence about the first problem it meets, or
 * an empty string when it finds none.
 */
#include "kernel/logs/LogFormat.h"

#include <cstring>

namespace bl {

namespace {

struct KindName {
    EventKind kind;
    const char* name;
};

// Both lookups search this table, so a new kind needs an entry here; without one its word reads as
// Other and its name is empty.
constexpr KindName kNames[] = {{EventKind::Scroll, "scroll"},     {EventKind::Query, "query"},
                               {EventKind::Boundary, "boundary"}, {EventKind::Submit, "submit"},
                               {EventKind::Continue, "continue"}, {EventKind::End, "end"}};

}  // namespace

EventKind EventKindOf(std::string_view word) {
    for (const KindName& k : kNames) {
        if (word == k.name) {
            return k.kind;
        }
    }
    return EventKind::Other;
}

const char* EventName(EventKind kind) {
    for (const KindName& k : kNames) {
        if (k.kind == kind) {
            return k.name;
        }
    }
    return "";
}

LogLine ParseLogLine(std::string_view text) {
    std::size_t start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    LogLine line;
    // A line that is empty or all spaces comes back without words, and so never reaches the
    // front() below. Callers have to allow for an empty word list.
    if (start == text.size()) {
        return line;
    }
    const std::string_view rest = text.substr(start);
    std::size_t from = 0;
    // Each single space separates, so two in a row or one at the end yield an empty word. In a
    // trial log such a line then fails the count of its words or the number test.
    while (true) {
        const std::size_t space = rest.find(' ', from);
        line.words.emplace_back(
            rest.substr(from, space == std::string_view::npos ? space : space - from));
        if (space == std::string_view::npos) {
            break;
        }
        from = space + 1;
    }
    line.kind = EventKindOf(line.words.front());
    return line;
}

bool LogHasEnded(std::optional<std::string_view> lastLine) {
    return lastLine.has_value() && *lastLine == kEndLine;
}

std::string HeaderField(const std::vector<std::string_view>& lines, HeaderKey key, HeaderOf file) {
    const std::size_t index = HeaderLineIndex(key, file);
    // A file too short to hold the line gives the same empty string as a line without the key.
    return index < lines.size() ? HeaderValue(lines[index], key) : std::string();
}

std::string HeaderValue(std::string_view line, const char* key) {
    const std::size_t length = std::strlen(key);
    // The size is tested first so that line[length] exists. Requiring the space keeps a longer
    // word that merely begins with the key from matching.
    if (line.size() <= length || !line.starts_with(key) || line[length] != ' ') {
        return {};
    }
    return std::string(line.substr(length + 1));
}

}  // namespace bl

namespace bl {

namespace {

bool IsNumberWord(std::string_view word) {
    if (word.empty()) {
        return false;
    }
    // Checks the shape only: a minus in front, then digits, points and commas in any mix, with at
    // least one digit. "-0,05" passes, "-" and "1e5" do not.
    std::size_t i = word[0] == '-' ? 1 : 0;
    bool digit = false;
    for (; i < word.size(); ++i) {
        const char c = word[i];
        if (c >= '0' && c <= '9') {
            digit = true;
        } else if (c != '.' && c != ',') {
            return false;
        }
    }
    return digit;
}

}  // namespace

std::string TrialLogProblem(std::string_view log, bool active) {
    std::vector<std::string_view> lines;
    std::size_t begin = 0;
    while (begin < log.size()) {
        const std::size_t end = log.find("\r\n", begin);
        if (end == std::string_view::npos) {
            return "line " + std::to_string(lines.size() + 1) + " is not ended by CR LF.";
        }
        const std::string_view line = log.substr(begin, end - begin);
        // The line stops before the first CR LF, so a CR or LF still in it stands alone.
        if (line.find_first_of("\r\n") != std::string_view::npos) {
            return "line " + std::to_string(lines.size() + 1) + " holds a lone CR or LF.";
        }
        lines.push_back(line);
        begin = end + 2;
    }
    if (lines.empty() || lines[0] != kStartLine) {
        return "line 1 is not \"start\".";
    }
    for (std::size_t i = 1; i <= kHeaderKeys.size(); ++i) {
        if (i >= lines.size()) {
            return "the log ends at line " + std::to_string(lines.size()) + ", within its header.";
        }
        // The start line takes index 0, so key number i - 1 belongs to lines[i]; the order of
        // HeaderKey must match the order of the header lines.
        const auto key = static_cast<HeaderKey>(i - 1);
        const bool copied = !active && i <= 3;  // a passive log's first three: the replay's
        const std::vector<std::string> words = ParseLogLine(lines[i]).words;
        // Lines copied from a replay may say anything as long as they hold a word; the others need
        // their key and a value.
        if (copied ? words.empty() : HeaderValue(lines[i], key).empty()) {
            return "line " + std::to_string(i + 1) + " is not the header's " +
                   (copied ? std::string("line") : std::string(HeaderKeyName(key))) + " line.";
        }
    }
    for (std::size_t i = kHeaderKeys.size() + 1; i < lines.size(); ++i) {
        const LogLine line = ParseLogLine(lines[i]);
        const std::string where =
            "line " + std::to_string(i + 1) + " (\"" + std::string(lines[i].substr(0, 40)) + "\")";
        // How many numbers must follow the event's word. Submit and end keep the 0.
        std::size_t numbers = 0;
        switch (line.kind) {
            case EventKind::Scroll:
            case EventKind::Boundary:
                numbers = active ? 3 : 2;
                break;
            case EventKind::Query:
                numbers = active ? 4 : 0;
                break;
            case EventKind::Continue:
                numbers = active ? 0 : 1;
                break;
            case EventKind::Submit:
            case EventKind::End:
                break;
            case EventKind::Other:
                return where + " is no event of a trial log.";
        }
        // Must come before the count: the 0 set above for an event of the other sort of trial
        // would let a bare "query" through in a passive log.
        if ((line.kind == EventKind::Query && !active) ||
            (line.kind == EventKind::Continue && active)) {
            return where + " is no event of " + (active ? "an active" : "a passive") +
                   " trial's log.";
        }
        if (line.words.size() != numbers + 1) {
            return where + " does not hold " + std::to_string(numbers) + " numbers after its word.";
        }
        for (std::size_t w = 1; w < line.words.size(); ++w) {
            if (!IsNumberWord(line.words[w])) {
                return where + ": \"" + line.words[w] + "\" is no number.";
            }
        }
        // An end before the last line is a problem, but a log with no end at all passes here;
        // LogHasEnded is what tells the two apart.
        if (line.kind == EventKind::End && i + 1 != lines.size()) {
            return where + ": \"end\" is not the last line.";
        }
    }
    return {};
}

}  // namespace bl
