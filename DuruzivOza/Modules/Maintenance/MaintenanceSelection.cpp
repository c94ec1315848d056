/*
 * Converts between the set of ticked tasks and its stored list of raw values, falling back to the
 * default tasks only when no list was stored.
 */
#include "Modules/Maintenance/MaintenanceSelection.h"

#include <algorithm>

namespace duruzivoza::MaintenanceSelection {

std::vector<std::string> stored(const std::set<MaintenanceTask>& ticked) {
    std::vector<std::string> values;
    values.reserve(ticked.size());
    for (MaintenanceTask task : ticked) {
        values.emplace_back(rawValue(task));
    }
    // The set iterates in declaration order, which would put "dns-cache" before
    // "broken-preferences"; sorting makes the list independent of the enum's order.
    std::sort(values.begin(), values.end());
    return values;
}

std::set<MaintenanceTask> ticked(const std::optional<std::vector<std::string>>& stored) {
    if (!stored) {
        return defaults();
    }
    std::set<MaintenanceTask> tasks;
    for (const auto& value : *stored) {
        if (auto task = fromRawValue<MaintenanceTask>(value)) {
            tasks.insert(*task);
        }
    }
    return tasks;
}

std::set<MaintenanceTask> defaults() {
    std::set<MaintenanceTask> tasks;
    for (MaintenanceTask task : allCases<MaintenanceTask>()) {
        if (isSelectedByDefault(task)) {
            tasks.insert(task);
        }
    }
    return tasks;
}

} // namespace duruzivoza::MaintenanceSelection
