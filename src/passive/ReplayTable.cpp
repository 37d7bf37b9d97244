/*
 * Resets the replay table's parallel columns to kCapacity blank rows and reads ticks from it.
 */
#include "passive/ReplayTable.h"

namespace bl {

void ReplayTable::Clear() {
    const auto size = static_cast<std::size_t>(kCapacity);
    eventName.assign(size, QByteArray());
    eventValue.assign(size, 0.0f);
    eventLabel.assign(size, 0);
    eventTick.assign(size, 0);
    rowCount = 0;
}

// Checked against kCapacity, not rowCount: an unfilled row reads 0 after Clear, as does a row out
// of range.
int32_t ReplayTable::TickAt(int row) const {
    if (row < 0 || row >= kCapacity) {
        return 0;
    }
    return eventTick[static_cast<std::size_t>(row)];
}

}  // namespace bl
