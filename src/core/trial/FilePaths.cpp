#include "core/trial/FilePaths.h"

#include <QFile>

namespace bl {

namespace {

QString WithSeparators(QString text) {
#ifndef Q_OS_WIN
    text.replace(QLatin1Char('\\'), QLatin1Char('/'));
#endif
    return text;
}

}  // namespace

QString ExperimentFilePath(const QString& experimentFolder, const QByteArray& name) {
    return experimentFolder + WithSeparators(QFile::decodeName(name));
}

QString StimulusPicturePath(const QString& experimentFolder, const QString& valueText) {
    return experimentFolder + WithSeparators(QLatin1String(kPictureFolder)) + valueText +
           QLatin1String(kPictureExt);
}

}  // namespace bl
