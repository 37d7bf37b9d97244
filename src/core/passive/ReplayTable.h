#pragma once

#include "core/logs/LogFormat.h"

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace bl {

// One event item of a replay script, as the replay fires it.
struct ReplayRow {
    QByteArray name;  // as written: "scroll", "query", "boundary", "submit", "end", or else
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

  private:
    std::vector<ReplayRow> rows_;
    std::vector<int32_t> nextTimedTick_;  // per row, and one past the last
};

}  // namespace bl
