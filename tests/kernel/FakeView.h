#pragma once

#include "kernel/trial/TrialClock.h"
#include "kernel/trial/TrialView.h"

#include <map>
#include <stdexcept>
#include <string>
#include <vector>

namespace bl::test {

// A trial view without a screen: it records what the controller asks of it, the pictures by
// their value texts.
class FakeView : public TrialView {
  public:
    void SetVisible(Control control, bool visible) override { visibleState[control] = visible; }
    void SetEnabled(Control control, bool enabled) override { enabledState[control] = enabled; }
    void ShowPicture(const std::string& valueText) override { pictures.push_back(valueText); }
    bool PointOverPicture(int32_t, int32_t) override {
        if (hitTestThrows) {
            throw std::runtime_error("hit test failed");
        }
        return pointerOverPicture;
    }
    void EndTrial() override { ++ends; }

    bool visible(Control c) const {
        const auto found = visibleState.find(c);
        return found != visibleState.end() && found->second;
    }
    bool enabled(Control c) const {
        const auto found = enabledState.find(c);
        return found == enabledState.end() || found->second;
    }
    std::string lastPicture() const { return pictures.empty() ? std::string() : pictures.back(); }

    std::map<Control, bool> visibleState;
    std::map<Control, bool> enabledState;
    std::vector<std::string> pictures;
    bool pointerOverPicture = true;
    bool hitTestThrows = false;
    int ends = 0;
};

// A trial clock that stands still unless a test moves it; counts are milliseconds.
class ManualCounter : public Counter {
  public:
    int64_t Frequency() override { return 1000; }
    int64_t Count() override { return ms; }
    int64_t ms = 0;
};

}  // namespace bl::test
