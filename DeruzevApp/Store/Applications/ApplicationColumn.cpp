#include "Store/Applications/ApplicationColumn.h"

#include "Modules/Uninstaller/UninstallerCatalogue.h"
#include "Store/Sessions/ModuleRow.h"

#include <algorithm>
#include <iterator>

namespace deruzev {
namespace {

constexpr std::string_view leftoversGroup = duruzivoza::UninstallGroup::leftovers;
constexpr std::string_view notesGroup = duruzivoza::UninstallGroup::notes;
constexpr std::string_view cachesNote = "uninstall.note.caches";

bool isRemovable(const CleanerStore::Group& group) {
    return std::ranges::any_of(
        group.items, [](const duruzivoza::CleanupItem& item) { return item.risk != duruzivoza::RiskTier::info; });
}

} // namespace

std::vector<CleanerStore::Group> ApplicationColumn::ownGroups(const std::vector<CleanerStore::Group>& groups) {
    std::vector<CleanerStore::Group> own;
    for (const auto& group : groups) {
        if (group.id != leftoversGroup && group.id != notesGroup) {
            own.push_back(group);
        }
    }
    return own;
}

ApplicationColumn ApplicationColumn::make(const CleanerStore::Module* module,
                                          const std::vector<CleanerStore::Group>& groups) {
    if (module == nullptr || module->state.kind() != ModuleState::Kind::ready) {
        return {Measuring{}};
    }
    std::vector<CleanerStore::Group> removable;
    std::vector<duruzivoza::CleanupItem> notes;
    for (auto& group : ownGroups(groups)) {
        if (isRemovable(group)) {
            removable.push_back(std::move(group));
        } else {
            notes.insert(notes.end(), group.items.begin(), group.items.end());
        }
    }
    for (const auto& group : groups) {
        if (group.id == notesGroup) {
            std::ranges::copy_if(group.items, std::back_inserter(notes),
                                 [](const duruzivoza::CleanupItem& item) { return item.id == cachesNote; });
        }
    }
    if (!removable.empty()) {
        return {Rows{std::move(removable), std::move(notes)}};
    }
    const bool hasLeftovers = std::ranges::any_of(
        groups, [](const CleanerStore::Group& group) { return group.id == leftoversGroup && !group.items.empty(); });
    return {NothingRemovable{std::move(notes), hasLeftovers}};
}

} // namespace deruzev
