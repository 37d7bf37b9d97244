#pragma once

#include "core/common/Findings.h"
#include "core/common/NumberText.h"
#include "core/experiment/TrialParameters.h"

#include <QString>

#include <functional>
#include <future>
#include <optional>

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

// The checks CheckExperiment makes of a passive trial's replay script, of one replay alone:
// for a replay that an earlier trial of the same run writes, which the check before the run
// cannot see yet and the run checks when that trial has ended.
Findings CheckReplayOfRun(const QString& script, const TrialParameters& trial,
                          const QString& replay, const CheckOptions& options);

// A check begun before the Start that needs it, on a thread of its own, so that it runs while
// the program brings up its windows. Its findings serve once, and only a Start with the same
// script, folders and number format (and the same picture probe, which the caller keeps);
// any other Start checks again.
class CheckInAdvance {
  public:
    CheckInAdvance(QString script, CheckOptions options);  // begins the check
    ~CheckInAdvance();                                     // waits for a check still under way
    CheckInAdvance(const CheckInAdvance&) = delete;
    CheckInAdvance& operator=(const CheckInAdvance&) = delete;

    // The findings if this check is the one `script` and `options` ask for and they have not
    // been taken yet, waiting for them if need be (an exception of the check comes out here,
    // as it would have from CheckExperiment); otherwise nothing.
    std::optional<Findings> Take(const QString& script, const CheckOptions& options);

  private:
    QString script_;
    CheckOptions options_;
    std::future<Findings> findings_;
};

// Why a run of `script` cannot start: its timing file (timing.csv in `logFolder`, to which a
// row goes after every trial) is the script itself, a replay script or one of its trial logs.
// Empty when it is none. A script that cannot be read gives no problem here; the run reports
// it where it is wrong.
QString TimingFileProblem(const QString& script, const QString& home, const QString& logFolder);

}  // namespace bl
