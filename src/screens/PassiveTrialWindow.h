#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/passive/DesktopPassiveTrial.h"
#include "screens/TrialWindow.h"

namespace bl {

// The passive trial window: caption "Passive", the picture, "Start", "Continue" and "Submit"
// in the lower slot, "Set Boundary" above them in the place of the never-shown "Hatch!".
class PassiveTrialWindow : public TrialWindowFor<DesktopPassiveTrial> {
    Q_OBJECT

  public:
    PassiveTrialWindow(TrialEnvironment environment, QScreen* screen, QWidget* parent);

    // Opens the window: wheel routing, layout, the controller's reset. The trial waits for Start,
    // which takes `parameters`.
    void Open(const TrialParameters& parameters);
};

}  // namespace bl
