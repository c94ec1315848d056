#pragma once

#include "Store/Sessions/CleanerStore.h"
#include "Store/Sessions/ModuleGroup.h"

#include <optional>
#include <variant>
#include <vector>

namespace deruzev {

// What an application's column shows of the uninstaller's result for it:
// the groups the user can select from with their notes, nothing removable
// (with notes, and whether leftovers of removed applications exist), or
// that the module is still measuring. A value, made afresh on every use.
struct ApplicationColumn {
    struct Rows {
        std::vector<CleanerStore::Group> groups;
        std::vector<duruzivoza::CleanupItem> notes;
    };
    struct NothingRemovable {
        std::vector<duruzivoza::CleanupItem> notes;
        bool hasLeftovers = false;
    };
    struct Measuring {};

    std::variant<Rows, NothingRemovable, Measuring> value;

    bool isMeasuring() const { return std::holds_alternative<Measuring>(value); }
    const Rows* rows() const { return std::get_if<Rows>(&value); }
    const NothingRemovable* nothingRemovable() const { return std::get_if<NothingRemovable>(&value); }

    // The column of `groups` (the module's groups, or those of one
    // application) as `module` stands: measuring unless it is ready.
    static ApplicationColumn make(const CleanerStore::Module* module, const std::vector<CleanerStore::Group>& groups);
    // The groups that are neither leftovers nor notes, in order.
    static std::vector<CleanerStore::Group> ownGroups(const std::vector<CleanerStore::Group>& groups);
};

} // namespace deruzev
