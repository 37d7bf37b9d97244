#pragma once

#include <cstdint>

namespace bl {

// A monotonic counter behind a trial clock. The default one is the steady clock, counting
// nanoseconds; tests and simulated runs pass their own.
class Counter {
  public:
    virtual ~Counter() = default;
    virtual int64_t Frequency() = 0;  // counts per second
    virtual int64_t Count() = 0;
};

// The steady clock of the system, in nanoseconds.
Counter& SteadyCounter();

// The trial clock: whole milliseconds since the trial's Start, the times of its log lines.
class TrialClock {
  public:
    // `counter` nullptr: the steady clock. The caller keeps ownership.
    explicit TrialClock(Counter* counter = nullptr);

    void Start();

    // Milliseconds since the last Start, rounded first to 0.0001 ms and then to a whole
    // millisecond, both ties to even. Throws a division-by-zero error before any Start and
    // an overflow error past 2^31 - 1 ms.
    int32_t ElapsedMs() const;

  private:
    Counter* counter_;
    int64_t frequency_ = 0;  // 0 until Start
    int64_t startCount_ = 0;
};

// The conversion ElapsedMs applies to a count difference and a frequency.
int32_t MsFromCounts(int64_t difference, int64_t frequency);

}  // namespace bl
