#include "core/logs/LogWriter.h"

#include "core/common/FileAccess.h"
#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

#ifdef Q_OS_UNIX
// Puts closed logs on the disk on a thread of its own, one after another.
class SyncWorker {
  public:
    ~SyncWorker() {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            stop_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) {
            thread_.join();
        }
    }
    void Add(int fd, const QString& path) {
        {
            const std::lock_guard<std::mutex> guard(lock_);
            queue_.push_back({fd, path.toLocal8Bit()});
            ++pending_;
            if (!thread_.joinable()) {
                thread_ = std::thread([this] { Run(); });
            }
        }
        wake_.notify_all();
    }
    void Wait() {
        std::unique_lock<std::mutex> guard(lock_);
        done_.wait(guard, [this] { return pending_ == 0; });
    }

  private:
    void Run() {
        std::unique_lock<std::mutex> guard(lock_);
        for (;;) {
            wake_.wait(guard, [this] { return stop_ || !queue_.empty(); });
            if (queue_.empty()) {
                return;  // stopped with nothing left
            }
            const auto [fd, path] = queue_.front();
            queue_.pop_front();
            guard.unlock();
            if (::fsync(fd) != 0 && errno != EINVAL) {
                std::fprintf(stderr, "Boundary Lab: trial log %s may not be on the disk: %s\n",
                             path.constData(), SystemErrorText(errno).toLocal8Bit().constData());
            }
            ::close(fd);
            guard.lock();
            --pending_;
            done_.notify_all();
        }
    }

    std::mutex lock_;
    std::condition_variable wake_;
    std::condition_variable done_;
    std::deque<std::pair<int, QByteArray>> queue_;
    int pending_ = 0;
    bool stop_ = false;
    std::thread thread_;
};

SyncWorker& Syncs() {
    static SyncWorker worker;
    return worker;
}
#endif

// The logs open now, for closing them all on a fatal error; trials may run on several threads
// at once (a simulated study), so the list is only touched under its lock.
struct OpenLogs {
    std::mutex lock;
    std::vector<LogWriter*> writers;
};

OpenLogs& OpenWriters() {
    static OpenLogs open;
    return open;
}

void Remember(LogWriter* writer) {
    OpenLogs& open = OpenWriters();
    const std::lock_guard<std::mutex> hold(open.lock);
    open.writers.push_back(writer);
}

void Forget(LogWriter* writer) {
    OpenLogs& open = OpenWriters();
    const std::lock_guard<std::mutex> hold(open.lock);
    auto& writers = open.writers;
    writers.erase(std::remove(writers.begin(), writers.end(), writer), writers.end());
}

std::vector<LogWriter*> WritersOpenNow() {
    OpenLogs& open = OpenWriters();
    const std::lock_guard<std::mutex> hold(open.lock);
    return open.writers;
}

[[noreturn]] void ThrowCannotCreate(const QString& path, const QString& reason) {
    throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                         QStringLiteral("trial log %1 cannot be created: %2.").arg(path, reason));
}

#ifdef Q_OS_UNIX
// A log is locked (flock) by its writer from its creation to its Close: a log that another
// program holds so is being written, and is neither kept aside nor replaced.
bool IsBeingWritten(const QString& path) {
    const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat status {};
    bool held = false;
    if (::fstat(fd, &status) == 0 && S_ISREG(status.st_mode)) {
        held = ::flock(fd, LOCK_SH | LOCK_NB) != 0 && errno == EWOULDBLOCK;
    }
    ::close(fd);  // and with it the test's own lock
    return held;
}

// Locks the new log `fd` as this writer's, and makes sure that `path` still names it: between
// the exclusive create and the lock, another program may have found it empty and unlocked and
// taken it away. False when it has.
bool LockAsOwn(int fd, const QString& path) {
    // Another program's lock test holds a shared lock for a moment.
    for (int wait = 0; ::flock(fd, LOCK_EX | LOCK_NB) != 0; ++wait) {
        if (errno != EWOULDBLOCK || wait == 2000) {
            return false;
        }
        ::usleep(1000);
    }
    struct stat own {};
    struct stat named {};
    return ::fstat(fd, &own) == 0 && ::stat(PathBytes(path).constData(), &named) == 0 &&
           own.st_dev == named.st_dev && own.st_ino == named.st_ino;
}
#endif

}  // namespace

LogWriter::~LogWriter() {
    Close();
}

void LogWriter::Open(const QString& path, const ProtectedInputs* inputs) {
    Close();
    inputs_ = inputs;
    // A log closed a moment ago may be this one: its sync comes first.
    WaitForSyncs();
    path_ = path;
    backupPath_.clear();
    lines_ = 0;
    bytes_ = 0;
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        throw RuntimeErrorOf(ErrorKind::PathNotFound,
                             QStringLiteral("trial log %1 cannot be created: the folder %2 does "
                                            "not exist.")
                                 .arg(path, QDir::toNativeSeparators(info.absolutePath())));
    }
    if (const QString problem = FolderWriteProblem(inputs, path); !problem.isEmpty()) {
        ThrowCannotCreate(path, problem);
    }
#ifdef Q_OS_UNIX
    // The earlier log is kept and the new one created exclusively; should another program
    // create a log of this name in between, the step is taken again, so that no two programs
    // ever write one file.
    for (int attempt = 0;; ++attempt) {
        CheckPlace();
        if (IsBeingWritten(path)) {
            ThrowCannotCreate(path, QStringLiteral("another Boundary Lab program is writing it "
                                                   "right now (two runs on one experiment "
                                                   "folder with the same log names?); it is left "
                                                   "as it is, and the trial does not start"));
        }
        if (QFileInfo(path).size() > 0) {
            KeepEarlierLog();
        } else if (QFileInfo::exists(path)) {
            // An empty earlier log holds nothing to keep.
            ::unlink(PathBytes(path).constData());
        }
        if (const auto hook = std::exchange(beforeCreate_, {})) {  // once: the retry has none
            hook(path);
        }
        const int fd = ::open(PathBytes(path).constData(),
                              O_WRONLY | O_CREAT | O_EXCL | O_NONBLOCK | O_CLOEXEC, 0666);
        if (fd < 0) {
            const int error = errno;
            if (error == EEXIST && attempt < 100) {
                continue;  // another program created it first
            }
            ThrowCannotCreate(path, SystemErrorText(error));
        }
        if (!LockAsOwn(fd, path)) {
            ::close(fd);
            if (attempt < 100) {
                continue;  // another program took the name away before the lock
            }
            ThrowCannotCreate(path, QStringLiteral("it kept being taken by another program"));
        }
        ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
        // Unbuffered: each line goes to the operating system in one write.
        if (!file_.open(fd, QIODevice::WriteOnly | QIODevice::Unbuffered,
                        QFileDevice::AutoCloseHandle)) {
            ::close(fd);
            ThrowCannotCreate(path, file_.errorString());
        }
        break;
    }
#else
    CheckPlace();
    if (info.size() > 0) {
        KeepEarlierLog();
    }
    file_.setFileName(path);
    if (!file_.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Unbuffered)) {
        ThrowCannotCreate(path, file_.errorString());
    }
#endif
    Remember(this);
}

void LogWriter::CheckPlace() const {
    if (const QFileInfo link(path_); link.isSymLink() && !link.exists()) {
        ThrowCannotCreate(path_, QStringLiteral("it is a symbolic link to %1, which does not exist")
                                     .arg(link.symLinkTarget()));
    }
    if (const QString kind = NonRegularKind(path_); !kind.isEmpty()) {
        ThrowCannotCreate(path_, QStringLiteral("it is %1, not a regular file").arg(kind));
    }
    if (const auto identity = inputs_ != nullptr ? IdentityOf(path_) : std::nullopt) {
        if (const std::optional<ProtectedInput> input = inputs_->ProtectionOf(*identity)) {
            throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                                 QStringLiteral("trial log %1 is %2; it is not opened for "
                                                "writing, which would overwrite it (it is the "
                                                "same file as %3). Give the log another name.")
                                     .arg(path_, input->what, input->path));
        }
    }
}

void LogWriter::KeepEarlierLog() {
    QString problem;
    const QString backup = KeepAside(path_, &problem);
    if (!problem.isEmpty()) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("trial log %1 already exists and %2; it is left as "
                                            "it is, and the trial does not start.")
                                 .arg(path_, problem));
    }
    if (backup.isEmpty()) {
        return;  // another program kept it aside a moment ago; the name is free
    }
    backupPath_ = backup;
    std::fprintf(stderr, "Boundary Lab: kept the earlier log %s as %s\n",
                 Printable(QFileInfo(path_).fileName()).toLocal8Bit().constData(),
                 Printable(QFileInfo(backup).fileName()).toLocal8Bit().constData());
    std::fflush(stderr);
}

void LogWriter::OpenInMemory(const QString& name) {
    Close();
    path_ = name;
    backupPath_.clear();
    lines_ = 0;
    bytes_ = 0;
    memory_.clear();
    inMemory_ = true;
}

void LogWriter::AppendLine(const QString& line) {
    AppendLine(line.toLocal8Bit());
}

void LogWriter::AppendLine(const QByteArray& bytes) {
    if (!isOpen()) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("trial log %1 is not open; the line \"%2\" was not "
                                            "written.")
                                 .arg(path_, Excerpt(bytes)));
    }
    QByteArray whole = bytes;
    whole.append("\r\n");
    if (inMemory_) {
        memory_ += whole;
        bytes_ += whole.size();
        ++lines_;
        return;
    }
    QString reason;
#ifdef Q_OS_UNIX
    const int fd = file_.handle();
    qsizetype done = 0;
    reason = WriteAllBytes(fd, whole, &done);
    if (reason.isEmpty()) {
        bytes_ += whole.size();
        ++lines_;
        return;
    }
    // Whatever part of the line did reach the file is cut off again: the log ends with its
    // last whole line.
    if (done > 0) {
        if (::ftruncate(fd, bytes_) != 0 || ::lseek(fd, bytes_, SEEK_SET) < 0) {
            reason += QStringLiteral("; the part written could not be cut off again (%1)")
                          .arg(SystemErrorText(errno));
        }
    }
#else
    const qint64 written = file_.write(whole);
    if (written == whole.size()) {
        bytes_ += whole.size();
        ++lines_;
        return;
    }
    reason = file_.errorString();
    if (written > 0) {
        file_.resize(bytes_);
        file_.seek(bytes_);
    }
#endif
    throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                         QStringLiteral("line %1 of trial log %2, \"%3\", could not be written: "
                                        "%4. The log ends with the line before it.")
                             .arg(QString::number(lines_ + 1), path_, Excerpt(bytes), reason));
}

void LogWriter::Close() {
    inMemory_ = false;
    if (file_.isOpen()) {
#ifdef Q_OS_UNIX
        // Every line is with the operating system already; at the end of a trial the log is
        // also put on the disk, so that a power cut after the trial loses nothing of it. The
        // sync takes milliseconds, so a worker does it while the next screen comes up.
        // The lock goes now: a closed log is no longer being written.
        ::flock(file_.handle(), LOCK_UN);
        const int fd = DeferredSyncs::SyncEachFile() ? ::dup(file_.handle()) : -2;
        if (fd >= 0) {
            Syncs().Add(fd, path_);
        } else if (fd == -1) {
            ::fsync(file_.handle());
        }  // -2: a simulation syncs once at its end
#endif
        file_.close();
    }
    Forget(this);
}

void LogWriter::WaitForSyncs() {
#ifdef Q_OS_UNIX
    Syncs().Wait();
#endif
}

void LogWriter::CloseAll() {
    const std::vector<LogWriter*> writers = WritersOpenNow();
    for (LogWriter* writer : writers) {
        writer->Close();
    }
}

QStringList LogWriter::OpenPaths() {
    QStringList paths;
    for (const LogWriter* writer : WritersOpenNow()) {
        paths << writer->path();
    }
    return paths;
}

}  // namespace bl
