/*
 * Sweeps the event rows backwards once, so that the replay can look up the next recorded tick
 * count from a row directly, without searching.
 */
#include "core/passive/ReplayTable.h"

namespace bl {

void ReplayTable::Clear() {
    rows_.clear();
    nextTimedTick_.assign(1, 0);
}

void ReplayTable::Finish() {
    nextTimedTick_.assign(rows_.size() + 1, 0);
    // Ticks 5, none, 9 become 5, 9, 9, 0.
    for (std::size_t r = rows_.size(); r-- > 0;) {
        nextTimedTick_[r] = rows_[r].IsTimed() ? rows_[r].tick : nextTimedTick_[r + 1];
    }
}

int32_t ReplayTable::TickAt(int row) const {
    if (row < 0 || row >= rowCount()) {
        return 0;
    }
    return Row(row).tick;
}

int32_t ReplayTable::NextTimedTick(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= nextTimedTick_.size()) {
        return 0;
    }
    return nextTimedTick_[static_cast<std::size_t>(row)];
}

}  // namespace bl
