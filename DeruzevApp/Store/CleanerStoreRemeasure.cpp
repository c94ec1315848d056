// Reading single modules again: the queue, the passes and waiting for them.
#include "Store/CleanerStore.h"

#include <QMetaObject>
#include <algorithm>

namespace deruzev {

void CleanerStore::rescan(const std::vector<Module>& rows) {
    std::vector<std::string> ids;
    ids.reserve(rows.size());
    for (const auto& row : rows) {
        ids.push_back(row.id);
    }
    rescanIDs(std::move(ids));
}

void CleanerStore::rescanIDs(std::vector<std::string> moduleIDs) {
    // An empty list queues nothing but still reads the capacity again (a
    // tab without modules asks for that much).
    if (!moduleIDs.empty()) {
        auto queued = queuedModuleIDs_;
        queued.insert(moduleIDs.begin(), moduleIDs.end());
        assign(queuedModuleIDs_, std::move(queued), &CleanerStore::queuedModuleIDsChanged);
    }
    auto ids = std::make_shared<const std::vector<std::string>>(std::move(moduleIDs));
    QMetaObject::invokeMethod(
        this,
        [this, ids] {
            readCapacity();
            runQueue(ids, 0);
        },
        Qt::QueuedConnection);
}

void CleanerStore::runQueue(std::shared_ptr<const std::vector<std::string>> moduleIDs, std::size_t next) {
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

void CleanerStore::remeasure(const std::string& moduleID, Completion done) {
    if (cleanupPhase_.isRunning()) {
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

std::size_t CleanerStore::insertRow(const duruzivoza::Cleaner& cleaner, const CleanerList& cleaners) {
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
    setModules(std::move(rows));
    return index;
}

void CleanerStore::remeasurePass(const std::string& moduleID) {
    remeasureAgain_.erase(moduleID);
    remeasureStartedAt_[moduleID] = Clock::now();
    const auto cleaners = parts_.makeCleaners();
    auto cleaner = std::find_if(cleaners.begin(), cleaners.end(), [&](const auto& c) { return c->id() == moduleID; });
    if (cleaner == cleaners.end()) {
        endRemeasure(moduleID); // switched off, or no such module
        return;
    }
    auto found = std::find_if(modules_.begin(), modules_.end(), [&](const Module& m) { return m.id == moduleID; });
    std::size_t index =
        found == modules_.end() ? insertRow(**cleaner, cleaners) : static_cast<std::size_t>(found - modules_.begin());
    modules_[index].state = ModuleState::scanning();
    emit modulesChanged();
    modules_[index].partialItemCount = 0;
    emit modulesChanged();

    std::shared_ptr<const duruzivoza::Cleaner> reading = *cleaner;
    std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
    remeasureLanes_->run([this, reading, moduleID, mailbox, token = lifetime_.get_token()] {
        auto progress = [this, moduleID, mailbox](const duruzivoza::ScanProgress& report) {
            if (auto box = mailbox.lock()) {
                box->post([this, moduleID, report] { append(report, moduleID); });
            }
        };
        Reading result = read(*reading, token, progress);
        postToStore(
            [this, moduleID, result = std::move(result)]() mutable { passLanded(moduleID, std::move(result)); });
    });
}

void CleanerStore::passLanded(const std::string& moduleID, Reading reading) {
    // A row gone meanwhile takes nothing; the reading is dropped.
    land(reading, moduleID, std::nullopt, true);
    if (remeasureAgain_.contains(moduleID)) {
        remeasurePass(moduleID);
        return;
    }
    endRemeasure(moduleID);
}

void CleanerStore::endRemeasure(const std::string& moduleID) {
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

void CleanerStore::remeasureAndWait(const std::string& moduleID, std::stop_token stop, Completion done) {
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
        std::weak_ptr<MainThreadMailbox> mailbox = mailbox_;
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
