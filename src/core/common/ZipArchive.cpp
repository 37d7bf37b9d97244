/*
 * Packs files into a ZIP and unpacks them again through libzip sources, with no file on disk.
 * ZipArchiveOf lets an archive write into a buffer source, closes it and reads the bytes back
 * through SourceBytes; ReadZipArchive opens a read-only archive over the caller's bytes and walks
 * its entries in index order. Some libzip calls take a source over and others leave it here, so
 * the order of keep, release, free and discard matters.
 */
#include "core/common/ZipArchive.h"

#include <QStringList>

#include <zip.h>

#include <memory>

namespace bl {

namespace {

// Copies the text into a QString, because libzip's string belongs to the error and goes when the
// error is finished or its archive discarded.
QString ZipError(zip_error_t* error) {
    return QString::fromUtf8(zip_error_strerror(error));
}

struct SourceFree {
    void operator()(zip_source_t* source) const { zip_source_free(source); }
};
using Source = std::unique_ptr<zip_source_t, SourceFree>;

// Goes by the name's ending alone, in either case ("P1.JPG" counts). These formats are compressed
// already, so deflating them would gain little.
bool Stored(const QString& name) {
    return name.endsWith(QLatin1String(".jpg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".jpeg"), Qt::CaseInsensitive) ||
           name.endsWith(QLatin1String(".png"), Qt::CaseInsensitive);
}

// The bytes a written buffer source holds.
QByteArray SourceBytes(zip_source_t* source, QString* problem) {
    if (zip_source_open(source) < 0) {
        *problem = ZipError(zip_source_error(source));
        return {};
    }
    QByteArray bytes;
    char chunk[1 << 16];
    for (;;) {
        const zip_int64_t got = zip_source_read(source, chunk, sizeof chunk);
        // A failed read drops the bytes gathered so far, so that no cut-off archive is handed on.
        if (got < 0) {
            *problem = ZipError(zip_source_error(source));
            zip_source_close(source);
            return {};
        }
        if (got == 0) {
            break;
        }
        bytes.append(chunk, static_cast<qsizetype>(got));
    }
    zip_source_close(source);
    return bytes;
}

// Compares whole parts between slashes: "a/../b" is refused, "a..b" passes, and so does "a/", a
// folder entry, whose last part is empty.
bool SafeName(const QString& name) {
    if (name.isEmpty() || name.startsWith(QLatin1Char('/')) || name.contains(QChar(0)) ||
        name.contains(QLatin1Char('\\'))) {
        return false;
    }
    for (const QString& part : name.split(QLatin1Char('/'))) {
        if (part == QLatin1String("..")) {
            return false;
        }
    }
    return true;
}

}  // namespace

bool LooksLikeZip(const QByteArray& bytes) {
    // An archive with entries begins with a local file header; one without entries begins with its
    // end record, hence the second signature.
    return bytes.startsWith(QByteArrayLiteral("PK\x03\x04")) ||
           bytes.startsWith(QByteArrayLiteral("PK\x05\x06"));
}

QByteArray ZipArchiveOf(const ZipFiles& files, QString* problem) {
    zip_error_t error;
    zip_error_init(&error);
    Source buffer(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!buffer) {
        *problem = ZipError(&error);
        zip_error_fini(&error);
        return {};
    }
    zip_t* archive = zip_open_from_source(buffer.get(), ZIP_TRUNCATE, &error);
    if (archive == nullptr) {
        *problem = ZipError(&error);
        zip_error_fini(&error);
        return {};
    }
    zip_error_fini(&error);
    zip_source_keep(buffer.get());  // the archive's close lets go of it, the bytes are read after
    for (const auto& [name, bytes] : files) {
        // The source borrows the bytes (last argument 0) and libzip reads them in zip_close, so
        // `files` must stay as it is until then.
        zip_source_t* file = zip_source_buffer(archive, bytes.constData(),
                                               static_cast<zip_uint64_t>(bytes.size()), 0);
        const QByteArray utf8 = name.toUtf8();
        const zip_int64_t index =
            file == nullptr ? -1 : zip_file_add(archive, utf8.constData(), file, ZIP_FL_ENC_UTF_8);
        // Only a successful zip_file_add takes the source over; after a failure it is still ours
        // to free. The message is made first, since zip_discard destroys the archive's error.
        if (index < 0) {
            *problem = QStringLiteral("%1: %2").arg(name, ZipError(zip_get_error(archive)));
            zip_source_free(file);
            zip_discard(archive);
            return {};
        }
        zip_set_file_compression(archive, static_cast<zip_uint64_t>(index),
                                 Stored(name) ? ZIP_CM_STORE : ZIP_CM_DEFLATE, 9);
    }
    // The data is compressed and written here. A failed close leaves the archive open, so it still
    // has to be discarded.
    if (zip_close(archive) < 0) {
        *problem = ZipError(zip_get_error(archive));
        zip_discard(archive);
        return {};
    }
    return SourceBytes(buffer.get(), problem);
}

// `problem` must be empty on entry: whether it is still empty after the loop decides between all
// the files and none.
ZipFiles ReadZipArchive(const QByteArray& bytes, qint64 maxBytes, QString* problem) {
    zip_error_t error;
    zip_error_init(&error);
    Source buffer(zip_source_buffer_create(bytes.constData(),
                                           static_cast<zip_uint64_t>(bytes.size()), 0, &error));
    zip_t* archive =
        buffer ? zip_open_from_source(buffer.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error) : nullptr;
    if (archive == nullptr) {
        *problem = QStringLiteral("not a ZIP archive that can be read (%1)").arg(ZipError(&error));
        zip_error_fini(&error);
        return {};
    }
    zip_error_fini(&error);
    buffer.release();  // the archive owns it now
    ZipFiles files;
    qint64 total = 0;
    const zip_int64_t entries = zip_get_num_entries(archive, 0);
    for (zip_int64_t i = 0; i < entries; ++i) {
        zip_stat_t stat;
        zip_stat_init(&stat);
        if (zip_stat_index(archive, static_cast<zip_uint64_t>(i), 0, &stat) < 0) {
            *problem =
                QStringLiteral("entry %1: %2").arg(i + 1).arg(ZipError(zip_get_error(archive)));
            break;
        }
        const QString name = QString::fromUtf8(stat.name);
        // Checked before folders are skipped, so a folder entry with such a name refuses the
        // archive too.
        if (!SafeName(name)) {
            *problem = QStringLiteral("entry %1 (\"%2\"): not a path inside the archive")
                           .arg(i + 1)
                           .arg(name);
            break;
        }
        if (name.endsWith(QLatin1Char('/'))) {
            continue;
        }
        // Adds the size the archive states for the entry, before a buffer is made for it; a sum of
        // exactly maxBytes still passes.
        total += static_cast<qint64>(stat.size);
        if (total > maxBytes) {
            *problem = QStringLiteral("%1: the archive's files hold more than %2 MB in all")
                           .arg(name)
                           .arg(maxBytes >> 20);
            break;
        }
        zip_file_t* file = zip_fopen_index(archive, static_cast<zip_uint64_t>(i), 0);
        QByteArray content(static_cast<qsizetype>(stat.size), Qt::Uninitialized);
        const zip_int64_t got = file == nullptr ? -1 : zip_fread(file, content.data(), stat.size);
        // Taken before zip_fclose, which frees the file's error with it.
        const QString why =
            ZipError(file == nullptr ? zip_get_error(archive) : zip_file_get_error(file));
        if (file != nullptr) {
            zip_fclose(file);
        }
        if (got < 0 || static_cast<zip_uint64_t>(got) != stat.size) {
            *problem = QStringLiteral("%1: it cannot be read (%2)").arg(name, why);
            break;
        }
        files.emplace_back(name, content);
    }
    zip_discard(archive);
    if (!problem->isEmpty()) {
        return {};
    }
    return files;
}

}  // namespace bl
