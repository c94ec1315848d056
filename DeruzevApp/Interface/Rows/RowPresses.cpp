#include "Interface/Rows/RowPresses.h"

#include <algorithm>
#include <vector>

namespace deruzev {

RowPresses::RowPresses(std::function<void(const std::string&)> changed, Timers& timers,
                       std::optional<std::chrono::milliseconds> settle)
    : changed_(std::move(changed)), timers_(&timers), settle_(settle.value_or(TwoStepPress::platformSettle())) {}

RowPresses::~RowPresses() {
    for (const auto& [key, handle] : disarming_) {
        timers_->cancel(handle);
    }
}

void RowPresses::setSettle(std::chrono::milliseconds settle) {
    disarmAll();
    settle_ = settle;
}

bool RowPresses::isArmed(const std::string& key) const {
    const auto found = presses_.find(key);
    return found != presses_.end() && found->second.isArmed;
}

bool RowPresses::isAnyArmed() const {
    return std::any_of(presses_.begin(), presses_.end(), [](const auto& entry) { return entry.second.isArmed; });
}

bool RowPresses::press(const std::string& key) {
    if (const auto pending = disarming_.find(key); pending != disarming_.end()) {
        timers_->cancel(pending->second);
        disarming_.erase(pending);
    }
    auto& presses = presses_[key];
    presses.settle = settle_;
    const auto outcome = presses.press(timers_->now());
    if (outcome == TwoStepPress::Outcome::confirmed) {
        presses_.erase(key);
        if (changed_) {
            changed_(key);
        }
        return true;
    }
    disarming_[key] = timers_->after(ConfirmingButton::disarmDelay, [this, key] {
        disarming_.erase(key);
        presses_.erase(key);
        if (changed_) {
            changed_(key);
        }
    });
    if (outcome == TwoStepPress::Outcome::armed && changed_) {
        changed_(key);
    }
    return false;
}

void RowPresses::disarmAll() {
    std::vector<std::string> armed;
    for (const auto& [key, handle] : disarming_) {
        timers_->cancel(handle);
        armed.push_back(key);
    }
    disarming_.clear();
    presses_.clear();
    if (changed_) {
        for (const auto& key : armed) {
            changed_(key);
        }
    }
}

} // namespace deruzev
