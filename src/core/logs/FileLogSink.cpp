/*
 * Adapts the kernel's sink calls to a LogWriter; only a log on disk is checked against the
 * protected inputs.
 */
#include "core/logs/FileLogSink.h"

#include <QByteArray>

namespace bl {

void FileLogSink::Open(const QString& path, bool inMemory) {
    if (inMemory) {
        writer_.OpenInMemory(path);
    } else {
        writer_.Open(path, inputs_);
    }
}

void FileLogSink::AppendLine(std::string_view line) {
    writer_.AppendLine(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
}

}  // namespace bl
