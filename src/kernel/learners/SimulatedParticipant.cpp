/*
 * Picks a simulated learner's next wheel notch, button press or wait from what the trial shows.
 * StartTrial gives the learner a fresh belief; after that each call of Next returns one action, so
 * a query or an estimate is built up over many calls. Answers feed the belief, and the belief sets
 * the next target. The flags for an answer taken and a target held carry the state between calls.
 */
#include "kernel/learners/SimulatedParticipant.h"

#include <algorithm>
#include <cmath>

namespace bl {

namespace {

// Wheel values are single precision and targets double, so both are compared as whole hundredths:
// 0.15f and 0.15 both give 15.
int Hundredths(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

}  // namespace

std::optional<Learner> LearnerOfName(std::string_view name) {
    if (name == "bisection") {
        return Learner::Bisection;
    }
    if (name == "random") {
        return Learner::UniformQueries;
    }
    if (name == "human") {
        return Learner::HumanLike;
    }
    return std::nullopt;
}

// The lapses get a seed of their own, so deciding on one takes no draw from random_.
Participant::Participant(LearnerSettings learner, uint64_t seed)
    : learner_(learner), random_(seed), lapses_(learner.lapse, seed ^ 0x6C61707365ULL) {}

void Participant::StartTrial(float epsilon) {
    belief_ = Posterior(epsilon);
    answerTaken_ = false;
    haveTarget_ = false;
    answers_ = 0;
}

double Participant::Uniform() {
    // 53 random bits: the same numbers from the same seed on every platform.
    return static_cast<double>(random_() >> 11) * (1.0 / 9007199254740992.0);
}

// Uniform stays below 1, so u1 is never 0 and the logarithm stays finite.
double Participant::Normal() {
    // Box-Muller on two uniform draws.
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    return std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
}

int Participant::ThinkMs(double medianMs) {
    // Log-normal around the median, as reaction times are.
    const double ms = medianMs * std::exp(0.35 * Normal());
    return std::max(1, static_cast<int>(std::lround(ms)));
}

// One notch per call until value and target agree, then the press: at 0.10 with a target of 0.20,
// 10 < 20 wheels up.
ParticipantAction Participant::StepTowards(double target, float value, Control press) {
    const int have = Hundredths(value);
    const int want = Hundredths(target);
    if (have < want) {
        return {ParticipantAction::Kind::WheelUp, Control::Start, ThinkMs(70)};
    }
    if (have > want) {
        return {ParticipantAction::Kind::WheelDown, Control::Start, ThinkMs(70)};
    }
    return {ParticipantAction::Kind::Press, press, ThinkMs(600)};
}

double Participant::QueryTarget() {
    switch (learner_.kind) {
        case Learner::Bisection:
            break;
        case Learner::UniformQueries:
            // The draw is below 1, so the index runs from 0 to 320.
            return Posterior::ValueAt(static_cast<int>(Uniform() * Posterior::kValues));
        case Learner::HumanLike: {
            // On the scale's own values, which the wheel can reach.
            const double wanted = belief_.Median() + learner_.spread * Normal();
            return Posterior::ValueAt(Posterior::IndexOf(wanted));
        }
    }
    return belief_.Bisection();
}

ParticipantAction Participant::Next(const TrialObservation& seen) {
    // An answer is shown: one indicator and Continue to go on.
    const bool answer =
        seen.Usable(Control::Continue) && seen.Shown(Control::Green) != seen.Shown(Control::Red);
    if (answer) {
        // The same answer may still be on show at the next call; the flag lets it count and teach
        // once.
        if (!answerTaken_) {
            if (!lapses_.Ignores()) {
                belief_.Update(Posterior::IndexOf(seen.answerValue), seen.Shown(Control::Green));
            }
            answerTaken_ = true;
            ++answers_;
        }
        return {ParticipantAction::Kind::Press, Control::Continue, ThinkMs(500)};
    }
    answerTaken_ = false;
    if (seen.Usable(Control::Submit)) {
        haveTarget_ = false;
        return {ParticipantAction::Kind::Press, Control::Submit, ThinkMs(700)};
    }
    if (seen.Shown(Control::SetBoundary)) {
        return StepTowards(belief_.Median(), seen.stimulusValue, Control::SetBoundary);
    }
    if (seen.active && seen.Usable(Control::Hatch)) {
        // The target is kept until its Hatch press. Drawn anew at each notch, a random one would
        // keep moving away from the wheel.
        if (!haveTarget_) {
            target_ = QueryTarget();
            haveTarget_ = true;
        }
        ParticipantAction action = StepTowards(target_, seen.stimulusValue, Control::Hatch);
        if (action.kind == ParticipantAction::Kind::Press) {
            haveTarget_ = false;
        }
        return action;
    }
    if (seen.Usable(Control::Start)) {
        return {ParticipantAction::Kind::Press, Control::Start, ThinkMs(1500)};
    }
    return {};  // the replay runs: watch
}

}  // namespace bl
