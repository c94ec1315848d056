// The store's read-only figures: selected, waiting, blocked and other-volume
// bytes, groups and categories, summaries, promises and tab activity.
#include "Store/Sessions/StoreFigures.h"

#include "Model/CleanupGroups.h"
#include "Removal/RemovalPlanner.h"
#include "Store/Security/SecuritySummary.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Sessions/VolumeSession.h"

#include <algorithm>
#include <unordered_set>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::EstimateTotal;
using duruzivoza::ResourceDimension;

namespace {

bool isActionable(const CleanupItem& item) { return item.risk != duruzivoza::RiskTier::info; }

// What removing all of `items` is expected to free, each byte once, as the
// removal plan counts it: a row whose places all lie inside another row's
// place goes with that row and adds nothing of its own, a row only partly
// inside another's has no figure of its own (the total becomes a lower
// bound), and bytes freed only together with other rows count when those
// rows are among `items`. Every figure the screens show for a set of rows
// comes from here, so the overview, the cleanup bar, the panel and the
// review agree about one selection.
EstimateTotal countedOnce(const std::vector<CleanupItem>& items) {
    std::unordered_set<std::string> ids;
    EstimateTotal total = EstimateTotal::zero();
    for (const auto& item : items) {
        ids.insert(item.id);
        if (!isActionable(item)) {
            total.add(item.displayedEstimateBytes(), item.isPartialMeasurement);
        }
    }
    const auto plan = duruzivoza::RemovalPlanner::plan(items, ids, {}, std::nullopt, {});
    for (const auto& entry : plan.entries) {
        if (!entry.isCovered()) {
            total.add(entry.displayedEstimateBytes(), entry.isPartialMeasurement);
        }
    }
    return total;
}

int sortIndex(const std::string& groupID) {
    return duruzivoza::CleanupGroups::sortIndex(groupID.empty() ? std::nullopt
                                                                : std::optional<std::string_view>(groupID));
}

void sortByGroupOrder(std::vector<ModuleGroup>& groups) {
    std::stable_sort(groups.begin(), groups.end(),
                     [](const auto& a, const auto& b) { return sortIndex(a.id) < sortIndex(b.id); });
}

} // namespace

bool StoreFigures::isSelected(const CleanupItem& item) const { return selection_.isSelected(item); }

bool StoreFigures::isOnDisplayedVolume(const CleanupItem& item) const { return volume_.isOnDisplayedVolume(item); }

// Groups.

std::vector<ModuleGroup> StoreFigures::groupsOf(const std::vector<CleanupItem>& items, const ModuleRow& module) const {
    std::vector<ModuleGroup> groups;
    for (const auto& item : items) {
        const std::string id = item.groupID.value_or(std::string());
        auto found = std::find_if(groups.begin(), groups.end(), [&](const ModuleGroup& g) { return g.id == id; });
        if (found == groups.end()) {
            ModuleGroup group;
            group.id = id;
            group.moduleID = module.id;
            group.title = duruzivoza::CleanupGroups::title(item.groupID);
            groups.push_back(std::move(group));
            found = std::prev(groups.end());
        }
        found->items.push_back(item);
    }
    for (auto& group : groups) {
        std::vector<CleanupItem> actionable;
        std::vector<CleanupItem> selected;
        for (const auto& item : group.items) {
            if (isActionable(item)) {
                actionable.push_back(item);
            }
            if (duruzivoza::RemovalPlanner::isRemovable(item) && isSelected(item) && isOnDisplayedVolume(item)) {
                selected.push_back(item);
            }
        }
        group.totalBytes = countedOnce(actionable);
        group.selectedBytes = countedOnce(selected);
    }
    sortByGroupOrder(groups);
    return groups;
}

std::vector<ModuleGroup> StoreFigures::groups(const ModuleRow& module, const std::filesystem::path& owner) const {
    std::vector<CleanupItem> owned;
    for (const auto& item : module.items) {
        if (item.owner && item.owner->string() == owner.string()) {
            owned.push_back(item);
        }
    }
    return groupsOf(owned, module);
}

std::vector<ModuleGroup> StoreFigures::groups(ResourceDimension dimension) const {
    std::vector<ModuleGroup> all;
    for (const auto& row : scan_.modules(dimension)) {
        auto groups = groupsOf(row.items, row);
        all.insert(all.end(), std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end()));
    }
    sortByGroupOrder(all);
    return all;
}

// Dimension figures.

std::vector<ModuleRow> StoreFigures::pricedModules(ResourceDimension dimension) const {
    auto rows = scan_.modules(dimension);
    std::erase_if(rows, [](const ModuleRow& row) { return !row.joinsDimensionCleanup; });
    return rows;
}

std::vector<CleanupItem> StoreFigures::removableItems(ResourceDimension dimension) const {
    std::vector<CleanupItem> kept;
    for (const auto& module : pricedModules(dimension)) {
        for (auto& item : module.removableItems()) {
            if (isOnDisplayedVolume(item)) {
                kept.push_back(std::move(item));
            }
        }
    }
    return kept;
}

EstimateTotal StoreFigures::removableBytes(ResourceDimension dimension) const {
    return countedOnce(removableItems(dimension));
}

EstimateTotal StoreFigures::selectedBytes(ResourceDimension dimension) const {
    auto items = removableItems(dimension);
    std::erase_if(items, [this](const CleanupItem& item) { return !isSelected(item); });
    return countedOnce(items);
}

EstimateTotal StoreFigures::unselectedBytes(ResourceDimension dimension) const {
    // What the removable rows hold beyond the selection's figure: a row
    // left out whose place lies inside a selected row's is already counted
    // there, and is not counted again as waiting.
    const auto items = removableItems(dimension);
    std::vector<CleanupItem> selected;
    bool anyUnselected = false;
    for (const auto& item : items) {
        if (isSelected(item)) {
            selected.push_back(item);
        } else {
            anyUnselected = true;
        }
    }
    if (!anyUnselected) {
        return EstimateTotal::zero();
    }
    const auto all = countedOnce(items);
    const auto chosen = countedOnce(selected);
    EstimateTotal rest;
    rest.bytes = std::max<std::int64_t>(0, all.bytes - chosen.bytes);
    rest.isLowerBound = all.isLowerBound;
    return rest;
}

int StoreFigures::selectedCount(ResourceDimension dimension) const {
    const auto items = removableItems(dimension);
    return static_cast<int>(
        std::count_if(items.begin(), items.end(), [this](const CleanupItem& item) { return isSelected(item); }));
}

EstimateTotal StoreFigures::unavailableBytes(ResourceDimension dimension) const {
    std::vector<CleanupItem> kept;
    for (const auto& module : pricedModules(dimension)) {
        for (auto& item : module.actionableItems()) {
            if (isOnDisplayedVolume(item) && !duruzivoza::RemovalPlanner::isRemovable(item)) {
                kept.push_back(std::move(item));
            }
        }
    }
    return duruzivoza::estimateTotal(kept);
}

EstimateTotal StoreFigures::otherVolumeBytes(const std::vector<CleanupItem>& items) const {
    std::vector<CleanupItem> kept;
    for (const auto& item : items) {
        if (!isOnDisplayedVolume(item)) {
            kept.push_back(item);
        }
    }
    return countedOnce(kept);
}

EstimateTotal StoreFigures::otherVolumeBytes(ResourceDimension dimension) const {
    std::vector<CleanupItem> actionable;
    for (const auto& module : pricedModules(dimension)) {
        auto items = module.actionableItems();
        actionable.insert(actionable.end(), std::make_move_iterator(items.begin()),
                          std::make_move_iterator(items.end()));
    }
    return otherVolumeBytes(actionable);
}

// ModuleRow figures.

EstimateTotal StoreFigures::selectedBytes(const ModuleRow& module) const {
    auto items = module.removableItems();
    std::erase_if(items, [this](const CleanupItem& item) { return !isSelected(item) || !isOnDisplayedVolume(item); });
    return countedOnce(items);
}

EstimateTotal StoreFigures::estimatedBytes(const std::vector<ModuleRow>& rows) {
    std::vector<CleanupItem> items;
    for (const auto& row : rows) {
        auto actionable = row.actionableItems();
        items.insert(items.end(), std::make_move_iterator(actionable.begin()),
                     std::make_move_iterator(actionable.end()));
    }
    return countedOnce(items);
}

EstimateTotal StoreFigures::estimatedBytes(const duruzivoza::VolumeReading& volume) const {
    std::vector<CleanupItem> kept;
    for (const auto& module : pricedModules(ResourceDimension::disk)) {
        for (auto& item : module.removableItems()) {
            if (item.volumeURL ? item.volumeURL->string() == volume.url.string() : volume.isBoot) {
                kept.push_back(std::move(item));
            }
        }
    }
    return countedOnce(kept);
}

int StoreFigures::answeredModuleCount() const {
    return static_cast<int>(std::count_if(scan_.modules().begin(), scan_.modules().end(), [](const ModuleRow& row) {
        return row.state.kind() != ModuleState::Kind::scanning;
    }));
}

// Categories.

std::vector<CategoryEntry> StoreFigures::categoryEntries(const std::vector<ModuleRow>& rows) const {
    std::vector<ModuleGroup> measured;
    for (const auto& row : rows) {
        auto groups = groupsOf(row.items, row);
        measured.insert(measured.end(), std::make_move_iterator(groups.begin()), std::make_move_iterator(groups.end()));
    }
    sortByGroupOrder(measured);
    std::set<std::string> measuredIDs;
    for (const auto& group : measured) {
        measuredIDs.insert(group.id);
    }
    std::vector<CategoryEntry> entries;
    for (auto& group : measured) {
        entries.push_back(CategoryEntry{std::move(group)});
    }
    for (const auto& row : rows) {
        if (row.state.kind() != ModuleState::Kind::scanning) {
            continue;
        }
        for (const auto& id : row.plannedGroupIDs) {
            if (!measuredIDs.contains(id)) {
                entries.push_back(CategoryEntry{CategoryEntry::Pending{id}});
            }
        }
    }
    std::stable_sort(entries.begin(), entries.end(), [](const CategoryEntry& a, const CategoryEntry& b) {
        const int left = sortIndex(a.id());
        const int right = sortIndex(b.id());
        return left != right ? left < right : a.id() < b.id();
    });
    return entries;
}

std::vector<ModuleGroup> StoreFigures::biggestCategories(int limit) const {
    if (limit <= 0) {
        return {};
    }
    std::vector<ModuleGroup> groups;
    for (auto& entry : categoryEntries(scan_.modules(ResourceDimension::disk))) {
        if (auto* group = std::get_if<ModuleGroup>(&entry.value); group && group->totalBytes.bytes > 0) {
            groups.push_back(std::move(*group));
        }
    }
    std::stable_sort(groups.begin(), groups.end(), [](const ModuleGroup& a, const ModuleGroup& b) {
        return a.totalBytes.bytes > b.totalBytes.bytes;
    });
    if (groups.size() > static_cast<std::size_t>(limit)) {
        groups.resize(static_cast<std::size_t>(limit));
    }
    return groups;
}

// Summaries, promises and counts.

ModuleSummary StoreFigures::summary(const ModuleRow& module) const {
    if (module.state.kind() != ModuleState::Kind::ready) {
        return {ModuleSummary::Unmeasured{}};
    }
    if (module.dimension == ResourceDimension::disk || module.dimension == ResourceDimension::memory) {
        return {ModuleSummary::Bytes{selectedBytes(module), estimatedBytes(std::vector<ModuleRow>{module}),
                                     otherVolumeBytes(module.actionableItems())}};
    }
    if (module.dimension == ResourceDimension::startup) {
        return {ModuleSummary::Counts{startup_.startupSummary(module).figures()}};
    }
    if (module.dimension == ResourceDimension::security && module.id == "security") {
        return {ModuleSummary::Counts{SecuritySummary(module.counts).figures()}};
    }
    return {ModuleSummary::NoFigures{}};
}

CleanupPromise StoreFigures::cleanupPromise(const std::vector<CleanupItem>& items) const {
    std::vector<CleanupItem> here;
    std::vector<CleanupItem> elsewhere;
    for (const auto& item : items) {
        if (duruzivoza::RemovalPlanner::isRemovable(item) && isSelected(item)) {
            (isOnDisplayedVolume(item) ? here : elsewhere).push_back(item);
        }
    }
    if (here.empty() && elsewhere.empty()) {
        if (selectedCount(items) > 0) {
            return {CleanupPromise::NothingExecutable{}};
        }
        return {CleanupPromise::NothingSelected{}};
    }
    if (elsewhere.empty()) {
        return {CleanupPromise::Here{countedOnce(here)}};
    }
    if (here.empty()) {
        return {CleanupPromise::Elsewhere{countedOnce(elsewhere)}};
    }
    return {CleanupPromise::Split{countedOnce(here), countedOnce(elsewhere)}};
}

CleanupPromise StoreFigures::cleanupPromise(const std::vector<ModuleRow>& rows) const {
    std::vector<CleanupItem> items;
    for (const auto& row : rows) {
        items.insert(items.end(), row.items.begin(), row.items.end());
    }
    return cleanupPromise(items);
}

int StoreFigures::selectedCount(const std::vector<CleanupItem>& items) const {
    return static_cast<int>(std::count_if(items.begin(), items.end(), [this](const CleanupItem& item) {
        return isActionable(item) && isSelected(item);
    }));
}

SelectionCount StoreFigures::selectionCount(const std::vector<ModuleRow>& rows) const {
    SelectionCount count;
    for (const auto& row : rows) {
        count.selected += selectedCount(row.items);
        count.listed += static_cast<int>(row.items.size());
    }
    return count;
}

TabActivity StoreFigures::activity(const std::vector<ModuleRow>& rows) const {
    for (const auto& row : rows) {
        if (scan_.remeasuringModuleIDs().contains(row.id) || scan_.measuringModuleIDs().contains(row.id)) {
            return {TabActivity::Scanning{row.title}};
        }
    }
    if (std::any_of(rows.begin(), rows.end(),
                    [this](const ModuleRow& row) { return scan_.queuedModuleIDs().contains(row.id); })) {
        return {TabActivity::Queued{}};
    }
    if (scan_.isScanning() && std::any_of(rows.begin(), rows.end(), [](const ModuleRow& row) {
            return row.state.kind() == ModuleState::Kind::scanning;
        })) {
        return {TabActivity::Queued{}};
    }
    std::optional<ScanSession::Clock::time_point> latest;
    for (const auto& row : rows) {
        if (row.measuredAt && (!latest || *row.measuredAt > *latest)) {
            latest = row.measuredAt;
        }
    }
    if (latest) {
        return {TabActivity::Measured{*latest}};
    }
    return {TabActivity::NotScannedYet{}};
}

} // namespace deruzev
