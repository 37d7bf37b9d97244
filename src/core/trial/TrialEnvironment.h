#pragma once

#include "core/common/NumberText.h"

#include <QString>

namespace bl {

// What every trial takes from the program: the folder that stands for the program's own
// (pictures, logs and replay scripts are looked up there) and the regional number settings.
struct TrialEnvironment {
    QString programFolder;
    NumberFormat format;
};

}  // namespace bl
