// Reading the modules: full scans in lanes, re-measurements of single
// modules, the access report and the last-scan record.
#include "Store/Sessions/ScanSession.h"

#include "Measurement/ScanContainment.h"
#include "Platform/ThreadPriority.h"
#include "Removal/RemovalPlanner.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/Announce.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StartupSwitches.h"
#include "Store/Sessions/StoreContext.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Support/CleanerLog.h"
#include "Support/EngineError.h"

#include <QMetaObject>
#include <algorithm>
#include <unordered_map>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::ResourceDimension;

namespace {

double secondsBetween(ScanSession::Clock::time_point from, ScanSession::Clock::time_point to) {
    return std::chrono::duration<double>(to - from).count();
}

// What explains the places a scan could not read, copied for a worker.
struct AccessReaders {
    std::function<duruzivoza::FullDiskAccessStatus()> fullDiskAccess;
    std::function<duruzivoza::CodeSignatureStatus()> codeSignature;
    std::optional<duruzivoza::AccessProbe> probe;

    explicit AccessReaders(const StoreParts& parts)
        : fullDiskAccess(parts.fullDiskAccess), codeSignature(parts.codeSignature), probe(parts.accessProbe) {}

    // The report with the states the readers give (undetermined without
    // one). Without a probe no place is explained: the report keeps the
    // counts and the states only.
    duruzivoza::AccessReport report(const std::vector<duruzivoza::UnreadablePath>& paths,
                                    std::int64_t unreadableFileCount) const {
        const auto access = fullDiskAccess ? fullDiskAccess() : duruzivoza::FullDiskAccessStatus::undetermined;
        const auto signature = codeSignature ? codeSignature() : duruzivoza::CodeSignatureStatus::undetermined;
        if (probe) {
            return probe->report(paths, unreadableFileCount, access, signature);
        }
        duruzivoza::AccessReport report;
        report.fullDiskAccess = access;
        report.codeSignature = signature;
        report.unreadableFileCount = unreadableFileCount;
        report.isTruncated = static_cast<std::int64_t>(paths.size()) < unreadableFileCount;
        return report;
    }
};

} // namespace

ModuleRow ScanSession::row(const duruzivoza::Cleaner& cleaner) {
    ModuleRow module;
    module.id = cleaner.id();
    module.title = cleaner.title();
    const auto known = ScanModules::fromRawValue(module.id);
    module.symbolName = known ? std::string(ScanModules::symbolName(*known)) : "circle";
    module.dimension = cleaner.dimension();
    module.plannedGroupIDs = cleaner.plannedGroupIDs();
    module.joinsDimensionCleanup = cleaner.joinsDimensionCleanup();
    return module;
}

ScanSession::ScanSession(StoreContext& context, VolumeSession& volume, SelectionSession& selection,
                         StartupSwitches& startup, std::function<bool()> cleanupRuns, QObject* parent)
    : QObject(parent), context_(context), volume_(volume), selection_(selection), startup_(startup),
      cleanupRuns_(std::move(cleanupRuns)) {
    lanes_ = std::make_unique<WorkerThreads>(laneThreads);
    remeasureLanes_ = std::make_unique<WorkerThreads>(laneThreads);
    if (context_.parts.defaults != nullptr) {
        lastScan_ = LastScan::load(*context_.parts.defaults);
        keptPlaces_ = KeptUnreadablePlaces::load(*context_.parts.defaults);
    }
    checkKeptPlaces();
}

ScanSession::~ScanSession() = default;

void ScanSession::stopThreads() {
    waiters_.clear();
    lanes_.reset();
    backgroundLanes_.reset();
    remeasureLanes_.reset();
}

// Announcing.

void ScanSession::replaceModules(std::vector<ModuleRow> rows) {
    modules_ = std::move(rows);
    emit modulesChanged();
}

void ScanSession::followRemoval(const std::vector<std::string>& moduleIDs) {
    landsAfterRemoval_.insert(moduleIDs.begin(), moduleIDs.end());
}

std::set<std::string> ScanSession::takeReadAfterCleanup() {
    std::set<std::string> taken;
    taken.swap(readAfterCleanup_);
    return taken;
}

void ScanSession::capacitySettled() {
    if (scan_ && scan_->awaitingCapacity) {
        continueAfterCapacity();
    }
}

void ScanSession::setIsScanningForTesting(bool value) {
    announce(*this, isScanning_, value, &ScanSession::isScanningChanged);
}

void ScanSession::setWasStoppedForTesting(bool value) {
    announce(*this, wasStopped_, value, &ScanSession::wasStoppedChanged);
}

void ScanSession::setAccessReportForTesting(duruzivoza::AccessReport report) {
    announce(*this, accessReport_, std::move(report), &ScanSession::accessReportChanged);
}

void ScanSession::setHasScannedForTesting(bool value) {
    announce(*this, hasScanned_, value, &ScanSession::hasScannedChanged);
}

void ScanSession::setLastScanForTesting(std::optional<LastScan> last) {
    announce(*this, lastScan_, std::move(last), &ScanSession::lastScanChanged);
}

void ScanSession::setBookkeepingForTesting(std::set<std::string> remeasuring, std::set<std::string> measuring,
                                           std::set<std::string> queued) {
    announce(*this, remeasuringModuleIDs_, std::move(remeasuring), &ScanSession::remeasuringModuleIDsChanged);
    announce(*this, measuringModuleIDs_, std::move(measuring), &ScanSession::measuringModuleIDsChanged);
    announce(*this, queuedModuleIDs_, std::move(queued), &ScanSession::queuedModuleIDsChanged);
}

// Derived state.

ScanStatus ScanSession::scanStatus() const {
    if (isScanning_) {
        return ScanStatus::scanning;
    }
    if (wasStopped_) {
        return ScanStatus::stopped;
    }
    return hasScanned_ ? ScanStatus::done : ScanStatus::neverScanned;
}

bool ScanSession::canStartScan() const { return !isScanning_ && !cleanupRuns_(); }

std::optional<std::string> ScanSession::measuringModuleID() const {
    for (const auto& module : modules_) {
        if (measuringModuleIDs_.contains(module.id)) {
            return module.id;
        }
    }
    return std::nullopt;
}

std::vector<ModuleRow> ScanSession::modules(ResourceDimension dimension) const {
    std::vector<ModuleRow> rows;
    for (const auto& module : modules_) {
        if (module.dimension == dimension) {
            rows.push_back(module);
        }
    }
    return rows;
}

std::vector<ModuleRow> ScanSession::modules(AppTab tab) const {
    std::vector<ModuleRow> rows;
    for (const auto& id : AppTabs::moduleIDs(tab)) {
        auto found = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleRow& m) { return m.id == id; });
        if (found != modules_.end()) {
            rows.push_back(*found);
        }
    }
    return rows;
}

// Scan road.

void ScanSession::refresh(Completion done) {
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

void ScanSession::refreshInBackground(Completion done) { startScan(std::move(done), true); }

void ScanSession::startScan(Completion done, bool lowPriority) {
    if (scan_) {
        if (done) {
            scan_->completions.push_back(std::move(done));
        }
        return;
    }
    if (cleanupRuns_()) {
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

WorkerThreads& ScanSession::backgroundLanes() {
    if (!backgroundLanes_) {
        backgroundLanes_ = std::make_unique<WorkerThreads>(laneThreads);
    }
    return *backgroundLanes_;
}

void ScanSession::stopScan() {
    if (scan_) {
        scan_->stop.request_stop();
    }
}

void ScanSession::waitForScanToFinish(Completion done) {
    if (scan_) {
        scan_->completions.push_back(std::move(done));
    } else if (done) {
        done();
    }
}

void ScanSession::performScan() {
    auto& run = *scan_;
    announce(*this, isScanning_, true, &ScanSession::isScanningChanged);
    announce(*this, wasStopped_, false, &ScanSession::wasStoppedChanged);
    announce(*this, scanFeed_, {}, &ScanSession::scanFeedChanged);

    run.startedAt = Clock::now();
    run.cleaners = context_.parts.makeCleaners();
    volume_.read();

    std::unordered_set<std::string> listed;
    for (const auto& module : modules_) {
        for (const auto& item : module.items) {
            listed.insert(item.id);
        }
    }
    selection_.forget(listed);
    startup_.clearResults();

    std::vector<ModuleRow> rows;
    rows.reserve(run.cleaners.size());
    for (const auto& cleaner : run.cleaners) {
        rows.push_back(row(*cleaner));
    }
    replaceModules(std::move(rows));
    fillLanes();
}

void ScanSession::fillLanes() {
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
        std::weak_ptr<MainThreadMailbox> mailbox = context_.mailbox;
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
            context_.post([this, number, lane = LaneReading{id, laneStart, std::move(reading)}]() mutable {
                laneFinished(number, std::move(lane));
            });
        });
    }
    if (run.running == 0 && (run.next >= run.cleaners.size() || run.stop.stop_requested())) {
        endLanes();
    }
}

ScanSession::Reading ScanSession::failedReading(const duruzivoza::Cleaner& cleaner, std::string text) {
    duruzivoza::CleanerLog::app().error("module %{public}s failed while reading: %{private}s", {cleaner.id(), text});
    Reading reading;
    reading.kind = Reading::Kind::unavailable;
    reading.text = std::move(text);
    return reading;
}

ScanSession::Reading ScanSession::read(const duruzivoza::Cleaner& cleaner, std::stop_token stop,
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
        duruzivoza::ScanContainment(context_.parts.searchedFolders, context_.parts.mountTable,
                                    context_.parts.programFolders,
                                    duruzivoza::ScanContainment::measuring(context_.parts.homeDirectory))
            .apply(reading.result);
    } catch (const std::exception& error) {
        // A module that fails as a whole is unavailable for this scan; the
        // others go on.
        return failedReading(cleaner, duruzivoza::describe(error));
    } catch (...) {
        return failedReading(cleaner, std::string(1, '?'));
    }
    return reading;
}

void ScanSession::laneFinished(std::uint64_t scanNumber, LaneReading lane) {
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

void ScanSession::endLanes() {
    auto& run = *scan_;
    if (run.lanesEnded) {
        return;
    }
    run.lanesEnded = true;
    announce(*this, measuringModuleIDs_, {}, &ScanSession::measuringModuleIDsChanged);
    if (run.stop.stop_requested()) {
        announce(*this, wasStopped_, true, &ScanSession::wasStoppedChanged);
        auto rows = modules_;
        for (auto& module : rows) {
            if (module.state.kind() == ModuleState::Kind::scanning) {
                module.state = ModuleState::stopped();
            }
        }
        replaceModules(std::move(rows));
        endScan();
        return;
    }
    // The record's figures need the displayed volume: wait for the capacity.
    if (volume_.isReading()) {
        run.awaitingCapacity = true;
        return;
    }
    continueAfterCapacity();
}

void ScanSession::continueAfterCapacity() {
    auto& run = *scan_;
    run.awaitingCapacity = false;
    const auto number = run.number;
    auto paths = run.unreadable;
    const auto files = run.unreadableFiles;
    auto kept = keptPlaces_.paths();
    context_.workers->run([this, number, paths = std::move(paths), files, kept = std::move(kept),
                           readers = AccessReaders(context_.parts)]() mutable {
        auto report = readers.report(paths, files);
        // The places walks found closed, still closed, join the scan's.
        std::vector<duruzivoza::AccessObstacle> keptClosed;
        if (!kept.empty()) {
            keptClosed = readers.report(kept, static_cast<std::int64_t>(kept.size())).obstacles;
            for (const auto& obstacle : keptClosed) {
                const bool listed = std::any_of(report.obstacles.begin(), report.obstacles.end(),
                                                [&](const auto& each) { return each.url == obstacle.url; });
                if (!listed) {
                    report.obstacles.push_back(obstacle);
                    ++report.unreadableFileCount;
                }
            }
        }
        context_.post([this, number, report = std::move(report), kept = std::move(kept),
                       keptClosed = std::move(keptClosed)]() mutable {
            accessReportBuilt(number, std::move(report), std::move(kept), std::move(keptClosed));
        });
    });
}

void ScanSession::noteUnreadablePlaces(std::vector<duruzivoza::UnreadablePath> places, Completion done) {
    if (!places.empty()) {
        keptPlaces_.note(places, Clock::now());
        storeKeptPlaces();
    }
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
    const auto count = static_cast<std::int64_t>(places.size());
    context_.workers->run([this, places = std::move(places), count, readers = AccessReaders(context_.parts),
                           done = std::move(done)]() mutable {
        auto found = readers.report(places, count);
        context_.post([this, places = std::move(places), found = std::move(found), done = std::move(done)]() mutable {
            settleKeptPlaces(places, found.obstacles);
            addObstacles(std::move(found));
            if (done) {
                done();
            }
        });
    });
}

void ScanSession::checkKeptPlaces() {
    if (keptPlaces_.empty()) {
        return;
    }
    auto places = keptPlaces_.paths();
    const auto count = static_cast<std::int64_t>(places.size());
    context_.workers->run([this, places = std::move(places), count, readers = AccessReaders(context_.parts)]() mutable {
        auto found = readers.report(places, count);
        context_.post([this, places = std::move(places), found = std::move(found)]() mutable {
            settleKeptPlaces(places, found.obstacles);
            addObstacles(std::move(found));
        });
    });
}

void ScanSession::addObstacles(duruzivoza::AccessReport found) {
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
    announce(*this, accessReport_, std::move(merged), &ScanSession::accessReportChanged);
}

void ScanSession::settleKeptPlaces(const std::vector<duruzivoza::UnreadablePath>& checked,
                                   const std::vector<duruzivoza::AccessObstacle>& closed) {
    if (keptPlaces_.keepClosed(checked, closed)) {
        storeKeptPlaces();
    }
}

void ScanSession::storeKeptPlaces() {
    if (context_.parts.defaults != nullptr) {
        keptPlaces_.save(*context_.parts.defaults);
    }
    emit keptUnreadablePlacesChanged();
}

void ScanSession::accessReportBuilt(std::uint64_t scanNumber, duruzivoza::AccessReport report,
                                    std::vector<duruzivoza::UnreadablePath> keptChecked,
                                    std::vector<duruzivoza::AccessObstacle> keptClosed) {
    if (!scan_ || scan_->number != scanNumber) {
        return;
    }
    settleKeptPlaces(keptChecked, keptClosed);
    announce(*this, accessReport_, std::move(report), &ScanSession::accessReportChanged);
    LastScan record;
    record.finishedAt = std::chrono::time_point_cast<std::chrono::microseconds>(Clock::now());
    const StoreFigures figures(*this, selection_, volume_, startup_);
    record.safe = figures.selectedBytes(ResourceDimension::disk);
    record.waiting = figures.unselectedBytes(ResourceDimension::disk);
    record.cleanupFound = StoreFigures::estimatedBytes(modules(AppTab::cleanup));
    if (context_.parts.defaults != nullptr) {
        record.save(*context_.parts.defaults);
    }
    announce(*this, lastScan_, std::optional<LastScan>(record), &ScanSession::lastScanChanged);
    std::vector<std::string> deferred;
    for (const auto& module : modules_) {
        if (std::find(scan_->deferred.begin(), scan_->deferred.end(), module.id) != scan_->deferred.end()) {
            deferred.push_back(module.id);
        }
    }
    rescanIDs(std::move(deferred));
    endScan();
}

void ScanSession::endScan() {
    auto run = std::move(scan_);
    announce(*this, isScanning_, false, &ScanSession::isScanningChanged);
    announce(*this, measuringModuleIDs_, {}, &ScanSession::measuringModuleIDsChanged);
    announce(*this, scanFeed_, {}, &ScanSession::scanFeedChanged);
    announce(*this, hasScanned_, true, &ScanSession::hasScannedChanged);
    announce(*this, lastScanDuration_, std::optional<double>(secondsBetween(run->startedAt, Clock::now())),
             &ScanSession::lastScanDurationChanged);
    for (auto& completion : run->completions) {
        if (completion) {
            completion();
        }
    }
}

void ScanSession::append(const duruzivoza::ScanProgress& progress, const std::string& moduleID) {
    if (!isScanning_ && !remeasuringModuleIDs_.contains(moduleID)) {
        return;
    }
    // Only the modules being read report; a stray report is dropped.
    if (!measuringModuleIDs_.contains(moduleID) && !remeasuringModuleIDs_.contains(moduleID)) {
        return;
    }
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleRow& m) { return m.id == moduleID; });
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

void ScanSession::land(const Reading& reading, const std::string& moduleID, std::optional<double> took,
                       bool keepsChoices) {
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleRow& m) { return m.id == moduleID; });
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
            if (duruzivoza::RemovalPlanner::isRemovable(item)) {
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
            if (grew && selection_.selectedItemIDs().contains(item.id)) {
                keptIDs.erase(item.id);
            }
        }
    }
    ModuleRow landed = *found;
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
    selection_.adopt(landed, keptIDs, !followsRemoval);
}

void ScanSession::rescan(const std::vector<ModuleRow>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) {
        ids.push_back(row.id);
    }
    rescanIDs(std::move(ids));
}

void ScanSession::rescanIDs(std::vector<std::string> moduleIDs) {
    // An empty list queues nothing but still reads the capacity again (a
    // tab without modules asks for that much).
    if (!moduleIDs.empty()) {
        auto queued = queuedModuleIDs_;
        queued.insert(moduleIDs.begin(), moduleIDs.end());
        announce(*this, queuedModuleIDs_, std::move(queued), &ScanSession::queuedModuleIDsChanged);
    }
    auto ids = std::make_shared<const std::vector<std::string>>(std::move(moduleIDs));
    QMetaObject::invokeMethod(
        this,
        [this, ids] {
            volume_.read();
            runQueue(ids, 0);
        },
        Qt::QueuedConnection);
}

void ScanSession::runQueue(std::shared_ptr<const std::vector<std::string>> moduleIDs, std::size_t next) {
    while (next < moduleIDs->size()) {
        const auto& id = (*moduleIDs)[next++];
        if (queuedModuleIDs_.erase(id) == 0) {
            continue; // another queue took it
        }
        emit queuedModuleIDsChanged();
        remeasure(id, [this, moduleIDs, next] { runQueue(moduleIDs, next); });
        return;
    }
}

void ScanSession::remeasure(const std::string& moduleID, Completion done) {
    if (cleanupRuns_()) {
        readAfterCleanup_.insert(moduleID);
        if (queuedModuleIDs_.insert(moduleID).second) {
            emit queuedModuleIDsChanged();
        }
        if (done) {
            done();
        }
        return;
    }
    if (remeasuringModuleIDs_.contains(moduleID)) {
        remeasureAgain_.insert(moduleID);
        if (done) {
            done();
        }
        return;
    }
    remeasuringModuleIDs_.insert(moduleID);
    emit remeasuringModuleIDsChanged();
    if (done) {
        remeasureEnded_[moduleID].push_back(std::move(done));
    }
    remeasurePass(moduleID);
}

std::size_t ScanSession::insertRow(const duruzivoza::Cleaner& cleaner, const CleanerList& cleaners) {
    auto position = [&](const std::string& id) {
        auto found = std::find_if(cleaners.begin(), cleaners.end(), [&](const auto& c) { return c->id() == id; });
        return static_cast<std::size_t>(found - cleaners.begin());
    };
    const auto own = position(cleaner.id());
    std::size_t index = 0;
    while (index < modules_.size() && position(modules_[index].id) <= own) {
        ++index;
    }
    auto rows = modules_;
    rows.insert(rows.begin() + static_cast<std::ptrdiff_t>(index), row(cleaner));
    replaceModules(std::move(rows));
    return index;
}

void ScanSession::remeasurePass(const std::string& moduleID) {
    remeasureAgain_.erase(moduleID);
    remeasureStartedAt_[moduleID] = Clock::now();
    const auto cleaners = context_.parts.makeCleaners();
    auto cleaner = std::find_if(cleaners.begin(), cleaners.end(), [&](const auto& c) { return c->id() == moduleID; });
    if (cleaner == cleaners.end()) {
        endRemeasure(moduleID); // switched off, or no such module
        return;
    }
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](const ModuleRow& m) { return m.id == moduleID; });
    std::size_t index =
        found == modules_.end() ? insertRow(**cleaner, cleaners) : static_cast<std::size_t>(found - modules_.begin());
    modules_[index].state = ModuleState::scanning();
    emit modulesChanged();
    modules_[index].partialItemCount = 0;
    emit modulesChanged();

    std::shared_ptr<const duruzivoza::Cleaner> reading = *cleaner;
    std::weak_ptr<MainThreadMailbox> mailbox = context_.mailbox;
    remeasureLanes_->run([this, reading, moduleID, mailbox, token = context_.lifetime.get_token()] {
        auto progress = [this, moduleID, mailbox](const duruzivoza::ScanProgress& report) {
            if (auto box = mailbox.lock()) {
                box->post([this, moduleID, report] { append(report, moduleID); });
            }
        };
        Reading result = read(*reading, token, progress);
        context_.post(
            [this, moduleID, result = std::move(result)]() mutable { passLanded(moduleID, std::move(result)); });
    });
}

void ScanSession::passLanded(const std::string& moduleID, Reading reading) {
    // A row gone meanwhile takes nothing; the reading is dropped.
    land(reading, moduleID, std::nullopt, true);
    if (remeasureAgain_.contains(moduleID)) {
        remeasurePass(moduleID);
        return;
    }
    endRemeasure(moduleID);
}

void ScanSession::endRemeasure(const std::string& moduleID) {
    // Every pass of a re-measurement that follows a removal has landed.
    landsAfterRemoval_.erase(moduleID);
    remeasuringModuleIDs_.erase(moduleID);
    emit remeasuringModuleIDsChanged();
    std::vector<Completion> ended;
    if (auto found = remeasureEnded_.find(moduleID); found != remeasureEnded_.end()) {
        ended = std::move(found->second);
        remeasureEnded_.erase(found);
    }
    std::vector<Completion> waiting;
    for (auto waiter = waiters_.begin(); waiter != waiters_.end();) {
        if (waiter->second.moduleID == moduleID) {
            waiting.push_back(std::move(waiter->second.done));
            waiter = waiters_.erase(waiter);
        } else {
            ++waiter;
        }
    }
    for (auto& done : ended) {
        done();
    }
    for (auto& done : waiting) {
        if (done) {
            done();
        }
    }
}

void ScanSession::remeasureAndWait(const std::string& moduleID, std::stop_token stop, Completion done) {
    remeasure(moduleID, [this, moduleID, stop, done = std::move(done)]() mutable {
        if (!remeasuringModuleIDs_.contains(moduleID) || stop.stop_requested()) {
            if (done) {
                done();
            }
            return;
        }
        const auto number = ++waiterCount_;
        auto& waiter = waiters_[number];
        waiter.moduleID = moduleID;
        waiter.done = std::move(done);
        std::weak_ptr<MainThreadMailbox> mailbox = context_.mailbox;
        waiter.onStop = std::make_unique<std::stop_callback<std::function<void()>>>(
            stop, std::function<void()>([this, mailbox, number] {
                if (auto box = mailbox.lock()) {
                    box->post([this, number] {
                        auto found = waiters_.find(number);
                        if (found == waiters_.end()) {
                            return;
                        }
                        auto finished = std::move(found->second.done);
                        waiters_.erase(found);
                        if (finished) {
                            finished();
                        }
                    });
                }
            }));
    });
}

} // namespace deruzev

#include "moc_ScanSession.cpp"
