/*
 * Plays a trial with a simulated participant on simulated time. Each turn of the loop takes a
 * snapshot of the trial, has the participant choose one action from it, moves the clock on by that
 * action's wait and performs it at the new time. The participant gets its epsilon before the trial
 * opens.
 */
#include "kernel/browser/PageParticipant.h"

#include "kernel/common/NumberText.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/logs/LogFormat.h"
#include "kernel/logs/ReplayReader.h"

#include <algorithm>

namespace bl {

TrialObservation ObservationOf(const BrowserTrial& trial) {
    TrialObservation seen;
    seen.active = !trial.passive();
    for (Control c : {Control::Hatch, Control::Continue, Control::SetBoundary, Control::Submit,
                      Control::Start, Control::Green, Control::Red}) {
        seen.visible[static_cast<std::size_t>(c)] = trial.visible(c);
        seen.enabled[static_cast<std::size_t>(c)] = trial.enabled(c);
    }
    seen.timerRunning = trial.ticking();
    seen.stimulusValue = trial.stimulusValue();
    seen.answerValue = trial.answerValue();
    return seen;
}

float ParticipantEpsilon(const BrowserTrialSettings& settings) {
    if (!settings.passive) {
        return settings.active.epsilon;
    }
    // The reader is made inside the callback, so an error in reading the script is raised within
    // ReplayHeaderEpsilon, not here beforehand.
    return ReplayHeaderEpsilon([&] { return ReplayReader(settings.replay, settings.replayName); });
}

double ActionWaitMs(const BrowserTrial& trial, const ParticipantAction& action) {
    if (action.kind == ParticipantAction::Kind::Wait && trial.passive() && trial.ticking()) {
        // A tick is due each millisecond, so the two compare directly: a 1 ms wait with 400 ticks
        // to the next stop becomes 400 ms, while a 500 ms wait stays.
        return std::max(action.delayMs, trial.ticksToNextStop());
    }
    return action.delayMs;
}

void PerformOnPage(BrowserTrial& trial, const ParticipantAction& action, double nowMs) {
    switch (action.kind) {
        case ParticipantAction::Kind::Wait:
            trial.Advance(nowMs);
            break;
        case ParticipantAction::Kind::WheelUp:
            trial.Wheel(1, nowMs);
            break;
        case ParticipantAction::Kind::WheelDown:
            trial.Wheel(-1, nowMs);
            break;
        case ParticipantAction::Kind::Press:
            trial.Click(action.control, nowMs);
            break;
    }
}

double PlayWithParticipant(BrowserTrial& trial, Participant& participant, double startMs) {
    constexpr double kLimitMs = 7.0 * 24 * 3600 * 1000;
    participant.StartTrial(ParticipantEpsilon(trial.settings()));
    double nowMs = startMs;
    trial.Open(nowMs);
    while (!trial.ended()) {
        // Measured from startMs, so a late start uses up none of the week; without the limit, a
        // participant that only waits could loop forever.
        if (nowMs - startMs > kLimitMs) {
            throw RuntimeError(ErrorKind::InvalidArgument,
                               "the simulated trial did not end within a simulated week");
        }
        const ParticipantAction action = participant.Next(ObservationOf(trial));
        nowMs += ActionWaitMs(trial, action);
        PerformOnPage(trial, action, nowMs);
    }
    return nowMs;
}

}  // namespace bl
