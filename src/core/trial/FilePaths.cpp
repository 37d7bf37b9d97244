/*
 * Builds the paths of script files and stimulus pictures as plain text, and reports a missing
 * picture by its cause; only that check looks at the disk.
 */
#include "core/trial/FilePaths.h"

#include "core/common/RuntimeError.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace bl {

namespace {

QString WithSeparators(QString text) {
#ifndef Q_OS_WIN
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return text;
}

}  // namespace

// Off Windows, "/exp" with "\a.csv" gives "/exp/a.csv", but with "a.csv" it gives "/expa.csv": the
// separator must come from the folder or the name.
QString ExperimentFilePath(const QString& experimentFolder, const QByteArray& name) {
    return experimentFolder + WithSeparators(QFile::decodeName(name));
}

void CheckStimulusPictureExists(const QString& path) {
    const QFileInfo info(path);
    if (info.exists()) {
        return;  // whether it is a picture, loading it tells
    }
    // Reached only once the file is known to be missing, so the folder test just picks the error
    // kind.
    if (!info.absoluteDir().exists()) {
        throw RuntimeErrorOf(ErrorKind::PathNotFound,
                             QStringLiteral("stimulus picture %1: the folder %2 does not exist "
                                            "(make the pictures with boundary-lab-make-stimuli).")
                                 .arg(path, QDir::toNativeSeparators(info.absolutePath())));
    }
    throw RuntimeErrorOf(ErrorKind::FileNotFound,
                         QStringLiteral("stimulus picture %1 does not exist.").arg(path));
}

// Only the constant's separators are converted; the folder and value text go in unchanged.
QString StimulusPicturePath(const QString& pictureFolder, const QString& valueText) {
    return pictureFolder + WithSeparators(QLatin1String(kPictureFolder)) + valueText +
           QLatin1String(kPictureExt);
}

}  // namespace bl
