// The cleanup flow: a scope of results becomes a reviewed plan, the plan runs
// on a worker, then what it touched is read again and the totals reloaded.
#include "Removal/RemovalPlanner.h"
#include "Store/CleanerStore.h"
#include "Store/ScanModule.h"
#include "Support/Calendar.h"

#include <algorithm>
#include <system_error>

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::RemovalRunResult;
using duruzivoza::ResourceDimension;

namespace {

// The path with its symbolic links resolved as far as it exists, in normal form.
std::string resolved(const std::filesystem::path& path) {
    // The error_code overload reports failure without throwing. If resolving fails, the path goes
    // on as given, so later comparisons are then purely textual.
    std::error_code error;
    auto real = std::filesystem::weakly_canonical(path, error);
    if (error) {
        real = path;
    }
    auto text = real.lexically_normal().string();
    // Normal form keeps a trailing slash, so "/a/b/" and "/a/b" would compare as different. The
    // size check leaves the root "/" whole.
    while (text.size() > 1 && text.back() == '/') {
        text.pop_back();
    }
    return text;
}

// Compares text only, so both arguments need the form that resolved() returns. The slash test
// stops a shared prefix from counting: "/a/bc" starts with "/a/b", but the character at index 4 is
// 'c', so it is not below it.
bool isAtOrBelow(const std::string& path, const std::string& folder) {
    if (path == folder) {
        return true;
    }
    // The root already ends in its slash. The general test would look for another one at index 1
    // and turn down "/usr".
    if (folder == "/") {
        return path.starts_with("/");
    }
    return path.size() > folder.size() && path.starts_with(folder) && path[folder.size()] == '/';
}

} // namespace

void CleanerStore::planCleanup(const std::vector<Module>& rows) {
    std::vector<CleanupItem> items;
    bool anyReady = false;
    for (const auto& row : rows) {
        if (row.state.kind() == ModuleState::Kind::ready) {
            anyReady = true;
            items.insert(items.end(), row.items.begin(), row.items.end());
        }
    }
    // A ready row without items still leads to a review, of an empty plan. Only when no row is
    // ready does the current phase stay as it was.
    if (anyReady) {
        plan(std::move(items));
    }
}

// Gathers items across modules, keeping those on the displayed volume. Unlike the overload for
// rows, it goes on to plan() even when nothing matched.
void CleanerStore::planCleanup(ResourceDimension dimension) {
    if (isScanning_) {
        return;
    }
    std::vector<CleanupItem> items;
    for (const auto& row : pricedModules(dimension)) {
        for (const auto& item : row.items) {
            if (isOnDisplayedVolume(item)) {
                items.push_back(item);
            }
        }
    }
    plan(std::move(items));
}

// Both planCleanup overloads end here. During a run it returns before touching the stored items or
// method, so the running phase is not replaced by a review.
void CleanerStore::plan(std::vector<CleanupItem> items) {
    if (cleanupPhase_.isRunning()) {
        return;
    }
    plannedItems_ = std::move(items);
    emit plannedItemsChanged();
    // The user's preference, never a method taken from the scope: rows whose
    // module fixes their method keep it, and the planner never deletes a
    // locked row for good.
    setPlannedMethod(parts_.removalPreference ? parts_.removalPreference() : duruzivoza::RemovalPreference::trash);
    rebuildPlan();
}

// Builds from the stored scope, so a change of method needs no new gathering, and takes the
// selection as it is now. It replaces the phase without checking it, so callers must first rule
// out a run.
void CleanerStore::rebuildPlan() {
    auto built = duruzivoza::RemovalPlanner::plan(plannedItems_, selectedItemIDs_, parts_.homeDirectory, plannedMethod_,
                                                  Clock::now());
    setCleanupPhase(CleanupPhase{CleanupPhase::Review{std::move(built)}});
}

void CleanerStore::replanCleanup(duruzivoza::RemovalPreference method) {
    if (!std::holds_alternative<CleanupPhase::Review>(cleanupPhase_.value)) {
        return;
    }
    setPlannedMethod(method);
    rebuildPlan();
}

// Starts the run only from a review whose plan accepts the typed text. A refusal leaves the phase
// alone but still calls done, at once, so a caller waiting on it is not left hanging.
void CleanerStore::confirmCleanup(std::string_view typed, Completion done) {
    auto* review = std::get_if<CleanupPhase::Review>(&cleanupPhase_.value);
    if (review == nullptr || !parts_.runner || !review->plan.isConfirmable(typed)) {
        if (done) {
            done();
        }
        return;
    }
    // The plan lives inside the phase value, so it is moved out before the switch to Running
    // destroys the Review. The review pointer must not be used after that switch.
    auto plan = std::move(review->plan);
    // Every row the run acts on, covered ones included.
    std::set<std::string> actedOn;
    // Entries that cannot be executed are left out, so their rows stay selected when the run ends.
    for (const auto& entry : plan.entries) {
        if (entry.isExecutable()) {
            actedOn.insert(entry.itemID);
        }
    }
    // Set before the work is handed over: report() drops progress unless the phase is already
    // Running.
    setCleanupPhase(CleanupPhase{CleanupPhase::Running{}});
    std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
    runs_->run([this, runner = parts_.runner, plan = std::move(plan), actedOn = std::move(actedOn), mailbox,
                done = std::move(done)]() mutable {
        auto result = runner->run(plan, [this, mailbox](const duruzivoza::RemovalProgress& progress) {
            // Progress is dropped once the mailbox is gone. The value is copied into the posted
            // closure, which may run after this callback has returned.
            if (auto box = mailbox.lock()) {
                box->post([this, progress] { report(progress); });
            }
        });
        postToStore([this, result = std::move(result), actedOn = std::move(actedOn), done = std::move(done)]() mutable {
            cleanupFinished(std::move(result), std::move(actedOn), std::move(done));
        });
    });
}

// Progress that arrives after the phase has left Running is ignored, so it cannot overwrite a
// finished result.
void CleanerStore::report(const duruzivoza::RemovalProgress& progress) {
    auto* running = std::get_if<CleanupPhase::Running>(&cleanupPhase_.value);
    if (running == nullptr) {
        return;
    }
    // Before the first report the count is taken as 0. With 5 shown, a late 3 is dropped, while
    // another 5 still passes and can update the other details.
    const auto shown = running->progress ? running->progress->completedPaths : 0;
    // Values hop over one by one; the count shown never moves backwards.
    if (progress.completedPaths < shown) {
        return;
    }
    setCleanupPhase(CleanupPhase{CleanupPhase::Running{progress}});
}

void CleanerStore::cleanupFinished(RemovalRunResult result, std::set<std::string> actedOnIDs, Completion done) {
    std::set<std::string> deferred;
    // The swap empties the member, so requests made from here on collect for a later run and are
    // not handled twice.
    deferred.swap(readAfterCleanup_);
    // In module order; a module asked for that has no row yet comes last.
    std::vector<std::string> ids;
    for (const auto& row : modules_) {
        if (deferred.contains(row.id)) {
            ids.push_back(row.id);
        }
    }
    for (const auto& id : deferred) {
        if (std::find(ids.begin(), ids.end(), id) == ids.end()) {
            ids.push_back(id);
        }
    }
    // Copied, because ids itself is moved into the rescan further down.
    std::vector<std::string> readAgain = ids;
    if (result.removedCount() >= 1) {
        for (const auto& id : modulesTouched(result, modules_)) {
            readAgain.push_back(id);
        }
    }
    // Before the result shows: nothing the run acted on is still chosen.
    afterRemoval(actedOnIDs, readAgain);
    setCleanupPhase(CleanupPhase{CleanupPhase::Finished{result}});
    if (!ids.empty()) {
        rescanIDs(std::move(ids));
    }
    // Deferred modules were just sent for a full rescan, so they are excepted here. With A
    // deferred and A and B touched, A is rescanned and only B is remeasured.
    remeasureModules(result, deferred);
    reloadRemovalTotals(std::move(done));
}

void CleanerStore::afterRemoval(const std::set<std::string>& actedOnIDs, const std::vector<std::string>& moduleIDs) {
    landsAfterRemoval_.insert(moduleIDs.begin(), moduleIDs.end());
    bool changed = false;
    for (const auto& id : actedOnIDs) {
        // The erase must stand to the left of the ||. The other way round, the first hit would
        // short-circuit every later erase.
        changed = selectedItemIDs_.erase(id) > 0 || changed;
    }
    if (changed) {
        emit selectedItemIDsChanged();
    }
}

void CleanerStore::remeasureModules(const RemovalRunResult& result, const std::set<std::string>& except) {
    if (result.removedCount() < 1) {
        return;
    }
    // Whatever went, the volume's free space changed.
    readCapacity();
    for (const auto& id : modulesTouched(result, modules_)) {
        if (!except.contains(id)) {
            remeasure(id);
        }
    }
}

// Finds rows to read again, by removed item ID or by removed path, since one module's removal can
// take away files that another module lists.
std::vector<std::string> CleanerStore::modulesTouched(const RemovalRunResult& result, const std::vector<Module>& rows) {
    std::set<std::string> removedIDs;
    std::vector<std::string> removedPaths;
    for (const auto& item : result.items) {
        if (item.removedCount() > 0) {
            removedIDs.insert(item.itemID);
        }
        for (const auto& attempt : item.attempts) {
            if (attempt.outcome.kind() == duruzivoza::RemovalOutcome::Kind::removed && attempt.path) {
                // The path has usually gone by now. Resolving still works on the leading part that
                // exists and keeps the rest as written.
                removedPaths.push_back(resolved(*attempt.path));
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
                const auto own = resolved(path);
                // An item is hit when its own path is, or lies under, a removed one: removing
                // "/a/b" hits an item at "/a/b/c". Removing "/a/b/c" does not by itself hit an
                // item at "/a/b".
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

// Leaves a review or a finished result for Idle. A run in progress cannot be closed this way.
void CleanerStore::closeCleanup() {
    if (cleanupPhase_.isRunning()) {
        return;
    }
    setCleanupPhase(CleanupPhase{CleanupPhase::Idle{}});
}

// Applies the aftermath of a removal without touching the cleanup phase. Every item in the result
// is deselected, even if nothing of it was removed, but modules are read again only after at least
// one removal.
void CleanerStore::followUpRemoval(const RemovalRunResult& result, Completion done) {
    std::set<std::string> actedOn;
    for (const auto& item : result.items) {
        actedOn.insert(item.itemID);
    }
    afterRemoval(actedOn, result.removedCount() >= 1 ? modulesTouched(result, modules_) : std::vector<std::string>{});
    remeasureModules(result, {});
    reloadRemovalTotals(std::move(done));
}

// done is called on either path: at once when there is no log, otherwise after the new totals are
// assigned, so it can rely on them. The log is read on a worker and the result posted back to the
// store.
void CleanerStore::reloadRemovalTotals(Completion done) {
    auto log = parts_.removalLog;
    if (!log) {
        if (done) {
            done();
        }
        return;
    }
    workers_->run([this, log, done = std::move(done)]() mutable {
        auto totals = log->totals(duruzivoza::Calendar::current());
        postToStore([this, totals = std::move(totals), done = std::move(done)]() mutable {
            assign(removalTotals_, std::move(totals), &CleanerStore::removalTotalsChanged);
            if (done) {
                done();
            }
        });
    });
}

} // namespace deruzev
