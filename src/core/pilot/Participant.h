#pragma once

#include "core/pilot/Posterior.h"
#include "core/trial/TrialView.h"

#include <QString>

#include <array>
#include <cstdint>
#include <random>

namespace bl {

// What a simulated participant sees of a trial before each action.
struct TrialObservation {
    bool active = true;
    std::array<bool, 7> visible{};  // by Control
    std::array<bool, 7> enabled{};
    bool timerRunning = false;
    float stimulusValue = 0.0f;  // the value the participant's own wheel steps have set
    QString shownValueText;      // the value text of the picture shown last

    bool Shown(Control c) const { return visible[static_cast<std::size_t>(c)]; }
    bool Usable(Control c) const { return Shown(c) && enabled[static_cast<std::size_t>(c)]; }
};

// One thing a participant does, after thinking for `delayMs`.
struct ParticipantAction {
    enum class Kind { Wait, WheelUp, WheelDown, Press };
    Kind kind = Kind::Wait;
    Control control = Control::Start;  // for Press
    int delayMs = 1;
};

enum class Learner {
    Bisection,  // queries and estimates at the median of its belief
    Random,     // queries at uniformly drawn scale values, estimates at the median
};

// A simulated participant: it steers the wheel notch by notch, presses the trial's buttons
// and learns from every answer it sees, with think times drawn like a person's. Everything it
// draws comes from its seed.
class Participant {
  public:
    Participant(Learner learner, uint64_t seed);

    // A new trial, whose answers are flipped with `epsilon`.
    void StartTrial(float epsilon);
    ParticipantAction Next(const TrialObservation& seen);

    int answersSeen() const { return answers_; }

  private:
    ParticipantAction StepTowards(double target, float value, Control press);
    int ThinkMs(double medianMs);
    double Uniform();

    Learner learner_;
    std::mt19937_64 random_;
    Posterior belief_{0.0f};
    bool answerTaken_ = false;
    bool haveTarget_ = false;
    double target_ = 0.0;
    int answers_ = 0;
};

}  // namespace bl
