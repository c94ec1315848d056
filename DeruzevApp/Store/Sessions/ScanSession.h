#pragma once

#include "Access/AccessReport.h"
#include "Cleaner.h"
#include "Store/Access/KeptUnreadablePlaces.h"
#include "Store/Sessions/LastScan.h"
#include "Store/Sessions/ModuleRow.h"
#include "Store/Sessions/ScanFeedLine.h"
#include "Store/Sessions/ScanStatus.h"
#include "Store/Shell/AppTab.h"

#include <QObject>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <stop_token>
#include <string>
#include <unordered_set>
#include <vector>

namespace deruzev {

struct StoreContext;
class SelectionSession;
class StartupSwitches;
class VolumeSession;
class WorkerThreads;

// The module rows and how they are read: full scans, re-measurements of
// single modules, the access report and the last-scan record. It lives on
// the store's thread: every member is called there, and every field
// announces its changes with its own signal. An assignment of an equal value
// announces nothing, except for the rows and edits in place.
//
// Scans read the cleaners on threads kept for that, at most three at once;
// readings and progress come back through the store's mailbox. Stopping its
// threads (the store does when it goes) stops a running scan and waits for
// its lanes; nothing lands afterwards.
class ScanSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(std::vector<deruzev::ModuleRow> modules READ modules NOTIFY modulesChanged)
    Q_PROPERTY(duruzivoza::AccessReport accessReport READ accessReport NOTIFY accessReportChanged)
    Q_PROPERTY(bool isScanning READ isScanning NOTIFY isScanningChanged)
    Q_PROPERTY(bool wasStopped READ wasStopped NOTIFY wasStoppedChanged)
    Q_PROPERTY(std::set<std::string> remeasuringModuleIDs READ remeasuringModuleIDs NOTIFY remeasuringModuleIDsChanged)
    Q_PROPERTY(std::set<std::string> measuringModuleIDs READ measuringModuleIDs NOTIFY measuringModuleIDsChanged)
    Q_PROPERTY(std::set<std::string> queuedModuleIDs READ queuedModuleIDs NOTIFY queuedModuleIDsChanged)
    Q_PROPERTY(std::optional<double> lastScanDuration READ lastScanDuration NOTIFY lastScanDurationChanged)
    Q_PROPERTY(std::vector<deruzev::ScanFeedLine> scanFeed READ scanFeed NOTIFY scanFeedChanged)
    Q_PROPERTY(bool hasScanned READ hasScanned NOTIFY hasScannedChanged)
    Q_PROPERTY(std::optional<deruzev::LastScan> lastScan READ lastScan NOTIFY lastScanChanged)

public:
    // The same types as StoreParts' own.
    using Clock = std::chrono::system_clock;
    using Completion = std::function<void()>;
    using CleanerList = std::vector<std::shared_ptr<const duruzivoza::Cleaner>>;

    // Threads kept for scan lanes.
    static constexpr int laneThreads = 3;
    // Lanes that read at the same time.
    static constexpr int maximumLanes = 3;
    // Lines the scan feed keeps.
    static constexpr std::size_t feedLength = 6;

    // `cleanupRuns` tells whether a cleanup run is under way: no scan starts
    // then, and modules asked for are read after it.
    ScanSession(StoreContext& context, VolumeSession& volume, SelectionSession& selection, StartupSwitches& startup,
                std::function<bool()> cleanupRuns, QObject* parent = nullptr);
    ~ScanSession() override;

    const std::vector<ModuleRow>& modules() const { return modules_; }
    const duruzivoza::AccessReport& accessReport() const { return accessReport_; }
    bool isScanning() const { return isScanning_; }
    bool wasStopped() const { return wasStopped_; }
    const std::set<std::string>& remeasuringModuleIDs() const { return remeasuringModuleIDs_; }
    const std::set<std::string>& measuringModuleIDs() const { return measuringModuleIDs_; }
    const std::set<std::string>& queuedModuleIDs() const { return queuedModuleIDs_; }
    std::optional<double> lastScanDuration() const { return lastScanDuration_; }
    const std::vector<ScanFeedLine>& scanFeed() const { return scanFeed_; }
    bool hasScanned() const { return hasScanned_; }
    const std::optional<LastScan>& lastScan() const { return lastScan_; }
    // The places disk-map walks could not read, kept across launches; the
    // access report lists each one still closed.
    const KeptUnreadablePlaces& keptUnreadablePlaces() const { return keptPlaces_; }

    ScanStatus scanStatus() const;
    bool canStartScan() const;
    // The first row, in list order, whose lane is running.
    std::optional<std::string> measuringModuleID() const;
    std::vector<ModuleRow> modules(duruzivoza::ResourceDimension dimension) const;
    std::vector<ModuleRow> modules(AppTab tab) const;
    // A new row for a cleaner: scanning, nothing found yet.
    static ModuleRow row(const duruzivoza::Cleaner& cleaner);

    // The places a finished disk-map walk could not read: kept across
    // launches with the moment they were found, looked at again on a worker
    // and added to the access report, each place once, so the Access page
    // lists what the map names as left out without waiting for the next
    // scan. The kept places are looked at again when the store starts and
    // at the end of every full scan: a place found readable or gone is
    // dropped, the others join that report. `done` is called once they have
    // landed.
    void noteUnreadablePlaces(std::vector<duruzivoza::UnreadablePath> places, Completion done = {});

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

    // Queues the rows' modules and returns; a turn of the event loop later
    // they are read one after another. A module another queue has already
    // taken is skipped.
    void rescan(const std::vector<ModuleRow>& rows);
    // The same by module id; an empty list still reads the capacity again.
    void rescanIDs(std::vector<std::string> moduleIDs);
    // Reads one module again and lands it in its row (inserted in module
    // order when the module has none yet). While a cleanup runs the module is
    // read after it; asked again while being read, it is read once more after
    // the running pass. `done` is called when this call's part is over: at
    // once when it deferred or joined, else after the last pass.
    void remeasure(const std::string& moduleID, Completion done = {});
    // remeasure(), then `done` once no pass of the module is running any more,
    // or as soon as `stop` is requested.
    void remeasureAndWait(const std::string& moduleID, std::stop_token stop, Completion done);

    // What the cleanup flow and the process controls hand over.
    //
    // Replaces the rows and announces them.
    void replaceModules(std::vector<ModuleRow> rows);
    // The next re-measurements of these modules follow a removal: their rows
    // land without preselection, and a chosen row stays chosen only while it
    // holds no more than before (what a run moved into a Trash is never
    // chosen for the user).
    void followRemoval(const std::vector<std::string>& moduleIDs);
    // The modules asked for while a cleanup ran; asking forgets them.
    std::set<std::string> takeReadAfterCleanup();
    // The volume readings under way have landed.
    void capacitySettled();
    // Stops a running scan and the re-measurements, and waits for their threads.
    void stopThreads();

    void setModulesForTesting(std::vector<ModuleRow> rows) { replaceModules(std::move(rows)); }
    void setIsScanningForTesting(bool value);
    void setWasStoppedForTesting(bool value);
    void setAccessReportForTesting(duruzivoza::AccessReport report);
    void setHasScannedForTesting(bool value);
    void setLastScanForTesting(std::optional<LastScan> last);
    void setBookkeepingForTesting(std::set<std::string> remeasuring, std::set<std::string> measuring,
                                  std::set<std::string> queued);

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
    void hasScannedChanged();
    void lastScanChanged();
    void keptUnreadablePlacesChanged();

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
    struct Waiter {
        std::string moduleID;
        Completion done;
        std::unique_ptr<std::stop_callback<std::function<void()>>> onStop;
    };

    void startScan(Completion done, bool lowPriority);
    void performScan();
    WorkerThreads& backgroundLanes();
    void fillLanes();
    void laneFinished(std::uint64_t scanNumber, LaneReading lane);
    void endLanes();
    void continueAfterCapacity();
    void accessReportBuilt(std::uint64_t scanNumber, duruzivoza::AccessReport report,
                           std::vector<duruzivoza::UnreadablePath> keptChecked,
                           std::vector<duruzivoza::AccessObstacle> keptClosed);
    // Looks at the kept places again and lists the ones still closed.
    void checkKeptPlaces();
    // Adds the obstacles not listed yet to the access report.
    void addObstacles(duruzivoza::AccessReport found);
    // Drops the kept places a look found readable or gone, and keeps the rest.
    void settleKeptPlaces(const std::vector<duruzivoza::UnreadablePath>& checked,
                          const std::vector<duruzivoza::AccessObstacle>& closed);
    void storeKeptPlaces();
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
    // the user had chosen it and it holds no more than before.
    void land(const Reading& reading, const std::string& moduleID, std::optional<double> took,
              bool keepsChoices = false);
    void runQueue(std::shared_ptr<const std::vector<std::string>> moduleIDs, std::size_t next);
    void remeasurePass(const std::string& moduleID);
    void passLanded(const std::string& moduleID, Reading reading);
    void endRemeasure(const std::string& moduleID);
    std::size_t insertRow(const duruzivoza::Cleaner& cleaner, const CleanerList& cleaners);

    StoreContext& context_;
    VolumeSession& volume_;
    SelectionSession& selection_;
    StartupSwitches& startup_;
    std::function<bool()> cleanupRuns_;

    std::vector<ModuleRow> modules_;
    duruzivoza::AccessReport accessReport_ = duruzivoza::AccessReport::clear();
    bool isScanning_ = false;
    bool wasStopped_ = false;
    std::set<std::string> remeasuringModuleIDs_;
    std::map<std::string, Clock::time_point> remeasureStartedAt_;
    std::set<std::string> measuringModuleIDs_;
    std::set<std::string> queuedModuleIDs_;
    std::optional<double> lastScanDuration_;
    std::vector<ScanFeedLine> scanFeed_;
    bool hasScanned_ = false;
    KeptUnreadablePlaces keptPlaces_;
    std::unique_ptr<ScanRun> scan_;
    std::optional<LastScan> lastScan_;
    std::uint64_t scanCount_ = 0;

    // Modules asked again while being read; modules asked while a cleanup ran.
    std::set<std::string> remeasureAgain_;
    std::set<std::string> readAfterCleanup_;
    // Modules whose next re-measurement follows a removal (see land()).
    std::set<std::string> landsAfterRemoval_;
    // Called when a module's re-measurement ends: the caller that began it
    // and those waiting for it.
    std::map<std::string, std::vector<Completion>> remeasureEnded_;
    std::map<std::uint64_t, Waiter> waiters_;
    std::uint64_t waiterCount_ = 0;

    std::unique_ptr<WorkerThreads> lanes_;
    // The lanes of scans at low priority; made on first use.
    std::unique_ptr<WorkerThreads> backgroundLanes_;
    std::unique_ptr<WorkerThreads> remeasureLanes_;
};

} // namespace deruzev
