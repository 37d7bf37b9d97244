/*
 * Opens a log at once or at its first line, and passes each line on to one writer.
 */
#include "core/logs/FileLogSink.h"

#include <QByteArray>

namespace bl {

void FileLogSink::Open(const QString& path, bool inMemory) {
    // Cleared first, so a direct open cancels a waiting one and later lines do not open the log
    // again.
    pending_ = false;
    if (inMemory) {
        writer_.OpenInMemory(path);
    } else {
        writer_.Open(path);
    }
}

void FileLogSink::OpenAtFirstLine(const QString& path, bool inMemory) {
    pendingPath_ = path;
    inMemory_ = inMemory;
    pending_ = true;
}

void FileLogSink::AppendLine(std::string_view line) {
    if (pending_) {
        Open(pendingPath_, inMemory_);
    }
    writer_.AppendLine(QByteArray(line.data(), static_cast<qsizetype>(line.size())));
}

}  // namespace bl
