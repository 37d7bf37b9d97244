#pragma once

#include "core/active/DesktopActiveTrial.h"
#include "core/experiment/TrialParameters.h"
#include "screens/TrialWindow.h"

namespace bl {

// The active trial window: caption "Active", the picture, "Hatch!" and "Set Boundary" in the
// upper slot, "Continue" and "Submit" in the lower, the indicators between them.
class ActiveTrialWindow : public TrialWindowFor<DesktopActiveTrial> {
    Q_OBJECT

  public:
    ActiveTrialWindow(TrialEnvironment environment, QScreen* screen, QWidget* parent);

    // Opens the window: wheel routing, layout, then the trial starts with `parameters`.
    void Open(const TrialParameters& parameters);
};

}  // namespace bl
