#include "core/passive/ReplayTable.h"

namespace bl {

void ReplayTable::Clear() {
    const auto size = static_cast<std::size_t>(kCapacity);
    eventName.assign(size, QByteArray());
    eventValue.assign(size, 0.0f);
    eventLabel.assign(size, 0);
    eventTick.assign(size, 0);
    rowCount = 0;
    nextTimedTick_.assign(1, 0);
}

int32_t ReplayTable::TickAt(int row) const {
    if (row < 0 || row >= kCapacity) {
        return 0;
    }
    return eventTick[static_cast<std::size_t>(row)];
}

bool ReplayTable::IsTimed(int row) const {
    if (row < 0 || row >= rowCount) {
        return false;
    }
    const QByteArray& name = eventName[static_cast<std::size_t>(row)];
    return name == "scroll" || name == "query";
}

void ReplayTable::FindResumeTicks() {
    nextTimedTick_.assign(static_cast<std::size_t>(rowCount) + 1, 0);
    for (int row = rowCount - 1; row >= 0; --row) {
        const auto r = static_cast<std::size_t>(row);
        nextTimedTick_[r] = IsTimed(row) ? eventTick[r] : nextTimedTick_[r + 1];
    }
}

int32_t ReplayTable::NextTimedTick(int row) const {
    if (row < 0 || static_cast<std::size_t>(row) >= nextTimedTick_.size()) {
        return 0;
    }
    return nextTimedTick_[static_cast<std::size_t>(row)];
}

}  // namespace bl
