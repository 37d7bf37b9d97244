#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>

#include <stdexcept>
#include <string>

#include <csignal>

#include <sys/mount.h>
#include <sys/resource.h>
#include <unistd.h>

namespace bl::test {

inline QString Data(const char* name) {
    return QStringLiteral(BL_TEST_DATA "/") + QString::fromUtf8(name);
}

inline void WriteFile(const QString& path, const QByteArray& content) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(content) != content.size()) {
        throw std::runtime_error("test fixture cannot be written: " + path.toStdString());
    }
}

inline QByteArray ReadFile(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray("<missing>");
    }
    return file.readAll();
}

// Everything under `root` (or the file `root`), links not followed: a file as "PATH SHA-256",
// a folder as "PATH/", a link as "PATH -> TARGET", a line each, sorted. Equal before and after,
// nothing under it was written, made or removed. (Text, so that a test failure shows it.)
inline std::string TreeDigest(const QString& root) {
    const auto entry = [&root](const QFileInfo& info) {
        const QString name = info.filePath().mid(root.size());
        if (info.isSymLink()) {
            return name + QStringLiteral(" -> ") + info.symLinkTarget();
        }
        if (info.isDir()) {
            return name + QLatin1Char('/');
        }
        return name + QLatin1Char(' ') +
               QString::fromLatin1(
                   QCryptographicHash::hash(ReadFile(info.filePath()), QCryptographicHash::Sha256)
                       .toHex());
    };
    QStringList entries{entry(QFileInfo(root))};
    QDirIterator it(root, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        entries << entry(it.fileInfo());
    }
    entries.sort();
    return entries.join(QLatin1Char('\n')).toStdString();
}

// The lines of a trial log, without their CR LF ends.
inline QStringList ReadLogLines(const QString& path) {
    QStringList lines = QString::fromLatin1(ReadFile(path)).split(QStringLiteral("\r\n"));
    lines.removeLast();  // after the last line's end
    return lines;
}

// The stimulus picture that a trial in `folder` asks for to show `text`.
inline QString PicturePath(const QString& folder, const char* text) {
    return folder + QStringLiteral("/images/w_") + QLatin1String(text) + QStringLiteral(".jpg");
}

// A folder with room for `bytes` bytes: a small tmpfs where this test may mount one (as root),
// else the process's file size limit, which cuts a write short the same way.
class SmallDisk {
  public:
    explicit SmallDisk(const QString& folder, long bytes) : folder_(folder) {
        const QByteArray options = "size=" + QByteArray::number(static_cast<qlonglong>(bytes));
        if (::geteuid() == 0 && ::mount("tmpfs", QFile::encodeName(folder).constData(), "tmpfs", 0,
                                        options.constData()) == 0) {
            mounted_ = true;
            return;
        }
        ::getrlimit(RLIMIT_FSIZE, &saved_);
        struct rlimit limit = saved_;
        limit.rlim_cur = static_cast<rlim_t>(bytes);
        ::signal(SIGXFSZ, SIG_IGN);
        limited_ = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~SmallDisk() {
        if (mounted_) {
            ::umount2(QFile::encodeName(folder_).constData(), MNT_DETACH);
        }
        if (limited_) {
            ::setrlimit(RLIMIT_FSIZE, &saved_);
        }
    }
    bool mounted() const { return mounted_; }
    bool ok() const { return mounted_ || limited_; }

  private:
    QString folder_;
    bool mounted_ = false;
    bool limited_ = false;
    struct rlimit saved_ {};
};

}  // namespace bl::test
