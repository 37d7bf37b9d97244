#pragma once

// The kernel's log format and replay reader on the desktop: a replay script read from its
// file, and the format's readers on Qt's bytes.

#include "kernel/logs/LogFormat.h"
#include "kernel/logs/ReplayReader.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

#include <algorithm>
#include <vector>

namespace bl {

// Reads the replay script at `path` into a reader that names it by its path. Throws a
// file-not-found, path-not-found or access error, or an out-of-string-space error for a file
// larger than ReplayReader::kMaxFileBytes.
ReplayReader OpenReplayScript(const QString& path);

inline std::string_view BytesOf(QByteArrayView bytes) {
    return std::string_view(bytes.data(), static_cast<std::size_t>(bytes.size()));
}

inline LogLine ParseLogLine(const QByteArray& text) {
    return ParseLogLine(BytesOf(text));
}
inline bool LogHasEnded(const QList<QByteArray>& lines) {
    return LogHasEnded(lines.isEmpty() ? std::nullopt
                                       : std::optional<std::string_view>(BytesOf(lines.last())));
}
inline QByteArray HeaderValue(const QByteArray& line, const char* key) {
    return QByteArray::fromStdString(HeaderValue(BytesOf(line), key));
}
// HeaderField over a file's lines as Qt's bytes.
inline QByteArray HeaderField(const QList<QByteArray>& lines, HeaderKey key, HeaderOf file) {
    std::vector<std::string_view> views;
    const qsizetype wanted =
        std::min<qsizetype>(lines.size(), static_cast<qsizetype>(HeaderLineIndex(key, file)) + 1);
    for (qsizetype i = 0; i < wanted; ++i) {
        views.push_back(BytesOf(lines[i]));
    }
    return QByteArray::fromStdString(HeaderField(views, key, file));
}

}  // namespace bl
