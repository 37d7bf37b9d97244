/*
 * Sorts log lines by their first word and takes values out of header lines. A single table serves
 * both directions between event words and kinds, so a new event needs one entry there.
 */
#include "core/logs/LogFormat.h"

#include <cstring>

namespace bl {

namespace {

struct KindName {
    EventKind kind;
    const char* name;
};

constexpr KindName kNames[] = {{EventKind::Scroll, "scroll"},     {EventKind::Query, "query"},
                               {EventKind::Boundary, "boundary"}, {EventKind::Submit, "submit"},
                               {EventKind::Continue, "continue"}, {EventKind::End, "end"}};

}  // namespace

// Matches the whole word with its case: "Scroll" gives Other.
EventKind EventKindOf(QByteArrayView word) {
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

// Skips leading spaces only, and splits at each space, so "query 5  1" gives four words, the third
// empty. A blank line returns the default LogLine.
LogLine ParseLogLine(QByteArrayView text) {
    qsizetype start = 0;
    while (start < text.size() && text[start] == ' ') {
        ++start;
    }
    LogLine line;
    if (start == text.size()) {
        return line;
    }
    line.words = text.sliced(start).toByteArray().split(' ');
    line.kind = EventKindOf(line.words.first());
    return line;
}

bool LogHasEnded(const QList<QByteArray>& lines) {
    return !lines.isEmpty() && lines.last() == kEndLine;
}

// The key must be followed by a space: for key "x", "x 0.5" gives "0.5" and "xy 0.5" gives
// nothing. The size test keeps line[length] in range.
QByteArray HeaderValue(QByteArrayView line, const char* key) {
    const auto length = static_cast<qsizetype>(std::strlen(key));
    if (line.size() <= length || !line.startsWith(key) || line[length] != ' ') {
        return {};
    }
    return line.sliced(length + 1).toByteArray();
}

}  // namespace bl
