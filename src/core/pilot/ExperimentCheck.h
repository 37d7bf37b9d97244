#pragma once

#include "core/common/Findings.h"
#include "core/common/NumberText.h"

#include <QString>

#include <functional>

namespace bl {

struct CheckOptions {
    QString experimentFolder;  // logs and replay scripts
    NumberFormat format;
    // Whether a stimulus picture can be shown: empty when it can, else why not. The default
    // only checks that it is a file; the program passes one that decodes it.
    std::function<QString(const QString& path)> probePicture;
    QString pictureFolder;  // the folder that holds images/; empty: the experiment folder
};

// Reads a whole experiment script as the runner would, and every file each trial will need,
// and reports every problem at once instead of at the first.
Findings CheckExperiment(const QString& script, const CheckOptions& options);

// Why a run of `script` cannot start: its timing file (timing.csv in `logFolder`, to which a
// row goes after every trial) is the script itself, a replay script or one of its trial logs.
// Empty when it is none. A script that cannot be read gives no problem here; the run reports
// it where it is wrong.
QString TimingFileProblem(const QString& script, const QString& home, const QString& logFolder);

}  // namespace bl
