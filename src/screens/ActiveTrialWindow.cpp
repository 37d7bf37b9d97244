/*
 * Connects the active screen's Hatch button and shared controls to the trial controller; unlike a
 * screen that waits for Start, Open starts the trial itself, once the wheel hook and layout are in
 * place.
 */
#include "screens/ActiveTrialWindow.h"

#include <QPushButton>

namespace bl {

ActiveTrialWindow::ActiveTrialWindow(TrialEnvironment environment, QScreen* screen, QWidget* parent)
    : TrialWindowFor(ActiveWindowDesign(), environment, screen, parent) {
    connect(Button(Control::Hatch), &QPushButton::clicked, this, [this] { controller_.Query(); });
    ConnectSharedControls(controller_);
}

void ActiveTrialWindow::Open(const TrialParameters& parameters) {
    parameters_ = parameters;
    HookAndLayOut(&controller_);
    controller_.StartTrial(parameters);
}

}  // namespace bl
