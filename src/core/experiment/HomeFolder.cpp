/*
 * Picks the home folder of a run and the folder of its pictures, from the paths given and from
 * where an images/ subfolder exists. AsProgramFolder brings the chosen paths to one form, to which
 * "/name" can be appended.
 */
#include "core/experiment/HomeFolder.h"

#include <QDir>
#include <QFileInfo>

namespace bl {

namespace {

bool HasPictures(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("/images")).isDir();
}

}  // namespace

QString AsProgramFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // The root becomes empty because the text appended to it brings its own separator: "" +
    // "/images" is "/images".
    return clean == QStringLiteral("/") ? QString() : clean;
}

QString InstalledDataFolder(const QString& programDir) {
    return QDir::cleanPath(programDir + QStringLiteral("/../share/boundary-lab"));
}

QString ChooseHome(const QString& programDir, const QString& explicitHome, const QString& script) {
    // An explicit home wins outright, whether or not it holds pictures.
    if (!explicitHome.isEmpty()) {
        return AsProgramFolder(explicitHome);
    }
    if (HasPictures(programDir) || script.isEmpty()) {
        return AsProgramFolder(programDir);
    }
    return AsProgramFolder(QFileInfo(script).absolutePath());
}

QString ChoosePictureFolder(const QString& home, const QString& programDir) {
    for (const QString& folder :
         {home, AsProgramFolder(programDir), AsProgramFolder(InstalledDataFolder(programDir))}) {
        if (HasPictures(folder)) {
            return folder;
        }
    }
    // `home` was already tried above and has no images/ here; it is returned as the fallback.
    return home;
}

}  // namespace bl
