#pragma once

#include "Modules/Maintenance/MaintenanceOutcome.h"
#include "Modules/Maintenance/MaintenanceRunner.h"
#include "Modules/Maintenance/MaintenanceTask.h"
#include "Store/Settings/UserDefaults.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <thread>

namespace deruzev {

// The state behind the maintenance tab: the chosen tasks (kept under
// "maintenance.selection"), the tasks running now, what each task of the
// current or last run reported, and when the last run ended (kept under
// "maintenance.lastRun" as seconds since 2001-01-01 UTC).
//
// A run is one worker thread with its own copies of the runner and the task
// list; the runner's reports come back as queued calls on the model's thread,
// the finish after every report of its run. A run cannot be cancelled by the
// user: destroying the model during one stops its commands, waits for the
// thread and lets nothing land, so the stored last run keeps its value.
// Main thread only.
class MaintenanceModel : public QObject {
    Q_OBJECT
public:
    using Date = std::chrono::time_point<std::chrono::system_clock, std::chrono::microseconds>;
    using Now = std::function<Date()>;

    static constexpr const char* selectionKey = "maintenance.selection";
    static constexpr const char* lastRunKey = "maintenance.lastRun";

    // Reads the two keys; writes nothing. A selection that is not a list of
    // texts reads as missing (the default tasks, less those that cannot run
    // on this system); a last run that is not a number reads as never run.
    // Asks the runner once which tasks cannot run here.
    MaintenanceModel(std::unique_ptr<duruzivoza::MaintenanceRunner> runner, UserDefaults& defaults,
                     Now now = systemNow);
    ~MaintenanceModel() override;
    MaintenanceModel(const MaintenanceModel&) = delete;
    MaintenanceModel& operator=(const MaintenanceModel&) = delete;

    const std::set<duruzivoza::MaintenanceTask>& selected() const { return selected_; }
    // Why a task cannot run on this system, as its run would report it;
    // absent for a task that would be tried. Never preselected.
    std::optional<duruzivoza::MaintenanceOutcome> unavailability(duruzivoza::MaintenanceTask task) const;
    const std::map<duruzivoza::MaintenanceTask, duruzivoza::MaintenanceOutcome>& outcomes() const { return outcomes_; }
    const std::set<duruzivoza::MaintenanceTask>& running() const { return running_; }
    bool isRunning() const { return isRunning_; }
    std::optional<Date> lastRun() const { return lastRun_; }
    // The chosen tasks that have an outcome.
    int completedCount() const;

    // Ticks or unticks a task and stores the whole selection, sorted, even
    // when nothing changed. The tab keeps the choice still during a run.
    void setSelected(bool isSelected, duruzivoza::MaintenanceTask task);
    // Runs the chosen tasks in their fixed order; nothing while a run is in
    // progress or nothing is chosen. Clears every earlier outcome first.
    void start();

    static Date systemNow();

signals:
    // Any of the observed values changed.
    void changed();

private:
    void finish(std::map<duruzivoza::MaintenanceTask, duruzivoza::MaintenanceOutcome> collected);
    template <typename Value>
    void assign(Value& stored, Value value);

    std::unique_ptr<duruzivoza::MaintenanceRunner> runner_;
    UserDefaults* defaults_;
    Now now_;
    std::map<duruzivoza::MaintenanceTask, duruzivoza::MaintenanceOutcome> unavailable_;
    std::set<duruzivoza::MaintenanceTask> selected_;
    std::map<duruzivoza::MaintenanceTask, duruzivoza::MaintenanceOutcome> outcomes_;
    std::set<duruzivoza::MaintenanceTask> running_;
    bool isRunning_ = false;
    std::optional<Date> lastRun_;
    std::jthread worker_;
};

} // namespace deruzev
