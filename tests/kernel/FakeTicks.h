#pragma once

#include "kernel/trial/TickScheduler.h"

#include <cstdint>

namespace bl::test {

// Ticks that come only when a test delivers them: the scheduler's requests are recorded.
class FakeTicks : public TickScheduler {
  public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool isEnabled() const override { return enabled_; }
    void Poll() override { ++polls; }
    void SleepFor(int64_t ticks) override { lastSleep = ticks; }
    void SetWakeEvery(int64_t ticks) override { wakeEvery = ticks; }

    int polls = 0;
    int64_t lastSleep = 0;
    int64_t wakeEvery = 1;

  private:
    bool enabled_ = false;
};

}  // namespace bl::test
