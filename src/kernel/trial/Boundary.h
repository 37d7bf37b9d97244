#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace bl {

// A trial's boundary estimates, indices 0 to 999; every access is bounds-checked.
class EstimateTable {
  public:
    static constexpr int kSize = 1000;

    float At(int index) const;
    void Set(int index, float value);

  private:
    void Check(int index) const;
    std::array<float, kSize> entries_{};
};

enum class Feedback { Equal, Below, Above };

// Where the stimulus value lies against the set estimate: equal when their difference,
// rounded to single precision, is below 0.001 in magnitude.
Feedback BoundaryFeedback(float value, float estimate);

// After the count-th submission: the trial stops when count equals Nmaxblock or, from the
// third estimate on, when the spread of the last three (as their value texts show them) is
// strictly below delta.
bool StopRuleHolds(int16_t count, double nmaxblock, float delta, const EstimateTable& estimates);

// How a trial ended: the one vocabulary of the controllers, the run's messages, the
// simulation and the report.
enum class TrialEnd {
    Running,           // not ended yet
    NmaxblockReached,  // the Nmaxblock-th estimate was submitted
    Converged,         // the last three estimates lay closer together than delta
    ReplayRanOut,      // a passive trial's replay fired its last row
    ClosedEarly,       // the window closed before any of these: the log has no "end"
};

// After the count-th submission: Running, or how the stop rule ends the trial (Nmaxblock
// first, as the trials decide it).
TrialEnd EndAfterSubmission(int16_t count, double nmaxblock, float delta,
                            const EstimateTable& estimates);

// As the run's messages and the simulation's table say it: "Nmaxblock reached", "estimates
// converged", "replay ran out", "closed early, the log without an "end" line"; "" for Running.
const char* TrialEndText(TrialEnd end);
// As trials.csv says it: "nmaxblock", "stop_rule", "replay_ran_out", "closed_early".
const char* TrialEndKey(TrialEnd end);
// The end a key of TrialEndKey names; nullopt for any other text.
std::optional<TrialEnd> TrialEndOfKey(std::string_view key);

}  // namespace bl
