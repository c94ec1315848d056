#pragma once

#include "Model/RawValue.h"

#include <array>
#include <string>
#include <string_view>
#include <type_traits>

namespace duruzivoza {

// The seven upkeep tasks of the maintenance screen. The declaration order is
// the order of allCases(): the order the screen lists them in and the order
// the runner takes them (administrator tasks first, in one batch). The raw
// value is the task's stable id, stored in the ticked selection.
enum class MaintenanceTask {
    dnsCache,
    launchServices,
    quickLook,
    brokenPreferences,
    networkStores,
    spotlightIndex,
    fontCache,
};

constexpr std::array<MaintenanceTask, 7> allCases(std::type_identity<MaintenanceTask>) {
    return {MaintenanceTask::dnsCache,          MaintenanceTask::launchServices, MaintenanceTask::quickLook,
            MaintenanceTask::brokenPreferences, MaintenanceTask::networkStores,  MaintenanceTask::spotlightIndex,
            MaintenanceTask::fontCache};
}

// The facts of each task live in one table (MaintenanceTable.h); these read it.
std::string_view rawValue(MaintenanceTask task);
inline std::string_view id(MaintenanceTask task) { return rawValue(task); }
bool needsAdministrator(MaintenanceTask task);
bool isSelectedByDefault(MaintenanceTask task);
std::string_view titleKey(MaintenanceTask task);
std::string_view summaryKey(MaintenanceTask task);
std::string_view symbolName(MaintenanceTask task);

// The looked-up texts (not the keys).
std::string title(MaintenanceTask task);
std::string summary(MaintenanceTask task);

} // namespace duruzivoza
