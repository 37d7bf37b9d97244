#pragma once

#include "kernel/trial/TickScheduler.h"

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>
#include <memory>

class QSocketNotifier;

namespace bl {

// The tick timer of a trial window. While enabled it delivers one tick per elapsed
// millisecond since it was enabled, counted in nanoseconds of the monotonic clock; a wake-up
// that comes late delivers the ticks it owes, one handler call each, so tick counts keep pace
// with real time whatever the load. It sleeps until the next tick is due (on Linux a timerfd
// armed with the absolute deadline), or longer when told that nothing is due before then.
// A handler that disables the source stops the ticks at once; enabling it again starts a new
// phase that owes nothing for the time it was off. The desktop's TickScheduler.
class TickSource : public QObject, public TickScheduler {
    Q_OBJECT

  public:
    using Clock = std::function<int64_t()>;  // nanoseconds, monotonic

    explicit TickSource(QObject* parent = nullptr);
    ~TickSource() override;

    void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // For a handler that only counts: told once per poll how many ticks were owed (at least
    // 1), in place of one call a tick.
    void SetCountHandler(std::function<void(int64_t ticks)> handler) {
        countHandler_ = std::move(handler);
    }
    // Replaces the clock (tests); the source then runs no timer of its own and ticks only
    // through Poll().
    void SetClock(Clock clock);

    void SetEnabled(bool enabled) override;
    bool isEnabled() const override { return enabled_; }

    // Delivers every tick owed up to now. The timer calls it; a handler about to log a tick
    // count calls it first, so that the count is that of this moment.
    void Poll() override;
    // Nothing needs the next `ticks` - 1 ticks on time: the source sleeps until the `ticks`-th
    // is due, and delivers those before it when it wakes.
    void SleepFor(int64_t ticks) override;

    // How often the source wakes by itself: every tick (1, the default), or, where nothing
    // needs a tick on time (an active trial only counts them, and every handler that logs a
    // count polls first), every `ticks` ticks: the source then sleeps while nothing happens.
    void SetWakeEvery(int64_t ticks) override;
    // The times the source has woken by itself, for the benchmark's wake-up count.
    int64_t wakeUps() const { return wakeUps_; }

    // For the timing report: the ticks delivered in all, and the longest stall between two
    // ticks delivered within one enabled phase, in milliseconds of the source's clock: the
    // wait beyond the one intended (a SleepFor of n ticks intends a wait of n ticks).
    int64_t ticksDelivered() const { return total_; }
    // When the current phase began, in nanoseconds of the monotonic clock.
    int64_t phaseStartNs() const { return phaseStart_; }
    double longestGapMs() const { return static_cast<double>(longestGapNs_) / 1e6; }

  private:
    void Wake();
    void Arm();

    Clock clock_;
    bool ownClock_ = true;
    bool enabled_ = false;
    bool polling_ = false;
    int64_t phaseStart_ = 0;  // ns
    int64_t delivered_ = 0;
    int64_t sleepTicks_ = 1;
    int64_t total_ = 0;
    int64_t lastDeliveryNs_ = -1;  // -1: none yet in this phase
    int64_t longestGapNs_ = 0;
    int64_t intendedGapTicks_ = 1;  // the sleep in force since the last delivery
    int64_t wakeEvery_ = 1;
    int64_t wakeUps_ = 0;
    std::function<void()> handler_;
    std::function<void(int64_t)> countHandler_;
    int timerFd_ = -1;
    std::unique_ptr<QSocketNotifier> notifier_;
    QTimer fallback_;  // where there is no timerfd
};

struct TrialEnvironment;

// A trial controller's own tick source, set up from its environment: `tick` for each tick, on
// the environment's tick clock (TrialEnvironment::tickClock).
void ConnectTickSource(TickSource& source, const TrialEnvironment& environment,
                       std::function<void()> tick);

}  // namespace bl
