#include "screens/ActiveTrialWindow.h"

#include <QPushButton>

namespace bl {

namespace {

const WindowDesign& ActiveDesign() {
    static const WindowDesign design{
        "Active",
        840,
        360,
        9060,
        6825,
        {
            {Control::Hatch, "Hatch!", 4440, 7920, 1575, 495, true, true},
            {Control::SetBoundary, "Set Boundary", 2760, 7920, 1575, 495, false, true},
            {Control::Continue, "Continue", 4440, 9240, 1575, 495, false, true},
            {Control::Submit, "Submit", 2760, 9240, 1575, 495, false, true},
            {Control::Green, nullptr, 4440, 8520, 735, 615, false, true},
            {Control::Red, nullptr, 5280, 8520, 735, 615, false, true},
        },
        {Control::Hatch, Control::Continue, Control::SetBoundary, Control::Submit},
        2,
    };
    return design;
}

}  // namespace

ActiveTrialWindow::ActiveTrialWindow(TrialEnvironment environment, QScreen* screen, QWidget* parent)
    : TrialWindowFor(ActiveDesign(), environment, screen, parent) {
    connect(Button(Control::Hatch), &QPushButton::clicked, this, [this] { controller_.Query(); });
    ConnectSharedControls(controller_);
}

void ActiveTrialWindow::Open(const TrialParameters& parameters) {
    parameters_ = parameters;
    HookAndLayOut(&controller_);
    controller_.StartTrial(parameters);
}

}  // namespace bl
