/*
 * Drives a run from one forward-only script reader, taking each block just before its modal trial,
 * so an error in a later block surfaces only after the earlier trials have run.
 */
#include "core/experiment/Runner.h"

#include "core/experiment/ScriptReader.h"

namespace bl {

void RunExperiment(const QString& path, RunnerHost& host, ProtectedInputs* inputs) {
    ScriptReader script(path, inputs);
    const int16_t count = script.ReadTrialCount();
    host.MoveStartScreenAway();
    if (count <= 0) {
        script.Close();
        host.RestoreStartScreen();
        host.ShowNoTrials(QLatin1String(kNoTrialsMessage));
        return;
    }
    for (int16_t i = 0; i < count;) {
        const TrialParameters parameters = script.ReadBlock(i + 1);
        host.RunTrial(parameters, i + 1, count);
        ++i;
        // The last trial is followed by no between-trials message.
        if (i == count) {
            script.Close();
            host.EndProgram();
            return;
        }
        host.ShowMessage(QLatin1String(kBetweenTrialsMessage));
    }
}

}  // namespace bl
