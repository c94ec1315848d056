// Choosing rows for removal: one by one, a group at a time, or by a routine.
#include "Store/Sessions/SelectionSession.h"

#include "Removal/RemovalPlanner.h"
#include "Store/Sessions/Announce.h"

#include <algorithm>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::ResourceDimension;
using duruzivoza::RiskTier;

SelectionSession::SelectionSession(GroupsOf groups, QObject* parent) : QObject(parent), groups_(std::move(groups)) {}

SelectionSession::~SelectionSession() = default;

bool SelectionSession::canSelect(const CleanupItem& item) const {
    if (!duruzivoza::RemovalPlanner::isRemovable(item)) {
        return false;
    }
    return item.risk != RiskTier::locked || unlockedItemIDs_.contains(item.id);
}

void SelectionSession::toggle(const CleanupItem& item) {
    if (selectedItemIDs_.erase(item.id) > 0) {
        emit selectedItemIDsChanged();
    } else if (canSelect(item)) {
        selectedItemIDs_.insert(item.id);
        emit selectedItemIDsChanged();
    }
}

void SelectionSession::unlock(const CleanupItem& item) {
    if (item.risk == RiskTier::locked && unlockedItemIDs_.insert(item.id).second) {
        emit unlockedItemIDsChanged();
    }
}

void SelectionSession::setSelection(bool isOn, const ModuleGroup& group) {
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

std::set<std::string> SelectionSession::selectedGroupIDs(ResourceDimension dimension) const {
    std::set<std::string> ids;
    for (const auto& group : groups_(dimension)) {
        if (std::any_of(group.items.begin(), group.items.end(),
                        [this](const CleanupItem& item) { return isSelected(item); })) {
            ids.insert(group.id);
        }
    }
    return ids;
}

void SelectionSession::applyRoutine(const std::set<std::string>& groupIDs, ResourceDimension dimension) {
    const auto listed = groups_(dimension);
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

std::vector<std::string> SelectionSession::routineGroupTitles(const std::set<std::string>& groupIDs,
                                                              ResourceDimension dimension) const {
    std::vector<std::string> titles;
    for (const auto& group : groups_(dimension)) {
        if (groupIDs.contains(group.id)) {
            titles.push_back(group.title);
        }
    }
    return titles;
}

void SelectionSession::forget(const std::unordered_set<std::string>& listedIDs) {
    auto selected = selectedItemIDs_;
    auto unlocked = unlockedItemIDs_;
    for (const auto& id : listedIDs) {
        selected.erase(id);
        unlocked.erase(id);
    }
    announce(*this, selectedItemIDs_, std::move(selected), &SelectionSession::selectedItemIDsChanged);
    announce(*this, unlockedItemIDs_, std::move(unlocked), &SelectionSession::unlockedItemIDsChanged);
}

void SelectionSession::adopt(const ModuleRow& row, const std::unordered_set<std::string>& keptIDs, bool preselects) {
    for (const auto& item : row.items) {
        if (!keptIDs.contains(item.id)) {
            selectedItemIDs_.erase(item.id);
        }
    }
    for (const auto& item : row.items) {
        if (preselects && !keptIDs.contains(item.id) && item.risk == RiskTier::on &&
            duruzivoza::RemovalPlanner::isRemovable(item)) {
            selectedItemIDs_.insert(item.id);
        }
    }
    emit selectedItemIDsChanged();
}

void SelectionSession::deselect(const std::set<std::string>& itemIDs) {
    bool changed = false;
    for (const auto& id : itemIDs) {
        changed = selectedItemIDs_.erase(id) > 0 || changed;
    }
    if (changed) {
        emit selectedItemIDsChanged();
    }
}

void SelectionSession::setSelectedItemIDsForTesting(std::unordered_set<std::string> ids) {
    announce(*this, selectedItemIDs_, std::move(ids), &SelectionSession::selectedItemIDsChanged);
}

void SelectionSession::setUnlockedItemIDsForTesting(std::unordered_set<std::string> ids) {
    announce(*this, unlockedItemIDs_, std::move(ids), &SelectionSession::unlockedItemIDsChanged);
}

} // namespace deruzev

#include "moc_SelectionSession.cpp"
