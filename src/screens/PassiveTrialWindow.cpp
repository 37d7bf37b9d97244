/*
 * Ties the passive trial's controller to its window: Open stores the parameters and prepares the
 * controller, and Start later begins the trial.
 */
#include "screens/PassiveTrialWindow.h"

#include <QPushButton>

namespace bl {

PassiveTrialWindow::PassiveTrialWindow(TrialEnvironment environment, QScreen* screen,
                                       QWidget* parent)
    : TrialWindowFor(PassiveWindowDesign(), environment, screen, parent) {
    // parameters_ is read at the click, so Open must have stored it by then.
    connect(Button(Control::Start), &QPushButton::clicked, this,
            [this] { controller_.Start(parameters_); });
    ConnectSharedControls(controller_);
}

void PassiveTrialWindow::Open(const TrialParameters& parameters) {
    parameters_ = parameters;
    HookAndLayOut(&controller_);
    controller_.Prepare();
}

}  // namespace bl
