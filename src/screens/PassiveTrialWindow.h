#pragma once

#include "core/experiment/TrialParameters.h"
#include "core/passive/PassiveTrial.h"
#include "screens/TrialWindow.h"

namespace bl {

// The passive trial window: caption "Passive", the picture, "Start", "Continue" and "Submit"
// in the lower slot, "Set Boundary" above them in the place of the never-shown "Hatch!".
class PassiveTrialWindow : public TrialWindow {
    Q_OBJECT

  public:
    PassiveTrialWindow(TrialEnvironment environment, QScreen* screen, QWidget* parent);

    // Opens the window: wheel routing, layout, the controller's reset. The trial waits for Start,
    // which takes `parameters`.
    void Open(const TrialParameters& parameters);

    PassiveTrial& controller() { return controller_; }
    float stimulusValue() const override { return controller_.stimulusValue(); }
    QString shownValueText() const override { return controller_.valueText(); }
    QString logPath() const override { return controller_.log().path(); }
    QString backupPath() const override { return controller_.log().backupPath(); }
    QString endedBy() const override { return controller_.endedBy(); }
    int32_t elapsedMs() const override { return controller_.elapsedMs(); }

  protected:
    void OnFinish() override { controller_.Finish(); }

  private:
    PassiveTrial controller_;
};

}  // namespace bl
