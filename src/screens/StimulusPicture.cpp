/*
 * Decodes a stimulus picture in full, throwing on failure, or merely probes it and returns the
 * problem as text.
 */
#include "screens/StimulusPicture.h"

#include "core/common/RuntimeError.h"
#include "core/trial/FilePaths.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace bl {

QPixmap LoadStimulusPicture(const QString& path) {
    // Comes first, so that a missing file is not reported as an invalid picture.
    CheckStimulusPictureExists(path);
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw RuntimeErrorOf(ErrorKind::InvalidPicture,
                             QStringLiteral("stimulus picture %1 cannot be loaded: %2.")
                                 .arg(path, reader.errorString()));
    }
    return QPixmap::fromImage(image);
}

QString PictureDecodeProblem(const QString& path) {
    QImageReader reader(path);
    // No pixels are decoded, so a file damaged past its header can pass here yet fail to load.
    if (reader.canRead() && reader.size().isValid()) {
        return {};
    }
    return QStringLiteral("it cannot be read as a picture (%1)").arg(reader.errorString());
}

}  // namespace bl
