#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>

namespace bl {

class ProtectedInputs;

// A trial log, one CR LF line appended per call. Every line is handed to the operating system
// whole as it is written, so a crash or a kill of the program loses nothing already written;
// a line the disk does not take is cut off again, so the file only ever holds whole lines.
class LogWriter {
  public:
    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Creates the log. An earlier log of that name that holds anything is first kept as
    // NAME.1 (or NAME.2, ... the first free number), never replaced, and one line on stderr
    // says so. The new log is created exclusively and locked until Close: should another
    // program create one of that name in between, the step is taken again; a log that another
    // program is writing right now is an error, never kept aside under its writer. Throws a
    // path-not-found error for a missing folder and an access error for a name that is not a
    // regular file, that names one of `inputs` or lies in one of their folders (the run's,
    // ProtectedInputs.h; nullptr: none) or in the program's installed data, or that cannot be
    // created.
    void Open(const QString& path, const ProtectedInputs* inputs = nullptr);
    // A log kept in memory only, for runs whose logs nobody reads (the report's reference
    // runs): the lines go to text(), nothing to the disk.
    void OpenInMemory(const QString& name);
    const QByteArray& text() const { return memory_; }

    void AppendLine(const QString& line);      // encoded in the local 8-bit encoding
    void AppendLine(const QByteArray& bytes);  // written as they are
    // Closes the log after putting it on the disk.
    void Close();

    bool isOpen() const { return file_.isOpen() || inMemory_; }
    const QString& path() const { return path_; }
    int linesWritten() const { return lines_; }
    // Where the earlier log of this name was kept by the last Open; empty if there was none.
    const QString& backupPath() const { return backupPath_; }

    // Closes every log still open; the fatal-error path calls it before the program ends.
    static void CloseAll();
    // Waits until every closed log is on the disk; called before the program exits.
    static void WaitForSyncs();
    // The paths of the logs open now, in the order they were opened.
    static QStringList OpenPaths();

    // Tests: called in this writer's next Open between keeping the earlier log and creating
    // the new one, the moment at which another program may create it first. Empty: none.
    void SetBeforeCreateHook(std::function<void(const QString&)> hook) {
        beforeCreate_ = std::move(hook);
    }

  private:
    void KeepEarlierLog();
    void CheckPlace() const;

    QString path_;
    const ProtectedInputs* inputs_ = nullptr;
    QString backupPath_;
    QFile file_;
    bool inMemory_ = false;
    QByteArray memory_;
    qint64 bytes_ = 0;  // the file's length: the end of its last whole line
    int lines_ = 0;
    std::function<void(const QString&)> beforeCreate_;
};

}  // namespace bl
