#pragma once

#include "core/common/NumberText.h"
#include "core/common/ProtectedInputs.h"
#include "core/trial/FilePaths.h"
#include "kernel/trial/Oracle.h"
#include "kernel/trial/TrialClock.h"

#include <QString>

#include <cstdint>
#include <functional>

namespace bl {

// What every trial takes from the program: the folder that stands for the program's own
// (pictures, logs and replay scripts are looked up there), the regional number settings, the
// counter behind the trial clock and the oracle's draws. Tests and simulated runs pass their
// own counter and draws, and a simulated run its own folder for the logs.
struct TrialEnvironment {
    QString experimentFolder;
    NumberFormat format;
    Counter* clockCounter = nullptr;  // nullptr: the steady clock
    OracleDraws draws;                // empty: ClockReseededDraws()
    QString logFolder;                // empty: the experiment folder
    QString pictureFolder;            // the folder that holds images/; empty: the experiment folder
    bool logsInMemory = false;
    // The clock the trial's tick source counts ticks on, in nanoseconds: the simulation's own.
    // Empty: the monotonic clock and a timer of the source's own; but where clockCounter is
    // set (a test's clock), a clock that stands still, so that the test delivers each tick.
    std::function<int64_t()> tickClock =
        {};  // true: logs are kept in memory, never written (reference runs)
    // The run's protected inputs (its script, a passive trial's replay while it is read), owned
    // by the run: no log is opened over one of them. nullptr: none (tests, benchmarks).
    ProtectedInputs* inputs = nullptr;

    const QString& LogFolder() const { return logFolder.isEmpty() ? experimentFolder : logFolder; }
    // A trial's log and its replay script, from their names in the script.
    QString LogPath(const QByteArray& name) const { return ExperimentFilePath(LogFolder(), name); }
    QString ReplayPath(const QByteArray& name) const {
        return ExperimentFilePath(experimentFolder, name);
    }
    const QString& PictureFolder() const {
        return pictureFolder.isEmpty() ? experimentFolder : pictureFolder;
    }
};

}  // namespace bl
