#pragma once

#include "DeruzevApp/Support/FakeCleaner.h"
#include "Services/StartupReaders/StartupSwitching.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

namespace deruzev::test {

using duruzivoza::StartupScope;
using duruzivoza::StartupSwitchState;

// A switching service answering from a table keyed by "<domain>/<label>"
// (enabled when the table has no answer), or throwing the error set for the
// key. With a gate, every call waits there until the test opens it.
class FakeStartupSwitch final : public duruzivoza::StartupSwitching {
public:
    struct Call {
        bool on;
        std::string label;
        StartupScope domain;
        friend bool operator==(const Call&, const Call&) = default;
    };

    StartupSwitchState setOn(bool on, const std::string& label, StartupScope domain) const override {
        const auto key = std::string(duruzivoza::rawValue(domain)) + "/" + label;
        std::optional<StartupSwitchState> answer;
        std::exception_ptr error;
        {
            std::lock_guard lock(mutex_);
            calls_.push_back({on, label, domain});
            if (auto found = answers_.find(key); found != answers_.end()) {
                answer = found->second;
            }
            if (auto found = errors_.find(key); found != errors_.end()) {
                error = found->second;
            }
        }
        if (gate) {
            gate->pass(std::stop_token{});
        }
        if (error) {
            std::rethrow_exception(error);
        }
        return answer.value_or(on ? StartupSwitchState::enabled : StartupSwitchState::disabled);
    }

    void answer(const std::string& key, StartupSwitchState state) {
        std::lock_guard lock(mutex_);
        answers_[key] = state;
    }
    void fail(const std::string& key, std::exception_ptr error) {
        std::lock_guard lock(mutex_);
        errors_[key] = std::move(error);
    }
    void succeed(const std::string& key) {
        std::lock_guard lock(mutex_);
        errors_.erase(key);
    }
    std::vector<Call> calls() const {
        std::lock_guard lock(mutex_);
        return calls_;
    }

    std::shared_ptr<Gate> gate;

private:
    mutable std::mutex mutex_;
    mutable std::vector<Call> calls_;
    std::map<std::string, StartupSwitchState> answers_;
    std::map<std::string, std::exception_ptr> errors_;
};

} // namespace deruzev::test
