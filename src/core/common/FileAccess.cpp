#include "core/common/FileAccess.h"

#include "kernel/common/Excerpt.h"

#include "core/common/ProtectedInputs.h"
#include "core/common/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <utility>

#ifdef Q_OS_UNIX
#include <dirent.h>
#include <fcntl.h>
#include <locale.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

[[noreturn]] void ThrowMissing(const QString& path, const QString& what) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        throw RuntimeErrorOf(ErrorKind::PathNotFound,
                             QStringLiteral("%1 %2: the folder %3 does not exist.")
                                 .arg(what, path, QDir::toNativeSeparators(info.absolutePath())));
    }
    throw RuntimeErrorOf(ErrorKind::FileNotFound,
                         QStringLiteral("%1 %2 does not exist.").arg(what, path));
}

[[noreturn]] void ThrowNotRegular(const QString& path, const QString& what, const QString& kind) {
    throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                         QStringLiteral("%1 %2 cannot be opened for reading: it is %3, not a "
                                        "regular file.")
                             .arg(what, path, kind));
}

#ifdef Q_OS_UNIX
QString KindOfMode(mode_t mode) {
    if (S_ISREG(mode)) {
        return {};
    }
    if (S_ISDIR(mode)) {
        return QStringLiteral("a folder");
    }
    if (S_ISFIFO(mode)) {
        return QStringLiteral("a FIFO (named pipe)");
    }
    if (S_ISSOCK(mode)) {
        return QStringLiteral("a socket");
    }
    if (S_ISCHR(mode) || S_ISBLK(mode)) {
        return QStringLiteral("a device");
    }
    return QStringLiteral("not a regular file");
}
#endif

}  // namespace

QString SystemErrorText(int errorNumber) {
#ifdef Q_OS_UNIX
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (english != locale_t(nullptr)) {
        return QString::fromLocal8Bit(strerror_l(errorNumber, english));
    }
#endif
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

QString NonRegularKind(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(PathBytes(path).constData(), &status) != 0) {
        return {};
    }
    return KindOfMode(status.st_mode);
#else
    const QFileInfo info(path);
    if (!info.exists() || info.isFile()) {
        return {};
    }
    return info.isDir() ? QStringLiteral("a folder") : QStringLiteral("not a regular file");
#endif
}

std::optional<FileIdentity> IdentityOf(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    if (::stat(PathBytes(path).constData(), &status) != 0) {
        return std::nullopt;
    }
    return FileIdentity{static_cast<uint64_t>(status.st_dev), static_cast<uint64_t>(status.st_ino)};
#else
    const QString canonical = QFileInfo(path).canonicalFilePath();
    if (canonical.isEmpty()) {
        return std::nullopt;
    }
    return FileIdentity{0, qHash(canonical.toCaseFolded())};
#endif
}

qsizetype TextStart(QByteArrayView start, const QString& path, const QString& what) {
    return static_cast<qsizetype>(
        TextStart(std::string_view(start.data(), static_cast<std::size_t>(start.size())),
                  path.toStdString(), what.toStdString()));
}

QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines << line;
            line.clear();
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') {
                ++i;
            }
        } else {
            line.append(c);
        }
    }
    if (!line.isEmpty()) {
        lines << line;
    }
    return lines;
}

QString FileNameProblem(const QByteArray& name) {
    if (name.size() > kMaxFileNameBytes) {
        return QStringLiteral(
                   "the name is %1 bytes long (it starts \"%2\"); a file name holds at "
                   "most %3")
            .arg(QString::number(name.size()), Excerpt(name.left(kExcerptLength)),
                 QString::number(kMaxFileNameBytes));
    }
    const bool nul = name.contains('\0');
    if (!nul && QFile::encodeName(QFile::decodeName(name)) == name) {
        return {};
    }
    // The name as a message can show it: bytes outside printable ASCII as \xNN.
    QByteArray shown;
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7F) {
            shown.append(c);
        } else {
            shown.append("\\x").append(QByteArray::number(byte, 16).rightJustified(2, '0'));
        }
    }
    return QStringLiteral("the name \"%1\" %2, so it cannot name one file exactly")
        .arg(Excerpt(shown), nul ? QStringLiteral("holds a NUL byte")
                                 : QStringLiteral("holds bytes that are not valid in the local "
                                                  "encoding (UTF-8)"));
}

namespace {

constexpr char16_t kKeptByteBase = 0xDC00;  // a kept byte b is the lone surrogate U+DC00 + b

bool IsKeptByte(QChar c, QChar before) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF && !before.isHighSurrogate();
}

}  // namespace

QString PathFromLocal(const QByteArray& bytes) {
    const QString plain = QFile::decodeName(bytes);
    if (QFile::encodeName(plain) == bytes) {
        return plain;
    }
    QString path;
    for (qsizetype i = 0; i < bytes.size();) {
        const int length = Utf8SequenceLength(
            std::string_view(bytes.constData(), static_cast<std::size_t>(bytes.size())),
            static_cast<std::size_t>(i));
        if (length == 0) {
            path +=
                QChar(static_cast<char16_t>(kKeptByteBase + static_cast<unsigned char>(bytes[i])));
            ++i;
        } else {
            path += QString::fromUtf8(bytes.constData() + i, length);
            i += length;
        }
    }
    return path;
}

QByteArray PathBytes(const QString& path) {
    bool kept = false;
    for (qsizetype i = 0; i < path.size() && !kept; ++i) {
        kept = IsKeptByte(path[i], i > 0 ? path[i - 1] : QChar());
    }
    if (!kept) {
        return QFile::encodeName(path);
    }
    QByteArray bytes;
    qsizetype start = 0;
    for (qsizetype i = 0; i < path.size(); ++i) {
        if (IsKeptByte(path[i], i > 0 ? path[i - 1] : QChar())) {
            bytes += QFile::encodeName(path.mid(start, i - start));
            bytes += static_cast<char>(path[i].unicode() - kKeptByteBase);
            start = i + 1;
        }
    }
    return bytes + QFile::encodeName(path.mid(start));
}

QString Printable(const QString& text) {
    QString shown;
    shown.reserve(text.size());
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        const char16_t u = c.unicode();
        const bool control = (u < 0x20 && u != u'\n') || (u >= 0x7F && u <= 0x9F);
        if (control || IsKeptByte(c, i > 0 ? text[i - 1] : QChar())) {
            const unsigned byte = control ? u : u - kKeptByteBase;
            shown += QStringLiteral("\\x%1").arg(byte, 2, 16, QLatin1Char('0'));
        } else {
            shown += c;
        }
    }
    return shown;
}

bool PathExists(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::lstat(PathBytes(path).constData(), &status) == 0;
#else
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
#endif
}

QString ResolvedPath(const QString& path) {
    const QString absolute =
        QDir::isAbsolutePath(path) ? path : QDir::currentPath() + QLatin1Char('/') + path;
#ifdef Q_OS_UNIX
    QString resolved;  // "" stands for the root
    bool missing = false;
    QStringList parts = absolute.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    int links = 0;
    while (!parts.isEmpty()) {
        const QString part = parts.takeFirst();
        if (part == u".") {
            continue;
        }
        if (part == u"..") {
            resolved =
                resolved.left(std::max<qsizetype>(resolved.lastIndexOf(QLatin1Char('/')), 0));
            continue;
        }
        const QString candidate = resolved + QLatin1Char('/') + part;
        char real[PATH_MAX];
        if (!missing && ::realpath(PathBytes(candidate).constData(), real) != nullptr) {
            resolved = PathFromLocal(QByteArray(real));
            if (resolved == u"/") {
                resolved.clear();
            }
            continue;
        }
        // A link to what is not there yet is followed by its text: where it leads is what a
        // write through it would reach. (40 links at most, as the system follows.)
        const ssize_t length = missing || links >= 40 ? -1
                                                      : ::readlink(PathBytes(candidate).constData(),
                                                                   real, sizeof real);
        if (length >= 0) {
            ++links;
            const QString target = PathFromLocal(QByteArray(real, static_cast<qsizetype>(length)));
            if (target.startsWith(QLatin1Char('/'))) {
                resolved.clear();
            }
            parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + parts;
            continue;
        }
        missing = true;
        resolved = candidate;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
#else
    QString existing = QDir::cleanPath(absolute);
    QStringList rest;
    while (QFileInfo(existing).canonicalFilePath().isEmpty() && !QDir(existing).isRoot()) {
        rest.prepend(QFileInfo(existing).fileName());
        existing = QFileInfo(existing).absolutePath();
    }
    QString resolved = QFileInfo(existing).canonicalFilePath();
    for (const QString& part : rest) {
        resolved += QLatin1Char('/') + part;
    }
    return QDir::cleanPath(resolved);
#endif
}

#ifdef Q_OS_UNIX
QString WriteAllBytes(int fd, QByteArrayView content, qsizetype* written) {
    qsizetype done = 0;
    QString problem;
    while (done < content.size()) {
        const ssize_t n =
            ::write(fd, content.data() + done, static_cast<std::size_t>(content.size() - done));
        if (n > 0) {
            done += n;
        } else if (n < 0 && errno == EINTR) {
            continue;
        } else {
            problem =
                n < 0 ? SystemErrorText(errno) : QStringLiteral("the system took no more bytes");
            break;
        }
    }
    if (written != nullptr) {
        *written = done;
    }
    return problem;
}
#endif

bool SamePlace(const QString& a, const QString& b) {
    if (ResolvedPath(a) == ResolvedPath(b)) {
        return true;
    }
    const auto identity = IdentityOf(a);
    return identity.has_value() && identity == IdentityOf(b);
}

bool IsInside(const QString& path, const QString& folder) {
    const QString inner = ResolvedPath(path);
    QString outer = ResolvedPath(folder);
    if (inner == outer) {
        return true;
    }
    if (!outer.endsWith(QLatin1Char('/'))) {
        outer += QLatin1Char('/');
    }
    return inner.startsWith(outer);
}

bool IsSymbolicLink(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::lstat(PathBytes(path).constData(), &status) == 0 && S_ISLNK(status.st_mode);
#else
    return QFileInfo(path).isSymLink();
#endif
}

namespace {

// The link at `path` as a message names it, with where it points (as written in the link).
QString LinkNote(const QString& path) {
#ifdef Q_OS_UNIX
    char target[PATH_MAX];
    const ssize_t length = ::readlink(PathBytes(path).constData(), target, sizeof target);
    const QString shown = length >= 0
                              ? PathFromLocal(QByteArray(target, static_cast<qsizetype>(length)))
                              : QStringLiteral("?");
#else
    const QString shown = QFileInfo(path).symLinkTarget();
#endif
    return QStringLiteral("%1 (a symbolic link to %2)").arg(path, shown);
}

// The path without the slashes at its end, which would make the system follow a link there.
QString WithoutTrailingSlashes(QString path) {
    while (path.size() > 1 && path.endsWith(QLatin1Char('/'))) {
        path.chop(1);
    }
    return path;
}

#ifdef Q_OS_UNIX
// Removes the entry `name` of the open folder `parent` (`path` in messages) by descriptor, so
// that no link on the way is followed, not even one put there while the tree is removed.
QString RemoveEntryAt(int parent, const QByteArray& name, const QString& path,
                      QStringList* removedLinks) {
    struct stat status {};
    if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? QString()
                               : QStringLiteral("%1 could not be looked at (%2)")
                                     .arg(path, SystemErrorText(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        const int fd =
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (folder == nullptr) {
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            return QStringLiteral("%1 could not be opened (%2)").arg(path, SystemErrorText(error));
        }
        // The names are read first: entries removed while a folder is read may be skipped.
        QList<QByteArray> names;
        errno = 0;
        while (const dirent* entry = ::readdir(folder)) {
            if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0) {
                names << QByteArray(entry->d_name);
            }
        }
        QString problem =
            errno != 0
                ? QStringLiteral("%1 could not be read (%2)").arg(path, SystemErrorText(errno))
                : QString();
        for (qsizetype i = 0; i < names.size() && problem.isEmpty(); ++i) {
            problem =
                RemoveEntryAt(::dirfd(folder), names[i],
                              path + QLatin1Char('/') + PathFromLocal(names[i]), removedLinks);
        }
        ::closedir(folder);
        if (problem.isEmpty() && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 &&
            errno != ENOENT) {
            problem =
                QStringLiteral("%1 could not be removed (%2)").arg(path, SystemErrorText(errno));
        }
        return problem;
    }
    const QString note = S_ISLNK(status.st_mode) ? LinkNote(path) : QString();
    if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT) {
        return QStringLiteral("%1 could not be removed (%2)").arg(path, SystemErrorText(errno));
    }
    if (!note.isEmpty() && removedLinks != nullptr) {
        *removedLinks << note;
    }
    return {};
}
#else
QString RemoveEntry(const QString& path, QStringList* removedLinks) {
    const QFileInfo info(path);
    if (info.isSymLink()) {
        const QString note = LinkNote(path);
        if (!QFile::remove(path)) {
            return QStringLiteral("%1 could not be removed").arg(path);
        }
        if (removedLinks != nullptr) {
            *removedLinks << note;
        }
        return {};
    }
    if (info.isDir()) {
        for (const QString& name : QDir(path).entryList(QDir::AllEntries | QDir::NoDotAndDotDot |
                                                        QDir::Hidden | QDir::System)) {
            if (QString problem = RemoveEntry(path + QLatin1Char('/') + name, removedLinks);
                !problem.isEmpty()) {
                return problem;
            }
        }
        return QDir().rmdir(path) ? QString() : QStringLiteral("%1 could not be removed").arg(path);
    }
    if (info.exists() && !QFile::remove(path)) {
        return QStringLiteral("%1 could not be removed").arg(path);
    }
    return {};
}
#endif

}  // namespace

QString RemoveTree(const QString& path, QStringList* removedLinks) {
    const QString entry = WithoutTrailingSlashes(path);
    const qsizetype slash = entry.lastIndexOf(QLatin1Char('/'));
    const QString name = entry.mid(slash + 1);
    if (name.isEmpty() || name == u"." || name == u"..") {
        return QStringLiteral("%1 is no name of a file or folder to remove").arg(path);
    }
#ifdef Q_OS_UNIX
    // The folder that holds it is taken as the path names it; inside, nothing is followed.
    const QString folder = slash < 0    ? QStringLiteral(".")
                           : slash == 0 ? QStringLiteral("/")
                                        : entry.left(slash);
    const int parent = ::open(PathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (parent < 0) {
        return errno == ENOENT ? QString()
                               : QStringLiteral("%1 could not be opened (%2)")
                                     .arg(folder, SystemErrorText(errno));
    }
    const QString problem = RemoveEntryAt(parent, PathBytes(name), entry, removedLinks);
    ::close(parent);
    return problem;
#else
    return RemoveEntry(entry, removedLinks);
#endif
}

QString MakeFoldersWithin(const QString& base, const QString& relative,
                          QStringList* replacedLinks) {
    QString folder = WithoutTrailingSlashes(base);
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == u".") {
            continue;
        }
        if (part == u"..") {
            return QStringLiteral("%1 leads out of %2").arg(relative, base);
        }
        folder += QLatin1Char('/') + part;
        // Looked at again when another program made or removed something there meanwhile.
        for (int attempt = 0;; ++attempt) {
            if (attempt > 3) {
                return QStringLiteral("%1 kept changing while it was made").arg(folder);
            }
#ifdef Q_OS_UNIX
            struct stat status {};
            if (::lstat(PathBytes(folder).constData(), &status) == 0) {
                if (S_ISDIR(status.st_mode)) {
                    break;
                }
                if (!S_ISLNK(status.st_mode)) {
                    const QString kind = KindOfMode(status.st_mode);
                    return QStringLiteral("%1 is %2, not a folder; it is left as it is")
                        .arg(folder, kind.isEmpty() ? QStringLiteral("a file") : kind);
                }
                if (QString problem = RemoveTree(folder, replacedLinks); !problem.isEmpty()) {
                    return problem;
                }
            } else if (errno != ENOENT) {
                return QStringLiteral("%1 could not be looked at (%2)")
                    .arg(folder, SystemErrorText(errno));
            }
            if (::mkdir(PathBytes(folder).constData(), 0777) == 0) {
                break;
            }
            if (errno != EEXIST) {
                return QStringLiteral("%1 could not be made (%2)")
                    .arg(folder, SystemErrorText(errno));
            }
#else
            const QFileInfo info(folder);
            if (info.isSymLink()) {
                if (QString problem = RemoveTree(folder, replacedLinks); !problem.isEmpty()) {
                    return problem;
                }
            } else if (info.isDir()) {
                break;
            } else if (info.exists()) {
                return QStringLiteral("%1 is a file, not a folder; it is left as it is")
                    .arg(folder);
            }
            if (QDir().mkdir(folder)) {
                break;
            }
            if (!PathExists(folder)) {
                return QStringLiteral("%1 could not be made").arg(folder);
            }
#endif
        }
    }
    return {};
}

QString KeepAside(const QString& path, QString* problem) {
    for (int number = 1;; ++number) {
        const QString aside = path + QLatin1Char('.') + QString::number(number);
        if (QFileInfo::exists(aside) || QFileInfo(aside).isSymLink()) {
            continue;
        }
        // QFile::rename never replaces an existing file: should another one appear under
        // this name meanwhile, the next number is tried.
        QFile earlier(path);
        if (earlier.rename(aside)) {
            return aside;
        }
        if (QFileInfo::exists(aside)) {
            continue;
        }
        if (!PathExists(path)) {
            return {};  // another program moved it a moment ago; the name is free
        }
        if (problem != nullptr) {
            *problem =
                QStringLiteral("it could not be kept as %1 (%2)").arg(aside, earlier.errorString());
        }
        return {};
    }
}

QString SyncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd = ::open(PathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return SystemErrorText(errno);
    }
    const int synced = ::fsync(fd);
    const int error = errno;
    ::close(fd);
    // Some file systems take no sync of a folder at all: nothing more can be done there.
    if (synced != 0 && error != EINVAL) {
        return SystemErrorText(error);
    }
#else
    Q_UNUSED(folder);
#endif
    return {};
}

QString RenameFolderNoReplace(const QString& from, const QString& to, bool* taken) {
    *taken = false;
#ifdef Q_OS_UNIX
    const QByteArray source = PathBytes(from);
    const QByteArray target = PathBytes(to);
#ifdef Q_OS_LINUX
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return {};
    }
    if (errno == EEXIST) {
        *taken = true;
        return SystemErrorText(EEXIST);
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return SystemErrorText(errno);
    }
#endif
    if (PathExists(to)) {
        *taken = true;
        return SystemErrorText(EEXIST);
    }
    if (::rename(source.constData(), target.constData()) != 0) {
        const int error = errno;
        *taken = error == EEXIST || error == ENOTEMPTY || error == ENOTDIR;
        return SystemErrorText(error);
    }
    return {};
#else
    if (PathExists(to)) {
        *taken = true;
        return QStringLiteral("File exists");
    }
    // Windows' move never replaces a folder.
    if (!QDir().rename(from, to)) {
        *taken = PathExists(to);
        return QStringLiteral("the folder could not be renamed");
    }
    return {};
#endif
}

WholeFileWriter::WholeFileWriter(const QString& path) : path_(path) {}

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
    if (const QString problem = ProtectedInputProblem(path_); !problem.isEmpty()) {
        return problem;
    }
    if (const QString problem = ProtectedFolderProblem(path_); !problem.isEmpty()) {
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

QString WriteWholeFile(const QString& path, const QByteArray& content) {
    WholeFileWriter file(path);
    if (QString problem = file.Open(); !problem.isEmpty()) {
        return problem;
    }
    if (QString problem = file.Write(content); !problem.isEmpty()) {
        return problem;
    }
    return file.Commit();
}

QByteArray ReadRegularFile(const QString& path, const QString& what, qint64 maxBytes) {
    QFile file;
    OpenForReading(file, path, what);
    const QByteArray text = maxBytes < 0 ? file.readAll() : file.read(maxBytes);
    if (file.error() != QFileDevice::NoError) {
        throw RuntimeErrorOf(
            ErrorKind::PathFileAccessError,
            QStringLiteral("%1 %2 cannot be read: %3.").arg(what, path, file.errorString()));
    }
    return text;
}

QByteArray FileSnapshots::Read(const QString& path, const QString& what) {
    if (const auto found = files_.constFind(path); found != files_.constEnd()) {
        return *found;
    }
    QByteArray bytes = ReadRegularFile(path, what);
    files_.insert(path, bytes);
    return bytes;
}

QByteArray ReadThrough(FileSnapshots* snapshots, const QString& path, const QString& what) {
    return snapshots != nullptr ? snapshots->Read(path, what) : ReadRegularFile(path, what);
}

QByteArray ReadWholeFileWithin(const QString& path, const QString& what, qint64 limitBytes) {
    QFile file;
    OpenForReading(file, path, what);
    // Read by the file's size, not by the limit: a buffer of the limit's size would be taken
    // for every small file. One byte more tells a file that grew meanwhile past the limit.
    const QByteArray text = file.read(std::min(file.size(), limitBytes) + 1);
    if (file.error() != QFileDevice::NoError) {
        throw RuntimeErrorOf(
            ErrorKind::PathFileAccessError,
            QStringLiteral("%1 %2 cannot be read: %3.").arg(what, path, file.errorString()));
    }
    if (text.size() > limitBytes || file.size() > limitBytes) {
        const QString limit = limitBytes % (1 << 20) == 0
                                  ? QStringLiteral("%1 MiB").arg(limitBytes >> 20)
                                  : QStringLiteral("%1 bytes").arg(limitBytes);
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("%1 %2 is larger than %3, the most it may be; none of "
                                            "it is read.")
                                 .arg(what, path, limit));
    }
    return text;
}

void OpenForReading(QFile& file, const QString& path, const QString& what) {
    if (path.isEmpty()) {
        throw RuntimeErrorOf(ErrorKind::FileNotFound,
                             QStringLiteral("no %1 was given (the path is empty).").arg(what));
    }
#ifdef Q_OS_UNIX
    // Opened without waiting, so that a FIFO is seen for what it is rather than waited on.
    const int fd = ::open(PathBytes(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            ThrowMissing(path, what);
        }
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("%1 %2 cannot be opened for reading: %3.")
                                 .arg(what, path, SystemErrorText(error)));
    }
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const QString kind = KindOfMode(status.st_mode);
        ::close(fd);
        ThrowNotRegular(path, what, kind.isEmpty() ? QStringLiteral("unreadable") : kind);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    if (!file.open(fd, QIODevice::ReadOnly, QFileDevice::AutoCloseHandle)) {
        ::close(fd);
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("%1 %2 cannot be opened for reading: %3.")
                                 .arg(what, path, file.errorString()));
    }
#else
    file.setFileName(path);
    const QFileInfo info(path);
    if (!info.exists()) {
        ThrowMissing(path, what);
    }
    if (!info.isFile()) {
        ThrowNotRegular(path, what, NonRegularKind(path));
    }
    if (!file.open(QIODevice::ReadOnly)) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("%1 %2 cannot be opened for reading: %3.")
                                 .arg(what, path, file.errorString()));
    }
#endif
}

}  // namespace bl
