#pragma once

#include "Modules/Maintenance/MaintenanceTask.h"

#include <optional>
#include <set>
#include <string>
#include <vector>

// The ticked tasks as the maintenance screen stores them under
// "maintenance.selection": a list of raw values.
namespace duruzivoza::MaintenanceSelection {

inline constexpr const char* preferenceKey = "maintenance.selection";

// The stored form: each ticked task's raw value once, in ascending text order.
std::vector<std::string> stored(const std::set<MaintenanceTask>& ticked);

// The ticked tasks of a stored list: texts that name no task (exact match) are
// dropped, and so are repeats. When nothing is stored the default tasks are
// ticked; a stored empty list ticks none.
std::set<MaintenanceTask> ticked(const std::optional<std::vector<std::string>>& stored);

// The tasks ticked on first use.
std::set<MaintenanceTask> defaults();

} // namespace duruzivoza::MaintenanceSelection
