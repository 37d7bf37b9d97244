#include "kernel/trial/Boundary.h"

#include "kernel/common/RuntimeError.h"
#include "kernel/common/Text.h"
#include "kernel/trial/Stepping.h"

#include <cmath>

namespace bl {

void EstimateTable::Check(int index) const {
    if (index < 0 || index >= kSize) {
        throw RuntimeError(
            ErrorKind::SubscriptOutOfRange,
            Cat("boundary estimate ", index, " was asked for, but a trial holds estimates 0 to ",
                kSize - 1, " only (", kSize, " submissions without the stop rule holding)."));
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

Feedback BoundaryFeedback(float value, float estimate) {
    const auto difference = static_cast<float>(static_cast<double>(value) - estimate);
    if (std::fabs(static_cast<double>(difference)) < 0.001) {
        return Feedback::Equal;
    }
    return value < estimate ? Feedback::Below : Feedback::Above;
}

namespace {

// Hundredths of an estimate, as its value text shows it.
int64_t Hundredths(float estimate) {
    return std::llround(static_cast<double>(estimate) * 100.0);
}

}  // namespace

TrialEnd EndAfterSubmission(int16_t count, double nmaxblock, float delta,
                            const EstimateTable& estimates) {
    if (static_cast<double>(count) == nmaxblock) {
        return TrialEnd::NmaxblockReached;
    }
    return StopRuleHolds(count, nmaxblock, delta, estimates) ? TrialEnd::Converged
                                                             : TrialEnd::Running;
}

namespace {

// Each way a trial ends, as the run's messages say it and as trials.csv says it.
struct TrialEndWords {
    TrialEnd end;
    const char* text;
    const char* key;
};
constexpr TrialEndWords kTrialEndWords[] = {
    {TrialEnd::NmaxblockReached, "Nmaxblock reached", "nmaxblock"},
    {TrialEnd::Converged, "estimates converged", "stop_rule"},
    {TrialEnd::ReplayRanOut, "replay ran out", "replay_ran_out"},
    {TrialEnd::ClosedEarly, "closed early, the log without an \"end\" line", "closed_early"},
};

const TrialEndWords* WordsOf(TrialEnd end) {
    for (const TrialEndWords& words : kTrialEndWords) {
        if (words.end == end) {
            return &words;
        }
    }
    return nullptr;  // Running
}

}  // namespace

const char* TrialEndText(TrialEnd end) {
    const TrialEndWords* words = WordsOf(end);
    return words != nullptr ? words->text : "";
}

const char* TrialEndKey(TrialEnd end) {
    const TrialEndWords* words = WordsOf(end);
    return words != nullptr ? words->key : "";
}

std::optional<TrialEnd> TrialEndOfKey(std::string_view key) {
    for (const TrialEndWords& words : kTrialEndWords) {
        if (key == words.key) {
            return words.end;
        }
    }
    return std::nullopt;
}

bool StopRuleHolds(int16_t count, double nmaxblock, float delta, const EstimateTable& estimates) {
    bool converged = false;
    if (count >= 3) {
        const float a = estimates.At(count - 1);
        const float b = estimates.At(count - 2);
        const float c = estimates.At(count - 3);
        // Estimates come from wheel steps that are each rounded to single precision, so a
        // stepped 1.50 and 1.00 lie 0.4999995 apart: a spread taken in singles would count
        // estimates logged as 1.00, 1.50 and 1.25 as closer than a delta of 0.5. The spread is
        // therefore taken on the estimates as the log shows them, in hundredths, and delta to
        // a millionth, so that a spread equal to delta is never below it.
        const int64_t spread = Hundredths(Max3(a, b, c)) - Hundredths(Min3(a, b, c));
        const double deltaMillionths = static_cast<double>(delta) * 1.0e6;
        converged = deltaMillionths > 1.0e12 ||
                    static_cast<double>(spread * 10000) < std::round(deltaMillionths);
    }
    return static_cast<double>(count) == nmaxblock || converged;
}

}  // namespace bl
