#include "core/common/FileAccess.h"

#include "core/common/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QSaveFile>

#include <cerrno>
#include <cstring>

#ifdef Q_OS_UNIX
#include <fcntl.h>
#include <locale.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

[[noreturn]] void ThrowMissing(const QString& path, const QString& what) {
    const QFileInfo info(path);
    if (!info.absoluteDir().exists()) {
        throw RuntimeError(ErrorKind::PathNotFound,
                           QStringLiteral("%1 %2: the folder %3 does not exist.")
                               .arg(what, path, QDir::toNativeSeparators(info.absolutePath())));
    }
    throw RuntimeError(ErrorKind::FileNotFound,
                       QStringLiteral("%1 %2 does not exist.").arg(what, path));
}

[[noreturn]] void ThrowNotRegular(const QString& path, const QString& what, const QString& kind) {
    throw RuntimeError(ErrorKind::PathFileAccessError,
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
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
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
    if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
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
    const auto byte = [&](qsizetype i) {
        return i < start.size() ? static_cast<unsigned char>(start[i]) : 0x100;
    };
    if (byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) {
        return 3;
    }
    const bool utf16Mark =
        (byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF);
    // Without a mark, UTF-16 shows as a zero byte beside the first character.
    const bool zeroByte = start.size() >= 2 && (byte(0) == 0 || byte(1) == 0);
    if (utf16Mark || zeroByte) {
        throw RuntimeError(ErrorKind::InvalidArgument,
                           QStringLiteral("%1 %2 is saved as UTF-16 (\"Unicode\"), which is not "
                                          "read. Save it again as plain text in UTF-8 or ANSI "
                                          "(in Notepad: Save As, Encoding UTF-8).")
                               .arg(what, path));
    }
    return 0;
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

QString WriteWholeFile(const QString& path, const QByteArray& content) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(content) != content.size() ||
        !file.commit()) {
        return file.errorString();
    }
    return {};
}

void OpenForReading(QFile& file, const QString& path, const QString& what) {
    if (path.isEmpty()) {
        throw RuntimeError(ErrorKind::FileNotFound,
                           QStringLiteral("no %1 was given (the path is empty).").arg(what));
    }
#ifdef Q_OS_UNIX
    // Opened without waiting, so that a FIFO is seen for what it is rather than waited on.
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        const int error = errno;
        if (error == ENOENT) {
            ThrowMissing(path, what);
        }
        throw RuntimeError(ErrorKind::PathFileAccessError,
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
        throw RuntimeError(ErrorKind::PathFileAccessError,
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
        throw RuntimeError(ErrorKind::PathFileAccessError,
                           QStringLiteral("%1 %2 cannot be opened for reading: %3.")
                               .arg(what, path, file.errorString()));
    }
#endif
}

}  // namespace bl
