#pragma once

#include "core/active/ActiveTrial.h"
#include "core/experiment/TrialParameters.h"
#include "screens/TrialWindow.h"

namespace bl {

// The active trial window: caption "Active", the picture, "Hatch!" and "Set Boundary" in the
// upper slot, "Continue" and "Submit" in the lower, the indicators between them.
class ActiveTrialWindow : public TrialWindow {
    Q_OBJECT

  public:
    ActiveTrialWindow(TrialEnvironment environment, QScreen* screen, QWidget* parent);

    // Opens the window: wheel routing, layout, then the trial starts with `parameters`.
    void Open(const TrialParameters& parameters);

    ActiveTrial& controller() { return controller_; }
    float stimulusValue() const override { return controller_.stimulusValue(); }
    QString shownValueText() const override { return controller_.valueText(); }
    QString logPath() const override { return controller_.log().path(); }
    QString backupPath() const override { return controller_.log().backupPath(); }
    QString endedBy() const override { return controller_.endedBy(); }
    int32_t elapsedMs() const override { return controller_.elapsedMs(); }

  protected:
    void OnFinish() override { controller_.Finish(); }

  private:
    ActiveTrial controller_;
};

}  // namespace bl
