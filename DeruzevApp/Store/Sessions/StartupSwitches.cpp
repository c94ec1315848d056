// Switching startup jobs on and off from their rows, and the count strip of
// the startup module.
#include "Store/Sessions/StartupSwitches.h"

#include "Store/Sessions/Announce.h"
#include "Store/Sessions/StoreContext.h"
#include "Support/EngineError.h"

namespace deruzev {

using duruzivoza::CleanupItem;
using duruzivoza::RemovalMethod;

namespace {

// Threads kept for startup switches once the first one is asked for.
constexpr int switchThreads = 4;

} // namespace

StartupSwitches::StartupSwitches(StoreContext& context, QObject* parent) : QObject(parent), context_(context) {}

StartupSwitches::~StartupSwitches() = default;

void StartupSwitches::stopThreads() { switches_.reset(); }

std::optional<StartupControl> StartupSwitches::startupControl(const CleanupItem& item) const {
    const auto* method = item.method.get<RemovalMethod::StartupSwitch>();
    if (method == nullptr) {
        return std::nullopt;
    }
    StartupControl control{method->label, method->domain, method->isOn, canSwitchOff(*method)};
    if (const auto reached = startupStates_.find(control.switchKey()); reached != startupStates_.end()) {
        control.isOn = reached->second;
    }
    return control;
}

std::optional<std::string> StartupSwitches::startupError(const CleanupItem& item) const {
    const auto control = startupControl(item);
    if (!control) {
        return std::nullopt;
    }
    const auto found = startupErrors_.find(control->switchKey());
    return found == startupErrors_.end() ? std::nullopt : std::optional<std::string>(found->second);
}

void StartupSwitches::setStartupOn(bool isOn, const CleanupItem& item, std::function<void()> done) {
    const auto control = startupControl(item);
    const auto key = control ? control->switchKey() : std::string();
    const auto& service = context_.parts.startupSwitch;
    if (!control || !service || busyStartupIDs_.contains(key) || (!isOn && !control->canSwitchOff)) {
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
    switches_->run(
        [this, service, isOn, label = control->label, domain = control->domain, key, done = std::move(done)]() mutable {
            std::variant<bool, std::string> outcome;
            try {
                outcome = duruzivoza::isOn(service->setOn(isOn, label, domain));
            } catch (...) {
                outcome = duruzivoza::describe(std::current_exception());
            }
            context_.post([this, key = std::move(key), outcome = std::move(outcome), done = std::move(done)]() mutable {
                switched(key, std::move(outcome), std::move(done));
            });
        });
}

void StartupSwitches::switched(const std::string& key, std::variant<bool, std::string> outcome,
                               std::function<void()> done) {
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

void StartupSwitches::clearResults() {
    announce(*this, startupStates_, States{}, &StartupSwitches::startupStatesChanged);
    announce(*this, startupErrors_, Errors{}, &StartupSwitches::startupErrorsChanged);
}

StartupSummary StartupSwitches::startupSummary(const ModuleRow& module) const {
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

#include "moc_StartupSwitches.cpp"
