#pragma once

#include "Removal/PlannedAction.h"
#include "Removal/RemovalAttempt.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace duruzivoza {

// What became of one executable entry of a plan.
struct RemovalItemResult {
    std::string itemID;
    std::string title;
    PlannedAction action = PlannedAction::trash();
    // In the order they ran.
    std::vector<RemovalAttempt> attempts;

    const std::string& id() const { return itemID; }
    std::int64_t removedCount() const;
    std::int64_t skippedCount() const;
    std::int64_t failedCount() const;
    // The allocated bytes of the removed attempts' records.
    std::int64_t recordedBytes() const;
    // The Trash places of the removed attempts that have one, in order.
    std::vector<std::filesystem::path> trashURLs() const;

    friend bool operator==(const RemovalItemResult&, const RemovalItemResult&) = default;
};

} // namespace duruzivoza
