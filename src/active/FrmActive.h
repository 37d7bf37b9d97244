#pragma once

#include "active/ActiveTrial.h"
#include "experiment/TrialParameters.h"
#include "trial/TrialForm.h"

namespace bl {

// The active trial screen: caption "Active", the picture, "Hatch!" and "Set Boundary" in the
// upper slot, "Continue" and "Submit" in the lower, the indicators between them.
class FrmActive : public TrialForm {
    Q_OBJECT

  public:
    FrmActive(TrialEnvironment environment, QScreen* screen, QWidget* parent);

    // The Load event: wheel hook, layout, then the trial starts with `parameters`.
    void Load(const TrialParameters& parameters);

    ActiveTrial& controller() { return controller_; }

  protected:
    void OnUnload() override { controller_.Unload(); }

  private:
    ActiveTrial controller_;
};

}  // namespace bl
