#include "Store/Maintenance/MaintenanceModel.h"

#include "Modules/Maintenance/MaintenanceSelection.h"
#include "Store/Sessions/LastScan.h"
#include "Store/Threads/LockedHandover.h"

#include <QMetaObject>
#include <QMetaType>
#include <cmath>
#include <mutex>

namespace deruzev {

using duruzivoza::MaintenanceOutcome;
using duruzivoza::MaintenanceTask;

namespace {

std::set<MaintenanceTask> readSelection(const UserDefaults& defaults) {
    std::optional<std::vector<std::string>> stored;
    if (const auto list = defaults.stringArray(MaintenanceModel::selectionKey)) {
        stored.emplace();
        for (const auto& text : *list) {
            stored->push_back(text.toStdString());
        }
    }
    return duruzivoza::MaintenanceSelection::ticked(stored);
}

std::optional<MaintenanceModel::Date> readLastRun(const UserDefaults& defaults) {
    const auto object = defaults.object(MaintenanceModel::lastRunKey);
    if (!object) {
        return std::nullopt;
    }
    switch (object->typeId()) {
    case QMetaType::Double:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
        break;
    default:
        return std::nullopt;
    }
    const double micros = std::round((object->toDouble() + LastScan::referenceDateOffset) * 1e6);
    if (!std::isfinite(micros) || std::fabs(micros) > 9.2e18) {
        return std::nullopt;
    }
    return MaintenanceModel::Date(std::chrono::microseconds(static_cast<std::int64_t>(micros)));
}

} // namespace

MaintenanceModel::MaintenanceModel(std::unique_ptr<duruzivoza::MaintenanceRunner> runner, UserDefaults& defaults,
                                   Now now)
    : runner_(std::move(runner)), defaults_(&defaults), now_(std::move(now)), selected_(readSelection(defaults)),
      lastRun_(readLastRun(defaults)) {
    if (runner_) {
        for (MaintenanceTask task : duruzivoza::allCases<MaintenanceTask>()) {
            if (auto reason = runner_->unavailability(task)) {
                unavailable_.insert_or_assign(task, std::move(*reason));
            }
        }
    }
    // The tasks ticked for a first use are those that can run here: a task
    // that would only be skipped is offered, never chosen for the user.
    if (!defaults.stringArray(selectionKey)) {
        std::erase_if(selected_, [this](MaintenanceTask task) { return unavailable_.contains(task); });
    }
}

std::optional<MaintenanceOutcome> MaintenanceModel::unavailability(MaintenanceTask task) const {
    const auto found = unavailable_.find(task);
    return found == unavailable_.end() ? std::nullopt : std::optional<MaintenanceOutcome>(found->second);
}

MaintenanceModel::~MaintenanceModel() {
    // Stops the run's commands and waits for its thread; what it posted
    // meanwhile is dropped with this object.
    if (worker_.joinable()) {
        worker_.request_stop();
        worker_.join();
    }
}

MaintenanceModel::Date MaintenanceModel::systemNow() {
    return std::chrono::time_point_cast<std::chrono::microseconds>(std::chrono::system_clock::now());
}

template <typename Value>
void MaintenanceModel::assign(Value& stored, Value value) {
    if (stored == value) {
        return;
    }
    stored = std::move(value);
    emit changed();
}

int MaintenanceModel::completedCount() const {
    int count = 0;
    for (const auto& entry : outcomes_) {
        count += selected_.contains(entry.first) ? 1 : 0;
    }
    return count;
}

void MaintenanceModel::setSelected(bool isSelected, MaintenanceTask task) {
    auto selection = selected_;
    if (isSelected) {
        selection.insert(task);
    } else {
        selection.erase(task);
    }
    assign(selected_, std::move(selection));
    QStringList ids;
    for (const auto& id : duruzivoza::MaintenanceSelection::stored(selected_)) {
        ids.append(QString::fromStdString(id));
    }
    defaults_->set(selectionKey, ids);
}

void MaintenanceModel::start() {
    if (isRunning_ || selected_.empty()) {
        return;
    }
    std::vector<MaintenanceTask> tasks;
    for (MaintenanceTask task : duruzivoza::allCases<MaintenanceTask>()) {
        if (selected_.contains(task)) {
            tasks.push_back(task);
        }
    }
    assign(isRunning_, true);
    assign(outcomes_, {});
    assign(running_, {});

    // The previous run's thread has returned: its finish came last.
    if (worker_.joinable()) {
        worker_.join();
    }
    worker_ = std::jthread([model = this, runner = *runner_, tasks = std::move(tasks)](std::stop_token stop) {
        std::mutex lock;
        std::map<MaintenanceTask, MaintenanceOutcome> stored;
        // Each report is queued on the model's thread. The model outlives
        // this thread (it joins it when destroyed), and a destroyed model
        // takes its queued calls with it.
        const auto post = [model](std::function<void()> call) { postLocked(model, std::move(call)); };
        runner.run(
            tasks,
            [&](MaintenanceTask task) {
                post([model, task] {
                    auto running = model->running_;
                    running.insert(task);
                    model->assign(model->running_, std::move(running));
                });
            },
            [&](MaintenanceTask task, const MaintenanceOutcome& outcome) {
                {
                    std::lock_guard guard(lock);
                    stored.insert_or_assign(task, outcome);
                }
                post([model, task, outcome] {
                    auto running = model->running_;
                    running.erase(task);
                    model->assign(model->running_, std::move(running));
                    auto outcomes = model->outcomes_;
                    outcomes.insert_or_assign(task, outcome);
                    model->assign(model->outcomes_, std::move(outcomes));
                });
            },
            stop);
        if (stop.stop_requested()) {
            return;
        }
        std::map<MaintenanceTask, MaintenanceOutcome> collected;
        {
            std::lock_guard guard(lock);
            collected = stored;
        }
        post([model, collected = std::move(collected)]() mutable { model->finish(std::move(collected)); });
    });
}

void MaintenanceModel::finish(std::map<MaintenanceTask, MaintenanceOutcome> collected) {
    assign(outcomes_, std::move(collected));
    assign(isRunning_, false);
    assign(running_, {});
    const Date end = now_();
    assign(lastRun_, std::optional<Date>(end));
    const double seconds = static_cast<double>(end.time_since_epoch().count()) / 1e6 - LastScan::referenceDateOffset;
    defaults_->set(lastRunKey, seconds);
}

} // namespace deruzev

#include "moc_MaintenanceModel.cpp"
