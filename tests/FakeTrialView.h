/*
 * Stands in for a trial window in controller tests: calls from the controller are stored as state
 * or history, which the test reads back, while two flags set by the test steer the hit test.
 */
#pragma once

#include "core/trial/TrialScreen.h"

#include "kernel/FakeView.h"  // ManualCounter

#include <QHash>
#include <QStringList>

#include <stdexcept>

namespace bl::test {

// A trial screen without widgets: it records what the controller asks of it.
class FakeTrialView : public TrialScreen {
  public:
    void SetVisible(Control control, bool visible) override { visibleState[control] = visible; }
    void SetEnabled(Control control, bool enabled) override { enabledState[control] = enabled; }
    void LoadPicture(const QString& path) override { pictures << path; }
    bool PointOverPicture(int32_t, int32_t) override {
        if (hitTestThrows) {
            throw std::runtime_error("hit test failed");
        }
        return pointerOverPicture;
    }
    // Counted, not flagged, so a test can tell one ending from two.
    void EndTrial() override { ++unloads; }

    bool visible(Control c) const { return visibleState.value(c, false); }
    // A control never set reads as enabled, whereas visible() reports such a control as hidden.
    bool enabled(Control c) const { return enabledState.value(c, true); }
    QString lastPicture() const { return pictures.isEmpty() ? QString() : pictures.last(); }

    QHash<Control, bool> visibleState;
    QHash<Control, bool> enabledState;
    QStringList pictures;
    bool pointerOverPicture = true;
    bool hitTestThrows = false;
    int unloads = 0;
};

}  // namespace bl::test
