#pragma once

#include "core/experiment/ScriptReader.h"
#include "core/experiment/TrialParameters.h"

#include <QByteArray>

#include <vector>

// Experiment scripts for tests, written by the program's own script writer rather than typed
// out line by line: Script({Active("\\s.txt", 1.5f, 0.1f, 1, 2, 0.3f), Passive(...)}).
namespace bl::test {

inline TrialParameters Active(const QByteArray& log, float x, float epsilon, int16_t nq,
                              int16_t nmaxblock, float delta, const QByteArray& label = {}) {
    TrialParameters trial;
    trial.label = label;
    trial.condition = "Active";
    trial.logFile = log;
    trial.x = x;
    trial.epsilon = epsilon;
    trial.Nq = nq;
    trial.Nmaxblock = nmaxblock;
    trial.delta = delta;
    return trial;
}

inline TrialParameters Passive(const QByteArray& log, const QByteArray& replay,
                               const QByteArray& label = {}) {
    TrialParameters trial;
    trial.label = label;
    trial.condition = "Passive";
    trial.logFile = log;
    trial.replayFile = replay;
    return trial;
}

inline QByteArray Script(const std::vector<TrialParameters>& trials) {
    return ScriptText(trials);
}

}  // namespace bl::test
