#pragma once

#include "Modules/Cache/CommandRunning.h"
#include "Modules/Maintenance/BrokenPreferences.h"
#include "Modules/Maintenance/MaintenanceOutcome.h"
#include "Modules/Maintenance/MaintenanceTask.h"

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <stop_token>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace duruzivoza {

// Carries out the ticked maintenance tasks, one after another on the caller's
// thread. The tasks that need the administrator run first, together in one
// privileged script (so authorisation is asked at most once per run); every
// other task is one or two runs of a system tool, except the broken
// preferences, which go to the Trash. Each task ends with exactly one outcome,
// whatever fails.
//
// The tools are looked for under the system root ("/" on a live system).
// Before a task starts, every program it would run must exist there; when one
// does not, the task is skipped as unavailable and nothing of it runs.
class MaintenanceRunner {
public:
    // Moves one file to the Trash; throws on failure.
    using Trashing = std::function<void(const std::filesystem::path&)>;
    using SettingReader = std::function<bool()>;
    using ToolCheck = std::function<bool(const std::filesystem::path&)>;
    using Starting = std::function<void(MaintenanceTask)>;
    using Finished = std::function<void(MaintenanceTask, const MaintenanceOutcome&)>;

    MaintenanceRunner(std::shared_ptr<const CommandRunning> commands, BrokenPreferences preferences,
                      Trashing trash = liveTrash(), SettingReader readsNetworkStoresSetting = networkStoresAreOff,
                      std::filesystem::path systemRoot = "/", ToolCheck toolExists = isExecutableFile);

    // Runs each chosen task once, in allCases() order with the administrator
    // tasks first: `starting` for every administrator task, their batch, then
    // `finished` for each of them; then for each other task `starting`, the
    // task, `finished`. Returns when all have finished; never throws on
    // account of a task. Once `stop` fires, a running program is killed and
    // every program still to come fails at once (its task reports failed).
    void run(const std::vector<MaintenanceTask>& tasks, const Starting& starting, const Finished& finished,
             std::stop_token stop = {}) const;

    // The administrator batch of tasks whose programs exist: one script run
    // through the system's script tool; the outcomes in the batch's order.
    std::vector<std::pair<MaintenanceTask, MaintenanceOutcome>> runElevated(const std::vector<MaintenanceTask>& tasks,
                                                                            std::stop_token stop = {}) const;

    // The AppleScript that runs the batch's shell commands with administrator
    // privileges, each printing its task's marker when it succeeded.
    static std::string elevatedScript(const std::vector<MaintenanceTask>& tasks);

    // Whether the desktop services already leave network volumes clean. There
    // is no such setting on this system: always false.
    static bool networkStoresAreOff();

    // The live Trash.
    static Trashing liveTrash();

    // A regular file (links followed) with an execute permission bit.
    static bool isExecutableFile(const std::filesystem::path& path);

    // A tool's path under the system root.
    std::filesystem::path tool(std::string_view absolutePath) const;

private:
    MaintenanceOutcome run(MaintenanceTask task, std::stop_token stop) const;
    MaintenanceOutcome runAll(MaintenanceTask task, std::stop_token stop) const;
    MaintenanceOutcome removeBrokenPreferences() const;
    // The first program of the task that does not exist, if any.
    std::optional<std::filesystem::path> missingProgram(MaintenanceTask task) const;

    std::shared_ptr<const CommandRunning> commands_;
    BrokenPreferences preferences_;
    Trashing trash_;
    SettingReader readsNetworkStoresSetting_;
    std::filesystem::path systemRoot_;
    ToolCheck toolExists_;
};

} // namespace duruzivoza
