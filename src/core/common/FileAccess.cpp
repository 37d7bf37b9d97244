/*
 * Carries file paths between Qt strings and the system's bytes, works out where a path really
 * leads, and reads regular files with errors that name the file and the reason. On Unix the direct
 * system calls that take a path get it from PathBytes, the inverse of PathFromLocal, so a name
 * that is not valid UTF-8 still reaches its own file. The readers open through OpenForReading,
 * which throws unless it has a regular file open, and then check the QFile's error state, since a
 * read can fail partway. SamePlace and IsInside compare paths only after ResolvedPath has followed
 * links and dots.
 */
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

// Tells a missing folder from a missing file, so that a mistyped folder is reported as such. It
// never returns, so callers need no code after it.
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
// An empty result means a regular file; any other result is worded to fit after "it is" in
// ThrowNotRegular's message.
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
    // The "C" locale keeps system messages in English whatever the user's language. It is created
    // once, on the first call, and kept for the life of the program; if it cannot be made, the
    // text comes from strerror in the current locale.
    static const locale_t english = newlocale(LC_ALL_MASK, "C", locale_t(nullptr));
    if (english != locale_t(nullptr)) {
        return QString::fromLocal8Bit(strerror_l(errorNumber, english));
    }
#endif
    return QString::fromLocal8Bit(std::strerror(errorNumber));
}

// Empty means either a regular file or a path that cannot be examined, so an empty result does not
// prove that the file exists. Links are followed: a link to a folder is "a folder".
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

// Device and inode number together name one file, so two hard links, or a link and its target,
// give equal identities. A path that cannot be examined has none.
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

// LF, CR LF and a lone CR each end a line, and empty lines are kept: "a\r\n\nb" gives "a", "" and
// "b". A line end at the very end adds no empty line, while a last line without one still counts.
// Empty text gives an empty list.
QList<QByteArray> SplitLines(const QByteArray& text) {
    QList<QByteArray> lines;
    QByteArray line;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines << line;
            line.clear();
            // The LF of a CR LF pair is skipped here; otherwise it would end a second, empty line.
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

// Returns an empty string for a usable name, otherwise a clause to build into a message. The
// length is measured in bytes, not characters, and is checked first, so an overlong name is only
// quoted in part.
QString FileNameProblem(const QByteArray& name) {
    if (name.size() > kMaxFileNameBytes) {
        return QStringLiteral(
                   "the name is %1 bytes long (it starts \"%2\"); a file name holds at "
                   "most %3")
            .arg(QString::number(name.size()), Excerpt(name.left(kExcerptLength)),
                 QString::number(kMaxFileNameBytes));
    }
    const bool nul = name.contains('\0');
    // A name is usable when decoding and encoding it gives the same bytes back. NUL is tested
    // apart because it can survive that round trip, yet it ends the name in a system call.
    if (!nul && QFile::encodeName(QFile::decodeName(name)) == name) {
        return {};
    }
    // The name as a message can show it: bytes outside printable ASCII as \xNN.
    QByteArray shown;
    for (const char c : name) {
        // Where char is signed, a byte such as 0xE9 would be negative and miss both the range test
        // and its hex form; as unsigned it is shown as \xe9.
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

// Only bytes from 0x80 up need keeping, as ASCII bytes are valid UTF-8 by themselves, hence U+DC80
// to U+DCFF. A low surrogate straight after a high one is half of an ordinary character and must
// not be taken for a byte.
bool IsKeptByte(QChar c, QChar before) {
    return c.unicode() >= 0xDC80 && c.unicode() <= 0xDCFF && !before.isHighSurrogate();
}

}  // namespace

QString PathFromLocal(const QByteArray& bytes) {
    const QString plain = QFile::decodeName(bytes);
    // Most names survive the round trip and need no kept bytes. The loop below runs only for the
    // others, decoding valid sequences and keeping each stray byte: "a" followed by byte 0xE9
    // becomes "a" and U+DCE9.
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

// Undoes PathFromLocal: U+DCE9 less 0xDC00 is byte 0xE9 again. A path without kept bytes takes the
// plain Qt encoding.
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
            // Text between kept bytes is encoded as a whole run, so surrogate pairs are not split;
            // `start` marks the first character not yet written.
            bytes += QFile::encodeName(path.mid(start, i - start));
            bytes += static_cast<char>(path[i].unicode() - kKeptByteBase);
            start = i + 1;
        }
    }
    return bytes + QFile::encodeName(path.mid(start));
}

// Makes text fit for a message: control characters and kept bytes appear as \xNN, so a tab becomes
// \x09 and U+DCE9 becomes \xe9. Line feeds stay, so a message may span lines.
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

// lstat looks at the link itself, so a link whose target is gone still counts as existing: its
// name is taken.
bool PathExists(const QString& path) {
#ifdef Q_OS_UNIX
    struct stat status {};
    return ::lstat(PathBytes(path).constData(), &status) == 0;
#else
    return QFileInfo::exists(path) || QFileInfo(path).isSymLink();
#endif
}

// Gives an absolute path with links and dots resolved, even when its last parts do not exist yet.
// Parts are taken left to right, so ".." applies to where a link led: with /a/link leading to
// /x/y, "/a/link/../b" becomes /x/b, not /a/b.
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
            // Drops the last part. At the root lastIndexOf gives -1, which max raises to 0, so
            // ".." there stays at the root.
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
        // readlink writes no terminating NUL, so the length it returns bounds the target text.
        if (length >= 0) {
            ++links;
            const QString target = PathFromLocal(QByteArray(real, static_cast<qsizetype>(length)));
            if (target.startsWith(QLatin1Char('/'))) {
                resolved.clear();
            }
            // The target's parts go in front of those still to come. A relative target continues
            // from the link's own folder, which `resolved` still holds; an absolute one starts
            // again from the root.
            parts = target.split(QLatin1Char('/'), Qt::SkipEmptyParts) + parts;
            continue;
        }
        // Nothing can exist below a missing part, so from here on parts are joined by text alone,
        // without asking the system.
        missing = true;
        resolved = candidate;
    }
    return resolved.isEmpty() ? QStringLiteral("/") : resolved;
#else
    QString existing = QDir::cleanPath(absolute);
    QStringList rest;
    // Climbs to the nearest ancestor that exists, collecting the names left behind in order; they
    // are put back after its canonical path.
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
// An empty result means that all of the content was written. `written`, when given, receives the
// count on failure too, so a caller can tell how far a partial write got. The descriptor stays
// open.
QString WriteAllBytes(int fd, QByteArrayView content, qsizetype* written) {
    qsizetype done = 0;
    QString problem;
    while (done < content.size()) {
        const ssize_t n =
            ::write(fd, content.data() + done, static_cast<std::size_t>(content.size() - done));
        if (n > 0) {
            // write may take fewer bytes than offered, so the loop goes on from `done`. An
            // interrupted call is repeated, but one that takes 0 bytes stops the loop, which might
            // otherwise never end.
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

// Comparing resolved paths also works for files not yet created; comparing identities adds hard
// links, whose paths differ.
bool SamePlace(const QString& a, const QString& b) {
    if (ResolvedPath(a) == ResolvedPath(b)) {
        return true;
    }
    const auto identity = IdentityOf(a);
    // Two paths without an identity would compare equal as empty optionals, so `a` must have one.
    return identity.has_value() && identity == IdentityOf(b);
}

// A folder counts as inside itself. The slash added to `outer` keeps /data2 from passing as inside
// /data; the root already ends with one.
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

// Renames the file to the first free name among path.1, path.2 and so on, and returns that name.
// An empty result has two meanings: with `problem` set the file is still in place, with `problem`
// untouched it had already gone.
QString KeepAside(const QString& path, QString* problem) {
    for (int number = 1;; ++number) {
        const QString aside = path + QLatin1Char('.') + QString::number(number);
        // exists() follows links, so a link to nothing needs the second test to count as a taken
        // name.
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

// A negative `maxBytes` reads the whole file; otherwise at most that many bytes are returned, and
// a longer file is cut without an error.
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

// The first read of a path fixes its bytes for the life of this object, so later readers agree
// even if the file changes meanwhile. The key is the path as written, so two spellings of one file
// are read separately. A failed read throws before anything is stored, and the next call tries
// again.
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
    // With a limit of 100, a 500-byte file yields 101 bytes and is refused. The second test asks
    // for the size again, to catch a file that was small when the read was sized and has since
    // outgrown the limit.
    if (text.size() > limitBytes || file.size() > limitBytes) {
        // Whole multiples of 1048576 are shown in MiB, so 3145728 reads "3 MiB"; other limits are
        // shown in bytes.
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
        // errno is copied at once, because later calls may overwrite it before the message is
        // made.
        const int error = errno;
        if (error == ENOENT) {
            ThrowMissing(path, what);
        }
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("%1 %2 cannot be opened for reading: %3.")
                                 .arg(what, path, SystemErrorText(error)));
    }
    struct stat status {};
    // The type is taken from the open descriptor, not from the path, so the file examined is the
    // very one that will be read, even if the name is given to another file meanwhile.
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        const QString kind = KindOfMode(status.st_mode);
        ::close(fd);
        ThrowNotRegular(path, what, kind.isEmpty() ? QStringLiteral("unreadable") : kind);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
    // AutoCloseHandle hands the descriptor to `file`, which closes it from then on. O_NONBLOCK
    // served only the opening and has been cleared by now, so reads behave as usual.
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
