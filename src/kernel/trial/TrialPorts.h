#pragma once

#include "kernel/common/NumberText.h"
#include "kernel/trial/Oracle.h"
#include "kernel/trial/TickScheduler.h"
#include "kernel/trial/TrialClock.h"
#include "kernel/trial/TrialView.h"

namespace bl {

// What a trial controller is handed by its host: the view it tells what to show, the ticks,
// the counter behind the trial clock, the regional number format of its value texts and the
// oracle's draws. The log is handed over when the trial starts (LogSink.h).
struct TrialPorts {
    TrialView& view;
    TickScheduler& ticks;
    Counter* clockCounter = nullptr;  // nullptr: the steady clock
    NumberFormat format;
    OracleDraws draws;      // empty: ClockReseededDraws() (the active trial's oracle)
    OracleAnswers answers;  // set: the host's answers, in place of x and the draws
};

}  // namespace bl
