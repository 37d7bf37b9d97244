#pragma once

#include "core/common/NumberText.h"
#include "core/experiment/RunRecord.h"
#include "core/experiment/TrialParameters.h"
#include "core/pilot/Participant.h"
#include "core/trial/TrialEnvironment.h"
#include "kernel/trial/Oracle.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <vector>

namespace bl {

struct SimulationOptions {
    QString experimentFolder;  // pictures and replay scripts
    QString outFolder;         // where the logs go
    NumberFormat format;
    LearnerChoice learner;
    uint64_t seed = 1;
    QString pictureFolder;      // the folder that holds images/; empty: the experiment folder
    bool checkPictures = true;  // false: no picture needs to exist (reference runs)
    bool logsInMemory = false;  // true: no log is written (reference runs)
    // The run record the simulation keeps up to date as each trial starts and ends; nullptr:
    // none (reference runs).
    RunRecord* record = nullptr;
};

// How one simulated trial went, for the table at the end.
struct SimulatedTrial {
    int number = 0;
    QString condition;
    QString logPath;
    int estimates = 0;
    std::vector<double> estimateValues;  // by block, to two decimals as logged
    double finalEstimate = 0.0;          // valid when estimates > 0
    double x = 0.0;                      // the true boundary (a passive trial's from its header)
    bool xKnown = false;
    int answers = 0;  // the answers the participant saw
    int64_t durationMs = 0;
    QString ended;       // TrialEndText: "Nmaxblock reached", "estimates converged", ...
    QByteArray logText;  // the log itself, when it was kept in memory
};

// Why the simulated logs of `script` may not go where `options` puts them, naming the trial and
// the log; empty when they may. A simulated log lies inside options.outFolder, and never at a
// place (resolved path, or the same file) where a real run of the script writes a log or that
// the run reads: simulated data never takes a subject's log name. A script that cannot be read
// gives no problem here; the run reports it.
QString SimulatedLogProblem(const QString& script, const SimulationOptions& options);

// Runs every trial of an experiment script with a simulated participant in place of a person,
// through the real runner, controllers, log writer, replay loader and oracle, on a simulated
// clock and tick source: no window, and the logs carry the simulated times. The oracle, the
// participant and its think times all draw from the seed, so one seed gives the same logs.
// Run-time errors propagate as they would end a real run, and SimulatedLogProblem is one,
// raised before anything is written. `done` is told after each trial.
std::vector<SimulatedTrial> SimulateExperiment(
    const QString& script, const SimulationOptions& options,
    const std::function<void(const SimulatedTrial&)>& done = {});

// A simulated run as `simulate` makes it: SimulateExperiment with a run record of its own in
// the out folder, which says how the run ended (none when no trial ran).
struct RecordedSimulation {
    std::vector<SimulatedTrial> trials;
    QString recordPath;
    QString problem;        // "SCRIPT: error: ..." when the run stopped or held no trial
    QString recordProblem;  // why the run record could not be written, as simulate says it
};
RecordedSimulation SimulateRecordedRun(const QString& script, SimulationOptions options,
                                       const QString& learnerName);

// Runs these trials as SimulateExperiment runs a script's, without a script: the report's
// reference runs, with options.logsInMemory, touch no disk at all.
std::vector<SimulatedTrial> SimulateTrials(const std::vector<TrialParameters>& trials,
                                           const SimulationOptions& options);

// The epsilon in a replay script's header, for a participant's belief; 0.1 when it cannot be
// read (the trial's own Start then reports what is wrong).
float ReplayEpsilonOf(const QString& path);

// The epsilon a participant's belief takes for a trial: its block's, or a passive trial's
// replay's (ReplayEpsilonOf).
float ParticipantEpsilon(const TrialParameters& parameters, const TrialEnvironment& environment);

}  // namespace bl
