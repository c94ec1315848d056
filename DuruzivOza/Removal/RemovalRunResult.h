#pragma once

#include "Measurement/VolumeGain.h"
#include "Removal/RemovalItemResult.h"

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <vector>

namespace duruzivoza {

// What a removal run did: one result per executable entry of the plan, in
// plan order (skipped entries of the plan are not part of it), the free-space
// gain of every volume the plan touched, and when it finished.
struct RemovalRunResult {
    std::vector<RemovalItemResult> items;
    std::vector<VolumeGain> gains;
    std::chrono::system_clock::time_point finishedAt;

    // The only gain when exactly one volume was measured.
    std::optional<VolumeGain> singleGain() const;
    std::int64_t removedCount() const;
    std::int64_t skippedCount() const;
    std::int64_t failedCount() const;
    std::int64_t recordedBytes() const;
    std::vector<std::filesystem::path> trashURLs() const;
    // An item moved to the Trash has at least one removed attempt.
    bool movedAnythingToTheTrash() const;
    // An item removed by calls has at least one removed attempt.
    bool removedAnythingThroughACall() const;
    // Something left the disk for good: an item deleted or removed by calls
    // has at least one removed attempt. A run that failed, or only moved
    // things to the Trash (which keeps them on the same disk), freed nothing,
    // whatever the free space did meanwhile.
    bool freedAnything() const;

    friend bool operator==(const RemovalRunResult&, const RemovalRunResult&) = default;
};

} // namespace duruzivoza
