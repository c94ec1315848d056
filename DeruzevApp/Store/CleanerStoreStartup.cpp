// Switching startup jobs on and off from their rows, and the count strips of
// the startup and security modules.
#include "Store/CleanerStore.h"
#include "Support/EngineError.h"

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::RemovalMethod;

namespace {

// Threads kept for startup switches once the first one is asked for.
constexpr int switchThreads = 4;

} // namespace

std::optional<StartupControl> CleanerStore::startupControl(const CleanupItem& item) const {
    const auto* method = item.method.get<RemovalMethod::StartupSwitch>();
    if (method == nullptr) {
        return std::nullopt;
    }
    StartupControl control{method->label, method->domain, method->isOn, canSwitchOff(method->label)};
    if (const auto reached = startupStates_.find(control.switchKey()); reached != startupStates_.end()) {
        control.isOn = reached->second;
    }
    return control;
}

std::optional<std::string> CleanerStore::startupError(const CleanupItem& item) const {
    const auto control = startupControl(item);
    if (!control) {
        return std::nullopt;
    }
    const auto found = startupErrors_.find(control->switchKey());
    return found == startupErrors_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void CleanerStore::setStartupOn(bool isOn, const CleanupItem& item, Completion done) {
    const auto control = startupControl(item);
    const auto key = control ? control->switchKey() : std::string();
    if (!control || !parts_.startupSwitch || busyStartupIDs_.contains(key) || (!isOn && !control->canSwitchOff)) {
        if (done) {
            done();
        }
        return;
    }
    busyStartupIDs_.insert(key);
    emit busyStartupIDsChanged();
    startupErrors_.erase(key);
    emit startupErrorsChanged();

    if (!switches_) {
        switches_ = std::make_unique<WorkerThreads>(switchThreads);
    }
    switches_->run([this, service = parts_.startupSwitch, isOn, label = control->label, domain = control->domain, key,
                    done = std::move(done)]() mutable {
        std::variant<bool, std::string> outcome;
        try {
            outcome = duruzivoza::isOn(service->setOn(isOn, label, domain));
        } catch (...) {
            outcome = duruzivoza::describe(std::current_exception());
        }
        postToStore([this, key = std::move(key), outcome = std::move(outcome), done = std::move(done)]() mutable {
            startupSwitched(key, std::move(outcome), std::move(done));
        });
    });
}

void CleanerStore::startupSwitched(const std::string& key, std::variant<bool, std::string> outcome, Completion done) {
    busyStartupIDs_.erase(key);
    emit busyStartupIDsChanged();
    if (const auto* reached = std::get_if<bool>(&outcome)) {
        startupStates_[key] = *reached;
        emit startupStatesChanged();
    } else {
        startupErrors_[key] = std::get<std::string>(std::move(outcome));
        emit startupErrorsChanged();
    }
    if (done) {
        done();
    }
}

void CleanerStore::clearStartupResults() {
    assign(startupStates_, {}, &CleanerStore::startupStatesChanged);
    assign(startupErrors_, {}, &CleanerStore::startupErrorsChanged);
}

StartupSummary CleanerStore::startupSummary(const Module& module) const {
    StartupSummary summary;
    summary.listed = static_cast<int>(module.items.size());
    for (const auto& item : module.items) {
        if (const auto control = startupControl(item)) {
            ++summary.switchable;
            if (!control->isOn) {
                ++summary.off;
            }
        }
    }
    return summary;
}

} // namespace deruzev
