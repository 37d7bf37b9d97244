#include "screens/PassiveTrialWindow.h"

#include <QPushButton>

namespace bl {

namespace {

const WindowDesign& PassiveDesign() {
    static const WindowDesign design{
        "Passive",
        2400,
        360,
        9060,
        6825,
        {
            {Control::Start, "Start", 2880, 9840, 1575, 495, true, true},
            {Control::Continue, "Continue", 6360, 9840, 1575, 495, false, false},
            {Control::SetBoundary, "Set Boundary", 4680, 8520, 1575, 495, false, true},
            {Control::Submit, "Submit", 4680, 9840, 1575, 495, false, true},
            {Control::Green, nullptr, 6360, 9120, 735, 615, false, true},
            {Control::Red, nullptr, 7200, 9120, 735, 615, false, true},
            // Never shown: it only anchors the layout of the upper slot.
            {Control::Hatch, "Hatch!", 6360, 8520, 1575, 495, false, true},
        },
        {Control::Start, Control::Submit, Control::SetBoundary, Control::Continue, Control::Hatch},
        0,
    };
    return design;
}

}  // namespace

PassiveTrialWindow::PassiveTrialWindow(TrialEnvironment environment, QScreen* screen,
                                       QWidget* parent)
    : TrialWindowFor(PassiveDesign(), environment, screen, parent) {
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
