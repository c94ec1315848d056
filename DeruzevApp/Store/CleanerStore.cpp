#include "Store/CleanerStore.h"

#include "Access/CodeSignatureProbe.h"
#include "Access/FullDiskAccessProbe.h"
#include "Measurement/MountedVolumes.h"
#include "Measurement/ScanContainment.h"
#include "Platform/ExecutableLocation.h"
#include "Platform/ThreadPriority.h"
#include "Removal/RemovalPlanner.h"
#include "Store/ScanModule.h"
#include "Store/UserDefaults.h"
#include "Support/Calendar.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"
#include "Support/Localization.h"

#include <QMetaObject>
#include <algorithm>
#include <unordered_map>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::ResourceDimension;

namespace {

double secondsBetween(CleanerStore::Clock::time_point from, CleanerStore::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

std::string describe(const std::exception& error) {
    if (const auto* engineError = dynamic_cast<const duruzivoza::EngineError*>(&error)) {
        return engineError->description();
    }
    return error.what();
}

} // namespace

// Rows.

CleanerStore::Module::Module() = default;
CleanerStore::Module::Module(const Module&) = default;
CleanerStore::Module::Module(Module&&) noexcept = default;
CleanerStore::Module& CleanerStore::Module::operator=(const Module&) = default;
CleanerStore::Module& CleanerStore::Module::operator=(Module&&) noexcept = default;
CleanerStore::Module::~Module() = default;

std::vector<CleanupItem> CleanerStore::Module::actionableItems() const {
    std::vector<CleanupItem> kept;
    for (const auto& item : items) {
        if (item.risk != duruzivoza::RiskTier::info) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::vector<CleanupItem> CleanerStore::Module::removableItems() const {
    std::vector<CleanupItem> kept;
    for (const auto& item : items) {
        if (item.risk != duruzivoza::RiskTier::info &&
            duruzivoza::RemovalPlanner::action(item, std::nullopt).isExecutable()) {
            kept.push_back(item);
        }
    }
    return kept;
}

std::optional<std::string> CleanerStore::Module::blockedReason() const {
    switch (state.kind()) {
    case ModuleState::Kind::unavailable:
        return state.text();
    case ModuleState::Kind::needsPermission:
        return duruzivoza::L("module.permission.title", state.text());
    case ModuleState::Kind::stopped:
        return duruzivoza::L("module.stopped.title");
    case ModuleState::Kind::scanning:
    case ModuleState::Kind::ready:
        return std::nullopt;
    }
    return std::nullopt;
}

CleanerStore::Module CleanerStore::row(const duruzivoza::Cleaner& cleaner) {
    Module module;
    module.id = cleaner.id();
    module.title = cleaner.title();
    const auto known = ScanModules::fromRawValue(module.id);
    module.symbolName = known ? std::string(ScanModules::symbolName(*known)) : "folder";
    module.dimension = cleaner.dimension();
    module.plannedGroupIDs = cleaner.plannedGroupIDs();
    module.joinsDimensionCleanup = cleaner.joinsDimensionCleanup();
    return module;
}

// Construction.

CleanerStore::Parts::Parts()
    : makeCleaners([] { return CleanerList{}; }),
      fullDiskAccess([] { return duruzivoza::FullDiskAccessProbe{}.status(); }), codeSignature([] {
          const auto folder = duruzivoza::ExecutableLocation::folder();
          return folder ? duruzivoza::CodeSignatureProbe::status(*folder)
                        : duruzivoza::CodeSignatureStatus::undetermined;
      }),
      listedVolumes([] { return duruzivoza::MountedVolumes::listedURLs(); }),
      volumeReadings([] { return duruzivoza::MountedVolumes::readings(); }), homeCapacity(&HomeVolumeCapacity::read),
      removalLog(duruzivoza::RemovalLog::default_()),
      removalPreference([] { return duruzivoza::RemovalPreference::trash; }) {}

CleanerStore::CleanerStore(Parts parts, QObject* parent) : QObject(parent), parts_(std::move(parts)) {
    // Workers wake the store's loop through an event counter: they never
    // call into Qt, whose event queue ThreadSanitizer cannot see into.
    EventWake::attach(wake_, mailbox_, this);
    workers_ = std::make_unique<WorkerThreads>(2);
    lanes_ = std::make_unique<WorkerThreads>(laneThreads);
    remeasureLanes_ = std::make_unique<WorkerThreads>(laneThreads);
    runs_ = std::make_unique<WorkerThreads>(1);
    if (parts_.defaults != nullptr) {
        lastScan_ = LastScan::load(*parts_.defaults);
    }
    if (parts_.searchedFolders.empty()) {
        parts_.searchedFolders = duruzivoza::ScanContainment::liveSearchedFolders();
        if (!parts_.homeDirectory.empty()) {
            parts_.searchedFolders.push_back(parts_.homeDirectory);
        }
    }
}

CleanerStore::~CleanerStore() {
    mailbox_->close();
    if (scan_) {
        scan_->stop.request_stop();
    }
    lifetime_.request_stop();
    waiters_.clear();
    lanes_.reset();
    backgroundLanes_.reset();
    remeasureLanes_.reset();
    runs_.reset();
    switches_.reset();
    workers_.reset();
}

void CleanerStore::postToStore(std::function<void()> job) { mailbox_->post(std::move(job)); }

// Announcing.

void CleanerStore::setModules(std::vector<Module> rows) {
    modules_ = std::move(rows);
    emit modulesChanged();
}

void CleanerStore::setCleanupPhase(CleanupPhase phase) {
    cleanupPhase_ = std::move(phase);
    emit cleanupPhaseChanged();
}

// Derived state.

ScanStatus CleanerStore::scanStatus() const {
    if (isScanning_) {
        return ScanStatus::scanning;
    }
    if (wasStopped_) {
        return ScanStatus::stopped;
    }
    return hasScanned_ ? ScanStatus::done : ScanStatus::neverScanned;
}

bool CleanerStore::canStartScan() const { return !isScanning_ && !cleanupPhase_.isRunning(); }

std::optional<std::string> CleanerStore::measuringModuleID() const {
    for (const auto& module : modules_) {
        if (measuringModuleIDs_.contains(module.id)) {
            return module.id;
        }
    }
    return std::nullopt;
}

std::vector<CleanerStore::Module> CleanerStore::modules(ResourceDimension dimension) const {
    std::vector<Module> rows;
    for (const auto& module : modules_) {
        if (module.dimension == dimension) {
            rows.push_back(module);
        }
    }
    return rows;
}

std::vector<CleanerStore::Module> CleanerStore::modules(AppTab tab) const {
    std::vector<Module> rows;
    for (const auto& id : AppTabs::moduleIDs(tab)) {
        auto found = std::find_if(modules_.begin(), modules_.end(), [&](const Module& m) { return m.id == id; });
        if (found != modules_.end()) {
            rows.push_back(*found);
        }
    }
    return rows;
}

// Scan road.

void CleanerStore::open(bool scanning, Completion done) {
    if (!totalBytes_) {
        readCapacity();
    }
    reloadRemovalTotals();
    if (scanning && !hasScanned_) {
        refresh(std::move(done));
    } else if (done) {
        done();
    }
}

void CleanerStore::refresh(Completion done) {
    if (scan_ && scan_->lowPriority) {
        // The user waits for this scan now: its reading goes at normal I/O.
        auto& shared = *scan_->lowPriority;
        std::lock_guard lock(shared.mutex);
        shared.normalIO = true;
        for (int thread : shared.threads) {
            duruzivoza::ThreadPriority::restoreNormalIO(thread);
        }
    }
    startScan(std::move(done), false);
}

void CleanerStore::refreshInBackground(Completion done) { startScan(std::move(done), true); }

void CleanerStore::startScan(Completion done, bool lowPriority) {
    if (scan_) {
        if (done) {
            scan_->completions.push_back(std::move(done));
        }
        return;
    }
    if (cleanupPhase_.isRunning()) {
        if (done) {
            done();
        }
        return;
    }
    scan_ = std::make_unique<ScanRun>();
    scan_->number = ++scanCount_;
    if (lowPriority) {
        scan_->lowPriority = std::make_shared<LowPriority>();
    }
    if (done) {
        scan_->completions.push_back(std::move(done));
    }
    performScan();
}

WorkerThreads& CleanerStore::backgroundLanes() {
    if (!backgroundLanes_) {
        backgroundLanes_ = std::make_unique<WorkerThreads>(laneThreads);
    }
    return *backgroundLanes_;
}

void CleanerStore::stopScan() {
    if (scan_) {
        scan_->stop.request_stop();
    }
}

void CleanerStore::waitForScanToFinish(Completion done) {
    if (scan_) {
        scan_->completions.push_back(std::move(done));
    } else if (done) {
        done();
    }
}

void CleanerStore::performScan() {
    auto& run = *scan_;
    assign(isScanning_, true, &CleanerStore::isScanningChanged);
    assign(wasStopped_, false, &CleanerStore::wasStoppedChanged);
    assign(scanFeed_, {}, &CleanerStore::scanFeedChanged);

    run.startedAt = Clock::now();
    run.cleaners = parts_.makeCleaners();
    readCapacity();

    std::unordered_set<std::string> listed;
    for (const auto& module : modules_) {
        for (const auto& item : module.items) {
            listed.insert(item.id);
        }
    }
    auto selected = selectedItemIDs_;
    auto unlocked = unlockedItemIDs_;
    for (const auto& id : listed) {
        selected.erase(id);
        unlocked.erase(id);
    }
    assign(selectedItemIDs_, std::move(selected), &CleanerStore::selectedItemIDsChanged);
    assign(unlockedItemIDs_, std::move(unlocked), &CleanerStore::unlockedItemIDsChanged);
    clearStartupResults();

    std::vector<Module> rows;
    rows.reserve(run.cleaners.size());
    for (const auto& cleaner : run.cleaners) {
        rows.push_back(row(*cleaner));
    }
    setModules(std::move(rows));
    fillLanes();
}

void CleanerStore::fillLanes() {
    auto& run = *scan_;
    while (run.running < maximumLanes && run.next < run.cleaners.size() && !run.stop.stop_requested()) {
        auto cleaner = run.cleaners[run.next++];
        const std::string id = cleaner->id();
        if (cleaner->measuresAfterScan()) {
            run.deferred.push_back(id);
            continue;
        }
        if (auto started = remeasureStartedAt_.find(id);
            started != remeasureStartedAt_.end() && started->second >= run.startedAt) {
            continue; // a re-measurement begun since this scan started owns the row
        }
        measuringModuleIDs_.insert(id);
        emit measuringModuleIDsChanged();
        const auto laneStart = Clock::now();
        const auto number = run.number;
        const auto token = run.stop.get_token();
        std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
        ++run.running;
        auto& pool = run.lowPriority ? backgroundLanes() : *lanes_;
        pool.run([this, cleaner, id, laneStart, number, token, mailbox, lowPriority = run.lowPriority] {
            const int thread = duruzivoza::ThreadPriority::currentThread();
            if (lowPriority) {
                // These threads serve only scans at low priority: each lane
                // sets its thread's priority afresh.
                std::lock_guard lock(lowPriority->mutex);
                duruzivoza::ThreadPriority::lowerForBackgroundWork();
                if (lowPriority->normalIO) {
                    duruzivoza::ThreadPriority::restoreNormalIO(thread);
                }
                lowPriority->threads.insert(thread);
            }
            auto progress = [this, id, mailbox](const duruzivoza::ScanProgress& report) {
                if (auto box = mailbox.lock()) {
                    box->post([this, id, report] { append(report, id); });
                }
            };
            Reading reading = read(*cleaner, token, progress);
            if (lowPriority) {
                std::lock_guard lock(lowPriority->mutex);
                lowPriority->threads.erase(thread);
            }
            postToStore([this, number, lane = LaneReading{id, laneStart, std::move(reading)}]() mutable {
                laneFinished(number, std::move(lane));
            });
        });
    }
    if (run.running == 0 && (run.next >= run.cleaners.size() || run.stop.stop_requested())) {
        endLanes();
    }
}

CleanerStore::Reading CleanerStore::failedReading(const duruzivoza::Cleaner& cleaner, std::string text) {
    duruzivoza::CleanerLog::app().error("module %{public}s failed while reading: %{private}s", {cleaner.id(), text});
    Reading reading;
    reading.kind = Reading::Kind::unavailable;
    reading.text = std::move(text);
    return reading;
}

CleanerStore::Reading CleanerStore::read(const duruzivoza::Cleaner& cleaner, std::stop_token stop,
                                         const duruzivoza::ScanProgressHandler& progress) const {
    Reading reading;
    try {
        const auto availability = cleaner.probe(stop);
        switch (availability.kind()) {
        case duruzivoza::Availability::Kind::unavailable:
            reading.kind = Reading::Kind::unavailable;
            reading.text = std::get<duruzivoza::Availability::Unavailable>(availability.value()).reason;
            return reading;
        case duruzivoza::Availability::Kind::needsPermission:
            reading.kind = Reading::Kind::needsPermission;
            reading.text = std::get<duruzivoza::Availability::NeedsPermission>(availability.value()).name;
            return reading;
        case duruzivoza::Availability::Kind::available:
            break;
        }
        reading.kind = Reading::Kind::ready;
        reading.result = cleaner.scan(stop, progress);
        // Nothing outside the searched folders is offered, and every row
        // that removes carries what the scan saw at each of its paths.
        duruzivoza::ScanContainment(parts_.searchedFolders).apply(reading.result);
    } catch (const std::exception& error) {
        // A module that fails as a whole is unavailable for this scan; the
        // others go on.
        return failedReading(cleaner, describe(error));
    } catch (...) {
        return failedReading(cleaner, std::string(1, '?'));
    }
    return reading;
}

void CleanerStore::laneFinished(std::uint64_t scanNumber, LaneReading lane) {
    if (!scan_ || scan_->number != scanNumber) {
        return;
    }
    auto& run = *scan_;
    --run.running;
    measuringModuleIDs_.erase(lane.id);
    emit measuringModuleIDsChanged();
    const auto remeasured = remeasureStartedAt_.find(lane.id);
    const bool overtaken = remeasured != remeasureStartedAt_.end() && remeasured->second >= lane.startedAt;
    if (!run.stop.stop_requested() && !overtaken) {
        if (lane.reading.kind == Reading::Kind::ready) {
            const auto& paths = lane.reading.result.unreadablePaths;
            run.unreadable.insert(run.unreadable.end(), paths.begin(), paths.end());
            run.unreadableFiles += lane.reading.result.unreadableFileCount;
        }
        land(lane.reading, lane.id, secondsBetween(lane.startedAt, Clock::now()));
    }
    fillLanes();
}

void CleanerStore::endLanes() {
    auto& run = *scan_;
    if (run.lanesEnded) {
        return;
    }
    run.lanesEnded = true;
    assign(measuringModuleIDs_, {}, &CleanerStore::measuringModuleIDsChanged);
    if (run.stop.stop_requested()) {
        assign(wasStopped_, true, &CleanerStore::wasStoppedChanged);
        auto rows = modules_;
        for (auto& module : rows) {
            if (module.state.kind() == ModuleState::Kind::scanning) {
                module.state = ModuleState::stopped();
            }
        }
        setModules(std::move(rows));
        endScan();
        return;
    }
    // The record's figures need the displayed volume: wait for the capacity.
    if (capacityReadsInFlight_ > 0) {
        run.awaitingCapacity = true;
        return;
    }
    continueAfterCapacity();
}

void CleanerStore::continueAfterCapacity() {
    auto& run = *scan_;
    run.awaitingCapacity = false;
    const auto number = run.number;
    auto paths = run.unreadable;
    const auto files = run.unreadableFiles;
    auto fullDiskAccess = parts_.fullDiskAccess;
    auto codeSignature = parts_.codeSignature;
    auto probe = parts_.accessProbe;
    workers_->run([this, number, paths = std::move(paths), files, fullDiskAccess, codeSignature, probe] {
        const auto access = fullDiskAccess();
        const auto signature = codeSignature();
        auto report = probe.report(paths, files, access, signature);
        postToStore(
            [this, number, report = std::move(report)]() mutable { accessReportBuilt(number, std::move(report)); });
    });
}

void CleanerStore::noteUnreadablePlaces(std::vector<duruzivoza::UnreadablePath> places, Completion done) {
    std::erase_if(places, [this](const duruzivoza::UnreadablePath& place) {
        return std::any_of(accessReport_.obstacles.begin(), accessReport_.obstacles.end(),
                           [&](const auto& obstacle) { return obstacle.url == place.url; });
    });
    if (places.empty()) {
        if (done) {
            done();
        }
        return;
    }
    auto fullDiskAccess = parts_.fullDiskAccess;
    auto codeSignature = parts_.codeSignature;
    auto probe = parts_.accessProbe;
    const auto count = static_cast<std::int64_t>(places.size());
    workers_->run([this, places = std::move(places), count, fullDiskAccess, codeSignature, probe,
                   done = std::move(done)]() mutable {
        auto found = probe.report(places, count, fullDiskAccess(), codeSignature());
        postToStore([this, found = std::move(found), done = std::move(done)]() mutable {
            auto merged = accessReport_;
            if (merged.obstacles.empty()) {
                merged.fullDiskAccess = found.fullDiskAccess;
                merged.codeSignature = found.codeSignature;
            }
            for (auto& obstacle : found.obstacles) {
                const bool known = std::any_of(merged.obstacles.begin(), merged.obstacles.end(),
                                               [&](const auto& listed) { return listed.url == obstacle.url; });
                if (!known) {
                    merged.obstacles.push_back(std::move(obstacle));
                    ++merged.unreadableFileCount;
                }
            }
            assign(accessReport_, std::move(merged), &CleanerStore::accessReportChanged);
            if (done) {
                done();
            }
        });
    });
}

void CleanerStore::accessReportBuilt(std::uint64_t scanNumber, duruzivoza::AccessReport report) {
    if (!scan_ || scan_->number != scanNumber) {
        return;
    }
    assign(accessReport_, std::move(report), &CleanerStore::accessReportChanged);
    LastScan record;
    record.finishedAt = std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now());
    record.safe = selectedBytes(ResourceDimension::disk);
    record.waiting = unselectedBytes(ResourceDimension::disk);
    record.cleanupFound = estimatedBytes(modules(AppTab::cleanup));
    if (parts_.defaults != nullptr) {
        record.save(*parts_.defaults);
    }
    assign(lastScan_, std::optional<LastScan>(record), &CleanerStore::lastScanChanged);
    std::vector<std::string> deferred;
    for (const auto& module : modules_) {
        if (std::find(scan_->deferred.begin(), scan_->deferred.end(), module.id) != scan_->deferred.end()) {
            deferred.push_back(module.id);
        }
    }
    rescanIDs(std::move(deferred));
    endScan();
}

void CleanerStore::endScan() {
    auto run = std::move(scan_);
    assign(isScanning_, false, &CleanerStore::isScanningChanged);
    assign(measuringModuleIDs_, {}, &CleanerStore::measuringModuleIDsChanged);
    assign(scanFeed_, {}, &CleanerStore::scanFeedChanged);
    assign(hasScanned_, true, &CleanerStore::hasScannedChanged);
    assign(lastScanDuration_, std::optional<double>(secondsBetween(run->startedAt, Clock::now())),
           &CleanerStore::lastScanDurationChanged);
    for (auto& completion : run->completions) {
        if (completion) {
            completion();
        }
    }
}

void CleanerStore::append(const duruzivoza::ScanProgress& progress, const std::string& moduleID) {
    if (!isScanning_ && !remeasuringModuleIDs_.contains(moduleID)) {
        return;
    }
    // Only the modules being read report; a stray report is dropped.
    if (!measuringModuleIDs_.contains(moduleID) && !remeasuringModuleIDs_.contains(moduleID)) {
        return;
    }
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](const Module& m) { return m.id == moduleID; });
    if (found != modules_.end()) {
        found->partialItemCount = std::max(found->partialItemCount, progress.itemsFound);
        emit modulesChanged();
    }
    std::vector<ScanFeedLine> feed;
    feed.reserve(feedLength);
    feed.push_back(ScanFeedLine{QUuid::createUuid(), progress.subject});
    for (std::size_t i = 0; i < scanFeed_.size() && feed.size() < feedLength; ++i) {
        feed.push_back(scanFeed_[i]);
    }
    scanFeed_ = std::move(feed);
    emit scanFeedChanged();
}

void CleanerStore::land(const Reading& reading, const std::string& moduleID, std::optional<double> took,
                        bool keepsChoices) {
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](const Module& m) { return m.id == moduleID; });
    if (found == modules_.end()) {
        return;
    }
    std::unordered_set<std::string> keptIDs;
    const bool followsRemoval = keepsChoices && landsAfterRemoval_.contains(moduleID);
    if (keepsChoices) {
        // Only rows the user could choose keep their choice: a row blocked at
        // the last reading (an application's bundle while it ran) that may be
        // removed now is preselected like a new one.
        for (const auto& item : found->items) {
            if (duruzivoza::RemovalPlanner::action(item, std::nullopt).isExecutable()) {
                keptIDs.insert(item.id);
            }
        }
    }
    if (followsRemoval && reading.kind == Reading::Kind::ready) {
        // After a removal only what the user chose stays chosen, and only
        // while it holds no more than when it was chosen.
        std::unordered_map<std::string, std::optional<std::int64_t>> before;
        for (const auto& item : found->items) {
            before.emplace(item.id, item.reclaimableBytes);
        }
        for (const auto& item : reading.result.items) {
            const auto was = before.find(item.id);
            const bool grew = was == before.end() || was->second.has_value() != item.reclaimableBytes.has_value() ||
                              (item.reclaimableBytes && *item.reclaimableBytes > *was->second);
            if (grew && selectedItemIDs_.contains(item.id)) {
                keptIDs.erase(item.id);
            }
        }
    }
    Module landed = *found;
    switch (reading.kind) {
    case Reading::Kind::ready:
        landed.state = ModuleState::ready();
        landed.items = reading.result.items;
        landed.failures = reading.result.failures;
        landed.counts = reading.result.counts;
        break;
    case Reading::Kind::unavailable:
        landed.state = ModuleState::unavailable(reading.text);
        landed.items.clear();
        landed.failures.clear();
        landed.counts.clear();
        break;
    case Reading::Kind::needsPermission:
        landed.state = ModuleState::needsPermission(reading.text);
        landed.items.clear();
        landed.failures.clear();
        landed.counts.clear();
        break;
    }
    landed.scanDuration = took;
    landed.measuredAt = Clock::now();
    *found = landed;
    emit modulesChanged();
    adopt(landed, keptIDs, !followsRemoval);
}

void CleanerStore::adopt(const Module& row, const std::unordered_set<std::string>& keptIDs, bool preselects) {
    for (const auto& item : row.items) {
        if (!keptIDs.contains(item.id)) {
            selectedItemIDs_.erase(item.id);
        }
    }
    for (const auto& item : row.items) {
        if (preselects && !keptIDs.contains(item.id) && item.risk == duruzivoza::RiskTier::on &&
            duruzivoza::RemovalPlanner::action(item, std::nullopt).isExecutable()) {
            selectedItemIDs_.insert(item.id);
        }
    }
    emit selectedItemIDsChanged();
}

void CleanerStore::readCapacity() {
    ++capacityReadsInFlight_;
    auto listedVolumes = parts_.listedVolumes;
    auto volumeReadings = parts_.volumeReadings;
    auto homeCapacity = parts_.homeCapacity;
    auto home = parts_.homeDirectory;
    workers_->run([this, listedVolumes, volumeReadings, homeCapacity, home] {
        std::set<std::string> listed;
        for (const auto& url : listedVolumes()) {
            listed.insert(url.string());
        }
        auto readings = volumeReadings();
        std::optional<HomeVolumeCapacity> capacity;
        std::optional<std::string> failure;
        try {
            capacity = homeCapacity(home);
        } catch (const std::exception& error) {
            failure = describe(error);
        }
        postToStore([this, listed = std::move(listed), readings = std::move(readings), capacity, failure]() mutable {
            listedVolumePaths_ = std::move(listed);
            assign(volumes_, std::move(readings), &CleanerStore::volumesChanged);
            if (capacity) {
                assign(availableBytes_, std::optional<std::int64_t>(capacity->availableBytes),
                       &CleanerStore::availableBytesChanged);
                assign(totalBytes_, std::optional<std::int64_t>(capacity->totalBytes),
                       &CleanerStore::totalBytesChanged);
                assign(displayedVolumeURL_, capacity->volumeURL, &CleanerStore::displayedVolumeURLChanged);
                assign(lastError_, std::optional<std::string>(), &CleanerStore::lastErrorChanged);
            } else {
                assign(availableBytes_, std::optional<std::int64_t>(), &CleanerStore::availableBytesChanged);
                assign(totalBytes_, std::optional<std::int64_t>(), &CleanerStore::totalBytesChanged);
                assign(displayedVolumeURL_, std::optional<std::filesystem::path>(),
                       &CleanerStore::displayedVolumeURLChanged);
                assign(lastError_, failure, &CleanerStore::lastErrorChanged);
            }
            if (--capacityReadsInFlight_ == 0 && scan_ && scan_->awaitingCapacity) {
                continueAfterCapacity();
            }
        });
    });
}

} // namespace deruzev
