#pragma once

#include "Modules/Maintenance/MaintenanceTask.h"

#include <array>
#include <span>
#include <string_view>

// Everything fixed about the maintenance tasks, in one place: what the screen
// shows for each task, and the shape of a table of the tools that carry
// them out.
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

// One run of a tool: the executable and its arguments.
struct CommandStep {
    std::string_view executable;
    std::span<const std::string_view> arguments;
};

// A task of the administrator batch: its shell command, the marker the
// script prints when the command succeeded, and the programs the command
// names (all must exist for the task to be offered to the batch).
struct ElevatedCommand {
    MaintenanceTask task;
    std::string_view shellCommand;
    std::string_view marker;
    std::span<const std::string_view> programs;
};

// The tools that carry out the tasks where they are the system's own: the
// command steps of a task run as the user (empty for the administrator tasks
// and the broken-preferences task), the script tool that runs the
// administrator batch, and a batch command of each administrator task. This
// system has no such tools: a runner without a table runs the tasks' Linux
// counterparts, or reports them unavailable.
struct ToolTable {
    std::string_view scriptTool;
    std::span<const CommandStep> (*steps)(MaintenanceTask) = nullptr;
    const ElevatedCommand* (*elevatedCommand)(MaintenanceTask) = nullptr;
};

} // namespace duruzivoza::MaintenanceTable
