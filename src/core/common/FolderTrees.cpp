// Folders and links: a tree removed and folders made without ever following a link, a
// folder synced, renamed without replacing.

#include "core/common/FileAccess.h"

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

// The link itself is looked at, not its target, so a dangling link counts too; a path where
// nothing can be looked at counts as no link. A slash at the end of the path would make the system
// go through the link, so callers pass the path without one.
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
    // readlink writes no NUL at the end, so the text is built from the length it returns. A link
    // that cannot be read is still named, with "?" for its target.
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
    // A lone "/" is kept, since cutting it would leave an empty path: "a//" becomes "a", "/" stays
    // "/".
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
    // AT_SYMLINK_NOFOLLOW describes a link as a link, so a link to a folder goes to the plain
    // unlink below and is not entered. An entry already gone is what was wanted, so ENOENT is
    // success.
    if (::fstatat(parent, name.constData(), &status, AT_SYMLINK_NOFOLLOW) != 0) {
        return errno == ENOENT ? QString()
                               : QStringLiteral("%1 could not be looked at (%2)")
                                     .arg(path, SystemErrorText(errno));
    }
    if (S_ISDIR(status.st_mode)) {
        // The entry may have become a link since it was looked at: O_NOFOLLOW then makes the open
        // fail instead of leading out of the tree.
        const int fd =
            ::openat(parent, name.constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        DIR* folder = fd >= 0 ? ::fdopendir(fd) : nullptr;
        if (folder == nullptr) {
            // The reason is saved first, because close may change errno. The descriptor is closed
            // by hand only here; once fdopendir has taken it, closedir closes it.
            const int error = errno;
            if (fd >= 0) {
                ::close(fd);
            }
            return QStringLiteral("%1 could not be opened (%2)").arg(path, SystemErrorText(error));
        }
        // The names are read first: entries removed while a folder is read may be skipped.
        QList<QByteArray> names;
        // readdir returns null both at the end and on an error, and only errno tells them apart,
        // so it must be zero before the loop.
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
        // After a failed read of the names nothing in the folder is removed, and the first entry
        // that fails ends the loop; what went before it stays removed. Each entry is reached
        // through this folder's descriptor, so the folder must stay open until the loop is done;
        // the longer path serves the messages.
        for (qsizetype i = 0; i < names.size() && problem.isEmpty(); ++i) {
            problem =
                RemoveEntryAt(::dirfd(folder), names[i],
                              path + QLatin1Char('/') + PathFromLocal(names[i]), removedLinks);
        }
        ::closedir(folder);
        // The folder goes last, and only when everything in it went. AT_REMOVEDIR makes this an
        // rmdir, which refuses a folder that something was added to meanwhile.
        if (problem.isEmpty() && ::unlinkat(parent, name.constData(), AT_REMOVEDIR) != 0 &&
            errno != ENOENT) {
            problem =
                QStringLiteral("%1 could not be removed (%2)").arg(path, SystemErrorText(errno));
        }
        return problem;
    }
    // The target must be read before the link is removed, as it cannot be read afterwards.
    const QString note = S_ISLNK(status.st_mode) ? LinkNote(path) : QString();
    if (::unlinkat(parent, name.constData(), 0) != 0 && errno != ENOENT) {
        return QStringLiteral("%1 could not be removed (%2)").arg(path, SystemErrorText(errno));
    }
    // Noted only now, so that a link that could not be removed is not reported as removed.
    if (!note.isEmpty() && removedLinks != nullptr) {
        *removedLinks << note;
    }
    return {};
}
#else
QString RemoveEntry(const QString& path, QStringList* removedLinks) {
    const QFileInfo info(path);
    // Links are tested before folders because isDir follows them: a link to a folder would
    // otherwise have its target emptied.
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
        // Hidden and system entries are listed too; one left out would keep rmdir from removing
        // the folder.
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
    // "runs/old/" becomes "runs/old" with the slash at 4, so the name is "old" and the folder that
    // holds it "runs". "old" alone has no slash (-1) and is looked for in ".", "/old" in "/".
    const qsizetype slash = entry.lastIndexOf(QLatin1Char('/'));
    const QString name = entry.mid(slash + 1);
    // An empty path and "/" leave an empty name; "." and ".." would remove the folder itself or
    // the one above it under another name.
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
        // Where the holding folder does not exist, nothing is at the path either, which is no
        // error.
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
    // The base itself is neither looked at nor made, so it must exist already. With base "out/"
    // and relative "a//./b", the loop below handles "out/a" and then "out/a/b".
    QString folder = WithoutTrailingSlashes(base);
    for (const QString& part : relative.split(QLatin1Char('/'), Qt::SkipEmptyParts)) {
        if (part == u".") {
            continue;
        }
        // Refused even where the path would come back inside, as in "a/../b"; folders made for the
        // parts before it stay.
        if (part == u"..") {
            return QStringLiteral("%1 leads out of %2").arg(relative, base);
        }
        folder += QLatin1Char('/') + part;
        // Looked at again when another program made or removed something there meanwhile.
        for (int attempt = 0;; ++attempt) {
            // Four rounds (0 to 3) are tried for each folder, so that a program that keeps
            // changing the place cannot hold this loop forever.
            if (attempt > 3) {
                return QStringLiteral("%1 kept changing while it was made").arg(folder);
            }
#ifdef Q_OS_UNIX
            struct stat status {};
            // lstat, not stat: a link to a folder must not pass for a real folder here.
            if (::lstat(PathBytes(folder).constData(), &status) == 0) {
                if (S_ISDIR(status.st_mode)) {
                    break;
                }
                if (!S_ISLNK(status.st_mode)) {
                    const QString kind = NonRegularKind(folder);  // no link: stat is lstat
                    return QStringLiteral("%1 is %2, not a folder; it is left as it is")
                        .arg(folder, kind.isEmpty() ? QStringLiteral("a file") : kind);
                }
                // Once the link is gone, control goes on to mkdir below, in the same round.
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
            // EEXIST means something appeared between the look and the mkdir; the next round finds
            // out whether it is a folder, a link or a file.
            if (errno != EEXIST) {
                return QStringLiteral("%1 could not be made (%2)")
                    .arg(folder, SystemErrorText(errno));
            }
#else
            const QFileInfo info(folder);
            // As in removing, the link test comes first, since isDir would accept a link to a
            // folder.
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

QString SyncFolder(const QString& folder) {
#ifdef Q_OS_UNIX
    const int fd = ::open(PathBytes(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        return SystemErrorText(errno);
    }
    const int synced = ::fsync(fd);
    // Saved before close, which may change errno.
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
    // The check and the rename are one step in the kernel, so nothing can appear at the target
    // between them.
    if (::renameat2(AT_FDCWD, source.constData(), AT_FDCWD, target.constData(), RENAME_NOREPLACE) ==
        0) {
        return {};
    }
    if (errno == EEXIST) {
        *taken = true;
        return SystemErrorText(EEXIST);
    }
    // EINVAL (the file system does not know the flag) and ENOSYS (the kernel lacks the call) lead
    // on to the plain rename below; any other error is final.
    if (errno != EINVAL && errno != ENOSYS) {
        return SystemErrorText(errno);
    }
#endif
    if (PathExists(to)) {
        *taken = true;
        return SystemErrorText(EEXIST);
    }
    // rename refuses a target folder that is not empty (EEXIST or ENOTEMPTY) and a target that is
    // a file (ENOTDIR), so these are reported as a taken name, which the caller can tell from
    // other failures.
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

}  // namespace bl
