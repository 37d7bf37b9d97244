#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

namespace bl {

// A trial log: created or emptied at open, one CR LF line appended per call. Every line is
// handed to the operating system as it is written, so a crash or a kill of the program
// loses nothing already written.
class LogWriter {
  public:
    LogWriter() = default;
    ~LogWriter();
    LogWriter(const LogWriter&) = delete;
    LogWriter& operator=(const LogWriter&) = delete;

    // Throws a path-not-found error for a missing folder and an access error otherwise.
    void Open(const QString& path);
    void AppendLine(const QString& line);      // encoded in the local 8-bit encoding
    void AppendLine(const QByteArray& bytes);  // written as they are
    void Close();

    bool isOpen() const { return file_.isOpen(); }
    const QString& path() const { return path_; }
    int linesWritten() const { return lines_; }

    // Closes every log still open; the fatal-error path calls it before the program ends.
    static void CloseAll();

    // Files the run reads (the experiment script, a replay script) are never opened as a log:
    // a name given twice by mistake would otherwise empty them. `what` names the file for the
    // message, for example "the experiment script of this run".
    static void ProtectInput(const QString& path, const QString& what);
    static void ReleaseInput(const QString& path);

  private:
    QString path_;
    QFile file_;
    int lines_ = 0;
};

}  // namespace bl
