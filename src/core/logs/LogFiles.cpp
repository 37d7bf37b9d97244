/*
 * Loads a whole replay script into memory and hands its text and path to the replay reader.
 */
#include "core/logs/LogFiles.h"

#include "core/common/FileAccess.h"
#include "core/common/RuntimeError.h"

#include <QFile>

namespace bl {

ReplayReader OpenReplayScript(const QString& path) {
    const QString what = QStringLiteral("replay script");
    QFile file;
    OpenForReading(file, path, what);
    // Checked before reading, so an oversized file is never loaded; one of exactly the limit
    // passes.
    if (file.size() > static_cast<qint64>(ReplayReader::kMaxFileBytes)) {
        throw RuntimeErrorOf(ErrorKind::OutOfStringSpace,
                             QStringLiteral("replay script %1 is %2 bytes long; a replay script "
                                            "holds at most 100000 events, a few MB. Is it the "
                                            "right file?")
                                 .arg(path, QString::number(file.size())));
    }
    const QByteArray content = file.readAll();
    // readAll() gives no error sign of its own, and a broken read would look like a shorter file,
    // so the error state is asked afterwards.
    if (file.error() != QFileDevice::NoError) {
        throw RuntimeErrorOf(ErrorKind::PathFileAccessError,
                             QStringLiteral("replay script %1 could not be read: %2.")
                                 .arg(path, file.errorString()));
    }
    return ReplayReader(content.toStdString(), path.toStdString());
}

}  // namespace bl
