#pragma once

#include "kernel/logs/LogFormat.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace bl {

// After a replayed answer or boundary the replay goes on this many ticks after the subject
// resumes it, however long the subject took.
inline constexpr int32_t kReplayResumeDelayTicks = 10;

// One event item of a replay script, as the replay fires it.
struct ReplayRow {
    std::string name;  // as written: "scroll", "query", "boundary", "submit", "end", or else
    EventKind kind = EventKind::Other;  // of the name
    float value = 0.0f;                 // "scroll" and "query" rows
    int16_t label = 0;                  // "query" rows: 0 green, any other red
    int32_t tick = 0;                   // "scroll" and "query" rows: the recorded tick count

    // Only "scroll" and "query" rows carry a recorded tick count.
    bool IsTimed() const { return bl::IsTimed(kind); }
};

// The replay event table: one row per event item of a replay script, sized by the script.
class ReplayTable {
  public:
    // A replay script holds at most this many event items.
    static constexpr int kCapacity = 100000;

    // Every Start begins with an empty table.
    void Clear();
    void Append(ReplayRow row) { rows_.push_back(std::move(row)); }
    // Once every row is in: finds where the replay resumes after each row.
    void Finish();

    int rowCount() const { return static_cast<int>(rows_.size()); }
    const ReplayRow& Row(int row) const { return rows_[static_cast<std::size_t>(row)]; }
    // The recorded tick count of a row, 0 for a row without one and past the end.
    int32_t TickAt(int row) const;
    // The tick count of the first timed row at or after `row`, 0 if none follows.
    int32_t NextTimedTick(int row) const;
    // Where the replay heads once the subject has acted on `row` (Continue after a "query",
    // Submit after a "boundary"): the recorded tick of the next row; after a boundary, or when
    // the next row is of no known kind, that of the next row that carries a tick count. The
    // replay resumes kReplayResumeDelayTicks ticks before it.
    int32_t ResumeTickAfter(int row) const;

  private:
    std::vector<ReplayRow> rows_;
    std::vector<int32_t> nextTimedTick_;  // per row, and one past the last
};

// When the passive subject saw each row of the replay, in milliseconds of the passive trial's
// clock (from its Start), worked out as the trial paces the replay: one tick a millisecond from
// Start, each row at its tick count, at most one a tick; after the k-th "query" row the replay
// waits for the k-th Continue (`continueMs`), after the k-th "boundary" row for the k-th Submit
// (`submitMs`), and resumes there as ResumeTickAfter says. A row the trial never reached (it
// ended, or an anchor is missing) has none.
std::vector<std::optional<int64_t>> ReplayShownAt(const ReplayTable& table,
                                                  const std::vector<int64_t>& continueMs,
                                                  const std::vector<int64_t>& submitMs);

}  // namespace bl
