#pragma once

#include "kernel/browser/BrowserTrial.h"
#include "kernel/learners/SimulatedParticipant.h"

namespace bl {

// The simulated participant on a page's trial: what it sees of the trial, what it does, and a
// whole trial played with it on a clock of its own (a simulated page: no frames, no pictures,
// the trial's own rules and log).

// What the participant sees of `trial` now.
TrialObservation ObservationOf(const BrowserTrial& trial);

// The flip probability a participant's belief takes for a trial: an active trial's epsilon, a
// passive one's from its replay script's header (0.1 when the header cannot be read: the
// trial's Start then reports what is wrong).
float ParticipantEpsilon(const BrowserTrialSettings& settings);

// How long `action` takes to come, in milliseconds: its think time; for one who only watches
// a running replay, at least until the replay next needs them (what they watch for comes only
// then), not a millisecond at a time.
double ActionWaitMs(const BrowserTrial& trial, const ParticipantAction& action);

// The action on the trial at `nowMs`: a wheel notch up or down, or a click; a wait lets the
// trial's ticks owed by then be delivered.
void PerformOnPage(BrowserTrial& trial, const ParticipantAction& action, double nowMs);

// Opens `trial` at `startMs` and plays it to its end with `participant`, each action after
// its think time on the trial's clock; returns the clock's time when the trial ended. A trial
// that has not ended after a simulated week will not end: a RuntimeError.
double PlayWithParticipant(BrowserTrial& trial, Participant& participant, double startMs);

}  // namespace bl
