/*
 * Builds the passive trial screen from its design and connects it to the trial controller. Load
 * keeps the parameters, hooks and lays out the window and resets the controller; the trial itself
 * begins when Start is clicked.
 */
#include "passive/FrmPassive.h"

#include <QPushButton>

namespace bl {

namespace {

// Start is the only control visible at opening, and Continue the only one disabled. Picture tab
// position 0 gives the picture box the first place in the focus order.
const FormDesign& PassiveDesign() {
    static const FormDesign design{
        "Passive",
        2400,
        360,
        9060,
        6825,
        {
            {Control::Start, "Start", 2880, 9840, 1575, 495, true, true},
            {Control::Continue, "Continue", 6360, 9840, 1575, 495, false, false},
            {Control::Bound, "Set Boundary", 4680, 8520, 1575, 495, false, true},
            {Control::Submit, "Submit", 4680, 9840, 1575, 495, false, true},
            {Control::Green, nullptr, 6360, 9120, 735, 615, false, true},
            {Control::Red, nullptr, 7200, 9120, 735, 615, false, true},
            // Never shown: it only anchors the layout of the upper slot.
            {Control::Query, "Hatch!", 6360, 8520, 1575, 495, false, true},
        },
        {Control::Start, Control::Submit, Control::Bound, Control::Continue, Control::Query},
        0,
    };
    return design;
}

}  // namespace

FrmPassive::FrmPassive(TrialEnvironment environment, QScreen* screen, QWidget* parent)
    : TrialForm(PassiveDesign(), environment, screen, parent), controller_(*this, environment) {
    // The parameters are read at the click, not at connection time, so Start uses those of the
    // latest Load.
    connect(Button(Control::Start), &QPushButton::clicked, this,
            [this] { controller_.Start(parameters_); });
    ConnectSharedControls(controller_);
}

void FrmPassive::Load(const TrialParameters& parameters) {
    parameters_ = parameters;
    HookAndLayOut(&controller_);
    controller_.Load();
}

}  // namespace bl
