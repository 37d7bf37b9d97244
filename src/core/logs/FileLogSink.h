#pragma once

#include "core/logs/LogWriter.h"
#include "kernel/logs/LogSink.h"

#include <QString>

namespace bl {

// The desktop's log sink: a trial log written to its file by a LogWriter (or kept in memory,
// for runs whose logs nobody reads). The file is created when the trial opens its log
// (LogSink::Open), at the path it was given.
class FileLogSink : public LogSink {
  public:
    // Where the log goes when it is opened: the file at `path`, or memory.
    void SetPath(const QString& path, bool inMemory) {
        path_ = path;
        inMemory_ = inMemory;
    }
    // What the run protects, which the log may not be written over (nullptr: none).
    void SetInputs(const ProtectedInputs* inputs) { inputs_ = inputs; }
    // Creates the log at `path` now (LogWriter::Open), or in memory.
    void Open(const QString& path, bool inMemory);
    void Open() override { Open(path_, inMemory_); }

    void AppendLine(std::string_view line) override;
    void Close() override { writer_.Close(); }

    const LogWriter& writer() const { return writer_; }

  private:
    LogWriter writer_;
    QString path_;
    bool inMemory_ = false;
    const ProtectedInputs* inputs_ = nullptr;
};

}  // namespace bl
