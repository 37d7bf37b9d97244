#pragma once

#include "core/desktop/DesktopTrial.h"

#include <utility>

namespace bl {

// The desktop trial of one kind in the words of its own controls, for the tests that drive a
// trial of that kind control by control.
template <TrialKind Kind>
class DesktopTrialOf : public DesktopTrial {
  public:
    DesktopTrialOf(TrialView& view, TrialEnvironment environment)
        : DesktopTrial(Kind, view, std::move(environment)) {}

    void Continue() { Click(Control::Continue); }
    void SetBoundary() { Click(Control::SetBoundary); }
    void Submit() { Click(Control::Submit); }
    void Finish() { Close(); }
};

class DesktopActiveTrial : public DesktopTrialOf<TrialKind::Active> {
  public:
    using DesktopTrialOf::DesktopTrialOf;

    void StartTrial(const TrialParameters& parameters) { Open(parameters); }
    void Query() { Click(Control::Hatch); }
    void Tick(int64_t ticks) { Ticks(ticks); }
    int16_t queriesLeft() const { return active()->queriesLeft(); }
};

class DesktopPassiveTrial : public DesktopTrialOf<TrialKind::Passive> {
  public:
    using DesktopTrialOf::DesktopTrialOf;

    void Prepare() { HostedTrial::Open(); }
    void Start(const TrialParameters& parameters) {
        SetBlock(parameters);
        Click(Control::Start);
    }
    const ReplayTable& table() const { return passive()->table(); }
    int replayPos() const { return passive()->replayPos(); }
    double nmaxblock() const { return passive()->nmaxblock(); }
    float delta() const { return passive()->delta(); }
};

}  // namespace bl
