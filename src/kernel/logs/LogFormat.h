#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace bl {

// The one description of what a trial log's lines and a replay script's rows are: the kinds
// of event, the header keys, and how a line is cut into its words. Every reader of logs and
// replay scripts (the passive trial's loader, the report, make-replay, the simulation and the
// check) reads through here, so that they all read a line as the replay does; the lines
// themselves are written by loglines (LogLines.h) from the same names.
//
// An active log: "start", the header, then its events:
//   scroll VALUE TICK MS | query VALUE LABEL TICK MS | boundary VALUE TICK MS | submit | end
// A passive log: "start", the header (x, epsilon, Nq copied from the replay script, then its
// own Nmaxblock and delta), then:
//   continue MS | scroll VALUE MS | boundary VALUE MS | submit | end
// A replay script is an active log without its "start" line.
enum class EventKind { Scroll, Query, Boundary, Submit, Continue, End, Other };

// The kind of a line's first word, exactly as written ("Scroll" is no scroll).
EventKind EventKindOf(std::string_view word);

// "scroll", "query", ...; "" for Other.
const char* EventName(EventKind kind);

// Rows that carry a recorded tick count: the replay fires them by it.
inline bool IsTimed(EventKind kind) {
    return kind == EventKind::Scroll || kind == EventKind::Query;
}

// The header lines after "start", in their order, each "KEY VALUE".
enum class HeaderKey { X, Epsilon, Nq, Nmaxblock, Delta };
inline constexpr std::array<const char*, 5> kHeaderKeys = {"x", "epsilon", "Nq", "Nmaxblock",
                                                           "delta"};
inline constexpr const char* HeaderKeyName(HeaderKey key) {
    return kHeaderKeys[static_cast<std::size_t>(key)];
}
inline constexpr const char* kStartLine = "start";
inline constexpr const char* kEndLine = "end";

// Whether a log's trial ran to its end: the log's last line is the "end" line exactly as the
// trial writes it, after its last Submit. The one rule for every reader (the study's status,
// the report, make-replay, the study check). A log cut off by a kill or a crash has no "end"
// line; a last line "end " or " end", or "end" followed by another line, blank or not, was
// not left so by the trial and does not count. Lines are split as SplitLines splits them, so
// CR LF, LF and a lone CR all end a line. `lastLine` is the log's last line, none for a log
// without lines.
bool LogHasEnded(std::optional<std::string_view> lastLine);

// One line of a log, or one row of a replay script, cut as the replay reads it: leading blanks
// skipped, then words at every single space (n spaces give n + 1 words).
struct LogLine {
    EventKind kind = EventKind::Other;
    std::vector<std::string> words;  // the first is the kind's own word; none for an empty line

    // Word `i` (from 0, the kind's word) or an empty text past the end.
    std::string Word(std::size_t i) const { return i < words.size() ? words[i] : std::string(); }
};

LogLine ParseLogLine(std::string_view text);

// Which file's header: a trial log's follows its "start" line, a replay script's begins it.
enum class HeaderOf { TrialLog, ReplayScript };
// The line (from 0) that holds header `key` in such a file.
inline constexpr std::size_t HeaderLineIndex(HeaderKey key, HeaderOf file) {
    return static_cast<std::size_t>(key) + (file == HeaderOf::TrialLog ? 1 : 0);
}

// The one reader of a header by key: the value of header `key` among a file's first lines,
// read at its line and only when that line names the key ("Nq 3" gives "3"); empty when the
// line is missing or another.
std::string HeaderField(const std::vector<std::string_view>& lines, HeaderKey key, HeaderOf file);

// The value of header line `key` ("Nq 3" gives "3"); empty when the line is another.
std::string HeaderValue(std::string_view line, const char* key);
inline std::string HeaderValue(std::string_view line, HeaderKey key) {
    return HeaderValue(line, HeaderKeyName(key));
}

}  // namespace bl

namespace bl {

// Why `log` is not a trial log as a trial of its kind writes it, or empty when it is: every
// line ended by CR LF; "start", then five header lines (an active log's the five keys in
// order; a passive log's copied from its replay, then its own Nmaxblock and delta), then
// events of its kind each with its words (an active log's "scroll VALUE TICK MS", "query VALUE
// LABEL TICK MS", "boundary VALUE TICK MS", "submit"; a passive log's "continue MS", "scroll
// VALUE MS", "boundary VALUE MS", "submit"), and "end" only as the last line. A log cut off
// before its end is one (the trial was left); the problem names the line ("line 9: ...").
std::string TrialLogProblem(std::string_view log, bool active);

}  // namespace bl
