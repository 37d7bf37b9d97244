/*
 * Holds the screen state, ticks and clock a page's trial runs on, all moved by times handed in
 * through SetNow. A poll works out the ticks owed and passes their number to the delivery
 * callback, which must count them back through TakeTick or AddDelivered, or the next poll finds
 * them owed again.
 */
#include "kernel/browser/PagePorts.h"

#include <cmath>

namespace bl {

PageView::PageView(const WindowDesign& design) {
    for (const ControlDesign& control : design.controls) {
        state_[control.control] = {control.visible, control.enabled};
    }
}

void PageView::SetVisible(Control control, bool visible) {
    Change(state_[control].visible, visible);
}

void PageView::SetEnabled(Control control, bool enabled) {
    Change(state_[control].enabled, enabled);
}

void PageView::ShowPicture(const std::string& valueText) {
    pictureText_ = valueText;
    pictureDueMs_ = nowMs_;
    ++picturesShown_;
    ++screenChanges_;
}

bool PageView::visible(Control control) const {
    const auto found = state_.find(control);
    return found != state_.end() && found->second.visible;
}

bool PageView::enabled(Control control) const {
    const auto found = state_.find(control);
    return found != state_.end() && found->second.enabled;
}

void PageView::Change(bool& field, bool value) {
    if (field != value) {
        field = value;
        ++screenChanges_;
    }
}

void PageTicks::SetEnabled(bool enabled) {
    // Only a change from off to on restarts the phase; enabling running ticks keeps their count.
    if (enabled && !enabled_) {
        phaseStartMs_ = nowMs_;
        delivered_ = 0;
        sleepTicks_ = 1;
    }
    enabled_ = enabled;
}

void PageTicks::Poll() {
    if (!enabled_ || polling_ || !deliver_) {
        return;
    }
    // Started at 100 with 2 delivered, a poll at 103.7 owes floor(3.7) - 2 = 1.
    const int64_t owed = static_cast<int64_t>(std::floor(nowMs_ - phaseStartMs_)) - delivered_;
    if (owed <= 0) {
        return;
    }
    polling_ = true;
    // Clears the flag even when delivery throws; left set, it would stop every later poll.
    struct Reset {
        bool& flag;
        ~Reset() { flag = false; }
    } reset{polling_};
    deliver_(owed);
}

bool PageTicks::TakeTick() {
    if (!enabled_) {
        return false;
    }
    ++delivered_;
    // A sleep lasts for one tick only, so the trial must ask again after each.
    sleepTicks_ = 1;
    return true;
}

double PageTicks::NextDueMs() const {
    if (!enabled_ || wakeEvery_ > 1) {
        return -1.0;
    }
    // Started at 100 with 5 delivered and a sleep of 10, the next is due at 115.
    return phaseStartMs_ + static_cast<double>(delivered_ + sleepTicks_);
}

void PageClock::SetNow(double nowMs) {
    count_ = static_cast<int64_t>(std::llround(nowMs * 1000.0));
}

}  // namespace bl
