#include "core/study/RunLocks.h"

#include "core/common/FileAccess.h"
#include "core/experiment/RunRecord.h"
#include "core/study/StudyFolder.h"
#include "core/study/StudyRun.h"

#include <QDir>
#include <QFile>
#include <QSysInfo>

#include <cerrno>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

constexpr const char* kLockName = ".run-lock";

}  // namespace

#ifdef Q_OS_UNIX
namespace {

// A lock of the open file, not of the process: it conflicts with every other open of the
// file, in this process too, and is not let go when another descriptor of it is closed.
#ifdef F_OFD_SETLK
constexpr int kSetLock = F_OFD_SETLK;
constexpr int kGetLock = F_OFD_GETLK;
#else
constexpr int kSetLock = F_SETLK;
constexpr int kGetLock = F_GETLK;
#endif

struct flock WholeFile(short type) {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = 0;
    lock.l_len = 0;
    lock.l_pid = 0;
    return lock;
}

QString Holder(int fd) {
    QByteArray text(512, '\0');
    const ssize_t got = ::pread(fd, text.data(), static_cast<size_t>(text.size()), 0);
    const QList<QByteArray> lines = text.left(got > 0 ? got : 0).split('\n');
    const QString host = lines.size() > 0 && !lines[0].isEmpty()
                             ? Printable(QString::fromUtf8(lines[0]))
                             : QStringLiteral("another computer");
    const QString since = lines.size() > 2 && !lines[2].isEmpty()
                              ? Printable(QString::fromUtf8(lines[2]))
                              : QStringLiteral("a moment ago");
    return QStringLiteral("on %1, since %2").arg(host, since);
}

// The lock of the file at `path` (made where missing), with this program's host, process and
// the time written into it for whoever finds it held. The descriptor that holds it, or -1 with
// `heldBy` set ("on HOST, since TIME") when another program holds it, or with `problem` set
// when it cannot be taken (`what` names the lock: "the run lock").
int TakeLockFile(const QString& path, const char* what, QString* heldBy, QString* problem) {
    const QByteArray bytes = PathBytes(path);
    for (int attempt = 0; attempt < 20; ++attempt) {
        const int fd = ::open(bytes.constData(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0666);
        if (fd < 0) {
            const int error = errno;
            *problem = QStringLiteral("%1 %2 cannot be made: %3.")
                           .arg(QLatin1String(what), path, SystemErrorText(error));
            return -1;
        }
        struct flock lock = WholeFile(F_WRLCK);
        if (::fcntl(fd, kSetLock, &lock) != 0) {
            const int error = errno;
            const QString holder = Holder(fd);
            ::close(fd);
            if (error == EAGAIN || error == EACCES) {
                *heldBy = holder;
            } else {
                *problem = QStringLiteral("%1 %2 cannot be taken: %3.")
                               .arg(QLatin1String(what), path, SystemErrorText(error));
            }
            return -1;
        }
        // The program that held it last may have removed the file between our open and our
        // lock: then the lock is on a file nobody else will open, and it is taken anew.
        struct stat opened {};
        struct stat named {};
        if (::fstat(fd, &opened) != 0 || ::stat(bytes.constData(), &named) != 0 ||
            opened.st_ino != named.st_ino || opened.st_dev != named.st_dev) {
            ::close(fd);
            continue;
        }
        // Another lab account on a shared folder must be able to take it after a crash of
        // this program has left the file behind.
        ::fchmod(fd, 0666);
        const QByteArray holder = QSysInfo::machineHostName().toUtf8() + '\n' +
                                  QByteArray::number(static_cast<qlonglong>(::getpid())) + '\n' +
                                  RunRecord::Now().toUtf8() + '\n';
        if (::ftruncate(fd, 0) != 0 || !WriteAllBytes(fd, holder).isEmpty()) {
            // The lock holds all the same; only the holder's name is missing from the file.
        }
        return fd;
    }
    *problem = QStringLiteral("%1 %2 could not be taken: it keeps being replaced.")
                   .arg(QLatin1String(what), path);
    return -1;
}

void ReleaseLockFile(int* fd, QString* path) {
    if (*fd < 0) {
        return;
    }
    // Removed while still held, so that nobody takes the lock of a file about to go.
    ::unlink(PathBytes(*path).constData());
    ::close(*fd);
    *fd = -1;
    path->clear();
}

}  // namespace

ParticipantRunLock::~ParticipantRunLock() {
    Release();
}

QString ParticipantRunLock::Take(const QString& studyFolder, const QString& id) {
    Release();
    const QString path =
        ParticipantFolder(studyFolder, id) + QLatin1Char('/') + QLatin1String(kLockName);
    QString heldBy;
    QString problem;
    fd_ = TakeLockFile(path, "the run lock", &heldBy, &problem);
    if (fd_ < 0) {
        return heldBy.isEmpty() ? problem
                                : QStringLiteral("%1 is running now (%2).").arg(id, heldBy);
    }
    path_ = path;
    return {};
}

void ParticipantRunLock::Release() {
    ReleaseLockFile(&fd_, &path_);
}

StudyImportLock::~StudyImportLock() {
    Release();
}

QString StudyImportLock::Take(const QString& studyFolder) {
    Release();
    const StudyFolder study(studyFolder);
    const QString data = study.Data();
    if (!QDir().mkpath(data)) {
        return QStringLiteral("the folder %1 cannot be made.").arg(data);
    }
    const QString path = study.ImportLock();
    QString heldBy;
    QString problem;
    fd_ = TakeLockFile(path, "the import lock", &heldBy, &problem);
    if (fd_ < 0) {
        return heldBy.isEmpty()
                   ? problem
                   : QStringLiteral("another import of this study runs now (%1).").arg(heldBy);
    }
    path_ = path;
    return {};
}

void StudyImportLock::Release() {
    ReleaseLockFile(&fd_, &path_);
}

std::optional<QString> RunningNow(const QString& studyFolder, const QString& id) {
    const QString path =
        ParticipantFolder(studyFolder, id) + QLatin1Char('/') + QLatin1String(kLockName);
    const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) {
        return std::nullopt;
    }
    struct flock lock = WholeFile(F_WRLCK);
    std::optional<QString> holder;
    if (::fcntl(fd, kGetLock, &lock) == 0 && lock.l_type != F_UNLCK) {
        holder = Holder(fd);
    }
    ::close(fd);
    return holder;
}
#else
ParticipantRunLock::~ParticipantRunLock() = default;
QString ParticipantRunLock::Take(const QString&, const QString&) {
    return {};
}
void ParticipantRunLock::Release() {}
StudyImportLock::~StudyImportLock() = default;
QString StudyImportLock::Take(const QString&) {
    return {};
}
void StudyImportLock::Release() {}
std::optional<QString> RunningNow(const QString&, const QString&) {
    return std::nullopt;
}
#endif

}  // namespace bl
