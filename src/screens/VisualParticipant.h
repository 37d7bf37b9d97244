#pragma once

#include "core/pilot/Participant.h"

#include <QObject>
#include <QPointer>

namespace bl {

class TrialWindow;

// Drives real trial windows with a simulated participant, in real time: it turns the wheel
// with wheel events sent to the window (so they pass the window's wheel routing) and clicks
// the trial's buttons, after the participant's think times.
class VisualParticipant : public QObject {
  public:
    explicit VisualParticipant(Participant& participant) : participant_(participant) {}

    // A trial window has opened and runs its modal loop: take it over.
    void Drive(TrialWindow& window);

  private:
    void Step();

    Participant& participant_;
    QPointer<TrialWindow> window_;
};

}  // namespace bl
