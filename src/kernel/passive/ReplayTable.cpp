/*
 * Holds a replay's rows and works out where the replay picks up after each pause. Rows are
 * cleared, appended and then finished, which fills a look-ahead of timed rows that the resume rule
 * reads. ReplayShownAt walks the finished table once, moving a clock and a tick count together and
 * jumping both at the subject's recorded actions.
 */
#include "kernel/passive/ReplayTable.h"

#include <algorithm>

namespace bl {

void ReplayTable::Clear() {
    rows_.clear();
    nextTimedTick_.assign(1, 0);
}

void ReplayTable::Finish() {
    // The extra last slot stays 0, so row r can read slot r + 1, and a boundary in the last row
    // can look past itself. Filled backwards, timed 50, boundary, timed 90 gives 50, 90, 90, 0.
    nextTimedTick_.assign(rows_.size() + 1, 0);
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

int32_t ReplayTable::ResumeTickAfter(int row) const {
    if (row < 0 || row >= rowCount()) {
        return 0;
    }
    if (Row(row).kind == EventKind::Boundary) {
        return NextTimedTick(row + 1);
    }
    // ("continue" is a passive log's line: in a replay script it is of no known kind too.)
    const ReplayRow* next = row + 1 < rowCount() ? &Row(row + 1) : nullptr;
    // An unknown row has no recorded tick to head for, so the look-ahead passes over it to the
    // next timed row. "submit" and "end" rows instead give their own tick field.
    const bool unknownNext = next != nullptr && !next->IsTimed() &&
                             next->kind != EventKind::Boundary && next->kind != EventKind::Submit &&
                             next->kind != EventKind::End;
    return unknownNext ? NextTimedTick(row + 1) : TickAt(row + 1);
}

std::vector<std::optional<int64_t>> ReplayShownAt(const ReplayTable& table,
                                                  const std::vector<int64_t>& continueMs,
                                                  const std::vector<int64_t>& submitMs) {
    std::vector<std::optional<int64_t>> shown(static_cast<std::size_t>(table.rowCount()));
    int64_t now = 0;   // ms on the trial's clock
    int64_t tick = 0;  // the trial's tick count
    std::size_t continues = 0;
    std::size_t submits = 0;
    for (int r = 0; r < table.rowCount(); ++r) {
        const ReplayRow& row = table.Row(r);
        // The next tick, or later the one at which the row is due.
        ++now;
        ++tick;
        // A row whose tick has already passed is not skipped: it fires on this next tick, so two
        // rows never share a tick.
        if (row.tick > tick) {
            now += row.tick - tick;
            tick = row.tick;
        }
        shown[static_cast<std::size_t>(r)] = now;
        if (row.kind == EventKind::Query || row.kind == EventKind::Boundary) {
            const std::vector<int64_t>& anchors =
                row.kind == EventKind::Query ? continueMs : submitMs;
            std::size_t& used = row.kind == EventKind::Query ? continues : submits;
            if (used >= anchors.size()) {
                break;  // the subject never went on from here
            }
            // The maximum keeps the clock from running backwards when the recorded action is
            // earlier than the row's own time.
            now = std::max(now, anchors[used++]);
            // If the next row is at tick 500, the count restarts at 490; the loop steps to 491,
            // then adds 9, so that row shows 10 ms after the anchor.
            tick = static_cast<int64_t>(table.ResumeTickAfter(r)) - kReplayResumeDelayTicks;
        }
    }
    return shown;
}

}  // namespace bl
