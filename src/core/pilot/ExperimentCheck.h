#pragma once

#include "core/common/NumberText.h"
#include "core/pilot/Findings.h"

#include <QString>

#include <functional>

namespace bl {

struct CheckOptions {
    QString home;  // the program folder: logs and replay scripts
    NumberFormat format;
    // Whether a stimulus picture can be shown: empty when it can, else why not. The default
    // only checks that it is a file; the program passes one that decodes it.
    std::function<QString(const QString& path)> probePicture;
    QString pictureFolder;  // the folder that holds images/; empty: the home folder
};

// Reads a whole experiment script as the runner would, and every file each trial will need,
// and reports every problem at once instead of at the first.
Findings CheckExperiment(const QString& script, const CheckOptions& options);

}  // namespace bl
