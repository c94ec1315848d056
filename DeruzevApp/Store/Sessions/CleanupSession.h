#pragma once

#include "Model/CleanupItem.h"
#include "Model/RemovalPreference.h"
#include "Removal/RemovalRunResult.h"
#include "Removal/RemovalTotals.h"
#include "Store/Sessions/CleanupPhase.h"
#include "Store/Sessions/ModuleRow.h"

#include <QObject>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace duruzivoza {
class RemovalLog;
} // namespace duruzivoza

namespace deruzev {

struct StoreContext;
class ScanSession;
class SelectionSession;
class StartupSwitches;
class VolumeSession;
class WorkerThreads;

// The cleanup flow: a scope of results becomes a reviewed plan, the plan runs
// on a worker of its own, then what it touched is read again and the
// lifetime totals are reloaded. Going away waits for a run to end: a removal
// is never cut off midway.
class CleanupSession : public QObject {
    Q_OBJECT
    Q_PROPERTY(deruzev::CleanupPhase cleanupPhase READ cleanupPhase NOTIFY cleanupPhaseChanged)
    Q_PROPERTY(duruzivoza::RemovalTotals removalTotals READ removalTotals NOTIFY removalTotalsChanged)
    Q_PROPERTY(std::vector<duruzivoza::CleanupItem> plannedItems READ plannedItems NOTIFY plannedItemsChanged)
    Q_PROPERTY(duruzivoza::RemovalPreference plannedMethod READ plannedMethod WRITE setPlannedMethod NOTIFY
                   plannedMethodChanged)

public:
    using Completion = std::function<void()>;

    CleanupSession(StoreContext& context, ScanSession& scan, SelectionSession& selection, VolumeSession& volume,
                   StartupSwitches& startup, QObject* parent = nullptr);
    ~CleanupSession() override;

    const CleanupPhase& cleanupPhase() const { return cleanupPhase_; }
    const duruzivoza::RemovalTotals& removalTotals() const { return removalTotals_; }
    // Where removals are recorded, which the totals are read from; none
    // when the store was given none.
    std::shared_ptr<const duruzivoza::RemovalLog> removalLog() const;
    // The whole scope of the plan under review, selected or not.
    const std::vector<duruzivoza::CleanupItem>& plannedItems() const { return plannedItems_; }
    duruzivoza::RemovalPreference plannedMethod() const { return plannedMethod_; }
    void setPlannedMethod(duruzivoza::RemovalPreference method);

    // Plans the items of the given rows that are ready; nothing when none is.
    void planCleanup(const std::vector<ModuleRow>& rows);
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
                                                   const std::vector<ModuleRow>& rows);
    // Waits for a run under way to end; nothing lands afterwards.
    void stopThreads();

    void setCleanupPhaseForTesting(CleanupPhase phase) { setCleanupPhase(std::move(phase)); }
    void setRemovalTotalsForTesting(duruzivoza::RemovalTotals totals);

signals:
    void cleanupPhaseChanged();
    void removalTotalsChanged();
    void plannedItemsChanged();
    void plannedMethodChanged();

private:
    void setCleanupPhase(CleanupPhase phase);
    void rebuildPlan();
    void report(const duruzivoza::RemovalProgress& progress);
    void cleanupFinished(duruzivoza::RemovalRunResult result, std::set<std::string> actedOnIDs, Completion done);
    // After a run or another removal: the rows acted on are no longer chosen,
    // and the modules about to be read again land without preselection.
    void afterRemoval(const std::set<std::string>& actedOnIDs, const std::vector<std::string>& moduleIDs);
    void remeasureModules(const duruzivoza::RemovalRunResult& result, const std::set<std::string>& except);

    StoreContext& context_;
    ScanSession& scan_;
    SelectionSession& selection_;
    VolumeSession& volume_;
    StartupSwitches& startup_;
    CleanupPhase cleanupPhase_;
    duruzivoza::RemovalTotals removalTotals_ = duruzivoza::RemovalTotals::empty();
    std::vector<duruzivoza::CleanupItem> plannedItems_;
    duruzivoza::RemovalPreference plannedMethod_ = duruzivoza::RemovalPreference::trash;
    // The removal run's thread.
    std::unique_ptr<WorkerThreads> runs_;
};

} // namespace deruzev
