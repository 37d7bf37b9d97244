// A file written whole: into a temporary file beside it, synced, and renamed into place.

#include "core/common/FileAccess.h"

#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bl {

WholeFileWriter::WholeFileWriter(const QString& path, const ProtectedInputs* inputs)
    : path_(path), inputs_(inputs) {}

WholeFileWriter::~WholeFileWriter() {
    Discard();
}

void WholeFileWriter::Discard() {
#ifdef Q_OS_UNIX
    if (file_.isOpen()) {
        file_.close();
    }
    if (!temporary_.isEmpty()) {
        ::unlink(PathBytes(temporary_).constData());
        temporary_.clear();
    }
#else
    if (save_) {
        save_->cancelWriting();
        save_.reset();
    }
#endif
}

QString WholeFileWriter::Open() {
    if (const QString problem = WriteProblem(inputs_, path_); !problem.isEmpty()) {
        return problem;
    }
    if (const QString kind = NonRegularKind(path_); !kind.isEmpty()) {
        return QStringLiteral("it is %1, not a regular file").arg(kind);
    }
    const QFileInfo info(path_);
    const QString folder = info.absolutePath();
#ifdef Q_OS_UNIX
    int fd = -1;
    for (int attempt = 0; fd < 0; ++attempt) {
        // The process and this writer make the name unique among the writers alive at once;
        // a name left by an earlier one is passed over.
        temporary_ = QStringLiteral("%1/.%2.%3-%4-%5.tmp")
                         .arg(folder, info.fileName(), QString::number(::getpid()),
                              QString::number(reinterpret_cast<quintptr>(this), 16),
                              QString::number(attempt));
        // Created with 0666 less the umask, as any new file of the program.
        fd = ::open(PathBytes(temporary_).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                    0666);
        if (fd < 0 && (errno != EEXIST || attempt > 100)) {
            const int error = errno;
            temporary_.clear();
            if (error == ENOENT) {
                return QStringLiteral("the folder %1 does not exist")
                    .arg(QDir::toNativeSeparators(folder));
            }
            return SystemErrorText(error);
        }
    }
    struct stat earlier {};
    if (::stat(PathBytes(path_).constData(), &earlier) == 0) {
        ::fchmod(fd, earlier.st_mode & 07777);  // a replaced file keeps its permissions
    }
    if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                    QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        Discard();
        return file_.errorString();
    }
    return {};
#else
    save_ = std::make_unique<QSaveFile>(path_);
    if (!save_->open(QIODevice::WriteOnly)) {
        const QString reason = save_->errorString();
        save_.reset();
        return reason;
    }
    return {};
#endif
}

QIODevice* WholeFileWriter::device() {
#ifdef Q_OS_UNIX
    return &file_;
#else
    return save_.get();
#endif
}

QString WholeFileWriter::Write(QByteArrayView bytes) {
#ifdef Q_OS_UNIX
    if (!file_.isOpen()) {
        return QStringLiteral("the file is not open");
    }
    return WriteAllBytes(file_.handle(), bytes);
#else
    if (!save_ || save_->write(bytes.data(), bytes.size()) != bytes.size()) {
        return save_ ? save_->errorString() : QStringLiteral("the file is not open");
    }
    return {};
#endif
}

namespace {

std::atomic<int> deferring{0};

}  // namespace

DeferredSyncs::DeferredSyncs(QString folder) : folder_(std::move(folder)) {
    ++deferring;
}

DeferredSyncs::~DeferredSyncs() {
    Finish();
    --deferring;
}

bool DeferredSyncs::SyncEachFile() {
    return deferring.load() == 0;
}

QString DeferredSyncs::Finish() {
    if (finished_) {
        return {};
    }
    finished_ = true;
#ifdef Q_OS_UNIX
    const int fd = ::open(PathBytes(folder_).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return SystemErrorText(errno);
    }
#ifdef Q_OS_LINUX
    const int synced = ::syncfs(fd);  // the file system that holds the folder, once
#else
    ::sync();
    const int synced = 0;
#endif
    const int error = errno;
    ::close(fd);
    if (synced != 0) {
        return SystemErrorText(error);
    }
#endif
    return {};
}

QString WholeFileWriter::Commit() {
#ifdef Q_OS_UNIX
    if (!file_.isOpen()) {
        return QStringLiteral("the file is not open");
    }
    QString problem;
    if (file_.error() != QFileDevice::NoError) {
        problem = file_.errorString();
    }
    if (problem.isEmpty() && DeferredSyncs::SyncEachFile() && ::fsync(file_.handle()) != 0 &&
        errno != EINVAL) {
        problem = SystemErrorText(errno);
    }
    // The descriptor is closed by hand, so that a failing close is seen.
    const int fd = file_.handle();
    const int duplicate = ::dup(fd);
    file_.close();
    if (duplicate >= 0 && ::close(duplicate) != 0 && problem.isEmpty()) {
        problem = SystemErrorText(errno);
    }
    // rename replaces whatever is at the path, a symbolic link too, and never follows it.
    if (problem.isEmpty() &&
        ::rename(PathBytes(temporary_).constData(), PathBytes(path_).constData()) != 0) {
        problem = SystemErrorText(errno);
    }
    if (!problem.isEmpty()) {
        Discard();
        return problem;
    }
    temporary_.clear();
    // The rename itself is put on the disk with the folder.
    if (DeferredSyncs::SyncEachFile()) {
        const QString folder = QFileInfo(path_).absolutePath();
        const int folderFd =
            ::open(PathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (folderFd >= 0) {
            ::fsync(folderFd);
            ::close(folderFd);
        }
    }
    return {};
#else
    // Each write is checked, and the device's error state once more before the commit: a
    // buffered write that failed would otherwise still be committed.
    if (!save_ || !save_->flush() || save_->error() != QFileDevice::NoError) {
        const QString reason = save_ ? save_->errorString() : QStringLiteral("not open");
        Discard();
        return reason;
    }
    const bool committed = save_->commit();
    const QString reason = save_->errorString();
    save_.reset();
    return committed ? QString() : reason;
#endif
}

QString WriteWholeFile(const QString& path, const QByteArray& content,
                       const ProtectedInputs* inputs) {
    WholeFileWriter file(path, inputs);
    if (QString problem = file.Open(); !problem.isEmpty()) {
        return problem;
    }
    if (QString problem = file.Write(content); !problem.isEmpty()) {
        return problem;
    }
    return file.Commit();
}

}  // namespace bl
