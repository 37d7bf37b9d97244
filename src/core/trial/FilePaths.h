#pragma once

#include "kernel/trial/TrialView.h"  // kResetPictureText, the reset picture's value text

#include <QByteArray>
#include <QString>

namespace bl {

// A stimulus picture's name: the program's folder, kPictureFolder, the value text, kPictureExt.
inline constexpr const char* kPictureFolder = "\\images\\w_";
inline constexpr const char* kPictureExt = ".jpg";

// A file name from a script, appended to the experiment folder with nothing in between: the
// one place a script's name becomes a path.
// Scripts are often written on Windows with "\" as the separator; where the separator is
// "/", every "\" is taken as one.
QString ExperimentFilePath(const QString& experimentFolder, const QByteArray& name);

// pictureFolder + "\images\w_" + text + ".jpg", with the platform's separators.
QString StimulusPicturePath(const QString& pictureFolder, const QString& valueText);

// Throws what a missing stimulus picture is: a file-not-found error, or a path-not-found
// error when its folder is missing too (with how to make the pictures). Both the trial window
// and the simulated one say it in these words.
void CheckStimulusPictureExists(const QString& path);

}  // namespace bl
