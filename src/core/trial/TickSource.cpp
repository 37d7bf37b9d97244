/*
 * Delivers millisecond ticks by comparing a clock with the number of ticks already handed out, so
 * a late wake-up loses none. Enabling starts a phase and Arm sets the timer for the next due tick.
 * The timer calls Wake, which calls Poll to deliver what is owed and then arms again. With a
 * replaced clock no timer runs, and Poll has to be called from outside.
 */
#include "core/trial/TickSource.h"

#include "core/trial/TrialEnvironment.h"

#include <QSocketNotifier>

#include <algorithm>
#include <chrono>
#include <ctime>

#ifdef Q_OS_LINUX
#include <sys/timerfd.h>
#include <unistd.h>
#endif

namespace bl {

namespace {

constexpr int64_t kTickNs = 1'000'000;

int64_t MonotonicNs() {
#ifdef Q_OS_LINUX
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);  // the clock the timerfd counts on
    return static_cast<int64_t>(now.tv_sec) * 1'000'000'000 + now.tv_nsec;
#else
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
#endif
}

}  // namespace

TickSource::TickSource(QObject* parent) : QObject(parent), clock_(MonotonicNs) {
#ifdef Q_OS_LINUX
    timerFd_ = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
#endif
    fallback_.setTimerType(Qt::PreciseTimer);
    fallback_.setInterval(1);
    connect(&fallback_, &QTimer::timeout, this, &TickSource::Wake);
}

TickSource::~TickSource() {
    // The notifier watches the descriptor, so it goes before the descriptor is closed.
    notifier_.reset();
#ifdef Q_OS_LINUX
    if (timerFd_ >= 0) {
        ::close(timerFd_);
    }
#endif
}

void ConnectTickSource(TickSource& source, const TrialEnvironment& environment,
                       std::function<void()> tick) {
    source.SetHandler(std::move(tick));
    if (environment.tickClock) {
        source.SetClock(environment.tickClock);
    } else if (environment.clockCounter != nullptr) {
        // Enabled on a clock fixed at 0, the source never owes a tick, however often Poll runs.
        source.SetClock([] { return int64_t{0}; });
    }
}

void TickSource::SetClock(Clock clock) {
    clock_ = std::move(clock);
    // Nothing sets this back to true, so from here on Arm only ever disarms.
    ownClock_ = false;
    fallback_.stop();
    SetEnabled(enabled_);
}

void TickSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        // A repeated disable still reaches Arm, which is how SetClock clears the timer of a source
        // that is off. A repeated enable leaves the running phase as it is.
        if (!enabled) {
            Arm();  // disarms
        }
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        phaseStart_ = clock_();
        delivered_ = 0;
        sleepTicks_ = wakeEvery_;
        lastDeliveryNs_ = -1;
        intendedGapTicks_ = wakeEvery_;
    }
    Arm();
}

void TickSource::SetWakeEvery(int64_t ticks) {
    wakeEvery_ = std::max<int64_t>(1, ticks);
    sleepTicks_ = wakeEvery_;
    intendedGapTicks_ = wakeEvery_;
    if (!polling_) {
        Arm();
    }
}

void TickSource::SleepFor(int64_t ticks) {
    sleepTicks_ = std::max<int64_t>(1, ticks);
    intendedGapTicks_ = sleepTicks_;
    if (!polling_) {
        Arm();
    }
}

void TickSource::Wake() {
#ifdef Q_OS_LINUX
    if (timerFd_ >= 0) {
        uint64_t expirations = 0;
        // Reading clears the expiration, or the notifier would fire again at once. The count is
        // dropped because Poll works out the owed ticks from the clock.
        [[maybe_unused]] const ssize_t n = ::read(timerFd_, &expirations, sizeof expirations);
    }
#endif
    ++wakeUps_;
    // A SleepFor lasts for one sleep. The reset comes before Poll so that a handler calling
    // SleepFor there sets the length that Arm uses below.
    sleepTicks_ = wakeEvery_;
    Poll();
    Arm();
}

void TickSource::Arm() {
    const bool run = enabled_ && ownClock_;
    if (timerFd_ >= 0) {
#ifdef Q_OS_LINUX
        if (run && !notifier_) {
            // Made when first needed: a source on a test clock never waits on the timer.
            notifier_ = std::make_unique<QSocketNotifier>(timerFd_, QSocketNotifier::Read);
            connect(notifier_.get(), &QSocketNotifier::activated, this, &TickSource::Wake);
        }
        // Left at zero, this disarms the timer.
        itimerspec when{};
        if (run) {
            // Counted from the phase start, so late wake-ups do not add up: with 5 ticks delivered
            // and a sleep of 3, the deadline is 8 ms after the start.
            const int64_t due = phaseStart_ + (delivered_ + sleepTicks_) * kTickNs;
            when.it_value.tv_sec = static_cast<time_t>(due / 1'000'000'000);
            when.it_value.tv_nsec = static_cast<long>(due % 1'000'000'000);
        }
        ::timerfd_settime(timerFd_, TFD_TIMER_ABSTIME, &when, nullptr);
#endif
    } else if (run && !fallback_.isActive()) {
        fallback_.start();
    } else if (!run) {
        fallback_.stop();
    }
}

void TickSource::Poll() {
    // A handler may call Poll itself. Without the polling_ check that inner call would deliver the
    // remaining ticks and the loop below would deliver them again.
    if (!enabled_ || polling_) {
        return;
    }
    polling_ = true;
    const int64_t now = clock_();
    // Whole ticks only: 7.9 ms into the phase with 4 delivered, 7 - 4 = 3 are owed and the 0.9 ms
    // waits for a later poll.
    const int64_t owed = (now - phaseStart_) / kTickNs - delivered_;
    if (owed > 0) {
        // A stall is the wait beyond the one intended: a replay that sleeps until its next
        // row is due waits that long on purpose.
        if (lastDeliveryNs_ >= 0) {
            // After SleepFor(5) this is 4 ms, so a delivery 9 ms after the last one records a gap
            // of 5 ms.
            const int64_t intended = (intendedGapTicks_ - 1) * kTickNs;
            longestGapNs_ = std::max(longestGapNs_, now - lastDeliveryNs_ - intended);
        }
        lastDeliveryNs_ = now;
        // Reset before the handlers run, so that a SleepFor made by one of them stays in force for
        // the next gap.
        intendedGapTicks_ = wakeEvery_;
    }
    if (owed > 0 && countHandler_) {
        delivered_ += owed;
        total_ += owed;
        countHandler_(owed);
        polling_ = false;
        return;
    }
    // Checking enabled_ on each pass lets a handler stop the remaining owed ticks by disabling the
    // source.
    for (int64_t i = 0; i < owed && enabled_; ++i) {
        ++delivered_;
        ++total_;
        if (handler_) {
            handler_();
        }
    }
    polling_ = false;
}

}  // namespace bl
