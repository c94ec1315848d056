// Choosing rows for removal: one by one, a group at a time, or by a routine.
#include "Removal/RemovalPlanner.h"
#include "Store/CleanerStore.h"

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

bool CleanerStore::canSelect(const CleanupItem& item) const {
    if (item.risk == RiskTier::info) {
        return false;
    }
    if (!duruzivoza::RemovalPlanner::action(item, std::nullopt).isExecutable()) {
        return false;
    }
    return item.risk != RiskTier::locked || unlockedItemIDs_.contains(item.id);
}

void CleanerStore::toggle(const CleanupItem& item) {
    if (selectedItemIDs_.erase(item.id) > 0) {
        emit selectedItemIDsChanged();
    } else if (canSelect(item)) {
        selectedItemIDs_.insert(item.id);
        emit selectedItemIDsChanged();
    }
}

void CleanerStore::unlock(const CleanupItem& item) {
    if (item.risk == RiskTier::locked && unlockedItemIDs_.insert(item.id).second) {
        emit unlockedItemIDsChanged();
    }
}

void CleanerStore::setSelection(bool isOn, const Group& group) {
    // One announcement for the whole group: a group of thousands of rows
    // would otherwise redraw every screen once per row.
    bool changed = false;
    for (const auto& item : group.items) {
        if (isOn) {
            changed = (canSelect(item) && selectedItemIDs_.insert(item.id).second) || changed;
        } else {
            changed = selectedItemIDs_.erase(item.id) > 0 || changed;
        }
    }
    if (changed) {
        emit selectedItemIDsChanged();
    }
}

std::set<std::string> CleanerStore::selectedGroupIDs(ResourceDimension dimension) const {
    std::set<std::string> ids;
    for (const auto& group : groups(dimension)) {
        if (std::any_of(group.items.begin(), group.items.end(),
                        [this](const CleanupItem& item) { return isSelected(item); })) {
            ids.insert(group.id);
        }
    }
    return ids;
}

void CleanerStore::applyRoutine(const std::set<std::string>& groupIDs, ResourceDimension dimension) {
    const auto listed = groups(dimension);
    if (listed.empty()) {
        return;
    }
    for (const auto& group : listed) {
        setSelection(false, group);
    }
    for (const auto& group : listed) {
        if (groupIDs.contains(group.id)) {
            setSelection(true, group);
        }
    }
}

std::vector<std::string> CleanerStore::routineGroupTitles(const std::set<std::string>& groupIDs,
                                                          ResourceDimension dimension) const {
    std::vector<std::string> titles;
    for (const auto& group : groups(dimension)) {
        if (groupIDs.contains(group.id)) {
            titles.push_back(group.title);
        }
    }
    return titles;
}

} // namespace deruzev
