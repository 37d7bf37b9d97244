#pragma once

#include "core/logs/LogWriter.h"
#include "kernel/logs/LogSink.h"

#include <QString>

namespace bl {

// The desktop's log sink: a trial log written to its file by a LogWriter (or kept in memory,
// for runs whose logs nobody reads). The file is created at Open, or at the first line when
// the sink was told to wait for it: an active trial's log comes into being as its header is
// written, after its first picture was shown.
class FileLogSink : public LogSink {
  public:
    // Creates the log at `path` now (LogWriter::Open), or in memory.
    void Open(const QString& path, bool inMemory);
    // Creates it when the first line comes.
    void OpenAtFirstLine(const QString& path, bool inMemory);

    void AppendLine(std::string_view line) override;
    void Close() override { writer_.Close(); }

    const LogWriter& writer() const { return writer_; }

  private:
    LogWriter writer_;
    QString pendingPath_;
    bool pending_ = false;
    bool inMemory_ = false;
};

}  // namespace bl
