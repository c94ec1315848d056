#pragma once

#include "Modules/Maintenance/MaintenanceTask.h"

#include <array>
#include <span>
#include <string_view>

// Everything fixed about the maintenance tasks, in one place: what the screen
// shows for each task, the command steps of the tasks that run as the user,
// and the shell commands of the tasks that need the administrator.
namespace duruzivoza::MaintenanceTable {

struct TaskRow {
    MaintenanceTask task;
    std::string_view id;
    bool needsAdministrator;
    bool isSelectedByDefault;
    std::string_view titleKey;
    std::string_view summaryKey;
    std::string_view symbolName;
};

// In allCases() order.
inline constexpr std::array<TaskRow, 7> tasks{{
    {MaintenanceTask::dnsCache, "dns-cache", true, true, "maintenance.dns.title", "maintenance.dns.summary", "network"},
    {MaintenanceTask::launchServices, "launch-services", false, false, "maintenance.launch_services.title",
     "maintenance.launch_services.summary", "app.badge"},
    {MaintenanceTask::quickLook, "quick-look", false, true, "maintenance.quick_look.title",
     "maintenance.quick_look.summary", "eye"},
    {MaintenanceTask::brokenPreferences, "broken-preferences", false, true, "maintenance.preferences.title",
     "maintenance.preferences.summary", "doc.badge.gearshape"},
    {MaintenanceTask::networkStores, "network-stores", false, false, "maintenance.network_stores.title",
     "maintenance.network_stores.summary", "externaldrive.connected.to.line.below"},
    {MaintenanceTask::spotlightIndex, "spotlight-index", true, false, "maintenance.spotlight.title",
     "maintenance.spotlight.summary", "magnifyingglass"},
    {MaintenanceTask::fontCache, "font-cache", false, false, "maintenance.fonts.title", "maintenance.fonts.summary",
     "textformat"},
}};

// The tools, as absolute paths of the system they run on (the runner places
// them under its system root).
inline constexpr std::string_view osascript = "/usr/bin/osascript";
inline constexpr std::string_view launchServicesTool =
    "/System/Library/Frameworks/CoreServices.framework/Frameworks/LaunchServices.framework/Support/lsregister";
inline constexpr std::string_view quickLookTool = "/usr/bin/qlmanage";
inline constexpr std::string_view fontTool = "/usr/bin/atsutil";
inline constexpr std::string_view defaultsTool = "/usr/bin/defaults";

// One run of a tool: the executable and its arguments.
struct CommandStep {
    std::string_view executable;
    std::span<const std::string_view> arguments;
};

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

// A task of the administrator batch: its shell command, the marker the
// script prints when the command succeeded, and the programs the command
// names (all must exist for the task to be offered to the batch).
struct ElevatedCommand {
    MaintenanceTask task;
    std::string_view shellCommand;
    std::string_view marker;
    std::span<const std::string_view> programs;
};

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

} // namespace duruzivoza::MaintenanceTable
