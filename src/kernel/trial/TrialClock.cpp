/*
 * Measures a trial's elapsed time as whole milliseconds from a counter that the caller may supply.
 * Start records the counter's frequency and reading, and each later query converts the difference
 * from that reading. The conversion rounds in two stages and throws rather than return a time that
 * does not fit 32 bits.
 */
#include "kernel/trial/TrialClock.h"

#include "kernel/common/Decimal.h"
#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"

#include <chrono>
#include <cmath>

namespace bl {

namespace {

class Steady : public Counter {
  public:
    // Must match Count, which reports nanoseconds.
    int64_t Frequency() override { return 1'000'000'000; }
    int64_t Count() override {
        return std::chrono::duration_cast<std::chrono::nanoseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
};

}  // namespace

Counter& SteadyCounter() {
    static Steady steady;  // stateless: one serves every clock
    return steady;
}

// The pointer is kept, so a counter passed in has to outlive the clock.
TrialClock::TrialClock(Counter* counter) : counter_(counter ? counter : &SteadyCounter()) {}

void TrialClock::Start() {
    frequency_ = counter_->Frequency();
    startCount_ = counter_->Count();
}

int32_t TrialClock::ElapsedMs() const {
    return MsFromCounts(counter_->Count() - startCount_, frequency_);
}

int32_t MsFromCounts(int64_t difference, int64_t frequency) {
    // A frequency of 0 marks a clock not yet started, as the field begins at 0.
    if (frequency == 0) {
        throw RuntimeError(ErrorKind::DivisionByZero,
                           "the trial clock was read before it was started.");
    }
    const double ms = static_cast<double>(difference) / static_cast<double>(frequency) * 1000.0;
    // Ten-thousandths of a millisecond first, then whole milliseconds, both ties to even.
    const double tenThousandths = std::nearbyint(ms * 10000.0);
    // Written as a negation so that NaN fails too. The bound keeps the value exact in a double and
    // within int64_t for the cast below.
    if (!(std::fabs(tenThousandths) < 9.0e15)) {
        throw RuntimeError(ErrorKind::Overflow, Cat("the trial clock reads ",
                                                    PrintDecimal(ms, DecimalNotation::Fixed, 0),
                                                    " ms, more than it can count."));
    }
    const auto fixed = static_cast<int64_t>(tenThousandths);
    int64_t whole = fixed / 10000;
    int64_t rest = fixed % 10000;
    // Division truncates toward zero, so negatives are shifted to a floor: -12345 gives -1 and
    // -2345, then -2 and 7655, which rounds to -1.
    if (rest < 0) {
        rest += 10000;
        whole -= 1;
    }
    // The first rounding can create a tie: 2.50004 ms becomes 25000 and ends as 2, not 3, whereas
    // 3.5 ms goes to 4.
    if (rest > 5000 || (rest == 5000 && (whole % 2 != 0))) {
        whole += 1;
    }
    if (whole > 2147483647LL || whole < -2147483648LL) {
        throw RuntimeError(ErrorKind::Overflow,
                           Cat("the trial clock reads ", whole,
                               " ms, more than 2147483647 ms (about 24.8 days) since the trial "
                               "started."));
    }
    return static_cast<int32_t>(whole);
}

}  // namespace bl
