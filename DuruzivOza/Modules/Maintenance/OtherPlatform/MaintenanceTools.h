#pragma once

#include "Modules/Maintenance/BrokenPreferences.h"
#include "Modules/Maintenance/MaintenanceTable.h"

#include <array>
#include <span>
#include <string_view>

// The other platform's tools for the maintenance tasks: the command steps of
// the tasks that run as the user, and the shell commands of the tasks that
// need the administrator, run as one script; and its preference folder.
namespace duruzivoza::MaintenanceTools {

using MaintenanceTable::CommandStep;
using MaintenanceTable::ElevatedCommand;

// The tools, as absolute paths of the system they run on (the runner places
// them under its system root).
inline constexpr std::string_view osascript = "/usr/bin/osascript";
inline constexpr std::string_view launchServicesTool =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister";
inline constexpr std::string_view quickLookTool = "/usr/bin/qlmanage";
inline constexpr std::string_view fontTool = "/usr/bin/atsutil";
inline constexpr std::string_view defaultsTool = "/usr/bin/defaults";

inline constexpr std::array<std::string_view, 1> lsregisterCollect{"-gc"};
inline constexpr std::array<std::string_view, 4> lsregisterRebuild{"-r", "-f", "-apps", "u,l,s"};
inline constexpr std::array<std::string_view, 1> qlmanageReset{"-r"};
inline constexpr std::array<std::string_view, 2> qlmanageResetCache{"-r", "cache"};
inline constexpr std::array<std::string_view, 5> defaultsWriteNetworkStores{
    "write", "com.apple.desktopservices", "DSDontWriteNetworkStores", "-bool", "true"};
inline constexpr std::array<std::string_view, 2> atsutilRemoveUser{"databases", "-removeUser"};

inline constexpr std::array<CommandStep, 2> launchServicesSteps{{
    {launchServicesTool, lsregisterCollect},
    {launchServicesTool, lsregisterRebuild},
}};
inline constexpr std::array<CommandStep, 2> quickLookSteps{{
    {quickLookTool, qlmanageReset},
    {quickLookTool, qlmanageResetCache},
}};
inline constexpr std::array<CommandStep, 1> networkStoresSteps{{{defaultsTool, defaultsWriteNetworkStores}}};
inline constexpr std::array<CommandStep, 1> fontCacheSteps{{{fontTool, atsutilRemoveUser}}};

// The command steps of a task that runs as the user; empty for the others
// (the administrator tasks and the broken-preferences task).
constexpr std::span<const CommandStep> steps(MaintenanceTask task) {
    switch (task) {
    case MaintenanceTask::launchServices:
        return launchServicesSteps;
    case MaintenanceTask::quickLook:
        return quickLookSteps;
    case MaintenanceTask::networkStores:
        return networkStoresSteps;
    case MaintenanceTask::fontCache:
        return fontCacheSteps;
    default:
        return {};
    }
}

inline constexpr std::array<std::string_view, 2> dnsCachePrograms{"/usr/bin/dscacheutil", "/usr/bin/killall"};
inline constexpr std::array<std::string_view, 1> spotlightPrograms{"/usr/bin/mdutil"};

inline constexpr std::array<ElevatedCommand, 2> elevatedCommands{{
    {MaintenanceTask::dnsCache, "/usr/bin/dscacheutil -flushcache && /usr/bin/killall -HUP mDNSResponder", "dns-cache",
     dnsCachePrograms},
    {MaintenanceTask::spotlightIndex, "/usr/bin/mdutil -E / > /dev/null", "spotlight-index", spotlightPrograms},
}};

constexpr const ElevatedCommand* elevatedCommand(MaintenanceTask task) {
    for (const auto& command : elevatedCommands) {
        if (command.task == task) {
            return &command;
        }
    }
    return nullptr;
}

// The user's preference folder and the prefix of the system's own files.
inline PreferenceFolder preferenceFolder() { return {"Library/Preferences", "com.apple.", nullptr}; }

// The table a maintenance runner takes.
constexpr MaintenanceTable::ToolTable table() { return {osascript, &steps, &elevatedCommand}; }

} // namespace duruzivoza::MaintenanceTools
