#pragma once

#include <cstdint>

// The trial clock: whole milliseconds since the trial's StartClock, on a monotonic counter.
namespace bl::timer {

// The counter behind the clock. The default one is the steady clock, counting nanoseconds.
class Counter {
  public:
    virtual ~Counter() = default;
    virtual int64_t Frequency() = 0;  // counts per second
    virtual int64_t Count() = 0;
};

// Replaces the counter (tests); nullptr restores the steady clock. The caller keeps ownership.
void SetCounter(Counter* counter);

void StartClock();

// Milliseconds since the last StartClock, rounded first to 0.0001 ms and then to a whole
// millisecond, both ties to even. Throws a division-by-zero error before any StartClock and
// an overflow error past 2^31 - 1 ms.
int32_t ElapsedMs();

// The conversion ElapsedMs applies to a count difference and a frequency.
int32_t MsFromCounts(int64_t difference, int64_t frequency);

}  // namespace bl::timer
