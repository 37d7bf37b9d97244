#include "kernel/logs/LogFormat.h"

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
    if (start == text.size()) {
        return line;
    }
    const std::string_view rest = text.substr(start);
    std::size_t from = 0;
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
    return index < lines.size() ? HeaderValue(lines[index], key) : std::string();
}

std::string HeaderValue(std::string_view line, const char* key) {
    const std::size_t length = std::strlen(key);
    if (line.size() <= length || !line.starts_with(key) || line[length] != ' ') {
        return {};
    }
    return std::string(line.substr(length + 1));
}

}  // namespace bl
