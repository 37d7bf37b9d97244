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

QString ProgramFilePath(const QString& programFolder, const QByteArray& name) {
    return programFolder + WithSeparators(QFile::decodeName(name));
}

QString StimulusPicturePath(const QString& programFolder, const QString& valueText) {
    return programFolder + WithSeparators(QLatin1String(kPictureFolder)) + valueText +
           QLatin1String(kPictureExt);
}

}  // namespace bl
