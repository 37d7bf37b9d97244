#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

namespace bl {

// The replay event table: four parallel arrays, one row per event item of a replay script.
struct ReplayTable {
    static constexpr int kCapacity = 100000;

    ReplayTable() { Clear(); }

    // Every Start begins with an empty table, so no row of an earlier, longer script is
    // replayed into a later trial.
    void Clear();

    std::vector<QByteArray> eventName;
    std::vector<float> eventValue;
    std::vector<int16_t> eventLabel;
    std::vector<int32_t> eventTick;
    int rowCount = 0;  // rows written by the last Start

    // eventTick of a row, 0 past the end of the table.
    int32_t TickAt(int row) const;

    // Whether a row carries a recorded tick count: only "scroll" and "query" rows do.
    bool IsTimed(int row) const;
    // The tick count of the first timed row at or after `row`, 0 if none follows. Valid once
    // FindResumeTicks has run over the rows loaded.
    int32_t NextTimedTick(int row) const;
    void FindResumeTicks();

  private:
    std::vector<int32_t> nextTimedTick_;  // per loaded row, and one past the last
};

}  // namespace bl
