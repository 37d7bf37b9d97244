#pragma once

#include <cstdint>

namespace bl {

// The port through which a trial's rules take their ticks (one a millisecond): the host runs
// a timer that calls the trial once a tick owed, and the trial tells it when it needs them.
// On the desktop a timerfd or the event loop's timer; in a simulation a clock of its own; in
// a browser the page's animation frames.
class TickScheduler {
  public:
    virtual ~TickScheduler() = default;

    // Ticks start (a new phase that owes nothing for the time before) or stop at once.
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool isEnabled() const = 0;
    // Delivers every tick owed up to now: a trial about to log a tick count calls it first,
    // so that the count is that of this moment.
    virtual void Poll() = 0;
    // Nothing needs the next `ticks` - 1 ticks on time: the host may sleep until the
    // `ticks`-th is due, and delivers those before it when it wakes.
    virtual void SleepFor(int64_t ticks) = 0;
    // Where nothing needs a tick on time (an active trial only counts them), the host may
    // wake only every `ticks` ticks; 1 is every tick.
    virtual void SetWakeEvery(int64_t ticks) = 0;
};

}  // namespace bl
