#pragma once

#include "experiment/TrialParameters.h"
#include "passive/PassiveTrial.h"
#include "trial/TrialForm.h"

namespace bl {

// The passive trial screen: caption "Passive", the picture, "Start", "Continue" and "Submit"
// in the lower slot, "Set Boundary" above them in the place of the never-shown "Hatch!".
class FrmPassive : public TrialForm {
    Q_OBJECT

  public:
    FrmPassive(TrialEnvironment environment, QScreen* screen, QWidget* parent);

    // The load step: wheel hook, layout, the controller's reset. The trial waits for Start,
    // which takes `parameters`.
    void Load(const TrialParameters& parameters);

    PassiveTrial& controller() { return controller_; }

  protected:
    void OnUnload() override { controller_.Unload(); }

  private:
    PassiveTrial controller_;
    TrialParameters parameters_;
};

}  // namespace bl
