/*
 * Decides how a submitted value compares with an estimate and when the series of estimates may
 * end, reading them from a fixed table whose every access is range checked.
 */
#include "trial/Boundary.h"

#include "trial/Functions.h"
#include "trial/RuntimeError.h"

#include <cmath>

namespace bl {

void EstimateTable::Check(int index) const {
    if (index < 0 || index >= kSize) {
        throw RuntimeError(ErrorKind::SubscriptOutOfRange,
                           QStringLiteral("boundary estimate %1 was asked for, but a trial holds "
                                          "estimates 0 to %2 only (%3 submissions without the "
                                          "stop rule holding).")
                               .arg(index)
                               .arg(kSize - 1)
                               .arg(kSize));
    }
}

float EstimateTable::At(int index) const {
    Check(index);
    return entries_[static_cast<std::size_t>(index)];
}

void EstimateTable::Set(int index, float value) {
    Check(index);
    entries_[static_cast<std::size_t>(index)] = value;
}

// The difference is rounded to single before the test, and anything under 0.001 either way is
// Equal: 0.5 against 0.5004 is Equal, 0.55 against 0.5 is Above.
Feedback BoundaryFeedback(float value, float estimate) {
    const auto difference = static_cast<float>(static_cast<double>(value) - estimate);
    if (std::fabs(static_cast<double>(difference)) < 0.001) {
        return Feedback::Equal;
    }
    return value < estimate ? Feedback::Below : Feedback::Above;
}

// Looks at the newest three of count estimates, so a count of 3 reads indices 2, 1 and 0. With
// 1.00, 1.10 and 1.20 the spread of 0.2 meets a delta of 0.25 but not 0.15.
bool StopRuleHolds(int16_t count, double nmaxblock, float delta, const EstimateTable& estimates) {
    bool converged = false;
    if (count >= 3) {
        const float a = estimates.At(count - 1);
        const float b = estimates.At(count - 2);
        const float c = estimates.At(count - 3);
        const float spread = Max3(a, b, c) - Min3(a, b, c);
        converged = spread < delta;
    }
    return static_cast<double>(count) == nmaxblock || converged;
}

}  // namespace bl
