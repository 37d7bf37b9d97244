#include "core/trial/TickSource.h"

#include <QElapsedTimer>

namespace bl {

TickSource::TickSource(QObject* parent) : QObject(parent) {
    timer_.setTimerType(Qt::PreciseTimer);
    timer_.setInterval(1);
    connect(&timer_, &QTimer::timeout, this, &TickSource::Poll);
    clock_ = [] {
        static QElapsedTimer monotonic = [] {
            QElapsedTimer t;
            t.start();
            return t;
        }();
        return monotonic.elapsed();
    };
}

void TickSource::SetClock(Clock clock) {
    clock_ = std::move(clock);
    ownClock_ = false;
    timer_.stop();
}

void TickSource::SetEnabled(bool enabled) {
    if (enabled == enabled_) {
        return;
    }
    enabled_ = enabled;
    if (enabled) {
        phaseStart_ = clock_();
        delivered_ = 0;
        if (ownClock_) {
            timer_.start();
        }
    } else {
        timer_.stop();
    }
}

void TickSource::Poll() {
    if (!enabled_) {
        return;
    }
    const int64_t owed = clock_() - phaseStart_ - delivered_;
    for (int64_t i = 0; i < owed && enabled_; ++i) {
        ++delivered_;
        if (handler_) {
            handler_();
        }
    }
}

}  // namespace bl
