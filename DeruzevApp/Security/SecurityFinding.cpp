/*
 * Takes the first item's reason as the candidate and stops at the first item that differs; an item
 * without a reason counts as different.
 */
#include "Security/SecurityFinding.h"

namespace deruzev {

std::optional<std::string> SecurityFinding::sharedLimitation(const std::vector<duruzivoza::CleanupItem>& items) {
    if (items.size() < 2) {
        return std::nullopt;
    }
    const auto first = items.front().method.notRemovableReason();
    if (!first) {
        return std::nullopt;
    }
    for (const auto& item : items) {
        if (item.method.notRemovableReason() != first) {
            return std::nullopt;
        }
    }
    return first;
}

} // namespace deruzev
