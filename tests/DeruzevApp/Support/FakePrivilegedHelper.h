#pragma once

#include "Modules/Memory/PrivilegedHelperControlling.h"

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <stdexcept>

namespace deruzev::test {

// A privileged helper whose answers the test sets. The approval wait lasts
// until the test answers it; a purge can be held until the test lets it go.
class FakePrivilegedHelper final : public duruzivoza::PrivilegedHelperControlling {
public:
    using State = duruzivoza::PrivilegedHelperState;

    std::atomic<State> stateAnswer{State::ready};
    // None: installing throws.
    std::optional<State> installAnswer = State::ready;
    std::int32_t purgeAnswer = 0;
    bool holdsPurges = false;
    mutable std::atomic<int> stateQuestions{0};
    mutable std::atomic<int> approvalsOpened{0};
    mutable std::atomic<int> purges{0};

    State state() const override {
        ++stateQuestions;
        return stateAnswer;
    }
    State install() const override {
        if (!installAnswer) {
            throw std::runtime_error("installation refused");
        }
        return *installAnswer;
    }
    void openApproval() const override { ++approvalsOpened; }
    bool waitForApproval(std::stop_token stop) const override {
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [this] { return approval_.has_value(); });
        return approval_.value_or(false);
    }
    std::int32_t purgeMemory(std::stop_token stop) const override {
        ++purges;
        std::unique_lock lock(mutex_);
        changed_.wait(lock, stop, [this] { return !holdsPurges || released_; });
        return purgeAnswer;
    }

    void answerApproval(bool approved) {
        {
            std::lock_guard lock(mutex_);
            approval_ = approved;
        }
        changed_.notify_all();
    }
    void releasePurges() {
        {
            std::lock_guard lock(mutex_);
            released_ = true;
        }
        changed_.notify_all();
    }

private:
    mutable std::mutex mutex_;
    mutable std::condition_variable_any changed_;
    std::optional<bool> approval_;
    bool released_ = false;
};

} // namespace deruzev::test
