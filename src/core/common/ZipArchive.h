#pragma once

#include <QByteArray>
#include <QString>

#include <utility>
#include <vector>

namespace bl {

// A ZIP archive's files as (name, bytes), names with "/" between folders, in the archive's
// order. Written and read through libzip, in memory.
using ZipFiles = std::vector<std::pair<QString, QByteArray>>;

// The archive of `files`: pictures (JPEG, PNG) stored as they are, everything else deflated.
// Empty, with `problem` set, where libzip fails.
QByteArray ZipArchiveOf(const ZipFiles& files, QString* problem);

// Every file of the archive `bytes` (folders left out). A damaged archive, a name that is no
// relative path within it ("/x", "../x", a NUL) or files of more than `maxBytes` in all are
// refused: empty, with `problem` naming the item.
ZipFiles ReadZipArchive(const QByteArray& bytes, qint64 maxBytes, QString* problem);

// Whether `bytes` begin as a ZIP archive does.
bool LooksLikeZip(const QByteArray& bytes);

}  // namespace bl
