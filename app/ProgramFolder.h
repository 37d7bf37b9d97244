#pragma once

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QString>

namespace bl {

// The folder that stands for the program's own: `home` if given, else the program's folder.
// Names from scripts begin with a separator, so the folder is written without one: the root
// folder becomes the empty text.
inline QString ProgramFolder(const QString& home) {
    const QString folder = QDir::cleanPath(home.isEmpty() ? QCoreApplication::applicationDirPath()
                                                          : QFileInfo(home).absoluteFilePath());
    return folder == QStringLiteral("/") ? QString() : folder;
}

}  // namespace bl
