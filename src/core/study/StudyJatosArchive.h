#pragma once

#include "core/common/ZipArchive.h"

#include <QByteArray>
#include <QJsonObject>
#include <QString>

namespace bl {

// A study on the web as JATOS imports it: a study archive (.jzip), the format JATOS's
// documentation gives for its study export and import. A ZIP holding, at its top, the study's
// description file (NAME.jas: {"version": "3", "data": {the study's properties, its
// components}}) and one folder, the study assets (the site), named as the properties' dirName.
// One component, the site's index.html, its page loading JATOS's jatos.js.

// The study's properties as the .jas file holds them: `studyId` (the study's id on the web, a
// UUID) is the JATOS study's UUID, so that a later archive of the same study is taken by JATOS
// as the same study (it asks before it overwrites); the component's UUID is made from it.
QJsonObject JatosStudyProperties(const QString& studyId, const QString& studyName);

// The folder name JATOS keeps the study's assets in: the study folder's name with every
// character but letters, digits, "-" and "_" made "_", "boundary_lab_" in front.
QString JatosAssetsFolder(const QString& studyName);

// The page as JATOS serves it: the site's index.html with jatos.js loaded where the page's
// placeholder comment for a study server's script is. Empty where the page has no placeholder.
QByteArray JatosPage(const QByteArray& indexHtml);

// The archive of the site `siteFiles` (its files, relative to the site; the page among them as
// index.html). Empty, with `problem` set, where it cannot be made.
QByteArray JatosStudyArchive(const QString& studyId, const QString& studyName,
                             const ZipFiles& siteFiles, QString* problem);

}  // namespace bl
