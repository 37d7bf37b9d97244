/*
 * Builds the active trial's window from a fixed table of controls and ties its buttons to the
 * ActiveTrial it owns. Clicks go to that controller, which holds the trial's state and shows,
 * hides or enables the controls through the form.
 */
#include "active/FrmActive.h"

#include <QPushButton>

namespace bl {

namespace {

const FormDesign& ActiveDesign() {
    static const FormDesign design{
        "Active",
        840,
        360,
        9060,
        6825,
        {
            {Control::Query, "Hatch!", 4440, 7920, 1575, 495, true, true},
            {Control::Bound, "Set Boundary", 2760, 7920, 1575, 495, false, true},
            {Control::Continue, "Continue", 4440, 9240, 1575, 495, false, true},
            {Control::Submit, "Submit", 2760, 9240, 1575, 495, false, true},
            {Control::Green, nullptr, 4440, 8520, 735, 615, false, true},
            {Control::Red, nullptr, 5280, 8520, 735, 615, false, true},
        },
        {Control::Query, Control::Continue, Control::Bound, Control::Submit},
        2,
    };
    return design;
}

}  // namespace

FrmActive::FrmActive(TrialEnvironment environment, QScreen* screen, QWidget* parent)
    : TrialForm(ActiveDesign(), environment, screen, parent), controller_(*this, environment) {
    connect(Button(Control::Query), &QPushButton::clicked, this, [this] { controller_.Query(); });
    ConnectSharedControls(controller_);
}

void FrmActive::Load(const TrialParameters& parameters) {
    // The hook and layout come first because the trial's start shows its first picture and starts
    // its clock.
    HookAndLayOut(&controller_);
    controller_.Load(parameters);
}

}  // namespace bl
