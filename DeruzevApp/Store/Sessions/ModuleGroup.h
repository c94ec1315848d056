#pragma once

#include "Model/CleanupItem.h"
#include "Model/EstimateTotal.h"

#include <string>
#include <variant>
#include <vector>

namespace deruzev {

// One group of a module's rows as a screen lists it.
struct ModuleGroup {
    // The rows' group id; empty for rows without one.
    std::string id;
    std::string moduleID;
    std::string title;
    // Every row of the group in the module's order, notes included.
    std::vector<duruzivoza::CleanupItem> items;
    // The actionable rows.
    duruzivoza::EstimateTotal totalBytes;
    // The executable rows that are selected and on the displayed volume.
    duruzivoza::EstimateTotal selectedBytes;
};

// One line of the category list: a measured group, or a group a module
// still scanning announced.
struct CategoryEntry {
    struct Pending {
        std::string id;
    };
    std::variant<ModuleGroup, Pending> value;

    const std::string& id() const {
        return std::holds_alternative<ModuleGroup>(value) ? std::get<ModuleGroup>(value).id
                                                          : std::get<Pending>(value).id;
    }
};

} // namespace deruzev
