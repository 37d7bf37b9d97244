#pragma once

#include <QObject>
#include <QTimer>

#include <cstdint>
#include <functional>

namespace bl {

// The tick timer of a trial window. While enabled it delivers one tick per elapsed
// millisecond of the monotonic clock: a timer that is late delivers the ticks it owes, one
// handler call each, so recorded tick counts keep pace with real time whatever the load.
// A handler that disables the source stops the ticks at once; enabling it again starts a new
// phase that owes nothing for the time it was off.
class TickSource : public QObject {
    Q_OBJECT

  public:
    using Clock = std::function<int64_t()>;  // milliseconds, monotonic

    explicit TickSource(QObject* parent = nullptr);

    void SetHandler(std::function<void()> handler) { handler_ = std::move(handler); }
    // Replaces the clock (tests); the source then runs no timer of its own and ticks only
    // through Poll().
    void SetClock(Clock clock);

    void SetEnabled(bool enabled);
    bool isEnabled() const { return enabled_; }

    // Delivers every tick owed up to now. The timer calls it; tests call it by hand.
    void Poll();

  private:
    QTimer timer_;
    Clock clock_;
    bool ownClock_ = true;
    bool enabled_ = false;
    int64_t phaseStart_ = 0;
    int64_t delivered_ = 0;
    std::function<void()> handler_;
};

}  // namespace bl
