#pragma once

#include "Model/RemovalMethod.h"
#include "Model/ScanIdentity.h"
#include "Modules/Maintenance/BrokenLaunchers.h"
#include "Modules/Maintenance/BrokenPreferences.h"
#include "Modules/Maintenance/MaintenanceOutcome.h"
#include "Modules/Maintenance/MaintenanceTable.h"
#include "Modules/Maintenance/MaintenanceTask.h"
#include "Platform/ProgramFolders.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalOutcome.h"
#include "Removal/Remover.h"
#include "Removal/TrashRoute.h"
#include "Services/Commands/CommandRunning.h"

#include <array>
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

// What the Linux counterparts of the maintenance tasks work with. Left as
// made (the default), no counterpart is tried: a task whose macOS tools are
// missing is unavailable, and no folder of the user's is looked at.
struct MaintenanceLinux {
    // Every task runs its counterpart; the macOS tools are never looked for,
    // whatever programs of the same names this system holds.
    bool enabled = false;
    std::filesystem::path dataHome;   // $XDG_DATA_HOME
    std::filesystem::path configHome; // $XDG_CONFIG_HOME
    std::filesystem::path cacheHome;  // $XDG_CACHE_HOME
    // The administrator steps run directly, without asking.
    bool runsAsRoot = false;
    // The installation's own program in front of find for the administrator
    // batch, named by its polkit action ("…maintenance"): pkexec runs it with
    // find's arguments, and it checks them before running find. Absent (a
    // build folder, a copy in a home folder): pkexec runs find itself.
    std::optional<std::filesystem::path> batchProgram;
    // Null: a service runs when its socket exists under the system root.
    std::function<bool(std::string_view service)> serviceRuns;
    // How a launcher's "TryExec" program is looked for; null: $PATH.
    BrokenLaunchers::ProgramLookup programExists;
    BrokenLaunchers::Clock now;
    // The mount table the user's folders are checked against
    // (Live::mountTable() in the program); null: no mount is known.
    PathContainment::MountTableReader mountTable;
    // The program's own folders: no thumbnail, launcher or preference that
    // is one, holds one or lies inside one is removed, wherever the homes
    // lead. Default: none known.
    ProgramFolders programFolders{std::vector<std::filesystem::path>{}};

    // The current user's folders (the program's own among them) and user id.
    static MaintenanceLinux live();
};

// Carries out the ticked maintenance tasks, one after another on the caller's
// thread. The tasks that need the administrator run first, together in one
// privileged run (a script on macOS, one pkexec run on Linux, so
// authorisation is asked at most once per run); every other task is one or
// two runs of a system tool, except the thumbnails (deleted for good) and the
// broken preferences and launchers (moved to the Trash). Each task ends with
// exactly one outcome, whatever fails.
//
// The tools are looked for under the system root ("/" on a live system).
// With the counterparts enabled (`MaintenanceLinux`), a task runs its Linux
// counterpart, made of the programs found in the system's
// program folders; without them, the tools of the table it was given where
// they all exist; when nothing can run, the task is skipped with the reason
// (a program missing, a service not running) and nothing of it runs.
//
// Files are only ever removed through the remover, with the identity of the
// entry the search read (never one taken when the removal comes).
class MaintenanceRunner {
public:
    // Removes one entry through the remover, with the identity recorded when
    // the entry was found; answers the remover's outcome and never throws.
    using Removing = std::function<RemovalOutcome(const ScanIdentity&, const RemovalMethod&)>;
    using SettingReader = std::function<bool()>;
    using ToolCheck = std::function<bool(const std::filesystem::path&)>;
    // Whether a system service runs ("systemd-resolved", "nscd").
    using ServiceCheck = std::function<bool(std::string_view service)>;
    using Starting = std::function<void(MaintenanceTask)>;
    using Finished = std::function<void(MaintenanceTask, const MaintenanceOutcome&)>;

    // What the Linux counterparts work with (see MaintenanceLinux).
    using Linux = MaintenanceLinux;

    // A program run: its absolute executable and arguments.
    struct CommandLine {
        std::filesystem::path executable;
        std::vector<std::string> arguments;
        friend bool operator==(const CommandLine&, const CommandLine&) = default;
    };

    // The Linux counterpart of a task that runs programs: the steps of the
    // administrator batch and those run as the user, or why it cannot run.
    struct LinuxPlan {
        std::vector<CommandLine> administrator;
        std::vector<CommandLine> user;
        std::optional<MaintenanceOutcome> unavailable;
    };

    // The folders programs are looked for in, below the system root.
    static constexpr std::array<std::string_view, 4> programFolders{"/usr/bin", "/usr/sbin", "/bin", "/sbin"};

    MaintenanceRunner(std::shared_ptr<const CommandRunning> commands, BrokenPreferences preferences,
                      Removing remove = nullptr, SettingReader readsNetworkStoresSetting = networkStoresAreOff,
                      std::filesystem::path systemRoot = "/", ToolCheck toolExists = isExecutableFile,
                      Linux onLinux = {}, MaintenanceTable::ToolTable tools = {});

    // Removal through a remover, writing to `log`, one removal at a time with
    // the cleanup runs (the removal run lock is held for each).
    static Removing throughRemover(Remover remover, std::shared_ptr<RemovalLog> log, TrashRoute trashRoute);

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

    // The script that runs the batch's shell commands (the table's) with
    // administrator privileges, each printing its task's marker when it
    // succeeded.
    static std::string elevatedScript(const std::vector<MaintenanceTask>& tasks,
                                      const MaintenanceTable::ToolTable& tools);

    // Whether the desktop services already leave network volumes clean. There
    // is no such setting on this system: always false.
    static bool networkStoresAreOff();

    // A regular file (links followed) with an execute permission bit.
    static bool isExecutableFile(const std::filesystem::path& path);

    // A tool's path under the system root.
    std::filesystem::path tool(std::string_view absolutePath) const;

    // A program by name in the first of `programFolders` that has it.
    std::optional<std::filesystem::path> program(std::string_view name) const;

    // The Linux counterpart of a task that runs programs (the DNS cache, the
    // application database, the search index, the font cache), and the
    // network-stores task, which is not needed here; absent for the others.
    std::optional<LinuxPlan> linuxPlan(MaintenanceTask task) const;

    // Why a task cannot run on this system, found without running anything
    // (the programs looked for, the services' sockets checked): the outcome a
    // run of it would report as skipped. Absent when it would be tried.
    std::optional<MaintenanceOutcome> unavailability(MaintenanceTask task) const;

    // The arguments of the one find(1) run that carries the administrator
    // batch: each task's steps as "-exec" actions, its marker printed only
    // when every step of it exited with 0.
    static std::vector<std::string>
    batchArguments(const std::vector<std::pair<std::string_view, std::vector<CommandLine>>>& tasks);

private:
    MaintenanceOutcome run(MaintenanceTask task, std::stop_token stop) const;
    MaintenanceOutcome runAll(MaintenanceTask task, std::stop_token stop) const;
    MaintenanceOutcome runLines(const std::vector<CommandLine>& lines, std::stop_token stop) const;
    MaintenanceOutcome removeBrokenPreferences() const;
    MaintenanceOutcome emptyThumbnails() const;
    // The Linux administrator tasks: the batch, then their user steps.
    std::vector<std::pair<MaintenanceTask, MaintenanceOutcome>>
    runLinuxElevated(const std::vector<std::pair<MaintenanceTask, LinuxPlan>>& tasks, std::stop_token stop) const;
    // The first program of the task that does not exist, if any.
    std::optional<std::filesystem::path> missingProgram(MaintenanceTask task) const;
    bool serviceRuns(std::string_view service) const;

    std::shared_ptr<const CommandRunning> commands_;
    BrokenPreferences preferences_;
    Removing remove_;
    SettingReader readsNetworkStoresSetting_;
    std::filesystem::path systemRoot_;
    ToolCheck toolExists_;
    Linux linux_;
    MaintenanceTable::ToolTable tools_;
};

} // namespace duruzivoza
