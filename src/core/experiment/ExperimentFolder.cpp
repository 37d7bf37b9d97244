/*
 * Decides which folder a run works in and which one its pictures come from, by testing for an
 * images/ subfolder. Both choices pass their candidates through AsExperimentFolder, so that a file
 * name beginning with a separator can be appended directly.
 */
#include "core/experiment/ExperimentFolder.h"

#include <QDir>
#include <QFileInfo>

namespace bl {

namespace {

bool HasPictures(const QString& folder) {
    return QFileInfo(folder + QStringLiteral("/images")).isDir();
}

}  // namespace

QString AsExperimentFolder(const QString& folder) {
    const QString clean = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    // With "/" kept, adding "/images" would give "//images"; the empty text gives "/images".
    return clean == QStringLiteral("/") ? QString() : clean;
}

QString InstalledDataFolder(const QString& programDir) {
    return QDir::cleanPath(programDir + QStringLiteral("/../share/boundary-lab"));
}

QString ChooseExperimentFolder(const QString& programDir, const QString& explicitHome,
                               const QString& script) {
    if (!explicitHome.isEmpty()) {
        return AsExperimentFolder(explicitHome);
    }
    // Without a script there is no folder to fall back on, so the program's own is taken even
    // without pictures.
    if (HasPictures(programDir) || script.isEmpty()) {
        return AsExperimentFolder(programDir);
    }
    return AsExperimentFolder(QFileInfo(script).absolutePath());
}

QString ChoosePictureFolder(const QString& home, const QString& programDir) {
    // The order is the preference: the first folder with images/ wins.
    for (const QString& folder : {home, AsExperimentFolder(programDir),
                                  AsExperimentFolder(InstalledDataFolder(programDir))}) {
        if (HasPictures(folder)) {
            return folder;
        }
    }
    return home;
}

}  // namespace bl
