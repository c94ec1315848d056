// The cleanup flow: a scope of results becomes a reviewed plan, the plan runs
// on a worker, then what it touched is read again and the totals reloaded.
#include "Store/Sessions/CleanupSession.h"

#include "Removal/RemovalPlanner.h"
#include "Store/Modules/ScanModule.h"
#include "Store/Sessions/Announce.h"
#include "Store/Sessions/ScanSession.h"
#include "Store/Sessions/SelectionSession.h"
#include "Store/Sessions/StoreContext.h"
#include "Store/Sessions/StoreFigures.h"
#include "Store/Sessions/VolumeSession.h"
#include "Support/Calendar.h"

#include <algorithm>
#include <mutex>
#include <optional>
#include <system_error>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::RemovalRunResult;
using duruzivoza::ResourceDimension;

namespace {

// The newest progress of a run not yet shown, between the run's worker and
// the main thread.
struct ProgressRelay {
    std::mutex mutex;
    std::optional<duruzivoza::RemovalProgress> latest;
    bool posted = false;
};

// The path with its symbolic links resolved as far as it exists, in normal form.
std::string resolvedTarget(const std::filesystem::path& path) {
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(path, error);
    if (error) {
        real = path;
    }
    auto text = real.lexically_normal().string();
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (path == folder) {
        return true;
    }
    if (folder == "/") {
        return path.starts_with("/");
    }
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

} // namespace

CleanupSession::CleanupSession(StoreContext& context, ScanSession& scan, SelectionSession& selection,
                               VolumeSession& volume, StartupSwitches& startup, QObject* parent)
    : QObject(parent), context_(context), scan_(scan), selection_(selection), volume_(volume), startup_(startup),
      runs_(std::make_unique<WorkerThreads>(1)) {}

CleanupSession::~CleanupSession() = default;

void CleanupSession::stopThreads() { runs_.reset(); }

void CleanupSession::setCleanupPhase(CleanupPhase phase) {
    cleanupPhase_ = std::move(phase);
    emit cleanupPhaseChanged();
}

void CleanupSession::setPlannedMethod(duruzivoza::RemovalPreference method) {
    announce(*this, plannedMethod_, method, &CleanupSession::plannedMethodChanged);
}

void CleanupSession::setRemovalTotalsForTesting(duruzivoza::RemovalTotals totals) {
    announce(*this, removalTotals_, std::move(totals), &CleanupSession::removalTotalsChanged);
}

void CleanupSession::planCleanup(const std::vector<ModuleRow>& rows) {
    std::vector<CleanupItem> items;
    bool anyReady = false;
    for (const auto& row : rows) {
        if (row.state.kind() == ModuleState::Kind::ready) {
            anyReady = true;
            items.insert(items.end(), row.items.begin(), row.items.end());
        }
    }
    if (anyReady) {
        plan(std::move(items));
    }
}

void CleanupSession::planCleanup(ResourceDimension dimension) {
    if (scan_.isScanning()) {
        return;
    }
    std::vector<CleanupItem> items;
    for (const auto& row : StoreFigures(scan_, selection_, volume_, startup_).pricedModules(dimension)) {
        for (const auto& item : row.items) {
            if (volume_.isOnDisplayedVolume(item)) {
                items.push_back(item);
            }
        }
    }
    plan(std::move(items));
}

void CleanupSession::plan(std::vector<CleanupItem> items) {
    if (cleanupPhase_.isRunning()) {
        return;
    }
    plannedItems_ = std::move(items);
    emit plannedItemsChanged();
    // The user's preference, never a method taken from the scope: rows whose
    // module fixes their method keep it, and the planner never deletes a
    // locked row for good.
    setPlannedMethod(context_.parts.removalPreference ? context_.parts.removalPreference()
                                                      : duruzivoza::RemovalPreference::trash);
    rebuildPlan();
}

void CleanupSession::rebuildPlan() {
    auto built = duruzivoza::RemovalPlanner::plan(plannedItems_, selection_.selectedItemIDs(),
                                                  context_.parts.homeDirectory, plannedMethod_, StoreClock::now());
    setCleanupPhase(CleanupPhase{CleanupPhase::Review{std::move(built)}});
}

void CleanupSession::replanCleanup(duruzivoza::RemovalPreference method) {
    if (!std::holds_alternative<CleanupPhase::Review>(cleanupPhase_.value)) {
        return;
    }
    setPlannedMethod(method);
    rebuildPlan();
}

void CleanupSession::confirmCleanup(std::string_view typed, Completion done) {
    auto* review = std::get_if<CleanupPhase::Review>(&cleanupPhase_.value);
    if (review == nullptr || !context_.parts.runner || !review->plan.isConfirmable(typed)) {
        if (done) {
            done();
        }
        return;
    }
    auto plan = std::move(review->plan);
    // Every row the run acts on, covered ones included.
    std::set<std::string> actedOn;
    for (const auto& entry : plan.entries) {
        if (entry.isExecutable()) {
            actedOn.insert(entry.itemID);
        }
    }
    setCleanupPhase(CleanupPhase{CleanupPhase::Running{}});
    std::weak_ptr<MainThreadMailbox> mailbox = context_.mailbox;
    runs_->run([this, runner = context_.parts.runner, plan = std::move(plan), actedOn = std::move(actedOn), mailbox,
                done = std::move(done)]() mutable {
        // A run of thousands of small steps reports faster than the window
        // can follow it: only the newest step waits for the main thread, and
        // a new one is posted once the last post has been taken.
        auto relay = std::make_shared<ProgressRelay>();
        auto result = runner->run(plan, [this, mailbox, relay](const duruzivoza::RemovalProgress& progress) {
            {
                std::lock_guard lock(relay->mutex);
                relay->latest = progress;
                if (relay->posted) {
                    return;
                }
                relay->posted = true;
            }
            if (auto box = mailbox.lock()) {
                box->post([this, relay] {
                    std::optional<duruzivoza::RemovalProgress> newest;
                    {
                        std::lock_guard lock(relay->mutex);
                        newest.swap(relay->latest);
                        relay->posted = false;
                    }
                    if (newest) {
                        report(*newest);
                    }
                });
            }
        });
        context_.post(
            [this, result = std::move(result), actedOn = std::move(actedOn), done = std::move(done)]() mutable {
                cleanupFinished(std::move(result), std::move(actedOn), std::move(done));
            });
    });
}

void CleanupSession::report(const duruzivoza::RemovalProgress& progress) {
    auto* running = std::get_if<CleanupPhase::Running>(&cleanupPhase_.value);
    if (running == nullptr) {
        return;
    }
    const auto shown = running->progress ? running->progress->completedPaths : 0;
    // Values hop over one by one; the count shown never moves backwards.
    if (progress.completedPaths < shown) {
        return;
    }
    setCleanupPhase(CleanupPhase{CleanupPhase::Running{progress}});
}

void CleanupSession::cleanupFinished(RemovalRunResult result, std::set<std::string> actedOnIDs, Completion done) {
    const auto deferred = scan_.takeReadAfterCleanup();
    // In module order; a module asked for that has no row yet comes last.
    std::vector<std::string> ids;
    for (const auto& row : scan_.modules()) {
        if (deferred.contains(row.id)) {
            ids.push_back(row.id);
        }
    }
    for (const auto& id : deferred) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    std::vector<std::string> readAgain = ids;
    if (result.removedCount() >= 1) {
        for (const auto& id : modulesTouched(result, scan_.modules())) {
            readAgain.push_back(id);
        }
    }
    // Before the result shows: nothing the run acted on is still chosen.
    afterRemoval(actedOnIDs, readAgain);
    setCleanupPhase(CleanupPhase{CleanupPhase::Finished{result}});
    if (!ids.empty()) {
        scan_.rescanIDs(std::move(ids));
    }
    remeasureModules(result, deferred);
    reloadRemovalTotals(std::move(done));
}

void CleanupSession::afterRemoval(const std::set<std::string>& actedOnIDs, const std::vector<std::string>& moduleIDs) {
    scan_.followRemoval(moduleIDs);
    selection_.deselect(actedOnIDs);
}

void CleanupSession::remeasureModules(const RemovalRunResult& result, const std::set<std::string>& except) {
    if (result.removedCount() < 1) {
        return;
    }
    // Whatever went, the volume's free space changed.
    volume_.read();
    for (const auto& id : modulesTouched(result, scan_.modules())) {
        if (!except.contains(id)) {
            scan_.remeasure(id);
        }
    }
}

std::vector<std::string> CleanupSession::modulesTouched(const RemovalRunResult& result,
                                                        const std::vector<ModuleRow>& rows) {
    std::set<std::string> removedIDs;
    std::vector<std::string> removedPaths;
    for (const auto& item : result.items) {
        if (item.removedCount() > 0) {
            removedIDs.insert(item.itemID);
        }
        for (const auto& attempt : item.attempts) {
            if (attempt.outcome.kind() == duruzivoza::RemovalOutcome::Kind::removed && attempt.path) {
                removedPaths.push_back(resolvedTarget(*attempt.path));
            }
        }
    }
    std::vector<std::string> touched;
    for (const auto& row : rows) {
        const bool hit = std::any_of(row.items.begin(), row.items.end(), [&](const CleanupItem& item) {
            if (removedIDs.contains(item.id)) {
                return true;
            }
            for (const auto& path : item.effectiveRemovalPaths()) {
                const auto own = resolvedTarget(path);
                if (std::any_of(removedPaths.begin(), removedPaths.end(),
                                [&](const std::string& removed) { return isAtOrBelow(own, removed); })) {
                    return true;
                }
            }
            return false;
        });
        // What went to a Trash now lies there: the module that lists the
        // Trash folders ("user-junk") reads them again, whether it had a Trash
        // row before or not, alongside the modules whose paths went.
        const bool ownsTheTrash = row.id == ScanModules::id(ScanModule::userJunk) && result.movedAnythingToTheTrash();
        if ((hit || ownsTheTrash) && std::find(touched.begin(), touched.end(), row.id) == touched.end()) {
            touched.push_back(row.id);
        }
    }
    return touched;
}

void CleanupSession::closeCleanup() {
    if (cleanupPhase_.isRunning()) {
        return;
    }
    setCleanupPhase(CleanupPhase{CleanupPhase::Idle{}});
}

void CleanupSession::followUpRemoval(const RemovalRunResult& result, Completion done) {
    std::set<std::string> actedOn;
    for (const auto& item : result.items) {
        actedOn.insert(item.itemID);
    }
    afterRemoval(actedOn,
                 result.removedCount() >= 1 ? modulesTouched(result, scan_.modules()) : std::vector<std::string>{});
    remeasureModules(result, {});
    reloadRemovalTotals(std::move(done));
}

std::shared_ptr<const duruzivoza::RemovalLog> CleanupSession::removalLog() const { return context_.parts.removalLog; }

void CleanupSession::reloadRemovalTotals(Completion done) {
    auto log = context_.parts.removalLog;
    if (!log) {
        if (done) {
            done();
        }
        return;
    }
    context_.workers->run([this, log, done = std::move(done)]() mutable {
        auto totals = log->totals(duruzivoza::Calendar::current());
        context_.post([this, totals = std::move(totals), done = std::move(done)]() mutable {
            announce(*this, removalTotals_, std::move(totals), &CleanupSession::removalTotalsChanged);
            if (done) {
                done();
            }
        });
    });
}

} // namespace deruzev

#include "moc_CleanupSession.cpp"
