#include "core/pilot/Participant.h"

#include "core/common/NumberText.h"

#include <cmath>

namespace bl {

namespace {

int Hundredths(double value) {
    return static_cast<int>(std::lround(value * 100.0));
}

}  // namespace

Participant::Participant(Learner learner, uint64_t seed) : learner_(learner), random_(seed) {}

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

int Participant::ThinkMs(double medianMs) {
    // Log-normal around the median, as reaction times are: Box-Muller on two uniform draws.
    const double u1 = 1.0 - Uniform();
    const double u2 = Uniform();
    const double normal = std::sqrt(-2.0 * std::log(u1)) * std::cos(6.283185307179586 * u2);
    const double ms = medianMs * std::exp(0.35 * normal);
    return std::max(1, static_cast<int>(std::lround(ms)));
}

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

ParticipantAction Participant::Next(const TrialObservation& seen) {
    // An answer is shown: one indicator and Continue to go on.
    const bool answer =
        seen.Usable(Control::Continue) && seen.Shown(Control::Green) != seen.Shown(Control::Red);
    if (answer) {
        if (!answerTaken_) {
            const double at = seen.active ? static_cast<double>(seen.stimulusValue)
                                          : LeadingNumber(seen.shownValueText.toLatin1());
            belief_.Update(at, seen.Shown(Control::Green));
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
        if (!haveTarget_) {
            target_ = learner_ == Learner::Bisection
                          ? belief_.Median()
                          : Posterior::ValueAt(static_cast<int>(Uniform() * Posterior::kValues));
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
