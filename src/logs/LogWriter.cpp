/*
 * Writes trial logs line by line and keeps two process-wide registries beside them: the input
 * files that must not be opened as logs, and the writers now open. Open consults the first before
 * it truncates anything and enters the writer in the second once the file is open. Close takes it
 * out again, which lets CloseAll reach exactly the logs still open. Inputs therefore have to be
 * protected before the log is opened.
 */
#include "logs/LogWriter.h"

#include "trial/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>

#include <algorithm>
#include <vector>

#ifdef Q_OS_UNIX
#include <unistd.h>
#endif

namespace bl {

namespace {

QHash<QString, QString>& ProtectedInputs() {
    static QHash<QString, QString> inputs;  // canonical path -> what it is
    return inputs;
}

std::vector<LogWriter*>& OpenWriters() {
    static std::vector<LogWriter*> writers;
    return writers;
}

// Does nothing when the writer is not registered, so Close may call it at any time.
void Forget(LogWriter* writer) {
    auto& writers = OpenWriters();
    writers.erase(std::remove(writers.begin(), writers.end(), writer), writers.end());
}

}  // namespace

// Besides closing the file, this removes the pointer from the registry; otherwise CloseAll would
// later call a destroyed writer.
LogWriter::~LogWriter() {
    Close();
}

void LogWriter::Open(const QString& path) {
    // A writer can be reopened: the previous log is closed first, and stays closed even if opening
    // the new one fails. The path is kept before the checks, so a later AppendLine can name the
    // log that did not open.
    Close();
    path_ = path;
    lines_ = 0;
    file_.setFileName(path);
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        throw RuntimeError(ErrorKind::PathNotFound,
                           QStringLiteral("trial log %1 cannot be created: the folder %2 does "
                                          "not exist.")
                               .arg(path, QDir::toNativeSeparators(info.absolutePath())));
    }
    // The canonical path resolves links and relative parts, so two spellings of one file match. It
    // is empty for a file that does not exist yet, and such a file has no content to lose.
    const QString canonical = info.canonicalFilePath();
    if (!canonical.isEmpty() && ProtectedInputs().contains(canonical)) {
        throw RuntimeError(ErrorKind::PathFileAccessError,
                           QStringLiteral("trial log %1 is %2; it is not opened for writing, "
                                          "which would empty it. Give the log another name.")
                               .arg(path, ProtectedInputs().value(canonical)));
    }
    // Unbuffered: each line goes to the operating system in one write.
    if (info.isDir() ||
        !file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        throw RuntimeError(
            ErrorKind::PathFileAccessError,
            QStringLiteral("trial log %1 cannot be created: %2.")
                .arg(path, info.isDir() ? QStringLiteral("it is a folder") : file_.errorString()));
    }
    OpenWriters().push_back(this);
}

void LogWriter::AppendLine(const QString& line) {
    AppendLine(line.toLocal8Bit());
}

void LogWriter::AppendLine(const QByteArray& bytes) {
    if (!file_.isOpen()) {
        throw RuntimeError(ErrorKind::PathFileAccessError,
                           QStringLiteral("trial log %1 is not open; the line \"%2\" was not "
                                          "written.")
                               .arg(path_, QString::fromLocal8Bit(bytes)));
    }
    // Text and line end are joined first so that a single unbuffered write carries both.
    QByteArray whole = bytes;
    whole.append("\r\n");
    if (file_.write(whole) != whole.size()) {
        throw RuntimeError(ErrorKind::PathFileAccessError,
                           QStringLiteral("line %1 of trial log %2 could not be written: %3.")
                               .arg(lines_ + 1)
                               .arg(path_, file_.errorString()));
    }
    // Counted only after a complete write, which is why the error above names line lines_ + 1.
    ++lines_;
}

// May be called repeatedly, and on a writer that was never opened.
void LogWriter::Close() {
    if (file_.isOpen()) {
#ifdef Q_OS_UNIX
        // Every line is with the operating system already; at the end of a trial the log is
        // also put on the disk, so that a power cut after the trial loses nothing of it.
        ::fsync(file_.handle());
#endif
        file_.close();
    }
    Forget(this);
}

// The file must exist when this is called, since a missing one has no canonical path and is
// ignored. Protecting the same file again replaces its description.
void LogWriter::ProtectInput(const QString& path, const QString& what) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
        ProtectedInputs().insert(canonical, what);
    }
}

void LogWriter::ReleaseInput(const QString& path) {
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (!canonical.isEmpty()) {
        ProtectedInputs().remove(canonical);
    }
}

void LogWriter::CloseAll() {
    // A copy, because each Close erases its writer from the registry and would invalidate a loop
    // over the registry itself.
    const std::vector<LogWriter*> writers = OpenWriters();
    for (LogWriter* writer : writers) {
        writer->Close();
    }
}

}  // namespace bl
