#include "Removal/RemovalRunResult.h"

#include "Support/SaturatingSum.h"

#include <algorithm>

namespace duruzivoza {

std::optional<VolumeGain> RemovalRunResult::singleGain() const {
    if (gains.size() == 1) {
        return gains.front();
    }
    return std::nullopt;
}

std::int64_t RemovalRunResult::removedCount() const {
    std::int64_t total = 0;
    for (const auto& item : items) {
        total += item.removedCount();
    }
    return total;
}

std::int64_t RemovalRunResult::skippedCount() const {
    std::int64_t total = 0;
    for (const auto& item : items) {
        total += item.skippedCount();
    }
    return total;
}

std::int64_t RemovalRunResult::failedCount() const {
    std::int64_t total = 0;
    for (const auto& item : items) {
        total += item.failedCount();
    }
    return total;
}

std::int64_t RemovalRunResult::recordedBytes() const {
    std::int64_t total = 0;
    for (const auto& item : items) {
        total = saturatingAdd(total, item.recordedBytes());
    }
    return total;
}

std::vector<std::filesystem::path> RemovalRunResult::trashURLs() const {
    std::vector<std::filesystem::path> urls;
    for (const auto& item : items) {
        auto more = item.trashURLs();
        urls.insert(urls.end(), more.begin(), more.end());
    }
    return urls;
}

bool RemovalRunResult::movedAnythingToTheTrash() const {
    return std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.action.kind() == PlannedAction::Kind::trash && item.removedCount() > 0;
    });
}

bool RemovalRunResult::removedAnythingThroughACall() const {
    return std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.action.kind() == PlannedAction::Kind::run && item.removedCount() > 0;
    });
}

bool RemovalRunResult::freedAnything() const {
    return std::any_of(items.begin(), items.end(), [](const auto& item) {
        return item.action.kind() != PlannedAction::Kind::trash && item.removedCount() > 0;
    });
}

} // namespace duruzivoza
