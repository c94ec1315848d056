#pragma once

#include "Access/AccessProbe.h"
#include "Access/AccessReport.h"
#include "Cleaner.h"
#include "Measurement/VolumeReading.h"
#include "Model/EstimateTotal.h"
#include "Model/RemovalPreference.h"
#include "Modules/Memory/MemoryHolder.h"
#include "Modules/Memory/MemoryHolders.h"
#include "Modules/Memory/PrivilegedHelperControlling.h"
#include "Modules/Memory/PrivilegedHelperState.h"
#include "Removal/RemovalLog.h"
#include "Removal/RemovalPlan.h"
#include "Removal/RemovalProgress.h"
#include "Removal/RemovalRunResult.h"
#include "Removal/RemovalRunning.h"
#include "Removal/RemovalTotals.h"
#include "Services/MemoryFigures/MemorySnapshot.h"
#include "Services/StartupReaders/StartupSwitching.h"
#include "Store/ApplicationQuitter.h"
#include "Store/CleanupPromise.h"
#include "Store/EventWake.h"
#include "Store/HomeVolumeCapacity.h"
#include "Store/LastScan.h"
#include "Store/MemoryPurgeStatus.h"
#include "Store/ModuleSummary.h"
#include "Store/SecuritySummary.h"
#include "Store/SelectionCount.h"
#include "Store/Shell/AppTab.h"
#include "Store/StartupControl.h"
#include "Store/StartupSummary.h"
#include "Store/TabActivity.h"
#include "Store/WorkerThreads.h"

#include <QObject>
#include <QUuid>
#include <chrono>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <variant>
#include <vector>

namespace deruzev {

class UserDefaults;

// What one module row shows: no results yet, results, or why there are none.
class ModuleState {
public:
    enum class Kind { unavailable, needsPermission, scanning, ready, stopped };

    static ModuleState unavailable(std::string reason) { return {Kind::unavailable, std::move(reason)}; }
    static ModuleState needsPermission(std::string name) { return {Kind::needsPermission, std::move(name)}; }
    static ModuleState scanning() { return {Kind::scanning, {}}; }
    static ModuleState ready() { return {Kind::ready, {}}; }
    static ModuleState stopped() { return {Kind::stopped, {}}; }

    Kind kind() const { return kind_; }
    // The reason of `unavailable` or the permission of `needsPermission`.
    const std::string& text() const { return text_; }

    friend bool operator==(const ModuleState&, const ModuleState&) = default;

private:
    ModuleState(Kind kind, std::string text) : kind_(kind), text_(std::move(text)) {}
    Kind kind_;
    std::string text_;
};

// Where the cleanup flow stands. No equality: every assignment announces.
struct CleanupPhase {
    struct Review {
        duruzivoza::RemovalPlan plan;
    };
    struct Running {
        std::optional<duruzivoza::RemovalProgress> progress;
    };
    struct Finished {
        duruzivoza::RemovalRunResult result;
    };
    struct Idle {};

    std::variant<Review, Running, Finished, Idle> value = Idle{};

    bool isRunning() const { return std::holds_alternative<Running>(value); }
    bool isIdle() const { return std::holds_alternative<Idle>(value); }
};

enum class ScanStatus { neverScanned, scanning, done, stopped };

// The application's one model object: the module rows of the last scan, the
// scan bookkeeping, the home volume's capacity, the selection and the
// last-scan record. It lives on the thread that made it (the main thread):
// every member is called there, and every field announces its changes with
// its own signal. An assignment of an equal value announces nothing, except
// for fields without equality (modules, cleanupPhase) and edits in place.
//
// Scans read the cleaners on threads kept for that, at most three at once;
// readings and progress come back as queued calls on the store's thread.
// Destroying the store stops a running scan and waits for its lanes; nothing
// lands afterwards.
class CleanerStore : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<deruzev::CleanerStore::Module> modules READ modules NOTIFY modulesChanged)
    Q_PROPERTY(duruzivoza::AccessReport accessReport READ accessReport NOTIFY accessReportChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool wasStopped READ wasStopped NOTIFY wasStoppedChanged)
    Q_PROPERTY(std::set<std::string> remeasuringModuleIDs READ remeasuringModuleIDs NOTIFY remeasuringModuleIDsChanged)
    Q_PROPERTY(std::set<std::string> measuringModuleIDs READ measuringModuleIDs NOTIFY measuringModuleIDsChanged)
    Q_PROPERTY(std::set<std::string> queuedModuleIDs READ queuedModuleIDs NOTIFY queuedModuleIDsChanged)
    Q_PROPERTY(std::optional<double> lastScanDuration READ lastScanDuration NOTIFY lastScanDurationChanged)
    Q_PROPERTY(std::vector<deruzev::CleanerStore::ScanFeedLine> scanFeed READ scanFeed NOTIFY scanFeedChanged)
    Q_PROPERTY(std::optional<std::int64_t> availableBytes READ availableBytes NOTIFY availableBytesChanged)
    Q_PROPERTY(std::optional<std::int64_t> totalBytes READ totalBytes NOTIFY totalBytesChanged)
    Q_PROPERTY(std::optional<std::filesystem::path> displayedVolumeURL READ displayedVolumeURL NOTIFY
                   displayedVolumeURLChanged)
    Q_PROPERTY(std::vector<duruzivoza::VolumeReading> volumes READ volumes NOTIFY volumesChanged)
    Q_PROPERTY(std::optional<std::string> lastError READ lastError NOTIFY lastErrorChanged)
    Q_PROPERTY(deruzev::CleanupPhase cleanupPhase READ cleanupPhase NOTIFY cleanupPhaseChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(std::unordered_set<std::string> selectedItemIDs READ selectedItemIDs NOTIFY selectedItemIDsChanged)
    Q_PROPERTY(std::unordered_set<std::string> unlockedItemIDs READ unlockedItemIDs NOTIFY unlockedItemIDsChanged)
    Q_PROPERTY(std::optional<deruzev::LastScan> lastScan READ lastScan NOTIFY lastScanChanged)
    Q_PROPERTY(duruzivoza::RemovalTotals removalTotals READ removalTotals NOTIFY removalTotalsChanged)
    Q_PROPERTY(std::vector<duruzivoza::CleanupItem> plannedItems READ plannedItems NOTIFY plannedItemsChanged)
    Q_PROPERTY(duruzivoza::RemovalPreference plannedMethod READ plannedMethod WRITE setPlannedMethod NOTIFY
                   plannedMethodChanged)
    Q_PROPERTY(deruzev::CleanerStore::StartupStates startupStates READ startupStates NOTIFY startupStatesChanged)
    Q_PROPERTY(deruzev::CleanerStore::StartupErrors startupErrors READ startupErrors NOTIFY startupErrorsChanged)
    Q_PROPERTY(std::set<std::string> busyStartupIDs READ busyStartupIDs NOTIFY busyStartupIDsChanged)

public:
    using Clock = std::chrono::system_clock;
    using CleanerList = std::vector<std::shared_ptr<const duruzivoza::Cleaner>>;
    // Builds the cleaners of every enabled module, in module order; called on
    // the store's thread at the start of every scan.
    using MakeCleaners = std::function<CleanerList()>;
    using Completion = std::function<void()>;
    // Switch key ("gui/<label>" or "system/<label>") to the state a switch reached.
    using StartupStates = std::map<std::string, bool>;
    // Switch key to the failure text of the job's last switch.
    using StartupErrors = std::map<std::string, std::string>;

    // One module's row.
    struct Module {
        // Copied and destroyed out of line, like the rows it holds.
        Module();
        Module(const Module&);
        Module(Module&&) noexcept;
        Module& operator=(const Module&);
        Module& operator=(Module&&) noexcept;
        ~Module();

        std::string id;
        std::string title;
        std::string symbolName;
        duruzivoza::ResourceDimension dimension = duruzivoza::ResourceDimension::disk;
        std::vector<std::string> plannedGroupIDs;
        bool joinsDimensionCleanup = true;
        ModuleState state = ModuleState::scanning();
        // The highest count of items found that the running read reported.
        std::int64_t partialItemCount = 0;
        std::vector<duruzivoza::CleanupItem> items;
        std::vector<duruzivoza::ScanFailure> failures;
        std::vector<duruzivoza::ScanCount> counts;
        // From lane start to landing in a full scan.
        std::optional<double> scanDuration;
        std::optional<Clock::time_point> measuredAt;

        // The items that are not notes (`info`), in order.
        std::vector<duruzivoza::CleanupItem> actionableItems() const;
        // The actionable items a plan would remove (run, Trash or delete).
        std::vector<duruzivoza::CleanupItem> removableItems() const;
        // Why the row shows no results; nothing while scanning or ready.
        std::optional<std::string> blockedReason() const;
    };

    // One group of a module's rows as a screen lists it.
    struct Group {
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
        std::variant<Group, Pending> value;

        const std::string& id() const {
            return std::holds_alternative<Group>(value) ? std::get<Group>(value).id : std::get<Pending>(value).id;
        }
    };

    struct ScanFeedLine {
        QUuid id;
        std::string subject;
        friend bool operator==(const ScanFeedLine&, const ScanFeedLine&) = default;
    };

    // What the store is built from; the readers default to the live machine.
    struct Parts {
        MakeCleaners makeCleaners;
        std::filesystem::path homeDirectory;
        std::shared_ptr<const duruzivoza::RemovalRunning> runner;
        duruzivoza::AccessProbe accessProbe = duruzivoza::AccessProbe::live();
        // Called off the store's thread.
        std::function<duruzivoza::FullDiskAccessStatus()> fullDiskAccess;
        std::function<duruzivoza::CodeSignatureStatus()> codeSignature;
        std::function<std::vector<std::filesystem::path>()> listedVolumes;
        std::function<std::vector<duruzivoza::VolumeReading>()> volumeReadings;
        // Throws when the capacity cannot be read.
        std::function<HomeVolumeCapacity(const std::filesystem::path&)> homeCapacity;
        std::shared_ptr<duruzivoza::RemovalLog> removalLog;
        // Where the last-scan record is kept; none keeps it in memory only.
        UserDefaults* defaults = nullptr;
        // The user's removal preference, read when a plan is made.
        std::function<duruzivoza::RemovalPreference()> removalPreference;
        // Memory and processes; each left empty means the live one.
        std::shared_ptr<const duruzivoza::PrivilegedHelperControlling> privilegedHelper;
        // The process table; throws when it cannot be read. Called off the store's thread.
        std::function<std::vector<duruzivoza::RunningProcess>()> runningProcesses;
        // Called off the store's thread; throws when memory cannot be read.
        std::function<duruzivoza::MemorySnapshot()> readSnapshot;
        // Quits a bundle; called off the store's thread.
        std::function<ApplicationQuitter::Outcome(const std::filesystem::path&, bool force, std::stop_token)>
            quitApplication;
        // Whether quitting an application asks it first (a bundle, or an
        // installed application with a window that can be asked to close);
        // called off the store's thread. Empty: the live quitter's answer.
        std::function<bool(const std::filesystem::path&)> canAskToClose;
        // The processes owning a window of the X display that can be asked
        // to close, absent when no display can be reached; called off the
        // store's thread. Empty: the live display.
        std::function<std::optional<std::set<std::int32_t>>()> askableWindowOwners;
        // The store's default terminators (the engine's, with a 5-second grace for trees).
        std::function<void(std::int32_t pid, std::uint64_t startTime)> terminate;
        std::function<void(std::int32_t pid, std::uint64_t startTime)> terminateTree;
        // Starts an executable detached, without a shell or arguments; false
        // when it did not start.
        std::function<bool(const std::string& executable)> startProgram;
        // Starts a program with arguments (a desktop entry's command)
        // detached, without a shell; false when it did not start. Empty: a
        // program without a folder is looked for on PATH.
        std::function<bool(const std::vector<std::string>& arguments)> startCommand;
        // What memory holders are grouped by beyond the process table (the
        // installed applications and their sandboxes); called off the store's
        // thread. Empty: no installed applications are known.
        std::function<duruzivoza::MemoryHolders::ExecutableFacts()> holderFacts;
        // This application's own process; 0 means the running one.
        std::int32_t ownPID = 0;
        // Switches startup jobs; called off the store's thread. Without one,
        // startup rows cannot be switched.
        std::shared_ptr<const duruzivoza::StartupSwitching> startupSwitch;
        // The folders the modules search: a row that would remove something
        // is shown only when each of its paths lies inside the folder searched
        // for it. Empty means the home folder above and the live ones.
        std::vector<std::filesystem::path> searchedFolders;

        // The live readers, the shared removal log and no cleaners.
        Parts();
    };

    // Threads kept for scan lanes.
    static constexpr int laneThreads = 3;
    // Lanes that read at the same time.
    static constexpr int maximumLanes = 3;
    // Lines the scan feed keeps.
    static constexpr std::size_t feedLength = 6;

    explicit CleanerStore(Parts parts, QObject* parent = nullptr);
    ~CleanerStore() override;

    // Fields.
    const std::vector<Module>& modules() const { return modules_; }
    const duruzivoza::AccessReport& accessReport() const { return accessReport_; }
    // The places a finished disk-map walk could not read: looked at again
    // on a worker and added to the access report, each place once, so the
    // Access page lists what the map names as left out without waiting for
    // the next scan. `done` is called once they have landed.
    void noteUnreadablePlaces(std::vector<duruzivoza::UnreadablePath> places, Completion done = {});
    bool isScanning() const { return isScanning_; }
    bool wasStopped() const { return wasStopped_; }
    const std::set<std::string>& remeasuringModuleIDs() const { return remeasuringModuleIDs_; }
    const std::set<std::string>& measuringModuleIDs() const { return measuringModuleIDs_; }
    const std::set<std::string>& queuedModuleIDs() const { return queuedModuleIDs_; }
    std::optional<double> lastScanDuration() const { return lastScanDuration_; }
    const std::vector<ScanFeedLine>& scanFeed() const { return scanFeed_; }
    std::optional<std::int64_t> availableBytes() const { return availableBytes_; }
    std::optional<std::int64_t> totalBytes() const { return totalBytes_; }
    const std::optional<std::filesystem::path>& displayedVolumeURL() const { return displayedVolumeURL_; }
    const std::vector<duruzivoza::VolumeReading>& volumes() const { return volumes_; }
    const std::optional<std::string>& lastError() const { return lastError_; }
    const CleanupPhase& cleanupPhase() const { return cleanupPhase_; }
    bool hasScanned() const { return hasScanned_; }
    const std::unordered_set<std::string>& selectedItemIDs() const { return selectedItemIDs_; }
    const std::unordered_set<std::string>& unlockedItemIDs() const { return unlockedItemIDs_; }
    const std::optional<LastScan>& lastScan() const { return lastScan_; }
    const duruzivoza::RemovalTotals& removalTotals() const { return removalTotals_; }
    // The whole scope of the plan under review, selected or not.
    const std::vector<duruzivoza::CleanupItem>& plannedItems() const { return plannedItems_; }
    duruzivoza::RemovalPreference plannedMethod() const { return plannedMethod_; }
    void setPlannedMethod(duruzivoza::RemovalPreference method) {
        assign(plannedMethod_, method, &CleanerStore::plannedMethodChanged);
    }

    // Startup switches since the last full-scan start, keyed by switch key.
    const StartupStates& startupStates() const { return startupStates_; }
    const StartupErrors& startupErrors() const { return startupErrors_; }
    // Switch keys whose switch is under way.
    const std::set<std::string>& busyStartupIDs() const { return busyStartupIDs_; }

    const Parts& parts() const { return parts_; }

    // Memory and processes.
    using Terminator = std::function<void(std::int32_t pid, std::uint64_t startTime)>;
    const MemoryPurgeStatus& purgeStatus() const { return purgeStatus_; }
    duruzivoza::PrivilegedHelperState helperState() const { return helperState_; }
    const std::optional<std::string>& processError() const { return processError_; }
    void setProcessError(std::optional<std::string> text) {
        assign(processError_, std::move(text), &CleanerStore::processErrorChanged);
    }
    bool isAwaitingApproval() const { return isAwaitingApproval_; }
    // Installs the helper when needed, waits for the user's approval, and
    // purges on a worker; `done` is called when this call's part is over.
    void purgeMemory(Completion done = {});
    // Quits the holder's application (and reopens it), or ends its processes
    // when it has none. `done` is called when it is over. An application of
    // this system whose windows were asked to close and that still runs at
    // the end of the wait is offered to be ended: its holder's windows then
    // count as not askable, and the next press ends it.
    void end(const duruzivoza::MemoryHolder& holder, bool relaunch, Completion done = {});
    // Whether quitting the application asks it first, answered on the
    // store's thread (false: quitting ends it).
    void canAskToClose(const std::filesystem::path& bundle, std::function<void(bool)> done);
    // Ends one process; true when it was ended. An empty terminator is the store's.
    bool endProcess(std::int32_t pid, std::uint64_t startTime, Terminator terminate = {});
    // Ends the process behind a row whose removal is a signal; the rows of
    // agent leftovers end with everything they started.
    void endProcess(const std::string& itemID, Terminator terminate = {}, Terminator terminateTree = {});
    // The heaviest holders, read on a worker; `done` gets them on the store's
    // thread (empty when the table cannot be read, with processError set).
    void heaviestHolders(int limit, std::function<void(std::vector<duruzivoza::MemoryHolder>)> done);
    void refreshHelperState();
    void openHelperApproval();

    // Derived state.
    ScanStatus scanStatus() const;
    bool canStartScan() const;
    // The first row, in list order, whose lane is running.
    std::optional<std::string> measuringModuleID() const;
    std::vector<Module> modules(duruzivoza::ResourceDimension dimension) const;
    std::vector<Module> modules(AppTab tab) const;

    // Figures. Each is computed afresh from the fields on every call.
    //
    // The groups of one application's rows in the uninstaller's row: rows
    // whose owner is exactly `owner`.
    std::vector<Group> groups(const Module& module, const std::filesystem::path& owner) const;
    // The groups of one module's rows, in display order.
    std::vector<Group> groups(const Module& module) const { return groupsOf(module.items, module); }
    // The groups of every row of a dimension, in display order.
    std::vector<Group> groups(duruzivoza::ResourceDimension dimension) const;
    // Of a dimension's priced rows (those joining a dimension cleanup), the
    // four byte figures divide the actionable rows without overlap:
    // executable and selected, executable and not selected, not executable
    // (all three on the displayed volume), and on another volume.
    duruzivoza::EstimateTotal selectedBytes(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal unselectedBytes(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal unavailableBytes(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal otherVolumeBytes(duruzivoza::ResourceDimension dimension) const;
    int selectedCount(duruzivoza::ResourceDimension dimension) const;
    // The removable items of a dimension's priced rows on the displayed volume.
    std::vector<duruzivoza::CleanupItem> removableItems(duruzivoza::ResourceDimension dimension) const;
    // Rows no longer scanning.
    int answeredModuleCount() const;
    // The largest measured disk groups, biggest first; none for a limit below 1.
    std::vector<Group> biggestCategories(int limit) const;
    // One row's selected, executable bytes on the displayed volume.
    duruzivoza::EstimateTotal selectedBytes(const Module& module) const;
    // Executable disk bytes on one volume, selected or not; rows without a
    // volume count on the boot volume.
    duruzivoza::EstimateTotal estimatedBytes(const duruzivoza::VolumeReading& volume) const;
    // Every actionable byte of the rows.
    static duruzivoza::EstimateTotal estimatedBytes(const std::vector<Module>& rows);
    ModuleSummary summary(const Module& module) const;
    CleanupPromise cleanupPromise(const std::vector<Module>& rows) const;
    CleanupPromise cleanupPromise(const std::vector<duruzivoza::CleanupItem>& items) const;
    // Selected actionable rows among the given ones.
    int selectedCount(const std::vector<duruzivoza::CleanupItem>& items) const;
    SelectionCount selectionCount(const std::vector<Module>& rows) const;
    TabActivity activity(const std::vector<Module>& rows) const;
    // The category list of the given rows: measured groups, then groups
    // announced by rows still scanning that no measured group holds yet.
    std::vector<CategoryEntry> categoryEntries(const std::vector<Module>& rows) const;

    // Selection. Notes are never selectable, nor rows a plan would not carry
    // out; a locked row only once the user unlocked it.
    bool canSelect(const duruzivoza::CleanupItem& item) const;
    // Deselects a selected row whatever it has become; selects one that can be.
    void toggle(const duruzivoza::CleanupItem& item);
    // Lets a locked row be selected (until the next full scan); does not select it.
    void unlock(const duruzivoza::CleanupItem& item);
    // On: selects every selectable row of the group. Off: deselects them all.
    void setSelection(bool isOn, const Group& group);
    // The groups of the dimension holding a selected row: what a routine saves.
    std::set<std::string> selectedGroupIDs(duruzivoza::ResourceDimension dimension) const;
    // Makes the routine's groups the dimension's whole selection; groups the
    // dimension does not list are ignored, other dimensions keep theirs.
    void applyRoutine(const std::set<std::string>& groupIDs, duruzivoza::ResourceDimension dimension);
    // The titles of the routine's groups, in group order.
    std::vector<std::string> routineGroupTitles(const std::set<std::string>& groupIDs,
                                                duruzivoza::ResourceDimension dimension) const;

    // Startup switching.
    //
    // The switch of a row whose method is a startup switch; none otherwise.
    std::optional<StartupControl> startupControl(const duruzivoza::CleanupItem& item) const;
    // The failure text of the row's last switch, if it failed.
    std::optional<std::string> startupError(const duruzivoza::CleanupItem& item) const;
    // Switches the row's job on or off and returns; the outcome lands later.
    // Ignored for a row without a switch, while the job's switch is under
    // way, and for switching off a job that cannot be switched off. `done` is
    // called once the outcome is recorded (at once when ignored).
    void setStartupOn(bool isOn, const duruzivoza::CleanupItem& item, Completion done = {});
    StartupSummary startupSummary(const Module& module) const;

    // Scan road.
    // Called each time a window showing the store appears: reads the
    // capacity while none has been read, reloads the removal totals, and runs
    // a full scan when `scanning` and no scan has ended yet. `done` is called
    // when the scan (if any) has ended.
    void open(bool scanning, Completion done = {});
    // Runs a full scan, or joins the running one; `done` is called once when
    // that scan has ended (at once when a cleanup is running).
    void refresh(Completion done = {});
    void startRefresh() { refresh(); }
    // The same at low priority, for a look the user did not ask for: the
    // lanes run on threads of their own at nice 10 and I/O best-effort 7.
    // A refresh() joining it gives its lanes normal I/O back; joining a
    // running scan changes nothing.
    void refreshInBackground(Completion done = {});
    // Stops the running scan; nothing when none runs.
    void stopScan();
    // `done` is called when no scan is left.
    void waitForScanToFinish(Completion done);

    // Re-measurement of single modules.
    //
    // Queues the rows' modules and returns; a turn of the event loop later
    // they are read one after another. A module another queue has already
    // taken is skipped.
    void rescan(const std::vector<Module>& rows);
    // Reads one module again and lands it in its row (inserted in module
    // order when the module has none yet). While a cleanup runs the module is
    // read after it; asked again while being read, it is read once more after
    // the running pass. `done` is called when this call's part is over: at
    // once when it deferred or joined, else after the last pass.
    void remeasure(const std::string& moduleID, Completion done = {});
    // remeasure(), then `done` once no pass of the module is running any more,
    // or as soon as `stop` is requested.
    void remeasureAndWait(const std::string& moduleID, std::stop_token stop, Completion done);

    // Cleanup flow: plan, review, run, re-measure.
    //
    // Plans the items of the given rows that are ready; nothing when none is.
    void planCleanup(const std::vector<Module>& rows);
    // Plans the rows of a dimension that join its cleanup, on the displayed
    // volume; nothing while a full scan runs.
    void planCleanup(duruzivoza::ResourceDimension dimension);
    // Plans the items with the user's removal preference and puts the plan
    // under review; nothing while a cleanup runs.
    void plan(std::vector<duruzivoza::CleanupItem> items);
    // Rebuilds the plan under review with the method (and the selection as it
    // is now); nothing outside review.
    void replanCleanup(duruzivoza::RemovalPreference method);
    // Runs the plan under review when it is confirmable with what the user
    // typed; otherwise nothing changes. The run happens on a worker; `done`
    // is called once the result is shown and the totals are reloaded (at
    // once when nothing ran).
    void confirmCleanup(std::string_view typed, Completion done = {});
    // Leaves the flow; nothing while a cleanup runs.
    void closeCleanup();
    // Recomputes the lifetime totals from the removal log on a worker.
    void reloadRemovalTotals(Completion done = {});
    // Follows up a removal made outside a cleanup run (a disk-map node moved
    // to the Trash) as after a cleanup: the capacity is read again and the
    // touched modules are re-measured when anything went, and the totals are
    // reloaded; `done` is called once they are.
    void followUpRemoval(const duruzivoza::RemovalRunResult& result, Completion done = {});
    // The modules, in the given order, with a row removed by the run or with
    // a removal path at or below a removed path.
    static std::vector<std::string> modulesTouched(const duruzivoza::RemovalRunResult& result,
                                                   const std::vector<Module>& rows);

    // Test seams for fields later flows own.
    void setCleanupPhaseForTesting(CleanupPhase phase) { setCleanupPhase(std::move(phase)); }
    void setSelectedItemIDsForTesting(std::unordered_set<std::string> ids) {
        assign(selectedItemIDs_, std::move(ids), &CleanerStore::selectedItemIDsChanged);
    }
    void setUnlockedItemIDsForTesting(std::unordered_set<std::string> ids) {
        assign(unlockedItemIDs_, std::move(ids), &CleanerStore::unlockedItemIDsChanged);
    }
    void setIsScanningForTesting(bool value) { assign(isScanning_, value, &CleanerStore::isScanningChanged); }
    void setWasStoppedForTesting(bool value) { assign(wasStopped_, value, &CleanerStore::wasStoppedChanged); }
    void setModulesForTesting(std::vector<Module> rows) { setModules(std::move(rows)); }
    void setAvailableBytesForTesting(std::optional<std::int64_t> bytes) {
        assign(availableBytes_, bytes, &CleanerStore::availableBytesChanged);
    }
    void setAccessReportForTesting(duruzivoza::AccessReport report) {
        assign(accessReport_, std::move(report), &CleanerStore::accessReportChanged);
    }
    void setHasScannedForTesting(bool value) { assign(hasScanned_, value, &CleanerStore::hasScannedChanged); }
    void setLastErrorForTesting(std::optional<std::string> error) {
        assign(lastError_, std::move(error), &CleanerStore::lastErrorChanged);
    }
    void setRemovalTotalsForTesting(duruzivoza::RemovalTotals totals) {
        assign(removalTotals_, std::move(totals), &CleanerStore::removalTotalsChanged);
    }
    void setLastScanForTesting(std::optional<LastScan> last) {
        assign(lastScan_, std::move(last), &CleanerStore::lastScanChanged);
    }
    void setVolumesForTesting(std::optional<std::filesystem::path> displayed, std::set<std::string> listed) {
        listedVolumePaths_ = std::move(listed);
        assign(displayedVolumeURL_, std::move(displayed), &CleanerStore::displayedVolumeURLChanged);
    }
    void setBookkeepingForTesting(std::set<std::string> remeasuring, std::set<std::string> measuring,
                                  std::set<std::string> queued) {
        assign(remeasuringModuleIDs_, std::move(remeasuring), &CleanerStore::remeasuringModuleIDsChanged);
        assign(measuringModuleIDs_, std::move(measuring), &CleanerStore::measuringModuleIDsChanged);
        assign(queuedModuleIDs_, std::move(queued), &CleanerStore::queuedModuleIDsChanged);
    }

    // A new row for a cleaner: scanning, nothing found yet.
    static Module row(const duruzivoza::Cleaner& cleaner);

signals:
    void modulesChanged();
    void accessReportChanged();
    void isScanningChanged();
    void wasStoppedChanged();
    void remeasuringModuleIDsChanged();
    void measuringModuleIDsChanged();
    void queuedModuleIDsChanged();
    void lastScanDurationChanged();
    void scanFeedChanged();
    void availableBytesChanged();
    void totalBytesChanged();
    void displayedVolumeURLChanged();
    void volumesChanged();
    void lastErrorChanged();
    void cleanupPhaseChanged();
    void hasScannedChanged();
    void selectedItemIDsChanged();
    void unlockedItemIDsChanged();
    void lastScanChanged();
    void removalTotalsChanged();
    void plannedItemsChanged();
    void plannedMethodChanged();
    void purgeStatusChanged();
    void helperStateChanged();
    void processErrorChanged();
    void startupStatesChanged();
    void startupErrorsChanged();
    void busyStartupIDsChanged();

private:
    // The outcome of reading one cleaner.
    struct Reading {
        enum class Kind { ready, unavailable, needsPermission };
        Kind kind = Kind::ready;
        duruzivoza::ScanResult result;
        std::string text; // the reason or the permission's name
    };
    struct LaneReading {
        std::string id;
        Clock::time_point startedAt;
        Reading reading;
    };
    // The lane threads of a scan at low priority, and whether a user's
    // refresh gave them normal I/O back. Shared with the lanes.
    struct LowPriority {
        std::mutex mutex;
        std::set<int> threads;
        bool normalIO = false;
    };
    // One running full scan.
    struct ScanRun {
        std::uint64_t number = 0;
        std::stop_source stop;
        Clock::time_point startedAt;
        CleanerList cleaners;
        std::vector<std::string> deferred;
        std::vector<duruzivoza::UnreadablePath> unreadable;
        std::int64_t unreadableFiles = 0;
        std::size_t next = 0;
        int running = 0;
        bool lanesEnded = false;
        bool awaitingCapacity = false;
        std::vector<Completion> completions;
        // Set for a scan at low priority.
        std::shared_ptr<LowPriority> lowPriority;
    };

    template <typename T>
    void assign(T& field, T value, void (CleanerStore::*changed)()) {
        if (field == value) {
            field = std::move(value);
            return;
        }
        field = std::move(value);
        emit(this->*changed)();
    }
    void setModules(std::vector<Module> rows);
    void setCleanupPhase(CleanupPhase phase);

    void startScan(Completion done, bool lowPriority);
    void performScan();
    WorkerThreads& backgroundLanes();
    void fillLanes();
    void laneFinished(std::uint64_t scanNumber, LaneReading lane);
    void endLanes();
    void continueAfterCapacity();
    void accessReportBuilt(std::uint64_t scanNumber, duruzivoza::AccessReport report);
    void endScan();

    // Called off the store's thread: reads only what never changes after
    // construction.
    Reading read(const duruzivoza::Cleaner& cleaner, std::stop_token stop,
                 const duruzivoza::ScanProgressHandler& progress) const;
    // A module that fails as a whole is unavailable for this scan, logged in "app".
    static Reading failedReading(const duruzivoza::Cleaner& cleaner, std::string text);
    void append(const duruzivoza::ScanProgress& progress, const std::string& moduleID);
    // Lands a reading in the row with the module's id. A full scan's reading
    // preselects every row it may; a re-measurement's only rows new to the
    // module, so the user's choices of listed rows stay. The re-measurement
    // that follows a removal preselects nothing: a row stays chosen only if
    // the user had chosen it and it holds no more than before (what the run
    // moved into a Trash is never chosen for the user).
    void land(const Reading& reading, const std::string& moduleID, std::optional<double> took,
              bool keepsChoices = false);
    void adopt(const Module& row, const std::unordered_set<std::string>& keptIDs, bool preselects = true);
    // After a run or another removal: the rows acted on are no longer chosen,
    // and the modules about to be read again land without preselection.
    void afterRemoval(const std::set<std::string>& actedOnIDs, const std::vector<std::string>& moduleIDs);
    void rescanIDs(std::vector<std::string> moduleIDs);
    void runQueue(std::shared_ptr<const std::vector<std::string>> moduleIDs, std::size_t next);
    void remeasurePass(const std::string& moduleID);
    void passLanded(const std::string& moduleID, Reading reading);
    void endRemeasure(const std::string& moduleID);
    std::size_t insertRow(const duruzivoza::Cleaner& cleaner, const CleanerList& cleaners);
    void readCapacity();
    void rebuildPlan();
    void report(const duruzivoza::RemovalProgress& progress);
    void cleanupFinished(duruzivoza::RemovalRunResult result, std::set<std::string> actedOnIDs, Completion done);
    void remeasureModules(const duruzivoza::RemovalRunResult& result, const std::set<std::string>& except);
    // Forgets every switch result; a full scan reads the jobs' states afresh.
    void clearStartupResults();
    void startupSwitched(const std::string& key, std::variant<bool, std::string> outcome, Completion done);

    bool isOnDisplayedVolume(const duruzivoza::CleanupItem& item) const;
    std::optional<std::string> listedVolume(const std::filesystem::path& url) const;
    std::vector<Group> groupsOf(const std::vector<duruzivoza::CleanupItem>& items, const Module& module) const;
    std::vector<Module> pricedModules(duruzivoza::ResourceDimension dimension) const;
    duruzivoza::EstimateTotal otherVolumeBytes(const std::vector<duruzivoza::CleanupItem>& items) const;
    bool isSelected(const duruzivoza::CleanupItem& item) const { return selectedItemIDs_.contains(item.id); }

    void setPurgeStatus(MemoryPurgeStatus status) {
        assign(purgeStatus_, std::move(status), &CleanerStore::purgeStatusChanged);
    }
    void setHelperState(duruzivoza::PrivilegedHelperState state) {
        assign(helperState_, state, &CleanerStore::helperStateChanged);
    }
    std::shared_ptr<const duruzivoza::PrivilegedHelperControlling> helper();
    void runPurge(Completion done);
    // Starts the application of a holder whose bundle path is a desktop entry.
    void reopenEntry(const duruzivoza::MemoryHolder& holder);
    void quitLanded(const duruzivoza::MemoryHolder& holder, bool relaunch, ApplicationQuitter::Outcome outcome,
                    Completion done);
    void removeSignalRows(std::int32_t pid);
    WorkerThreads& memoryWorkers();
    // Runs on a worker thread and posts the result back.
    void postToStore(std::function<void()> job);

    Parts parts_;
    // Applications of this system whose polite quit ran out of time: ending
    // them is what is offered now (by desktop entry).
    std::set<std::string> endOffered_;

    std::vector<Module> modules_;
    duruzivoza::AccessReport accessReport_ = duruzivoza::AccessReport::clear();
    bool isScanning_ = false;
    bool wasStopped_ = false;
    std::set<std::string> remeasuringModuleIDs_;
    std::map<std::string, Clock::time_point> remeasureStartedAt_;
    std::set<std::string> measuringModuleIDs_;
    std::set<std::string> queuedModuleIDs_;
    std::optional<double> lastScanDuration_;
    std::vector<ScanFeedLine> scanFeed_;
    std::optional<std::int64_t> availableBytes_;
    std::optional<std::int64_t> totalBytes_;
    std::optional<std::filesystem::path> displayedVolumeURL_;
    std::vector<duruzivoza::VolumeReading> volumes_;
    std::set<std::string> listedVolumePaths_;
    std::optional<std::string> lastError_;
    CleanupPhase cleanupPhase_;
    bool hasScanned_ = false;
    std::unordered_set<std::string> selectedItemIDs_;
    std::unordered_set<std::string> unlockedItemIDs_;
    std::unique_ptr<ScanRun> scan_;
    std::optional<LastScan> lastScan_;
    duruzivoza::RemovalTotals removalTotals_ = duruzivoza::RemovalTotals::empty();
    std::vector<duruzivoza::CleanupItem> plannedItems_;
    duruzivoza::RemovalPreference plannedMethod_ = duruzivoza::RemovalPreference::trash;
    StartupStates startupStates_;
    StartupErrors startupErrors_;
    std::set<std::string> busyStartupIDs_;

    // Modules asked again while being read; modules asked while a cleanup ran.
    std::set<std::string> remeasureAgain_;
    std::set<std::string> readAfterCleanup_;
    // Modules whose next re-measurement follows a removal (see land()).
    std::set<std::string> landsAfterRemoval_;
    // Called when a module's re-measurement ends: the caller that began it
    // and those waiting for it.
    std::map<std::string, std::vector<Completion>> remeasureEnded_;
    struct Waiter {
        std::string moduleID;
        Completion done;
        std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
    };
    std::map<std::uint64_t, Waiter> waiters_;
    std::uint64_t waiterCount_ = 0;
    // Stops the re-measurements' readings when the store goes.
    std::stop_source lifetime_;

    std::uint64_t scanCount_ = 0;
    int capacityReadsInFlight_ = 0;
    std::unique_ptr<EventWake> wake_;
    std::shared_ptr<MainThreadMailbox> mailbox_;
    MemoryPurgeStatus purgeStatus_ = MemoryPurgeStatus::idle();
    duruzivoza::PrivilegedHelperState helperState_ = duruzivoza::PrivilegedHelperState::notInstalled;
    std::optional<std::string> processError_;
    bool isAwaitingApproval_ = false;
    // Declared last: destroyed first, so no thread outlives the fields above.
    std::unique_ptr<WorkerThreads> workers_;
    std::unique_ptr<WorkerThreads> lanes_;
    // The lanes of scans at low priority; made on first use.
    std::unique_ptr<WorkerThreads> backgroundLanes_;
    std::unique_ptr<WorkerThreads> remeasureLanes_;
    // The removal run's thread. Destroying the store waits for a run to end:
    // a removal is never cut off midway.
    std::unique_ptr<WorkerThreads> runs_;
    // Purges, approval waits, quits and process-table reads; made on first
    // use, destroyed first (the store's lifetime stop ends their waits).
    std::unique_ptr<WorkerThreads> memoryWorkers_;
    // Startup switches block while the job settles; each runs on its own
    // thread of this pool, so switches of different jobs do not wait on
    // each other.
    std::unique_ptr<WorkerThreads> switches_;
};

} // namespace deruzev
