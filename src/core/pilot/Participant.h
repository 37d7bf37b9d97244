#pragma once

#include "kernel/learners/SimulatedParticipant.h"

#include <QString>

#include <optional>

namespace bl {

// The simulated participant is the kernel's (SimulatedParticipant.h): the page's simulation
// and the desktop's share it. Here is how the programs name and choose its learner.
struct LearnerChoice : LearnerSettings {
    // "bisection", "random", "human (spread 1.5)", "bisection (lapse 0.2)": as run records and
    // tables name it.
    QString Name() const;
};
// The learner of a command line's --learner NAME (bisection, random or human) and --spread;
// nullopt, with `problem` saying why, for another name or a spread that is not a number from
// 0 to 16.
std::optional<LearnerChoice> LearnerNamed(const QString& name, const QString& spread,
                                          QString* problem);

}  // namespace bl
