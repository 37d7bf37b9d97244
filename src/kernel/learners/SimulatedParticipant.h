#pragma once

#include "kernel/learners/AnswerLapses.h"
#include "kernel/learners/Posterior.h"
#include "kernel/trial/TrialView.h"

#include <array>
#include <cstdint>
#include <optional>
#include <random>
#include <string_view>

namespace bl {

// What a simulated participant sees of a trial before each action.
struct TrialObservation {
    bool active = true;
    std::array<bool, 7> visible{};  // by Control
    std::array<bool, 7> enabled{};
    bool timerRunning = false;
    float stimulusValue = 0.0f;  // the value the participant's own wheel steps have set
    // The value the answer on show is for: the active trial's stimulus value at its query, the
    // passive trial's replayed "query" row (not the picture shown last, which a block's first
    // query at the reset value leaves as it was).
    float answerValue = 0.0f;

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
    Bisection,       // queries where green and red are nearest even odds, estimates at the median
    UniformQueries,  // queries at uniformly drawn scale values, estimates at the median
    HumanLike,       // queries scattered around the median of its belief, estimates at the median
};

// Which simulated learner, and how widely a human-like one's queries scatter: a query is the
// belief's median plus a normal draw of standard deviation `spread` (scale units), put on the
// nearest scale value. With a `lapse` above 0 the learner lets each answer it sees pass
// without learning from it with that probability (AnswerLapses): a learner that attends less.
struct LearnerSettings {
    Learner kind = Learner::Bisection;
    double spread = 0.0;
    double lapse = 0.0;
};

// The learner a command line or a page names: "bisection", "random" or "human"; nullopt for
// another name.
std::optional<Learner> LearnerOfName(std::string_view name);

// A simulated participant: it steers the wheel notch by notch, presses the trial's buttons
// and learns from every answer it sees, with think times drawn like a person's. Everything it
// draws comes from its seed.
class Participant {
  public:
    Participant(LearnerSettings learner, uint64_t seed);

    // A new trial, whose answers are flipped with `epsilon`.
    void StartTrial(float epsilon);
    ParticipantAction Next(const TrialObservation& seen);

    int answersSeen() const { return answers_; }

  private:
    ParticipantAction StepTowards(double target, float value, Control press);
    int ThinkMs(double medianMs);
    double Uniform();
    double Normal();
    double QueryTarget();

    LearnerSettings learner_;
    std::mt19937_64 random_;
    AnswerLapses lapses_;
    Posterior belief_{0.0f};
    bool answerTaken_ = false;
    bool haveTarget_ = false;
    double target_ = 0.0;
    int answers_ = 0;
};

}  // namespace bl
