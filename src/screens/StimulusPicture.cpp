#include "screens/StimulusPicture.h"

#include "core/common/RuntimeError.h"

#include <QDir>
#include <QFileInfo>
#include <QImageReader>

namespace bl {

QPixmap LoadStimulusPicture(const QString& path) {
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!info.absoluteDir().exists()) {
            throw RuntimeError(ErrorKind::PathNotFound,
                               QStringLiteral("stimulus picture %1: the folder %2 does not exist "
                                              "(make the pictures with boundary-lab-make-stimuli).")
                                   .arg(path, QDir::toNativeSeparators(info.absolutePath())));
        }
        throw RuntimeError(ErrorKind::FileNotFound,
                           QStringLiteral("stimulus picture %1 does not exist.").arg(path));
    }
    QImageReader reader(path);
    const QImage image = reader.read();
    if (image.isNull()) {
        throw RuntimeError(ErrorKind::InvalidPicture,
                           QStringLiteral("stimulus picture %1 cannot be loaded: %2.")
                               .arg(path, reader.errorString()));
    }
    return QPixmap::fromImage(image);
}

}  // namespace bl
