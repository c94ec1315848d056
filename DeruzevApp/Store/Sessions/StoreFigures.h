#pragma once

#include "Measurement/VolumeReading.h"
#include "Model/CleanupItem.h"
#include "Model/EstimateTotal.h"
#include "Store/Sessions/CleanupPromise.h"
#include "Store/Sessions/ModuleGroup.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Sessions/ModuleSummary.h"
#include "Store/Sessions/SelectionCount.h"
#include "Store/Sessions/TabActivity.h"

#include <filesystem>
#include <vector>

namespace deruzev {

class ScanSession;
class SelectionSession;
class StartupSwitches;
class VolumeSession;

// The store's read-only figures: selected, waiting, blocked and other-volume
// bytes, groups and categories, summaries, promises and tab activity. Each
// is computed afresh from the sessions' fields on every call; a value of
// this type only looks at the sessions, and is made whenever one is needed.
class StoreFigures {
public:
    StoreFigures(const ScanSession& scan, const SelectionSession& selection, const VolumeSession& volume,
                 const StartupSwitches& startup)
        : scan_(scan), selection_(selection), volume_(volume), startup_(startup) {}

    // The groups of one application's rows in the uninstaller's row: rows
    // whose owner is exactly `owner`.
    std::vector<ModuleGroup> groups(const ModuleRow& module, const std::filesystem::path& owner) const;
    // The groups of one module's rows, in display order.
    std::vector<ModuleGroup> groups(const ModuleRow& module) const { return groupsOf(module.items, module); }
    // The groups of every row of a dimension, in display order.
    std::vector<ModuleGroup> groups(duruzivoza::ResourceDimension dimension) const;
    // Of a dimension's priced rows (those joining a dimension cleanup), the
    // four byte figures divide the actionable rows without overlap:
    // executable and selected, executable and not selected, not executable
    // (all three on the displayed volume), and on another volume.
    duruzivoza::EstimateTotal selectedBytes(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal unselectedBytes(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal unavailableBytes(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal otherVolumeBytes(duruzivoza::ResourceDimension dimension) const;
    int selectedCount(duruzivoza::ResourceDimension dimension) const;
    // The removable items of a dimension's priced rows on the displayed volume.
    std::vector<duruzivoza::CleanupItem> removableItems(duruzivoza::ResourceDimension dimension) const;
    // What removing all of them would free, each byte once.
    duruzivoza::EstimateTotal removableBytes(duruzivoza::ResourceDimension dimension) const;
    // The rows of a dimension that join its cleanup.
    std::vector<ModuleRow> pricedModules(duruzivoza::ResourceDimension dimension) const;
    // Rows no longer scanning.
    int answeredModuleCount() const;
    // The largest measured disk groups, biggest first; none for a limit below 1.
    std::vector<ModuleGroup> biggestCategories(int limit) const;
    // One row's selected, executable bytes on the displayed volume.
    duruzivoza::EstimateTotal selectedBytes(const ModuleRow& module) const;
    // Executable disk bytes on one volume, selected or not; rows without a
    // volume count on the boot volume.
    duruzivoza::EstimateTotal estimatedBytes(const duruzivoza::VolumeReading& volume) const;
    // Every actionable byte of the rows.
    static duruzivoza::EstimateTotal estimatedBytes(const std::vector<ModuleRow>& rows);
    ModuleSummary summary(const ModuleRow& module) const;
    CleanupPromise cleanupPromise(const std::vector<ModuleRow>& rows) const;
    CleanupPromise cleanupPromise(const std::vector<duruzivoza::CleanupItem>& items) const;
    // Selected actionable rows among the given ones.
    int selectedCount(const std::vector<duruzivoza::CleanupItem>& items) const;
    SelectionCount selectionCount(const std::vector<ModuleRow>& rows) const;
    TabActivity activity(const std::vector<ModuleRow>& rows) const;
    // The category list of the given rows: measured groups, then groups
    // announced by rows still scanning that no measured group holds yet.
    std::vector<CategoryEntry> categoryEntries(const std::vector<ModuleRow>& rows) const;

private:
    std::vector<ModuleGroup> groupsOf(const std::vector<duruzivoza::CleanupItem>& items, const ModuleRow& module) const;
    duruzivoza::EstimateTotal otherVolumeBytes(const std::vector<duruzivoza::CleanupItem>& items) const;
    bool isSelected(const duruzivoza::CleanupItem& item) const;
    bool isOnDisplayedVolume(const duruzivoza::CleanupItem& item) const;

    const ScanSession& scan_;
    const SelectionSession& selection_;
    const VolumeSession& volume_;
    const StartupSwitches& startup_;
};

} // namespace deruzev
