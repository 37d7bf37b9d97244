#pragma once

#include <QString>

namespace bl {

// Where a run's files are. The experiment folder is where logs are written and replay scripts and
// pictures are looked up: `--home` if given; else the program's own folder where it holds an
// images/ folder (a build tree, a copied folder); else, for an installed program, the folder
// of the experiment script, so that no log is ever written into the installation.
QString ChooseExperimentFolder(const QString& programDir, const QString& explicitHome,
                               const QString& script);

// The folder whose images/ the pictures come from: the experiment folder where it has them, else
// the program's own folder where it has them, else the set installed beside the program
// (programDir/../share/boundary-lab). The experiment folder when none has them, so that the error
// names its images/.
QString ChoosePictureFolder(const QString& home, const QString& programDir);

// The installed data beside a program in programDir: programDir/../share/boundary-lab.
QString InstalledDataFolder(const QString& programDir);

// A folder as the program writes it before a script's file names, which begin with a
// separator: cleaned, absolute, and the root folder as the empty text.
QString AsExperimentFolder(const QString& folder);

}  // namespace bl
