#pragma once

#include "core/pilot/Participant.h"
#include "core/study/StudyDesign.h"

#include <QString>

#include <cstdint>
#include <vector>

namespace bl {

// What `study simulate` runs: every participant of the table who is not done in `outFolder`
// already (one copied there with CopyParticipant), in its order, with simulated participants
// through the real trials, into `outFolder` laid out as a study folder of its own
// (outFolder/data/ID/, with a participants.csv copy), so that study status and report read it
// as they read the real one. Each run keeps a run record that says "simulated"; a yoked
// participant watches their partner's logs there, simulated or copied.
// The simulated participants' learner, and the effect a yoked one is given: with `yokedLapse`
// above 0 each yoked participant's learner lets each answer it watches pass unlearnt with that
// probability (LearnerChoice::lapse), while the active and random ones learn from every answer.
// With no effect a yoked learner is its partner's on the same answers, and ends where they do.
struct StudyLearner {
    // Not explicit: a learner alone is a study's learner with no effect.
    StudyLearner(LearnerChoice choice = {}, double lapse = 0.0)
        : learner(choice), yokedLapse(lapse) {}
    LearnerChoice learner;
    double yokedLapse = 0.0;

    // The learner of a participant of `condition`.
    LearnerChoice For(StudyCondition condition) const;
};

struct StudySimulation {
    int participants = 0;
    int trials = 0;
    int64_t simulatedMs = 0;
    QString problem;  // why it stopped, naming the participant; empty when all ran
};
StudySimulation SimulateStudy(const std::vector<StudyParticipant>& all, const QString& outFolder,
                              const StudyLearner& learner);

}  // namespace bl
